// qvtool commands over documents: the parse tree, Variables, and a summary of
// what a document holds.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/file_read.h"
#include "core/variable.h"
#include "package/xml.h"
#include "tool/document.h"
#include "tool/tool.h"

namespace qv {
namespace {

void print_count(const char* what, std::size_t count) {
    std::printf("%s: %u\n", what, static_cast<unsigned>(count));
}

// A byte v becomes the character with code point v, escaped for JSON, in UTF-8.
void json_string(std::string& out, const std::string& s) {
    out += '"';
    for (const char ch : s) {
        const auto v = static_cast<unsigned char>(ch);
        switch (v) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (v < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", v);
                out += buf;
            } else if (v < 0x80) {
                out += static_cast<char>(v);
            } else {
                out += static_cast<char>(0xC0 | (v >> 6));
                out += static_cast<char>(0x80 | (v & 0x3F));
            }
        }
    }
    out += '"';
}

void json_optional(std::string& out, const std::optional<std::string>& s) {
    if (s) {
        json_string(out, *s);
    } else {
        out += "null";
    }
}

// Everything of a node up to the opening bracket of its children.
void json_node_start(std::string& out, const XmlNode* n) {
    out += "{\"name\": ";
    json_optional(out, n->name);
    out += ", \"attrs\": [";
    bool first = true;
    for (const XmlAttribute& a : n->attributes) {
        if (!first) out += ", ";
        first = false;
        out += '[';
        json_string(out, a.name);
        out += ", ";
        json_optional(out, a.value);
        out += ']';
    }
    out += "], \"text\": ";
    json_optional(out, n->text);
    out += ", \"children\": [";
}

std::string tree_to_json(const XmlNode* top) {
    std::string out;
    json_node_start(out, top);
    if (top->first_child != nullptr) {
        std::vector<const XmlNode*> open{top};
        const XmlNode* n = top->first_child;
        for (;;) {
            json_node_start(out, n);
            if (n->first_child != nullptr) {
                open.push_back(n);
                n = n->first_child;
                continue;
            }
            out += "]}";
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
    bytes.push_back(0);  // the text ends at the first NUL
    const XmlTree root = parse_xml(reinterpret_cast<const char*>(bytes.data()));
    const std::string json = tree_to_json(root.get());
    if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size()) {
        return tool_fail("cannot write standard output");
    }
    return 0;
}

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
    if (!parse_arg_uint(args[1], 0xFFFFFFFFu, number) || number == 0)
        return tool_fail("bad Variable number '%s'", args[1]);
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

}  // namespace qv
