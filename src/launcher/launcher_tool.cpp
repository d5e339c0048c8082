// qvtool commands of the launcher module.
#include <SDL.h>

#include <cstdio>

#include "app/tool.h"
#include "display/video.h"
#include "launcher/launcher.h"

namespace qv {

// Opens the window, runs the launcher and prints the outcome. Quitting is a normal result and
// returns 0 like starting; only bad usage or a failed open goes through tool_fail.
int tool_launcher(int argc, char** /*argv*/) {
    if (argc != 0) return tool_fail("usage: qvtool launcher");
    if (open_launcher_window(kLauncherWidth, kLauncherHeight) != 0) {
        shutdown_video();
        return tool_fail("cannot open the launcher window: %s", SDL_GetError());
    }
    const int reply = launcher_run();
    if (reply == LAUNCH_START) {
        // Read before launcher_free, which resets the selections.
        const RunOptions o = launcher_result();
        std::printf("start: width=%u height=%u aspect=%.7g flags=0x%02x\n", o.width, o.height,
                    static_cast<double>(o.aspect), o.flags);
    } else {
        std::printf("quit\n");
    }
    shutdown_video();
    launcher_free();
    return 0;
}

}  // namespace qv
