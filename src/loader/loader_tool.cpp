// qvtool commands of the loader: evaluating Variables, summarising documents,
// and converting Wavefront OBJ meshes into model entries.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/tool.h"
#include "core/file_read.h"
#include "display/gl_setup.h"
#include "loader/loader.h"
#include "package/package.h"
#include "render/variable.h"

namespace qv {
namespace {

// A document loaded the way the player loads it, without a GL context.
class ToolDocument {
public:
    // The start-up tables exist while the document does: items such as
    // Effect2D textures compute their first image while loading.
    ToolDocument() { init_tables(); }
    // The object owns an open file and the start-up tables, which its destructor releases, so a
    // copy would release them twice.
    ToolDocument(const ToolDocument&) = delete;
    ToolDocument& operator=(const ToolDocument&) = delete;
    ~ToolDocument() {
        // The document goes before the tables that were set up for it, the reverse of the order of
        // creation.
        destroy_document(loader_, caps_);
        if (file_ != nullptr) std::fclose(file_);
        free_tables();
    }

    // A package ("DP" 0x01) gives its demo or loading-screen document; any
    // other file is read as the document text itself.
    bool load(const char* path, bool loading_screen) {
        // The whole file is read, though a package needs only its first three bytes looked at
        // here. It is then opened again as a stream, which read_document and the item readers
        // take; for a document text file_ stays null.
        std::vector<char> bytes;
        if (!read_whole_file(path, bytes)) return false;
        if (bytes.size() >= 3 && static_cast<std::uint8_t>(bytes[0]) == kPackageSignature[0] &&
            static_cast<std::uint8_t>(bytes[1]) == kPackageSignature[1] &&
            static_cast<std::uint8_t>(bytes[2]) == kPackageSignature[2]) {
            file_ = std::fopen(path, "rb");
            if (file_ == nullptr) return false;
            read_document(file_, loading_screen ? "loading.xmlz" : "demo.xmlz", loader_);
        } else {
            bytes.push_back('\0');
            load_document(loader_, bytes.data());
        }
        // Steps to the end; a package without the entry is at 100 at once. load still returns true
        // then, and has_document tells the two cases apart. finish_document is not part of this.
        while (step_loader(loader_, file_, caps_, options_) < 100) {
        }
        return true;
    }

    // Needs a load that returned true; before that there may be no Demo to refer to.
    Demo& demo() { return *loader_.demo; }
    bool has_document() const { return static_cast<bool>(loader_.root); }

private:
    DemoLoader loader_;
    std::FILE* file_ = nullptr;
    GlCaps caps_{};
    LoadOptions options_{};
};

void print_count(const char* what, std::size_t count) {
    std::printf("%s: %u\n", what, static_cast<unsigned>(count));
}

// Takes plain decimal digits from 0 to 4294967295. The first character is tested because strtoull
// itself would accept spaces and a sign and turn "-1" into a huge number. "12x" fails at the end
// check, 4294967296 at the range check. out is written only on success.
bool parse_u32(const char* text, std::uint32_t& out) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

// --loading may stand anywhere; the other arguments keep their order as document, number, times.
// Everything is parsed before the document is loaded, so a bad time stops the command with no
// values printed.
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
    if (!parse_u32(args[1], number) || number == 0)
        return tool_fail("bad Variable number '%s'", args[1]);
    std::vector<std::uint32_t> times;
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::uint32_t t = 0;
        if (!parse_u32(args[i], t)) return tool_fail("bad time '%s'", args[i]);
        times.push_back(t);
    }
    ToolDocument doc;
    if (!doc.load(args[0], loading)) return tool_fail("cannot read '%s'", args[0]);
    Variable* v = doc.demo().variables.at(number);
    if (v == nullptr) {
        return tool_fail("no Variable %u (the document has %u)", number,
                         static_cast<unsigned>(doc.demo().variables.count()));
    }
    // Nine significant digits are enough to get the same float back from the text.
    for (std::uint32_t t : times) std::printf("%.9g\n", static_cast<double>(evaluate_variable(*v, t)));
    return 0;
}

// The first argument that is not --loading is the document; a second one is an error. A package
// whose document entry is absent still prints a full summary, with "missing" on the first line.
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
    if (!doc.load(path, loading)) return tool_fail("cannot read '%s'", path);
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
    // The end is the largest end_time among tracks with clips. Tracks without clips are not
    // printed and do not count, so a document with none ends at 0. Track numbers are printed from
    // 1.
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

struct ObjData {
    std::vector<float> positions;  // 3 a vertex
    std::vector<float> texcoords;  // 2 a vertex
    std::vector<float> normals;    // 3 a vertex
};

