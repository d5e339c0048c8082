// qvtool commands over packages and their entries: packing, listing,
// extracting, the compressed entry form, and model entries from OBJ meshes.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/file_read.h"
#include "core/platform.h"
#include "loader/model.h"
#include "package/package.h"
#include "tool/obj_reader.h"
#include "tool/package_writer.h"
#include "tool/source.h"
#include "tool/tool.h"

namespace qv {
namespace {

// Writes the buffer as the whole content of path, replacing a file already there. The extract,
// compress, inflate, model and music paths below all save through it, and callers print the error
// themselves. A failed write can leave a partial file behind, since nothing is removed.
bool save_file(const char* path, const std::uint8_t* bytes, std::size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    // A size of 0 skips fwrite, so bytes may be null then and the result is an empty file.
    bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here first. Its
    // result has to count as a write failure.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

// Opens a package for inspection; prints the failure itself.
std::FILE* open_package_file(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        tool_fail("cannot open %s", path);
        return nullptr;
    }
    // The file is closed on this path too, so a caller owns an open handle only when the result is
    // not null.
    if (!has_package_signature(f)) {
        std::fclose(f);
        tool_fail("%s is not a package (no \"DP\" 0x01 signature)", path);
        return nullptr;
    }
    return f;
}

}  // namespace

int tool_pack(int argc, char** argv) {
    if (argc != 2) return tool_fail("usage: qvtool pack OUT.dpk DIR");
    const char* out_path = argv[0];
    std::string dir = argv[1];
    std::vector<std::string> names;
    if (!platform_list_directory(dir.c_str(), names)) return tool_fail("cannot list directory %s", argv[1]);
    // Names are appended straight to dir, so it must end in a separator: "data" becomes "data/",
    // while "data/" and "data\" stay as they are.
    if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';

    std::error_code ec;
    std::vector<std::string> files;
    for (const std::string& name : names) {
        const std::string path = dir + name;
        // Subdirectories are skipped, not descended into, so the package holds only the files
        // directly in DIR.
        if (!platform_is_regular_file(path.c_str())) continue;
        // The package being written is not one of its own entries.
        if (std::filesystem::equivalent(path, out_path, ec)) continue;
        files.push_back(name);
    }
    // Entries are added in an order that does not depend on how the platform lists the directory.
    // Upper case sorts before lower case in ASCII, so "B.bin" comes before "a.bin".
    std::sort(files.begin(), files.end());  // byte order

    PackageSourceList list;
    for (const std::string& name : files) {
        // The limit counts bytes, not characters, and a name of exactly kPackageNameSize bytes
        // still passes. Leaving here means that write_package has not run.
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
    // open_package_file has already printed the reason, so only the exit code is returned.
    if (f == nullptr) return 2;
    // The entries are copied out in full, so the file can be closed before printing.
    const std::vector<PackageEntry> entries = read_directory(f);
    std::fclose(f);
    for (const PackageEntry& e : entries) {
        // One line per entry with tab-separated fields: name, start, end and size. The size is
        // printed as a signed 64-bit number, while start and end are unsigned 32-bit.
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
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc) return tool_fail("-o needs a file name");
            // The value is consumed here, so it is never mistaken for PKG or ENTRY. Options may
            // stand anywhere; the first two remaining arguments are the package and the entry, in
            // that order. A repeated -o replaces the earlier one.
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
    // The entry is read into memory as stored, and the package is closed before the output is
    // opened. Without --inflate these bytes are saved unchanged.
    std::optional<std::vector<std::uint8_t>> raw = read_entry(f, entry);
    std::fclose(f);
    if (!raw) return tool_fail("no readable entry '%s' in %s", entry, pkg);
    if (inflate) {
        std::optional<InflatedEntry> data = inflate_entry(raw->data(), raw->size());
        if (!data) return tool_fail("entry '%s' is not a valid compressed entry", entry);
        // The count to save is data->length, not the size of the bytes buffer; tool_inflate does
        // the same.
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
    // The result is the same compressed form that tool_inflate takes and that extract --inflate
    // unpacks.
    std::optional<std::vector<std::uint8_t>> out = compress_entry(in.data(), in.size());
    if (!out) return tool_fail("cannot compress %s (too large)", argv[0]);
    if (!save_file(argv[1], out->data(), out->size())) return tool_fail("cannot write %s", argv[1]);
    return 0;
}

int tool_inflate(int argc, char** argv) {
    if (argc != 2) return tool_fail("usage: qvtool inflate IN OUT");
    std::vector<std::uint8_t> in;
    if (!read_whole_file(argv[0], in)) return tool_fail("cannot read %s", argv[0]);
    std::optional<InflatedEntry> out = inflate_entry(in.data(), in.size());
    if (!out) return tool_fail("%s is not a valid compressed entry", argv[0]);
    if (!save_file(argv[1], out->bytes.data(), out->length)) return tool_fail("cannot write %s", argv[1]);
    return 0;
}

int tool_obj2model(int argc, char** argv) {
    if (argc != 2) return tool_fail("usage: qvtool obj2model IN.obj OUT");
    std::vector<char> text;
    if (!read_whole_file(argv[0], text)) return tool_fail("cannot read '%s'", argv[0]);
    ModelArrays model;
    ObjError error;
    if (!read_obj(text, model, error)) {
        if (error.line == 0) return tool_fail("%s: %s", argv[0], error.message.c_str());
        return tool_fail("%s:%u: %s", argv[0], error.line, error.message.c_str());
    }
    // Two layers are built: the arrays are encoded into a model block, then that block is
    // compressed as an entry. Inflating the output gives back the block, not the OBJ text.
    const std::vector<std::uint8_t> block = encode_model_block(model);
    const auto entry = compress_entry(block.data(), block.size());
    if (!entry) return tool_fail("compression failed");
    if (!save_file(argv[1], entry->data(), entry->size())) return tool_fail("cannot write '%s'", argv[1]);
    // Both arrays are flat with three values per item. A cube with 24 position values and 36
    // indices prints "8 vertices, 12 triangles".
    std::printf("%u vertices, %u triangles\n", static_cast<unsigned>(model.positions.size() / 3),
                static_cast<unsigned>(model.indices.size() / 3));
    return 0;
}

int tool_build(int argc, char** argv) {
    const char* source = nullptr;
    const char* out_dir = nullptr;
    std::string name;
    for (int i = 0; i < argc; ++i) {
        // When --name is the last argument this test fails, and the leading '-' then sends it to
        // the usage message.
        if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            name = argv[++i];
        } else if (argv[i][0] != '-' && source == nullptr) {
            source = argv[i];
        } else if (argv[i][0] != '-' && out_dir == nullptr) {
            out_dir = argv[i];
        } else {
            return tool_fail("usage: qvtool build SRC OUTDIR [--name NAME]");
        }
    }
    if (source == nullptr || out_dir == nullptr) return tool_fail("usage: qvtool build SRC OUTDIR [--name NAME]");
    if (!is_source_folder(source)) {
        return tool_fail("'%s' is not a demo source folder: it needs a demo.xml (see docs/FORMAT.md)", source);
    }
    // Without --name the package is named after the source folder: "demos/intro" gives "intro". A
    // trailing slash gives an empty file name and "." gives ".", which the next step handles.
    if (name.empty()) name = std::filesystem::path(source).lexically_normal().filename().string();
    if (name.empty() || name == ".") {
        // Making the path absolute supplies the real folder name. For "." in /work/intro,
        // normalising gives "/work/intro/", whose parent_path drops the trailing slash, leaving
        // "intro".
        name = std::filesystem::absolute(source).lexically_normal().parent_path().filename().string();
    }
    // The name becomes one file name inside OUTDIR, so it may not contain a separator of either
    // kind.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) return tool_fail("bad package name '%s'", name.c_str());

    Diagnostics diagnostics;
    BuiltDemo built;
    // One call both checks the folder and fills built, which is used only when ok is true.
    const bool ok = check_source_folder(source, diagnostics, &built);
    diagnostics.sort();
    const std::string report = diagnostics.text();
    // The sorted report is printed on success as well, so messages that do not stop the build are
    // still seen. It goes to stderr, leaving stdout to the paths of the written files.
    std::fwrite(report.data(), 1, report.size(), stderr);
    if (!ok) {
        std::fprintf(stderr, "qvtool build: %zu error%s: nothing written\n", diagnostics.errors(),
                     diagnostics.errors() == 1 ? "" : "s");
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    // The directory test decides, not the result of create_directories, which is also false when
    // the directory already exists.
    if (!std::filesystem::is_directory(out_dir, ec)) return tool_fail("cannot create directory '%s'", out_dir);
    const std::string package = join_path(out_dir, name + ".dpk");
    if (!write_package_entries(built.entries, package.c_str())) return tool_fail("cannot write %s", package.c_str());
    std::printf("%s\n", package.c_str());
    // Music is not put into the package by this step but copied beside it under music_name. The
    // package is already on disk by then and stays there if the copy fails.
    if (!built.music_path.empty()) {
        const std::string music = join_path(out_dir, built.music_name);
        std::vector<std::uint8_t> bytes;
        if (!read_whole_file(built.music_path.c_str(), bytes) || !save_file(music.c_str(), bytes.data(), bytes.size())) {
            return tool_fail("cannot write %s", music.c_str());
        }
        std::printf("%s\n", music.c_str());
    }
    return 0;
}

}  // namespace qv
