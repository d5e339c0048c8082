#pragma once
// The options screen shown before the demo window opens: a picture composed
// from built-in images, worked with the left mouse button.
#include <array>
#include <cstdint>
#include <vector>

#include "display/run_options.h"
#include "launcher/input.h"

namespace qv {

enum LaunchReply : int {
    LAUNCH_NOT_READY = 0,
    LAUNCH_IDLE = 1,
    LAUNCH_REDRAW = 2,
    LAUNCH_START = 3,
    LAUNCH_QUIT = 4,
};

constexpr int kLauncherWidth = 460;
constexpr int kLauncherHeight = 384;

// An 8-bit grayscale image, rows top to bottom.
struct GrayImage {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
};

// A list, a check box or the start button.
struct LauncherWidget {
    const GrayImage* image = nullptr;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint8_t value = 0;  // selected entry, or ticked / pressed
    std::uint8_t count = 0;  // entries (lists only)
    std::array<std::uint16_t, 12> offsets{};  // entry y offsets from y (lists only)
};

// Starts video, reads the desktop size and opens the w x h launcher window with
// its renderer, texture and zeroed pixel buffer. 0 on success, 1 on failure.
int open_launcher_window(int width, int height);

// Decodes the built-in images and sets the defaults; later pictures are composed
// into `pixels` (grown to 460 x 384 x 3 bytes when smaller). Returns 0.
int launcher_init(std::vector<std::uint8_t>& pixels);

// Reacts to one polled input; returns a LaunchReply.
int launcher_handle(const InputEvent& event);

// Shows the window's pixel buffer. 0, or 1 when the window, texture or buffer is missing.
int launcher_present();

// The choices as RunOptions (OPT_FORCE_PBO is never set here).
RunOptions launcher_result();

// Frees the composed background and the widget images.
void launcher_free();

// The launcher loop of the run phases: launcher_init on the window's buffer, the
// first picture, then poll / handle / present with a 30 ms sleep after each poll
// until the user starts or quits. Returns LAUNCH_START or LAUNCH_QUIT.
int launcher_run();

// Pixel arithmetic, exposed for tests.
// Each channel: min(255, trunc(background * shade * 0.00390625) + glow), in double.
std::vector<std::uint8_t> compose_launcher_background(const std::uint8_t* rgb,
                                                      const std::uint8_t* shade,
                                                      const std::uint8_t* glow,
                                                      std::size_t pixel_count);
// Adds `image` with its top-left at (x, y): each channel of a covered pixel
// becomes min(255, trunc(g * 0.7 + channel)), in double. Pixels outside the
// buffer are skipped.
void add_gray_image(std::vector<std::uint8_t>& rgb, int buffer_width, int buffer_height,
                    const GrayImage& image, int x, int y);

}  // namespace qv
