// qvtool commands over documents: the parse tree, Variables, and a summary of
// what a document holds.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>

#include <cstdlib>

#include "core/file_read.h"
#include "core/log.h"
#include "core/variable.h"
#include "display/video.h"
#include "material/material.h"
#include "package/xml.h"
#include "tool/check.h"
#include "tool/shader_check.h"
#include "tool/document.h"
#include "tool/reference.h"
#include "tool/source.h"
#include "tool/tool.h"

namespace qv {
namespace {

void print_count(const char* what, std::size_t count) {
    std::printf("%s: %u\n", what, static_cast<unsigned>(count));
}

// Keeps an absent value apart from an empty one: the first becomes null, the second an empty JSON
// string.
void json_optional(std::string& out, const std::optional<std::string>& s) {
    if (s) {
        append_json_string(out, *s, JsonBytes::latin1);
    } else {
        out += "null";
    }
}

// Everything of a node up to the opening bracket of its children.
void json_node_start(std::string& out, const XmlNode* n) {
    // Leaves both the object and its children array open, so the caller must append "]}" exactly
    // once for each call, after the last child.
    out += "{\"name\": ";
    json_optional(out, n->name);
    out += ", \"attrs\": [";
    bool first = true;
    for (const XmlAttribute& a : n->attributes) {
        if (!first) out += ", ";
        first = false;
        out += '[';
        append_json_string(out, a.name, JsonBytes::latin1);
        out += ", ";
        json_optional(out, a.value);
        out += ']';
    }
    out += "], \"text\": ";
    json_optional(out, n->text);
    out += ", \"children\": [";
}

// Walks the tree depth first with its own stack instead of recursion, so deep nesting cannot
// exhaust the call stack. The stack holds the nodes whose children array is still open. For A with
// children B and D, and C inside B, the order is: open A, B, C; close C, B; open D; close D, A.
// Siblings of the top node are not followed.
std::string tree_to_json(const XmlNode* top) {
    std::string out;
    json_node_start(out, top);
    if (top->first_child != nullptr) {
        std::vector<const XmlNode*> open{top};
        const XmlNode* n = top->first_child;
        for (;;) {
            json_node_start(out, n);
            // A node with children is not closed here; its "]}" is written when it is popped from
            // the stack.
            if (n->first_child != nullptr) {
                open.push_back(n);
                n = n->first_child;
                continue;
            }
            out += "]}";
            // Climbs while the finished node was the last child, closing one parent per step. It
            // stops at a node that has a sibling to go on with, or once the top node has been
            // closed.
            while (n->next_sibling == nullptr && !open.empty()) {
                n = open.back();
                open.pop_back();
                out += "]}";
            }
            if (open.empty()) break;
            out += ", ";
            n = n->next_sibling;
        }
    } else {
        out += "]}";
    }
    out += '\n';
    return out;
}

}  // namespace

int tool_xml(int argc, char** argv) {
    if (argc != 1) return tool_fail("usage: qvtool xml FILE");
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(argv[0], bytes)) return tool_fail("cannot read %s", argv[0]);
    // Also gives an empty file one byte, so the parser receives a valid pointer to an empty
    // string.
    bytes.push_back(0);  // the text ends at the first NUL
    const XmlTree root = parse_xml(reinterpret_cast<const char*>(bytes.data()));
    const std::string json = tree_to_json(root.get());
    if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size()) {
        return tool_fail("cannot write standard output");
    }
    return 0;
}

