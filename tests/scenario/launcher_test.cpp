// The launcher in a real X window, worked with xdotool.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "support/player.h"
#include "support/process.h"

namespace qvtest {
namespace {

// Drives the launcher with scripted mouse and key input and judges it by what the process prints.
// Some tests run the player's default program, where the choices show up in the capability log;
// the others run the tool's launcher command, which prints one "start:" or "quit" line. Start is
// pressed after the inputs unless press_start is false, which is needed when Escape ends the run.
// The last test also composes the picture in this process and compares it with a screenshot.
const std::string kRuler(74, '=');

PlayerOptions tool_launcher() {
    PlayerOptions o;
    o.program = shell_quote(tool_path()) + " launcher";
    return o;
}

TEST(LauncherWindow, ChoicesReachThePlayer) {
    TempDir dir;
    PlayerOptions o;
    o.inputs = {LauncherInput::click(kLauncherFixedFunctionX, kLauncherFixedFunctionY),
                LauncherInput::click(kLauncherVboX, kLauncherVboY)};
    const PlayerResult r = run_player(dir.path(), o);
    ASSERT_TRUE(r.launcher_seen) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Both clicks are visible here: the VBO line is absent and the combiner path replaces GLSL.
    // The temporary directory is empty, so the run stops at the package search, still with exit
    // code 0.
    const std::vector<std::string> expected = {
        "Quorvane Engine v1.6",
        "Starting demo!",
        kRuler,
        "PBO support detected.",
        "NPOT texture support detected.",
        "EXT_framebuffer_object support detected.",
        "Using 4 texture units + NV_texture_env_combine4.",
        kRuler,
        "Sux... no dpk file."};
    EXPECT_EQ(split_lines(r.out), expected);
}

TEST(LauncherWindow, EscapeQuitsAtOnce) {
    TempDir dir;
    PlayerOptions o;
    o.inputs = {LauncherInput::escape()};
    o.press_start = false;
    o.timeout_seconds = 60;
    const PlayerResult r = run_player(dir.path(), o);
    ASSERT_TRUE(r.launcher_seen) << r.err;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The version line alone proves that nothing was started; "Starting demo!" would follow it
    // otherwise.
    EXPECT_EQ(split_lines(r.out), std::vector<std::string>{"Quorvane Engine v1.6"});
}

TEST(LauncherWindow, EveryChoiceReachesTheResult) {
    TempDir dir;
    PlayerOptions o = tool_launcher();
    o.inputs = {
        // Drag from 800 x 600 down to 1920 x 1080.
        LauncherInput::drag(kLauncherResolutionX, launcher_resolution_y(2), kLauncherResolutionX,
                            launcher_resolution_y(9)),
        LauncherInput::click(kLauncherAspectX, launcher_aspect_y(3)),
        LauncherInput::click(kLauncherFullscreenX, kLauncherFullscreenY),
        LauncherInput::click(kLauncherAntialiasX, kLauncherAntialiasY),
        LauncherInput::click(kLauncherMusicX, kLauncherMusicY),
        LauncherInput::click(kLauncherFixedFunctionX, kLauncherFixedFunctionY),
    };
    PlayerResult r = run_player(dir.path(), o);
    ASSERT_TRUE(r.launcher_seen) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The defaults are 0x1f, as the second run shows, and the four option clicks clear the low
    // four bits, leaving 0x10. The chosen aspect 1.6 wins over the 1.78 that 1920 / 1080 would
    // give.
    EXPECT_EQ(r.out, "start: width=1920 height=1080 aspect=1.6 flags=0x10\n");

    // Back to the defaults in a new run, with a 4:3 resolution and automatic aspect.
    o.inputs = {LauncherInput::click(kLauncherResolutionX, launcher_resolution_y(3))};
    // The same directory is used again, so this also shows that the first run's choices are not
    // carried over. Automatic aspect is 1024 / 768 = 1.333333.
    r = run_player(dir.path(), o);
    ASSERT_TRUE(r.launcher_seen) << r.err;
    EXPECT_EQ(r.out, "start: width=1024 height=768 aspect=1.333333 flags=0x1f\n");
}

TEST(LauncherWindow, ReleasingOffTheStartButtonDoesNotStart) {
    TempDir dir;
    PlayerOptions o = tool_launcher();
    // The press lands on Start and the release at y 275, off the button. The wait gives a wrong
    // start time to happen before Escape, which would then show as a "start:" line.
    o.inputs = {LauncherInput::drag(kLauncherStartX, kLauncherStartY, kLauncherStartX, 275),
                LauncherInput::wait(300), LauncherInput::escape()};
    o.press_start = false;
    const PlayerResult r = run_player(dir.path(), o);
    ASSERT_TRUE(r.launcher_seen) << r.err;
    EXPECT_EQ(r.out, "quit\n");
}

TEST(LauncherWindow, WindowShowsTheComposedPicture) {
    TempDir dir;
    // The choices below made without a window: the picture the window must show.
    std::vector<std::uint8_t> expected;
    // The launcher keeps drawing into this vector during the later calls, so it must outlive them;
    // the pixels stay with the test after launcher_free.
    qv::launcher_init(expected);
    qv::InputEvent e;
    e.kind = qv::INPUT_DRAW;
    qv::launcher_handle(e);
    for (const auto& [x, y] : {std::pair{kLauncherFullscreenX, kLauncherFullscreenY},
                              std::pair{kLauncherResolutionX, launcher_resolution_y(4)}}) {
        e.kind = qv::INPUT_PRESS;
        e.x = x;
        e.y = y;
        qv::launcher_handle(e);
        // The position is left from the press, so the release falls on the same point and counts
        // as a click.
        e.kind = qv::INPUT_RELEASE;
        qv::launcher_handle(e);
    }
    qv::launcher_free();
    // Written before the player runs, because the screenshot step below is given this path.
    write_file(dir.file("expected.rgb"), std::string(expected.begin(), expected.end()));

    const std::string shot = dir.file("shot.rgb");
    PlayerOptions o = tool_launcher();
    // These clicks must match the loop above in position and order, or the two pictures show
    // different choices.
    o.inputs = {LauncherInput::click(kLauncherFullscreenX, kLauncherFullscreenY),
                LauncherInput::click(kLauncherResolutionX, launcher_resolution_y(4)),
                LauncherInput::screenshot(shot, dir.file("expected.rgb")), LauncherInput::escape()};
    o.press_start = false;
    const PlayerResult r = run_player(dir.path(), o);
    ASSERT_TRUE(r.launcher_seen) << r.err;
    ASSERT_EQ(r.out, "quit\n");

    const std::string got = read_file(shot);
    // Equal sizes also keep the index into expected within bounds in the loop below.
    ASSERT_EQ(got.size(), expected.size()) << r.err;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Plain char may be signed: without the cast a byte of 0xFF would compare as -1 against
        // 255 and count as different.
        if (static_cast<std::uint8_t>(got[i]) != expected[i]) ++differing;
    }
    EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace qvtest
