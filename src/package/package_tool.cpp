// qvtool commands over packages, compressed entries and documents.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/platform.h"
#include "app/tool.h"
#include "core/file_read.h"
#include "package/package.h"
#include "package/xml.h"

namespace qv {
namespace {

// Replaces an existing file. When a write fails, whatever was already written stays on disk.
bool save_file(const char* path, const std::uint8_t* bytes, std::size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    // The size test comes first because an empty vector may hand over a null pointer.
    bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    // fclose flushes the last buffered bytes, so a full disk may show up only here.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

// Opens a package for inspection; prints the failure itself.
std::FILE* open_package_file(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        tool_fail("cannot open %s", path);
        // The message is already out, so callers just return their exit code. On success the
        // caller owns the file and closes it.
        return nullptr;
    }
    if (!has_package_signature(f)) {
        std::fclose(f);
        tool_fail("%s is not a package (no \"DP\" 0x01 signature)", path);
        return nullptr;
    }
    return f;
}

// A byte v becomes the character with code point v, escaped for JSON, in UTF-8.
void json_string(std::string& out, const std::string& s) {
    out += '"';
    for (const char ch : s) {
        // char may be signed; without this conversion, bytes from 0x80 up would be negative and
        // fall into the control character branch.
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
                // Code points 0x80 to 0xFF take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9. Input
                // that is already UTF-8 is thus written as one character per byte, which keeps the
                // original bytes recoverable.
                out += static_cast<char>(0xC0 | (v >> 6));
                out += static_cast<char>(0x80 | (v & 0x3F));
            }
        }
    }
    out += '"';
}

// Keeps a missing value apart from an empty one: null against "".
void json_optional(std::string& out, const std::optional<std::string>& s) {
    if (s) {
        json_string(out, *s);
    } else {
        out += "null";
    }
}

// Everything of a node up to the opening bracket of its children.
void json_node_start(std::string& out, const XmlNode* n) {
    // Leaves the object and its children array open; the caller has to write "]}" once the
    // children are done.
    out += "{\"name\": ";
    json_optional(out, n->name);
    out += ", \"attrs\": [";
    bool first = true;
    for (const XmlAttribute& a : n->attributes) {
        if (!first) out += ", ";
        first = false;
        // A pair is a two-element array and not an object key, so order, duplicates and missing
        // values survive.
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

// Writes the tree depth first without recursion, so deep documents cannot exhaust the stack.
// `open` holds the ancestors whose children arrays are still open, with top at the bottom. For
// top(a(b), c): a is pushed, b is written and closed, a is popped and closed, a comma and c
// follow, then top is popped and closed and the loop ends.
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
            // Climbs while there is no next sibling, closing one ancestor per step. It stops at an
            // ancestor that has a sibling, or once top itself is closed and the stack is empty.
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

int tool_pack(int argc, char** argv) {
    if (argc != 2) return tool_fail("usage: qvtool pack OUT.dpk DIR");
    const char* out_path = argv[0];
    std::string dir = argv[1];
    std::vector<std::string> names;
    if (!platform_list_directory(dir.c_str(), names)) return tool_fail("cannot list directory %s", argv[1]);
    if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';

    // equivalent reports an error when the output does not exist yet; with an error code passed
    // in, it returns false then instead of throwing, and the file is kept.
    std::error_code ec;
    std::vector<std::string> files;
    for (const std::string& name : names) {
        const std::string path = dir + name;
        // Subdirectories are passed over, so a package is a flat list of the files directly in
        // DIR.
        if (!platform_is_regular_file(path.c_str())) continue;
        // The package being written is not one of its own entries.
        if (std::filesystem::equivalent(path, out_path, ec)) continue;
        files.push_back(name);
    }
    // Makes the entry order independent of the order in which the platform lists the directory.
    std::sort(files.begin(), files.end());  // byte order

    PackageSourceList list;
    for (const std::string& name : files) {
        // Exactly 32 bytes still fit, because such a name is stored without a terminator.
        if (name.size() > kPackageNameSize) {
            return tool_fail("file name longer than 32 bytes cannot be an entry name: %s",
                             name.c_str());
        }
        if (!list.add(name, dir)) return tool_fail("cannot add entry %s", name.c_str());
    }
    if (!write_package(list, out_path)) return tool_fail("cannot write %s", out_path);
    return 0;
}

int tool_list(int argc, char** argv) {
    if (argc != 1) return tool_fail("usage: qvtool list PKG");
    std::FILE* f = open_package_file(argv[0]);
    if (f == nullptr) return 2;
    const std::vector<PackageEntry> entries = read_directory(f);
    // The entries are copies, so the file can be closed before they are printed.
    std::fclose(f);
    // Columns are name, start, last byte (inclusive) and size. The size is printed as signed
    // because a broken record, with its end well before its start, has a negative one.
    for (const PackageEntry& e : entries) {
        std::printf("%s\t%" PRIu32 "\t%" PRIu32 "\t%" PRId64 "\n", e.name_text().c_str(), e.start,
                    e.end, e.size());
    }
    return 0;
}

int tool_extract(int argc, char** argv) {
    const char* pkg = nullptr;
    const char* entry = nullptr;
    const char* out_path = nullptr;
    bool inflate = false;
    // Options may stand anywhere; the first two other arguments are the package and the entry, in
    // that order. A repeated -o keeps the last file name.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc) return tool_fail("-o needs a file name");
            // Steps over the file name so the next turn does not take it for a positional
            // argument.
            out_path = argv[++i];
        } else if (std::strcmp(argv[i], "--inflate") == 0) {
            inflate = true;
        } else if (pkg == nullptr) {
            pkg = argv[i];
        } else if (entry == nullptr) {
            entry = argv[i];
        } else {
            return tool_fail("unexpected argument '%s'", argv[i]);
        }
    }
    if (pkg == nullptr || entry == nullptr || out_path == nullptr) {
        return tool_fail("usage: qvtool extract PKG ENTRY -o FILE [--inflate]");
    }
    std::FILE* f = open_package_file(pkg);
    if (f == nullptr) return 2;
    std::optional<std::vector<std::uint8_t>> raw = read_entry(f, entry);
    std::fclose(f);
    if (!raw) return tool_fail("no readable entry '%s' in %s", entry, pkg);
    if (inflate) {
        // Without --inflate the entry is saved as stored, with its length prefix if it has one.
        std::optional<InflatedEntry> data = inflate_entry(raw->data(), raw->size());
        if (!data) return tool_fail("entry '%s' is not a valid compressed entry", entry);
        // Writes length bytes and not bytes.size(), which would add the trailing NUL to the file.
        if (!save_file(out_path, data->bytes.data(), data->length)) {
            return tool_fail("cannot write %s", out_path);
        }
    } else if (!save_file(out_path, raw->data(), raw->size())) {
        return tool_fail("cannot write %s", out_path);
    }
    return 0;
}

