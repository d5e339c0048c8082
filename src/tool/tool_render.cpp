// qvtool render: one frame of a document, drawn the way the player draws it,
// written as a PNG of the view rectangle.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "tool/image_file.h"
#include "tool/session.h"
#include "tool/tool.h"

namespace qv {
namespace {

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

}  // namespace

int tool_render(int argc, char** argv) {
    RenderArgs a;
    if (const int rc = parse_args(argc, argv, a); rc != 0) return rc;
    const LogToStderr log;
    SessionOptions options;
    options.width = a.width;
    options.height = a.height;
    options.aspect = a.aspect;
    options.glsl = !a.fixed;
    options.vbo = a.vbo;
    options.verbose = a.verbose;
    DemoSession session;
    std::string error;
    if (!session.start(options, a.doc, a.loading ? DocPart::loading_screen : DocPart::demo, error)) {
        return tool_fail("%s", error.c_str());
    }
    if (session.draw(a.time) == 0) std::fprintf(stderr, "qvtool: nothing is drawn at time %u\n", a.time);
    std::vector<std::uint8_t> pixels;
    session.read_view(pixels);
    const ViewRect& view = session.view();
    if (!write_image_file(a.out, view.width, view.height, 3, pixels.data())) {
        return tool_fail("cannot write '%s'", a.out);
    }
    return 0;
}

}  // namespace qv
