#pragma once
// The options screen shown before the demo window opens.
#include <cstdint>
#include <vector>

#include "app/run_options.h"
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

int open_launcher_window(int width, int height);
int launcher_init(std::vector<std::uint8_t>& pixels);
int launcher_handle(const InputEvent& event);
int launcher_present();
RunOptions launcher_result();
void launcher_free();

}  // namespace qv