// --loading may stand anywhere; what is left is read by position as the document, the Variable
// number and the times.
int tool_variable(int argc, char** argv) {
    bool loading = false;
    std::vector<const char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--loading") == 0) {
            loading = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.size() < 3) return tool_fail("usage: qvtool variable DOC N T1 [T2 ...] [--loading]");
    std::uint32_t number = 0;
    // Variables are numbered from 1 here, so 0 is refused before the document is opened.
    if (!parse_arg_uint(args[1], 0xFFFFFFFFu, number) || number == 0)
        return tool_fail("bad Variable number '%s'", args[1]);
    // All times are parsed before any value is printed, so a bad one gives an error without
    // partial output.
    std::vector<std::uint32_t> times;
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::uint32_t t = 0;
        if (!parse_arg_uint(args[i], 0xFFFFFFFFu, t)) return tool_fail("bad time '%s'", args[i]);
        times.push_back(t);
    }
    ToolDocument doc;
    std::string error;
    if (!doc.open(args[0], loading ? DocPart::loading_screen : DocPart::demo, error)) return tool_fail("%s", error.c_str());
    doc.load(GlCaps{}, LoadOptions{});
    Variable* v = doc.demo().variables.at(number);
    if (v == nullptr) {
        return tool_fail("no Variable %u (the document has %u)", number,
                         static_cast<unsigned>(doc.demo().variables.count()));
    }
    // Prints one line per time in the order given, repeats included. Nine significant digits are
    // enough to tell any two float values apart.
    for (std::uint32_t t : times) std::printf("%.9g\n", static_cast<double>(evaluate_variable(*v, t)));
    return 0;
}

int tool_info(int argc, char** argv) {
    bool loading = false;
    const char* path = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--loading") == 0) {
            loading = true;
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            return tool_fail("usage: qvtool info DOC [--loading]");
        }
    }
    if (path == nullptr) return tool_fail("usage: qvtool info DOC [--loading]");
    ToolDocument doc;
    std::string error;
    if (!doc.open(path, loading ? DocPart::loading_screen : DocPart::demo, error)) return tool_fail("%s", error.c_str());
    doc.load(GlCaps{}, LoadOptions{});
    Demo& d = doc.demo();
    // Copied into strings because "%s" needs text that ends in a zero byte.
    const std::string title(field_view(d.title));
    const std::string music(field_view(d.music_file));
    const std::string loading_file(field_view(d.loading_screen_file));
    std::printf("document: %s\n", doc.has_document() ? "present" : "missing");
    std::printf("title: %s\n", title.c_str());
    std::printf("music: %s\n", music.c_str());
    std::printf("music offset: %d\n", d.music_offset);
    std::printf("loading screen: %s\n", loading_file.c_str());
    std::printf("enable texture combiners: %u\n", d.enable_texture_combiners);
    print_count("scenes", d.scenes.count());
    print_count("materials", d.materials.count());
    print_count("lights", d.lights.count());
    print_count("layers", d.layers.count());
    print_count("procedural textures", d.procedural_textures.count());
    print_count("variables", d.variables.count());
    print_count("effects", d.effects.count());
    print_count("models", d.models.count());
    print_count("bitmaps", d.bitmaps.count());
    print_count("genmeshes", d.genmeshes.count());
    print_count("qvtextures", d.qv_textures.count());
    print_count("cubemaps", d.cubemaps.count());
    print_count("fonts", d.fonts.count());
    // Becomes the latest end among the tracks that hold clips: tracks ending at 500 and 1200 give
    // 1200. Tracks without clips are neither printed nor counted, and with no clips at all the end
    // is 0.
    std::uint32_t end = 0;
    for (int k = 0; k < kTrackCount; ++k) {
        const Track& track = d.timeline->tracks[static_cast<std::size_t>(k)];
        if (track.clips.count() == 0) continue;
        std::printf("track %d: %u clips, end %u\n", k + 1, static_cast<unsigned>(track.clips.count()),
                    track.end_time);
        if (track.end_time > end) end = track.end_time;
    }
    std::printf("end: %u\n", end);
    return 0;
}

