// qvtool render: one frame of a document, drawn the way the player draws it,
// written as a PNG of the view rectangle.
#include <GL/glew.h>
#include <SDL.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "display/gl_check.h"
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
    std::vector<std::uint32_t> times;  // drawn in this order after one load
    std::uint32_t width = 640, height = 360;
    float aspect = 0.0f;
    bool fixed = false;
    bool loading = false;
    bool vbo = true;
    bool force_pbo = false;
};

constexpr const char* kUsage =
    "usage: qvtool render DOC --time T[,T...] -o OUT.png [--size WxH] [--aspect A] [--fixed] [--loading] "
    "[--novbo] [--forcepbo]";

// "T,T,...": each a time; false on an empty or bad entry.
bool parse_times(const char* text, std::vector<std::uint32_t>& times) {
    const std::string all(text);
    std::size_t begin = 0;
    for (;;) {
        const std::size_t comma = all.find(',', begin);
        const std::string one = all.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        std::uint32_t t = 0;
        if (!parse_arg_uint(one.c_str(), 0xFFFFFFFFu, t)) return false;
        times.push_back(t);
        if (comma == std::string::npos) return true;
        begin = comma + 1;
    }
}

// The picture of one of several frames: OUT with "-T" before its extension.
std::string frame_file(const char* out, std::uint32_t time, bool several) {
    std::string name(out);
    if (!several) return name;
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    const std::size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : name.size();
    return name.insert(at, "-" + std::to_string(time));
}

int parse_args(int argc, char** argv, RenderArgs& a) {
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(arg, "--time") == 0 && has_value) {
            a.times.clear();
            if (!parse_times(argv[++i], a.times)) return tool_fail("bad time '%s'", argv[i]);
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
        } else if (std::strcmp(arg, "--forcepbo") == 0) {
            a.force_pbo = true;
        } else if (arg[0] != '-' && a.doc == nullptr) {
            a.doc = arg;
        } else {
            return tool_fail("unexpected argument '%s'", arg);
        }
    }
    if (a.doc == nullptr || a.out == nullptr || a.times.empty()) return tool_fail("%s", kUsage);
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

    Demo& shown = document.demo();
    const bool several = a.times.size() > 1;
    for (std::size_t f = 0; f < a.times.size(); ++f) {
        const std::uint32_t time = a.times[f];
        if (f > 0) swap_window();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, static_cast<GLsizei>(options.width), static_cast<GLsizei>(options.height));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glViewport(view.x, view.y, view.width, view.height);
        glEnable(GL_SCISSOR_TEST);
        const int drawn = compose_frame(shown, time, options.width, options.height, view, caps, glsl);
        if (drawn == 0) std::fprintf(stderr, "qvtool: nothing is drawn at time %u\n", time);

        std::vector<unsigned char> pixels(static_cast<std::size_t>(view.width) * view.height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(view.x, view.y, view.width, view.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl_check("reading back the frame at time %u", time);
        // GL rows run bottom to top; the image is written top to bottom.
        const int stride = view.width * 3;
        const std::string file = frame_file(a.out, time, several);
        const int ok = stbi_write_png(file.c_str(), view.width, view.height, 3,
                                      pixels.data() + static_cast<std::size_t>(view.height - 1) * stride, -stride);
        if (!ok) return tool_fail("cannot write '%s'", file.c_str());
    }
    return 0;
}

}  // namespace

int tool_render(int argc, char** argv) {
    RenderArgs a;
    if (const int rc = parse_args(argc, argv, a); rc != 0) return rc;
    set_log_sink(&log_to_stderr, nullptr);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        set_log_sink(nullptr, nullptr);
        return tool_fail("video init failed: %s", SDL_GetError());
    }
    RunOptions options;
    options.width = a.width;
    options.height = a.height;
    options.aspect = a.aspect;
    options.flags = static_cast<std::uint8_t>((a.vbo ? OPT_VBO : 0) | (a.fixed ? 0 : OPT_GLSL) |
                                              (a.force_pbo ? OPT_FORCE_PBO : 0));
    video_state().extra_window_flags = SDL_WINDOW_HIDDEN;
    GlCaps caps;
    int rc;
    if (open_demo_window(options, caps) != 0) {
        rc = tool_fail("cannot open a GL window");
    } else {
        rc = render_frame(a, options, caps);
    }
    shutdown_video();
    set_log_sink(nullptr, nullptr);
    return rc;
}

}  // namespace qv
