// qvtool commands over the display: the view rectangle, the GL capabilities
// of the demo window, and the launcher screen.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/gl_setup.h"
#include "display/video.h"
#include "launcher/launcher.h"
#include "tool/tool.h"

namespace qv {

int tool_viewrect(int argc, char** argv) {
    if (argc != 3) return tool_fail("usage: qvtool viewrect W H ASPECT");
    std::uint32_t w = 0, h = 0;
    float aspect = 0.0f;
    if (!parse_arg_uint(argv[0], 65535, w)) return tool_fail("bad width '%s'", argv[0]);
    if (!parse_arg_uint(argv[1], 65535, h)) return tool_fail("bad height '%s'", argv[1]);
    // Written as a negated comparison so that NaN, which parse_arg_float accepts, is refused along
    // with zero and negative values.
    if (!parse_arg_float(argv[2], aspect) || !(aspect > 0.0f)) return tool_fail("bad aspect '%s'", argv[2]);
    const ViewRect r = compute_view_rect(w, h, aspect);
    std::printf("%u %u %u %u\n", r.x, r.y, r.width, r.height);
    return 0;
}

// Starts with GLSL, full screen, antialiasing and vertex buffers switched on, and the options
// mostly take bits away; --forcepbo is the one that adds a bit. Later options act on the result of
// earlier ones, so a repeated --size replaces the size before it.
int tool_glinfo(int argc, char** argv) {
    RunOptions options;
    options.flags = OPT_GLSL | OPT_FULLSCREEN | OPT_ANTIALIAS | OPT_VBO;
    options.width = 640;
    options.height = 360;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fixed") == 0) {
            // The complement is computed as an int, so the cast brings it back to the width of the
            // flags.
            options.flags &= static_cast<std::uint8_t>(~OPT_GLSL);
        } else if (std::strcmp(argv[i], "--novbo") == 0) {
            options.flags &= static_cast<std::uint8_t>(~OPT_VBO);
        } else if (std::strcmp(argv[i], "--noaa") == 0) {
            options.flags &= static_cast<std::uint8_t>(~OPT_ANTIALIAS);
        } else if (std::strcmp(argv[i], "--windowed") == 0) {
            options.flags &= static_cast<std::uint8_t>(~OPT_FULLSCREEN);
        } else if (std::strcmp(argv[i], "--forcepbo") == 0) {
            options.flags |= OPT_FORCE_PBO;
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (!parse_arg_size(argv[++i], 65535, options.width, options.height)) {
                return tool_fail("bad size '%s'", argv[i]);
            }
        } else {
            return tool_fail("unknown option '%s'", argv[i]);
        }
    }
    // Calls SDL directly and not through tool_video_init, so the offscreen driver is not chosen
    // when there is no display.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return tool_fail("video init failed: %s", SDL_GetError());
    GlCaps caps;
    if (open_demo_window(options, caps) != 0) {
        // SDL's video is already running at this point, so a failed window still has to be
        // followed by a shutdown.
        shutdown_video();
        return tool_fail("cannot open the demo window");
    }
    std::printf("caps: vbo=%u pbo=%u npot=%u texture_units=%u nv_combine4=%u ati_combine3=%u fbo=%u\n",
                caps.vbo, caps.pbo, caps.npot, caps.texture_units, caps.nv_combine4,
                caps.ati_combine3, caps.fbo);
    shutdown_video();
    return 0;
}

int tool_launcher(int argc, char** /*argv*/) {
    if (argc != 0) return tool_fail("usage: qvtool launcher");
    if (open_launcher_window(kLauncherWidth, kLauncherHeight) != 0) {
        shutdown_video();
        return tool_fail("cannot open the launcher window: %s", SDL_GetError());
    }
    const int reply = launcher_run();
    if (reply == LAUNCH_START) {
        // The options are copied out before launcher_free runs at the end. Quitting is an ordinary
        // answer too: it prints "quit" and returns 0.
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
