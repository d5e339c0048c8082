// qvtool render: one frame of a document, drawn the way the player draws it,
// written as a PNG of the view rectangle.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "tool/image_file.h"
#include "tool/session.h"
#include "tool/tool.h"

namespace qv {
namespace {

// Options of one render run. parse_args fills them over these defaults, and tool_render copies
// them into the session options.
struct RenderArgs {
    const char* doc = nullptr;
    const char* out = nullptr;
    std::vector<std::uint32_t> times;  // drawn in this order after one load
    std::uint32_t width = 640, height = 360;
    // Zero means that --aspect was not given; parse_args then replaces it with width / height.
    float aspect = 0.0f;
    bool fixed = false;
    bool loading = false;
    bool vbo = true;
    bool verbose = false;
    bool force_pbo = false;
};

constexpr const char* kUsage =
    "usage: qvtool render DOC|SRC --time T[,T...] -o OUT.png [--size WxH] [--aspect A] [--fixed] [--loading] "
    "[--novbo] [--forcepbo] [-v]";

// "T,T,...": each a time as --time takes it; false, with the reason, on an
// empty or bad entry.
bool parse_times(const char* text, std::vector<std::uint32_t>& times, std::string& why) {
    const std::string all(text);
    std::size_t begin = 0;
    for (;;) {
        const std::size_t comma = all.find(',', begin);
        // For "10,250" the first pass takes "10" and moves begin to 3, and the second finds no
        // comma and takes "250". A trailing comma leaves an empty last piece, which is refused
        // like any bad time.
        const std::string one = all.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        std::uint32_t t = 0;
        if (!parse_arg_time(one.c_str(), t, why)) return false;
        times.push_back(t);
        if (comma == std::string::npos) return true;
        begin = comma + 1;
    }
}

// The picture of one of several frames: OUT with "-T" (T in time units) before
// its extension.
std::string frame_file(const char* out, std::uint32_t time, bool several) {
    std::string name(out);
    if (!several) return name;
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    // A dot counts as the start of the extension only after the last slash. At time 250
    // "shots/a.png" becomes "shots/a-250.png", while "out.d/frame" becomes "out.d/frame-250".
    const std::size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : name.size();
    return name.insert(at, "-" + std::to_string(time));
}

// Returns 0 when the arguments are complete, otherwise the code of tool_fail, which tool_render
// passes on unchanged.
int parse_args(int argc, char** argv, RenderArgs& a) {
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(arg, "--time") == 0 && has_value) {
            std::string why;
            // A second --time replaces the earlier list instead of adding to it.
            a.times.clear();
            if (!parse_times(argv[++i], a.times, why)) return tool_fail("bad time: %s", why.c_str());
        } else if (std::strcmp(arg, "-o") == 0 && has_value) {
            a.out = argv[++i];
        } else if (std::strcmp(arg, "--size") == 0 && has_value) {
            if (!parse_arg_size(argv[++i], 8192, a.width, a.height)) return tool_fail("bad size '%s' (WxH)", argv[i]);
        } else if (std::strcmp(arg, "--aspect") == 0 && has_value) {
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // values.
            if (!parse_arg_float(argv[++i], a.aspect) || !(a.aspect > 0.0f)) return tool_fail("bad aspect '%s'", argv[i]);
        } else if (std::strcmp(arg, "--fixed") == 0) {
            a.fixed = true;
        } else if (std::strcmp(arg, "--loading") == 0) {
            a.loading = true;
        } else if (std::strcmp(arg, "--novbo") == 0) {
            a.vbo = false;
        } else if (std::strcmp(arg, "--forcepbo") == 0) {
            a.force_pbo = true;
        } else if (std::strcmp(arg, "-v") == 0) {
            a.verbose = true;
        } else if (arg[0] != '-' && a.doc == nullptr) {
            a.doc = arg;
        } else {
            return tool_fail("unexpected argument '%s'", arg);
        }
    }
    if (a.doc == nullptr || a.out == nullptr || a.times.empty()) return tool_fail("%s", kUsage);
    // Worked out after the loop, so --size counts wherever it stands. The default 640x360 gives
    // about 1.778.
    if (a.aspect == 0.0f) a.aspect = static_cast<float>(a.width) / static_cast<float>(a.height);
    return 0;
}

}  // namespace

int tool_render(int argc, char** argv) {
    RenderArgs a;
    if (const int rc = parse_args(argc, argv, a); rc != 0) return rc;
    // Must be a named object: a temporary would be destroyed at the end of this statement, not at
    // the end of the run.
    const LogToStderr log;
    SessionOptions options;
    options.width = a.width;
    options.height = a.height;
    options.aspect = a.aspect;
    options.glsl = !a.fixed;
    options.vbo = a.vbo;
    options.force_pbo = a.force_pbo;
    options.verbose = a.verbose;
    DemoSession session;
    std::string error;
    if (!session.start(options, a.doc, a.loading ? DocPart::loading_screen : DocPart::demo, error)) {
        return tool_fail("%s", error.c_str());
    }
    const bool several = a.times.size() > 1;
    std::vector<std::uint8_t> pixels;
    for (std::size_t f = 0; f < a.times.size(); ++f) {
        const std::uint32_t time = a.times[f];
        // Frames share one session, so the previous picture is swapped out before the next is
        // drawn. The first frame has no predecessor.
        if (f > 0) session.swap();
        session.clear();
        // Drawing nothing is only reported; the cleared view is still written as a picture.
        if (session.draw(time) == 0) std::fprintf(stderr, "qvtool: nothing is drawn at time %u\n", time);
        session.read_view(pixels);
        const ViewRect& view = session.view();
        const std::string file = frame_file(a.out, time, several);
        // The picture takes its size from the session's view rectangle, not from the requested
        // width and height, with three bytes per pixel. If a time is listed twice, both frames
        // have the same file name and the later one replaces the earlier.
        if (!write_image_file(file.c_str(), view.width, view.height, 3, pixels.data())) {
            return tool_fail("cannot write '%s'", file.c_str());
        }
    }
    return 0;
}

}  // namespace qv
