#include "launcher/launcher.h"

#include <SDL.h>

#include "display/video.h"

namespace qv {

// Stand-in until the options screen exists: video starts, the desktop size is
// read, and the default choices are taken at once.
int open_launcher_window(int /*width*/, int /*height*/) {
    if (SDL_Init(SDL_INIT_VIDEO) == -1) return 1;
    VideoState& v = video_state();
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0) {
        v.desktop_width = mode.w;
        v.desktop_height = mode.h;
    }
    return 0;
}

int launcher_init(std::vector<std::uint8_t>& /*pixels*/) { return 0; }

int launcher_handle(const InputEvent& event) {
    if (event.kind == INPUT_QUIT) return LAUNCH_QUIT;
    if (event.kind == INPUT_DRAW) return LAUNCH_REDRAW;
    return LAUNCH_START;
}

int launcher_present() { return 0; }

RunOptions launcher_result() {
    RunOptions o;
    o.flags = OPT_GLSL | OPT_FULLSCREEN | OPT_ANTIALIAS | OPT_MUSIC | OPT_VBO;
    return o;
}

void launcher_free() {}

}  // namespace qv
