// qvtool render: one frame of a document, drawn the way the player draws it,
// written as a PNG of the view rectangle.
#include <GL/glew.h>
#include <SDL.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "display/gl_setup.h"
#include "display/video.h"
#include "render/compose.h"
#include "tool/document.h"
#include "tool/tool.h"

namespace qv {
namespace {

void log_to_stderr(const char* line, void*) { std::fprintf(stderr, "%s\n", line); }

struct RenderArgs {
    const char* doc = nullptr;
    const char* out = nullptr;
    std::uint32_t time = 0;
    bool have_time = false;
    std::uint32_t width = 640, height = 360;
    float aspect = 0.0f;
    bool fixed = false;
    bool loading = false;
    bool vbo = true;
    bool verbose = false;
};

int parse_args(int argc, char** argv, RenderArgs& a) {
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(arg, "--time") == 0 && has_value) {
            std::string why;
            if (!parse_arg_time(argv[++i], a.time, why)) return tool_fail("bad time: %s", why.c_str());
            a.have_time = true;
        } else if (std::strcmp(arg, "-o") == 0 && has_value) {
            a.out = argv[++i];
        } else if (std::strcmp(arg, "--size") == 0 && has_value) {
            if (!parse_arg_size(argv[++i], 8192, a.width, a.height)) return tool_fail("bad size '%s' (WxH)", argv[i]);
        } else if (std::strcmp(arg, "--aspect") == 0 && has_value) {
            if (!parse_arg_float(argv[++i], a.aspect) || !(a.aspect > 0.0f)) return tool_fail("bad aspect '%s'", argv[i]);
        } else if (std::strcmp(arg, "--fixed") == 0) {
            a.fixed = true;
        } else if (std::strcmp(arg, "--loading") == 0) {
            a.loading = true;
        } else if (std::strcmp(arg, "--novbo") == 0) {
            a.vbo = false;
        } else if (std::strcmp(arg, "-v") == 0) {
            a.verbose = true;
        } else if (arg[0] != '-' && a.doc == nullptr) {
            a.doc = arg;
        } else {
            return tool_fail("unexpected argument '%s'", arg);
        }
    }
    if (a.doc == nullptr || a.out == nullptr || !a.have_time)
        return tool_fail("usage: qvtool render DOC --time T -o OUT.png [--size WxH] [--aspect A] "
                         "[--fixed] [--loading] [--novbo] [-v]");
    if (a.aspect == 0.0f) a.aspect = static_cast<float>(a.width) / static_cast<float>(a.height);
    return 0;
}

// Loads every document the way the player does (GL context current), renders
// and writes the picture. Returns the tool's exit code.
int render_frame(const RenderArgs& a, const RunOptions& options, const GlCaps& caps) {
    const bool glsl = (options.flags & OPT_GLSL) != 0;
    const ViewRect view = compute_view_rect(options.width, options.height, options.aspect);
    init_gl_state(caps.fbo != 0, glsl, view);

    LoadOptions load;
    load.glsl_mode = glsl ? 1 : 0;
    ToolDocument document;
    std::string error;
    if (!document.open(a.doc, a.loading ? DocPart::loading_screen : DocPart::demo, error)) {
        return tool_fail("%s", error.c_str());
    }
    document.load_both(caps, load);

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, static_cast<GLsizei>(options.width), static_cast<GLsizei>(options.height));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(view.x, view.y, view.width, view.height);
    glEnable(GL_SCISSOR_TEST);
    Demo& shown = document.demo();
    const int drawn = compose_frame(shown, a.time, options.width, options.height, view, caps, glsl);
    if (drawn == 0) std::fprintf(stderr, "qvtool: nothing is drawn at time %u\n", a.time);

    std::vector<unsigned char> pixels(static_cast<std::size_t>(view.width) * view.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(view.x, view.y, view.width, view.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom to top; the image is written top to bottom.
    const int stride = view.width * 3;
    const int ok = stbi_write_png(a.out, view.width, view.height, 3,
                                  pixels.data() + static_cast<std::size_t>(view.height - 1) * stride,
                                  -stride);

    if (!ok) return tool_fail("cannot write '%s'", a.out);
    return 0;
}

}  // namespace

int tool_render(int argc, char** argv) {
    RenderArgs a;
    if (const int rc = parse_args(argc, argv, a); rc != 0) return rc;
    set_log_sink(&log_to_stderr, nullptr);
    if (tool_video_init() != 0) {
        set_log_sink(nullptr, nullptr);
        return tool_fail("video init failed: %s", SDL_GetError());
    }
    RunOptions options;
    options.width = a.width;
    options.height = a.height;
    options.aspect = a.aspect;
    options.flags = static_cast<std::uint8_t>((a.vbo ? OPT_VBO : 0) | (a.fixed ? 0 : OPT_GLSL));
    GlCaps caps;
    int rc;
    if (open_demo_window(options, caps, WindowWishes{.hidden = true, .log_caps = a.verbose}) != 0) {
        rc = tool_fail("cannot open a GL window");
    } else {
        rc = render_frame(a, options, caps);
    }
    shutdown_video();
    set_log_sink(nullptr, nullptr);
    return rc;
}

}  // namespace qv