// Resolves a 1-based (or negative, counted from the end) OBJ index; -1 when bad.
long resolve_index(long i, std::size_t count) {
    // With 8 elements, 1 gives 0, 8 gives 7, -1 gives 7 and -8 gives 0; 0, 9 and -9 are bad.
    if (i > 0 && static_cast<std::size_t>(i) <= count) return i - 1;
    if (i < 0 && static_cast<std::size_t>(-i) <= count) return static_cast<long>(count) + i;
    return -1;
}

// Succeeds if at least need numbers were there and nothing but blanks follows the last one read.
// For 3 to 7, "1 2 3" passes while "1 2", "1 2 3 x" and eight numbers fail. Slots of out past the
// last number keep the caller's values.
bool parse_floats(const char* s, float* out, int need, int max) {
    int n = 0;
    while (n < max) {
        char* end = nullptr;
        const float f = std::strtof(s, &end);
        if (end == s) break;
        out[n++] = f;
        s = end;
    }
    while (*s == ' ' || *s == '\t' || *s == '\r') ++s;
    return n >= need && *s == '\0';
}

}  // namespace

// Reads the OBJ line by line, gives each distinct position, texcoord and normal combination one
// vertex, splits faces into triangles, then lays out a model block and writes it compressed. The
// output is opened only after all this has worked, so bad input leaves an existing file alone.
// Positions no face uses are not written.
int tool_obj2model(int argc, char** argv) {
    if (argc != 2) return tool_fail("usage: qvtool obj2model IN.obj OUT");
    std::vector<char> text;
    if (!read_whole_file(argv[0], text)) return tool_fail("cannot read '%s'", argv[0]);
    // The added newline ends a last line that has none, so the search below always finds one.
    text.push_back('\n');

    ObjData obj;
    using Key = std::tuple<long, long, long>;  // position, texcoord, normal (-1: none)
    // An OBJ indexes positions, texture coordinates and normals separately, but the model block
    // has one index for all three. vertex_of finds the number of a combination already seen;
    // vertices lists them in number order.
    std::map<Key, std::uint32_t> vertex_of;
    std::vector<Key> vertices;
    std::vector<std::uint32_t> indices;

    unsigned line_no = 0;
    std::size_t pos = 0;
    std::string line;
    while (pos < text.size()) {
        const auto from = text.begin() + static_cast<std::ptrdiff_t>(pos);
        const auto nl = static_cast<std::size_t>(std::find(from, text.end(), '\n') - text.begin());
        line.assign(text.data() + pos, nl - pos);
        pos = nl + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const char* s = line.c_str();
        while (*s == ' ' || *s == '\t') ++s;
        if (*s == '\0' || *s == '#') continue;
        const char* rest = s;
        while (*rest != '\0' && *rest != ' ' && *rest != '\t') ++rest;
        const std::string keyword(s, rest);
        if (keyword == "v") {
            float f[7];  // x y z, then an optional w or colour
            if (!parse_floats(rest, f, 3, 7)) return tool_fail("%s:%u: bad vertex", argv[0], line_no);
            obj.positions.insert(obj.positions.end(), f, f + 3);
        } else if (keyword == "vt") {
            // The zeros stand in for coordinates left out: "vt 0.25" is stored as 0.25 and 1.
            float f[3] = {0.0f, 0.0f, 0.0f};
            if (!parse_floats(rest, f, 1, 3))
                return tool_fail("%s:%u: bad texture coordinate", argv[0], line_no);
            obj.texcoords.push_back(f[0]);
            // Images are stored top row first; OBJ counts v from the bottom.
            obj.texcoords.push_back(1.0f - f[1]);
        } else if (keyword == "vn") {
            float f[3];
            if (!parse_floats(rest, f, 3, 3)) return tool_fail("%s:%u: bad normal", argv[0], line_no);
            obj.normals.insert(obj.normals.end(), f, f + 3);
        } else if (keyword == "f") {
            std::vector<std::uint32_t> face;
            const char* p = rest;
            for (;;) {
                while (*p == ' ' || *p == '\t') ++p;
                if (*p == '\0') break;
                long idx[3] = {0, 0, 0};
                bool given[3] = {false, false, false};
                // Reads v, v/t, v//n or v/t/n. In "3//7" the first pass reads 3 and steps over the
                // slash, the second finds a slash at once and leaves given[1] false, and the third
                // reads 7.
                for (int c = 0; c < 3; ++c) {
                    if (*p != '/' && *p != ' ' && *p != '\t' && *p != '\0') {
                        char* end = nullptr;
                        idx[c] = std::strtol(p, &end, 10);
                        if (end == p) return tool_fail("%s:%u: bad face", argv[0], line_no);
                        given[c] = true;
                        p = end;
                    }
                    if (*p != '/') break;
                    ++p;
                }
                if (*p != ' ' && *p != '\t' && *p != '\0')
                    return tool_fail("%s:%u: bad face", argv[0], line_no);
                if (!given[0]) return tool_fail("%s:%u: face vertex without a position", argv[0], line_no);
                // The counts are those at this line of the file, so a face can refer only to
                // elements above it, and -1 means the latest one.
                const long v = resolve_index(idx[0], obj.positions.size() / 3);
                const long t = given[1] ? resolve_index(idx[1], obj.texcoords.size() / 2) : -1;
                const long n = given[2] ? resolve_index(idx[2], obj.normals.size() / 3) : -1;
                if (v < 0 || (given[1] && t < 0) || (given[2] && n < 0))
                    return tool_fail("%s:%u: face index out of range", argv[0], line_no);
                const Key key{v, t, n};
                auto it = vertex_of.find(key);
                if (it == vertex_of.end()) {
                    // The block stores the vertex count and each index in 16 bits, so 65535
                    // vertices is the most it can count.
                    if (vertices.size() >= 65535)
                        return tool_fail("%s: more than 65535 vertices", argv[0]);
                    it = vertex_of.emplace(key, static_cast<std::uint32_t>(vertices.size())).first;
                    vertices.push_back(key);
                }
                face.push_back(it->second);
            }
            if (face.size() < 3)
                return tool_fail("%s:%u: face with fewer than 3 vertices", argv[0], line_no);
            // Fans out from the first corner, keeping the winding: corners 0 1 2 3 give 0 1 2 and
            // 0 2 3.
            for (std::size_t i = 1; i + 1 < face.size(); ++i) {
                indices.push_back(face[0]);
                indices.push_back(face[i]);
                indices.push_back(face[i + 1]);
            }
        }
        // Other statements (objects, groups, materials, smoothing) carry nothing a model holds.
    }

    const std::size_t v = vertices.size();
    // A 4-byte header, then whole arrays of positions (12 bytes a vertex), texture coordinates (8)
    // and normals (12), then 2 bytes an index. A quad with 4 vertices and 6 indices has them at 4,
    // 52, 84 and 132 and takes 144 bytes.
    const std::size_t size = 4 + 32 * v + 2 * indices.size();
    std::vector<std::uint8_t> block(size, 0);
    block[0] = static_cast<std::uint8_t>(v);
    block[1] = static_cast<std::uint8_t>(v >> 8);
    block[2] = 1;  // one texture-coordinate set
    auto put_float = [&](std::size_t offset, float f) { std::memcpy(&block[offset], &f, 4); };
    for (std::size_t i = 0; i < v; ++i) {
        const auto [pi, ti, ni] = vertices[i];
        for (int c = 0; c < 3; ++c) {
            put_float(4 + 12 * i + 4 * c, obj.positions[3 * static_cast<std::size_t>(pi) + c]);
            // Missing normals and texture coordinates are written as zeros, so every vertex fills
            // its full 32 bytes.
            put_float(4 + 20 * v + 12 * i + 4 * c,
                      ni >= 0 ? obj.normals[3 * static_cast<std::size_t>(ni) + c] : 0.0f);
        }
        for (int c = 0; c < 2; ++c) {
            put_float(4 + 12 * v + 8 * i + 4 * c,
                      ti >= 0 ? obj.texcoords[2 * static_cast<std::size_t>(ti) + c] : 0.0f);
        }
    }
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // Low byte first, like the vertex count in the header: index 258 becomes 2, 1.
        block[4 + 32 * v + 2 * i] = static_cast<std::uint8_t>(indices[i]);
        block[4 + 32 * v + 2 * i + 1] = static_cast<std::uint8_t>(indices[i] >> 8);
    }
    const auto entry = compress_entry(block.data(), block.size());
    if (!entry) return tool_fail("compression failed");
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) return tool_fail("cannot write '%s'", argv[1]);
    const bool ok = std::fwrite(entry->data(), 1, entry->size(), out) == entry->size();
    // fclose is tested too, as buffered bytes may fail to be written only then. It stands first in
    // the condition, so the file is closed even after a short write.
    if (std::fclose(out) != 0 || !ok) return tool_fail("cannot write '%s'", argv[1]);
    std::printf("%u vertices, %u triangles\n", static_cast<unsigned>(v),
                static_cast<unsigned>(indices.size() / 3));
    return 0;
}

}  // namespace qv
