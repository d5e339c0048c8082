/*
 * Turns OBJ text into indexed triangle arrays in one pass over the lines, followed by a copying
 * step. The pass collects the attribute lists, resolves each face corner to a triple of 0-based
 * indices and gives each new triple the next vertex number through a map. The copying step then
 * expands the triples into parallel arrays. The output is assigned only after the whole text has
 * been accepted, so a failed read leaves it as it was.
 */
#include "tool/obj_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <tuple>

namespace qv {
namespace {

// The attribute lists in file order, which face indices refer to. They are flat, so an element
// count is the size divided by the components.
struct ObjData {
    std::vector<float> positions;  // 3 a vertex
    std::vector<float> texcoords;  // 2 a vertex
    std::vector<float> normals;    // 3 a vertex
};

// Resolves a 1-based (or negative, counted from the end) OBJ index; -1 when bad.
long resolve_index(long i, std::size_t count) {
    // With a count of 4, index 4 gives 3, -1 gives 3 and -4 gives 0, while 0, 5 and -5 give -1.
    if (i > 0 && static_cast<unsigned long>(i) <= count) return i - 1;
    if (i < 0) {
        // The magnitude without negating i itself: -LONG_MIN does not exist.
        const unsigned long back = static_cast<unsigned long>(-(i + 1)) + 1u;
        if (back <= count) return static_cast<long>(count - back);
    }
    return -1;
}

// Reads up to max numbers from a NUL-terminated string and leaves the entries of out beyond those
// found untouched, so a caller with optional values must preset them.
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
    // Anything left after the numbers fails the statement, including a number beyond max.
    return n >= need && *s == '\0';
}

}  // namespace

bool read_obj(const std::vector<char>& source, ModelArrays& out, ObjError& error) {
    std::vector<char> text(source);
    // The added newline ends the last line, so the search below finds one for each line. After
    // text that already had one, it only adds an empty line.
    text.push_back('\n');
    auto fail = [&error](unsigned line, const char* message) {
        error.line = line;
        error.message = message;
        return false;
    };
    ObjData obj;
    using Key = std::tuple<long, long, long>;  // position, texcoord, normal (-1: none)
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
        // The whole word is compared, so "vt" and "vn" are not taken for "v".
        const std::string keyword(s, rest);
        if (keyword == "v") {
            float f[7];  // x y z, then an optional w or colour
            if (!parse_floats(rest, f, 3, 7)) return fail(line_no, "bad vertex");
            obj.positions.insert(obj.positions.end(), f, f + 3);
        } else if (keyword == "vt") {
            // A lone u is enough; v then counts as 0 and is stored as 1. A third number is
            // accepted and dropped.
            float f[3] = {0.0f, 0.0f, 0.0f};
            if (!parse_floats(rest, f, 1, 3))
                return fail(line_no, "bad texture coordinate");
            obj.texcoords.push_back(f[0]);
            // Images are stored top row first; OBJ counts v from the bottom.
            obj.texcoords.push_back(1.0f - f[1]);
        } else if (keyword == "vn") {
            float f[3];
            if (!parse_floats(rest, f, 3, 3)) return fail(line_no, "bad normal");
            obj.normals.insert(obj.normals.end(), f, f + 3);
        } else if (keyword == "f") {
            std::vector<std::uint32_t> face;
            const char* p = rest;
            for (;;) {
                while (*p == ' ' || *p == '\t') ++p;
                if (*p == '\0') break;
                long idx[3] = {0, 0, 0};
                bool given[3] = {false, false, false};
                // Reads the forms 7, 7/2, 7//5 and 7/2/5. In 7//5 the second round finds a slash
                // at once, so the texture coordinate stays not given and the third round reads 5.
                for (int c = 0; c < 3; ++c) {
                    if (*p != '/' && *p != ' ' && *p != '\t' && *p != '\0') {
                        char* end = nullptr;
                        idx[c] = std::strtol(p, &end, 10);
                        if (end == p) return fail(line_no, "bad face");
                        given[c] = true;
                        p = end;
                    }
                    if (*p != '/') break;
                    ++p;
                }
                // Catches trailing characters such as 7x and a fourth index such as 1/2/3/4.
                if (*p != ' ' && *p != '\t' && *p != '\0')
                    return fail(line_no, "bad face");
                if (!given[0]) return fail(line_no, "face vertex without a position");
                // Indices are resolved against what has been read so far: a negative one counts
                // back from the latest element, and a face can't name an element that comes later.
                const long v = resolve_index(idx[0], obj.positions.size() / 3);
                const long t = given[1] ? resolve_index(idx[1], obj.texcoords.size() / 2) : -1;
                const long n = given[2] ? resolve_index(idx[2], obj.normals.size() / 3) : -1;
                // A -1 means both absent and bad here; the given flags tell the two apart.
                if (v < 0 || (given[1] && t < 0) || (given[2] && n < 0))
                    return fail(line_no, "face index out of range");
                const Key key{v, t, n};
                auto it = vertex_of.find(key);
                if (it == vertex_of.end()) {
                    // Vertex numbers therefore stop at 65534, which lets the indices be narrowed
                    // to 16 bits at the end.
                    if (vertices.size() >= 65535)
                        return fail(0, "more than 65535 vertices");
                    it = vertex_of.emplace(key, static_cast<std::uint32_t>(vertices.size())).first;
                    vertices.push_back(key);
                }
                face.push_back(it->second);
            }
            if (face.size() < 3)
                return fail(line_no, "face with fewer than 3 vertices");
            // A face of 5 corners gives 3 triangles: 0 1 2, 0 2 3 and 0 3 4. The corner order, and
            // so the winding, is kept.
            for (std::size_t i = 1; i + 1 < face.size(); ++i) {
                indices.push_back(face[0]);
                indices.push_back(face[i]);
                indices.push_back(face[i + 1]);
            }
        }
        // Other statements (objects, groups, materials, smoothing) carry nothing a model holds.
    }

    out = ModelArrays{};
    // The order of first use is kept, so the position in these arrays is the number the map gave
    // out.
    for (const auto& [pi, ti, ni] : vertices) {
        for (int c = 0; c < 3; ++c) out.positions.push_back(obj.positions[3 * static_cast<std::size_t>(pi) + c]);
        for (int c = 0; c < 2; ++c) {
            out.texcoords.push_back(ti >= 0 ? obj.texcoords[2 * static_cast<std::size_t>(ti) + c] : 0.0f);
        }
        for (int c = 0; c < 3; ++c) {
            out.normals.push_back(ni >= 0 ? obj.normals[3 * static_cast<std::size_t>(ni) + c] : 0.0f);
        }
    }
    out.indices.reserve(indices.size());
    for (const std::uint32_t i : indices) out.indices.push_back(static_cast<std::uint16_t>(i));
    return true;
}

}  // namespace qv