int tool_compress(int argc, char** argv) {
    if (argc != 2) return tool_fail("usage: qvtool compress IN OUT");
    std::vector<std::uint8_t> in;
    if (!read_whole_file(argv[0], in)) return tool_fail("cannot read %s", argv[0]);
    std::optional<std::vector<std::uint8_t>> out = compress_entry(in.data(), in.size());
    if (!out) return tool_fail("cannot compress %s (too large)", argv[0]);
    if (!save_file(argv[1], out->data(), out->size())) return tool_fail("cannot write %s", argv[1]);
    return 0;
}

// Works on a plain file in the compressed form, such as one that extract saved without --inflate.
int tool_inflate(int argc, char** argv) {
    if (argc != 2) return tool_fail("usage: qvtool inflate IN OUT");
    std::vector<std::uint8_t> in;
    if (!read_whole_file(argv[0], in)) return tool_fail("cannot read %s", argv[0]);
    std::optional<InflatedEntry> out = inflate_entry(in.data(), in.size());
    if (!out) return tool_fail("%s is not a valid compressed entry", argv[0]);
    if (!save_file(argv[1], out->bytes.data(), out->length)) return tool_fail("cannot write %s", argv[1]);
    return 0;
}

int tool_xml(int argc, char** argv) {
    if (argc != 1) return tool_fail("usage: qvtool xml FILE");
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(argv[0], bytes)) return tool_fail("cannot read %s", argv[0]);
    // parse_xml gets no length and scans until it meets a NUL, so the buffer must hold one.
    bytes.push_back(0);  // the text ends at the first NUL
    // The top of the tree is the parser's own root, so the JSON starts with a null name and the
    // document element appears among its children.
    const XmlTree root = parse_xml(reinterpret_cast<const char*>(bytes.data()));
    const std::string json = tree_to_json(root.get());
    if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size()) {
        return tool_fail("cannot write standard output");
    }
    return 0;
}

}  // namespace qv