namespace {

// Compiles every material's own shaders in a hidden window.
class ShaderCompiler {
public:
    explicit ShaderCompiler(Diagnostics& out) : out_(out) {}
    // Closes the video only if start() succeeded; a failed start has already cleaned up after
    // itself.
    ~ShaderCompiler() {
        if (open_) shutdown_video();
    }
    // A copy would shut the video down a second time when destroyed.
    ShaderCompiler(const ShaderCompiler&) = delete;
    ShaderCompiler& operator=(const ShaderCompiler&) = delete;

    void compile(const std::string& file, const std::string& text, const std::vector<OwnShaders>& shaders) {
        // The empty test comes first so that documents without shaders of their own never cause a
        // window to be opened. Messages from the compilation join the other problems in the shared
        // Diagnostics.
        if (shaders.empty() || !start()) return;
        check_own_shaders(file, text, shaders, out_);
    }

private:
    // Opens the window on first use and keeps it for later documents. The attempt is marked as
    // made before it starts, so a failure is reported once and later calls return false without
    // trying again.
    bool start() {
        if (tried_) return open_;
        tried_ = true;
        {
            // Discards engine log lines while the window is being opened. It lives in its own
            // block, so normal logging is back before the message below.
            const ScopedLogOutput quiet(LogOutput{[](const char*, void*) {}, nullptr, nullptr});
            if (tool_video_init() == 0) {
                RunOptions options;
                options.width = 64;
                options.height = 64;
                options.flags = OPT_GLSL;
                GlCaps caps;
                open_ = open_demo_window(options, caps, WindowWishes{.hidden = true, .log_caps = false}) == 0;
                // The destructor skips the shutdown when open_ is false, so it has to happen here.
                if (!open_) shutdown_video();
            }
        }
        // Goes to standard error only and is not added to the Diagnostics, so a missing GL context
        // does not change the exit status.
        if (!open_) std::fprintf(stderr, "qvtool: no GL context for --gl: shaders not compiled\n");
        return open_;
    }

    Diagnostics& out_;
    bool tried_ = false;
    bool open_ = false;
};

}  // namespace

// Returns 1 when the documents have errors and 2 for wrong usage; warnings alone leave it at 0.
int tool_check(int argc, char** argv) {
    const char* path = nullptr;
    bool json = false;
    bool gl = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--gl") == 0) {
            gl = true;
        } else if (argv[i][0] != '-' && path == nullptr) {
            path = argv[i];
        } else {
            return tool_fail("usage: qvtool check DOC|SRC [--json] [--gl]");
        }
    }
    if (path == nullptr) return tool_fail("usage: qvtool check DOC|SRC [--json] [--gl]");
    Diagnostics out;
    // Holds a reference to the Diagnostics above and is itself captured by the callback below, so
    // this order of declaration matters: locals are destroyed in reverse, users first.
    ShaderCompiler compiler(out);
    ShaderSink shaders;
    if (gl) {
        shaders = [&compiler](const std::string& file, const std::string& text, const std::vector<OwnShaders>& s) {
            compiler.compile(file, text, s);
        };
    }
    // The result is not needed, because the exit status comes from the error count, which also
    // includes shader errors found through the callback.
    check_any(path, out, shaders);
    out.sort();
    const std::string report = json ? out.json() : out.text();
    std::fwrite(report.data(), 1, report.size(), stdout);
    // Flushed so that the report comes before the summary when both streams go to the same place.
    // The summary is left out for JSON and when there are no problems.
    std::fflush(stdout);
    if (!json && !out.list().empty()) {
        std::fprintf(stderr, "qvtool check: %zu error%s, %zu warning%s\n", out.errors(), out.errors() == 1 ? "" : "s",
                     out.warnings(), out.warnings() == 1 ? "" : "s");
    }
    return out.errors() != 0 ? 1 : 0;
}

int tool_reference(int argc, char** /*argv*/) {
    if (argc != 0) return tool_fail("usage: qvtool reference");
    const std::string text = format_reference();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return tool_fail("cannot write standard output");
    return 0;
}

}  // namespace qv
