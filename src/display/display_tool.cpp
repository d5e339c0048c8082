// qvtool commands of the display module.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/tool.h"
#include "display/gl_setup.h"
#include "display/video.h"

namespace qv {

// Prints the view rectangle that compute_view_rect gives for a window size and aspect, as x, y,
// width and height. argv starts at the first argument after the command name, so argv[0] is W.
int tool_viewrect(int argc, char** argv) {
    if (argc != 3) return tool_fail("usage: qvtool viewrect W H ASPECT");
    char* end = nullptr;
    const unsigned long w = std::strtoul(argv[0], &end, 10);
    // Text after the digits, as in "640px", is rejected. A negative number such as -1 wraps to a
    // huge unsigned value and fails the range test.
    if (*end != '\0' || w > 65535) return tool_fail("bad width '%s'", argv[0]);
    const unsigned long h = std::strtoul(argv[1], &end, 10);
    if (*end != '\0' || h > 65535) return tool_fail("bad height '%s'", argv[1]);
    const float aspect = std::strtof(argv[2], &end);
    // Written as a negation so that NaN is refused along with zero and negatives.
    if (*end != '\0' || !(aspect > 0.0f)) return tool_fail("bad aspect '%s'", argv[2]);
    const ViewRect r =
        compute_view_rect(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), aspect);
    std::printf("%u %u %u %u\n", r.x, r.y, r.width, r.height);
    return 0;
}

// Opens a real demo window, prints the capabilities found for the chosen options, and closes it
// again. The preset turns features on, and most switches clear one flag, so they combine in any
// order.
int tool_glinfo(int argc, char** argv) {
    RunOptions options;
    options.flags = OPT_GLSL | OPT_FULLSCREEN | OPT_ANTIALIAS | OPT_VBO;
    options.width = 640;
    options.height = 360;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fixed") == 0) {
            // decide_gl_caps looks at the combiner extensions only when OPT_GLSL is off, so this
            // switch is what lets those two fields become nonzero.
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
            unsigned w = 0, h = 0;
            // The increment steps onto the value, such as 1280x720, and both numbers must parse. A
            // final --size with no value fails the test above and is reported as an unknown
            // option.
            if (std::sscanf(argv[++i], "%ux%u", &w, &h) != 2) return tool_fail("bad size '%s'", argv[i]);
            options.width = w;
            options.height = h;
        } else {
            return tool_fail("unknown option '%s'", argv[i]);
        }
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return tool_fail("video init failed: %s", SDL_GetError());
    GlCaps caps;
    // Zero means success. A failed open also goes through shutdown_video, since SDL is already
    // initialised by then.
    if (open_demo_window(options, caps) != 0) {
        shutdown_video();
        return tool_fail("cannot open the demo window");
    }
    std::printf("caps: vbo=%u pbo=%u npot=%u texture_units=%u nv_combine4=%u ati_combine3=%u fbo=%u\n",
                caps.vbo, caps.pbo, caps.npot, caps.texture_units, caps.nv_combine4,
                caps.ati_combine3, caps.fbo);
    shutdown_video();
    return 0;
}

}  // namespace qv
