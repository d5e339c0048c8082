#pragma once
// Running qvplay (or another program that opens the launcher) under the X
// display of the test run: the launcher window is found with xdotool, the
// given inputs are played into it, the start button is clicked, and the run's
// output is returned once the program has ended.
//
//     TempDir dir;                                    // the player's working directory
//     PlayerResult r = run_player(dir.path());        // defaults: click start, wait
//     EXPECT_EQ(r.exit_code, 0);
//     EXPECT_NE(r.out.find("Sux... no dpk file."), std::string::npos);
//
//     PlayerOptions o;
//     o.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir.file("out.raw")};
//     o.inputs = {LauncherInput::click(kLauncherFixedFunctionX, kLauncherFixedFunctionY)};
//     r = run_player(dir.path(), o);
//
// Inputs start once the launcher shows its first picture (the pointer is then
// moved into the window). Inputs for the demo window (demo_inputs) start once
// that window has appeared, after the start button was clicked. Each run gets an X server of its own (Xvfb, 1280 x 720), so runs never share
// a pointer, a keyboard focus or a screen with other tests; needs Xvfb and
// xdotool (and ImageMagick's `import` for screenshots). The program runs with
// SDL_VIDEODRIVER=x11 so that a failed X connection shows at once; such a run,
// and any run in which no launcher window appeared, is tried again.
#include <string>
#include <vector>

#include "support/process.h"

namespace qvtest {

// One input played into the launcher window (or the demo window), in window
// coordinates.
struct LauncherInput {
    enum Kind { kClick, kDrag, kEscape, kEscapeTap, kScreenshot, kWait, kWaitForColour };
    Kind kind = kClick;
    int x = 0, y = 0;    // click point or drag start
    int x2 = 0, y2 = 0;  // drag end
    int ms = 0;          // kWait
    std::string path;    // kScreenshot: raw 460 x 384 RGB bytes written here
    std::string colour;  // kWaitForColour: "#RRGGBB"
    std::string expected;  // kScreenshot: wait for this picture (empty: one shot)

    // Press, hold for about 100 ms, release.
    static LauncherInput click(int x, int y);
    // Press at (x, y), move to (x2, y2) in small steps with the button held, release there.
    static LauncherInput drag(int x, int y, int x2, int y2);
    // Escape pressed and held for about 150 ms.
    static LauncherInput escape();
    // Escape pressed and released at once: only the key events tell of it.
    static LauncherInput escape_tap();
    // The window's picture as raw RGB (needs ImageMagick's `import`). With
    // `expected` (a file of the same form), shots are taken until one equals
    // it (up to two minutes), so the picture is not taken before the program
    // has drawn what the inputs asked for, however busy the machine is.
    static LauncherInput screenshot(const std::string& path, const std::string& expected = "");
    static LauncherInput wait(int ms);
    // Waits (up to two minutes) until the window's centre shows `colour`
    // ("#RRGGBB"): how a script knows what the program is doing, whatever
    // the machine's speed.
    static LauncherInput wait_for_colour(const std::string& colour);
};

struct PlayerOptions {
    std::vector<std::string> env;        // extra "NAME=value" entries
    std::vector<std::string> args;       // command-line arguments of the program
    std::vector<LauncherInput> inputs;   // played in order once the launcher is up
    bool press_start = true;             // click the start button after the inputs
    std::vector<LauncherInput> demo_inputs;  // played into the demo window once it is up
    int timeout_seconds = 240;           // the program is killed after this long
    int attempts = 3;                    // runs tried while no launcher window appears
    std::string program;                 // shell command; empty: qvplay
    bool own_display = true;             // start a private Xvfb for the run (else use DISPLAY)
};

struct PlayerResult : ProcessResult {
    bool launcher_seen = false;  // the launcher window appeared (in the last attempt)
    bool demo_window_seen = false;  // demo_inputs were given and the demo window appeared
    bool timed_out = false;      // the program was killed after timeout_seconds
    int attempts = 0;            // runs made
};

// Runs the program in `dir`. SDL_AUDIODRIVER=dummy is set unless env names a
// driver. exit_code is the program's (-1 when it could not be run).
PlayerResult run_player(const std::string& dir, const PlayerOptions& options = {});
PlayerResult run_player(const std::string& dir, const std::vector<std::string>& env);

// Centres of the launcher's controls, in window coordinates.
constexpr int kLauncherStartX = 319, kLauncherStartY = 218;
constexpr int kLauncherFullscreenX = 289, kLauncherFullscreenY = 20;
constexpr int kLauncherAntialiasX = 289, kLauncherAntialiasY = 51;
constexpr int kLauncherMusicX = 290, kLauncherMusicY = 82;
constexpr int kLauncherVboX = 290, kLauncherVboY = 113;
constexpr int kLauncherFixedFunctionX = 320, kLauncherFixedFunctionY = 329;
constexpr int kLauncherGlslX = 320, kLauncherGlslY = 360;
constexpr int kLauncherResolutionX = 88;
constexpr int kLauncherAspectX = 222;
// y of resolution entry 0 ... 11 (desktop, 640 x 480, ..., 3840 x 2160).
int launcher_resolution_y(int entry);
// y of aspect entry 0 ... 3 (automatic, 4:3, 16:9, 16:10).
int launcher_aspect_y(int entry);

// Writes `plain` to `path` in the compressed entry form.
void write_compressed(const std::string& path, const std::string& plain);

// The player's log lines after the GL capability block (the second ruler line).
std::vector<std::string> lines_after_caps(const std::string& out);

}  // namespace qvtest
