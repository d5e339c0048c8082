#include "package/package.h"

#include <stb_image.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <new>

#include "app/log.h"
#include "app/platform.h"
#include "core/file_read.h"

namespace qv {
namespace {

// DEFLATE cannot expand by more than 1032 to 1 (a 258-byte match in two bits);
// a length prefix beyond this bound is refused before anything is allocated.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kInflateSlack = 1024;

std::uint32_t read_be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

void write_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

bool seek_to(std::FILE* file, std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(LONG_MAX)) return false;
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

// Size of the open file; when it cannot be told, the largest offset fseek can
// reach (reads past the real end then simply come up short).
std::uint64_t file_size(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return static_cast<std::uint64_t>(LONG_MAX);
    const long size = std::ftell(file);
    if (size < 0) return static_cast<std::uint64_t>(LONG_MAX);
    return static_cast<std::uint64_t>(size);
}

bool is_terminator(const std::uint8_t* record) {
    for (std::size_t i = 0; i < kPackageNameSize; ++i) {
        if (record[i] != 0) return false;
    }
    return true;
}

// Reads the next record; false at the terminator or the end of the file. A
// trailing piece shorter than a record ends the directory too (its offsets
// cannot be read).
bool next_record(std::FILE* file, std::uint8_t (&record)[kPackageRecordSize]) {
    const std::size_t got = std::fread(record, 1, kPackageRecordSize, file);
    if (got < kPackageRecordSize) return false;
    return !is_terminator(record);
}

PackageEntry decode_record(const std::uint8_t* record) {
    PackageEntry e;
    std::memcpy(e.name.data(), record, kPackageNameSize);
    e.start = read_be32(record + 32);
    e.end = read_be32(record + 36);
    return e;
}

}  // namespace

bool is_package_file_name(const std::string& name) {
    return name.size() >= 5 && name.compare(name.size() - 3, 3, "dpk") == 0;
}

bool has_package_signature(std::FILE* file) {
    if (file == nullptr || !seek_to(file, 0)) return false;
    std::uint8_t sig[3];
    if (std::fread(sig, 1, 3, file) != 3) return false;
    return std::memcmp(sig, kPackageSignature.data(), 3) == 0;
}

int find_package_in(Package& package, const char* directory, bool glsl_mode, bool keep_pixels,
                    bool active_path_only) {
    package.file_name.clear();
    package.state.reset();

    std::vector<std::string> names;
    if (!platform_list_directory(directory, names)) return PACKAGE_NOT_FOUND;

    for (const std::string& name : names) {
        if (!is_package_file_name(name)) continue;
        package.file_name = name;
        package.state = std::make_unique<PackageLoaderState>();
        LoadOptions& options = package.state->options;
        options.glsl_mode = glsl_mode ? 1 : 0;
        options.keep_pixels = keep_pixels ? 1 : 0;
        options.active_path_only = active_path_only ? 1 : 0;

        const std::string path = std::string(directory) + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) return PACKAGE_CANNOT_OPEN;
        if (!has_package_signature(file)) {
            std::fclose(file);
            log_line("Skipping %s: not a dpk package (bad signature).", name.c_str());
            package.file_name.clear();
            package.state.reset();
            continue;
        }
        package.state->file = file;
        read_document(file, "loading.xmlz", package.state->loading);
        read_document(file, "demo.xmlz", package.state->demo);
        return PACKAGE_FOUND;
    }
    return PACKAGE_NOT_FOUND;
}

int find_package(Package& package, bool glsl_mode, bool keep_pixels, bool active_path_only) {
    return find_package_in(package, ".", glsl_mode, keep_pixels, active_path_only);
}

void close_package(Package& package, const GlCaps& caps) {
    package.file_name.clear();
    if (!package.state) return;
    if (package.state->file != nullptr) std::fclose(package.state->file);
    package.state->file = nullptr;
    destroy_document(package.state->loading, caps);
    destroy_document(package.state->demo, caps);
    package.state.reset();
}

std::string PackageEntry::name_text() const {
    std::size_t len = 0;
    while (len < kPackageNameSize && name[len] != '\0') ++len;
    return std::string(name.data(), len);
}

std::vector<PackageEntry> read_directory(std::FILE* file) {
    std::vector<PackageEntry> entries;
    if (file == nullptr || !seek_to(file, kPackageDirectoryOffset)) return entries;
    std::uint8_t record[kPackageRecordSize];
    while (next_record(file, record)) entries.push_back(decode_record(record));
    return entries;
}

std::optional<std::vector<std::uint8_t>> read_entry(std::FILE* file, const char* name) {
    if (file == nullptr || name == nullptr) return std::nullopt;
    if (!seek_to(file, kPackageDirectoryOffset)) return std::nullopt;
    std::uint8_t record[kPackageRecordSize];
    bool found = false;
    while (next_record(file, record)) {
        if (std::strncmp(reinterpret_cast<const char*>(record), name, kPackageNameSize) == 0) {
            found = true;
            break;
        }
    }
    if (!found) return std::nullopt;

    const PackageEntry entry = decode_record(record);
    const std::int64_t size = entry.size();
    if (size < 0) return std::nullopt;
    const std::uint64_t limit = file_size(file);
    if (size == 0) {
        if (entry.start > limit) return std::nullopt;
        return std::vector<std::uint8_t>();
    }
    if (entry.end >= limit) return std::nullopt;
    if (!seek_to(file, entry.start)) return std::nullopt;
    try {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return std::nullopt;
        return bytes;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<InflatedEntry> inflate_entry(const std::uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr || size < 4) return std::nullopt;
    const std::uint32_t length = static_cast<std::uint32_t>(bytes[0]) |
                                 (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                 (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                 (static_cast<std::uint32_t>(bytes[3]) << 24);
    const std::size_t stream_size = size - 4;
    if (stream_size > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    if (length >= static_cast<std::uint32_t>(INT_MAX)) return std::nullopt;
    if (static_cast<std::uint64_t>(length) >
        static_cast<std::uint64_t>(stream_size) * kMaxInflateRatio + kInflateSlack) {
        return std::nullopt;
    }
    try {
        InflatedEntry out;
        out.bytes.assign(static_cast<std::size_t>(length) + 1, 0);
        out.length = length;
        // The output buffer is exactly L bytes: a stream producing more fails, one
        // producing fewer is caught by the count.
        const int got = stbi_zlib_decode_buffer(reinterpret_cast<char*>(out.bytes.data()),
                                                static_cast<int>(length),
                                                reinterpret_cast<const char*>(bytes + 4),
                                                static_cast<int>(stream_size));
        if (got < 0 || static_cast<std::uint32_t>(got) != length) return std::nullopt;
        out.bytes[length] = 0;
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<InflatedEntry> read_compressed_entry(std::FILE* file, const char* name) {
    std::optional<std::vector<std::uint8_t>> raw = read_entry(file, name);
    if (!raw) return std::nullopt;
    return inflate_entry(raw->data(), raw->size());
}

std::optional<std::vector<std::uint8_t>> compress_entry(const std::uint8_t* bytes,
                                                        std::size_t size) {
    if (size > 0xFFFFFFFFu || (size > 0 && bytes == nullptr)) return std::nullopt;
    static const std::uint8_t kNothing = 0;
    if (size == 0) bytes = &kNothing;
    try {
        uLongf bound = compressBound(static_cast<uLong>(size));
        std::vector<std::uint8_t> out(4 + static_cast<std::size_t>(bound));
        const auto length = static_cast<std::uint32_t>(size);
        out[0] = static_cast<std::uint8_t>(length);
        out[1] = static_cast<std::uint8_t>(length >> 8);
        out[2] = static_cast<std::uint8_t>(length >> 16);
        out[3] = static_cast<std::uint8_t>(length >> 24);
        if (compress2(out.data() + 4, &bound, bytes, static_cast<uLong>(size), Z_BEST_COMPRESSION) !=
            Z_OK) {
            return std::nullopt;
        }
        out.resize(4 + static_cast<std::size_t>(bound));
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

PackageSourceList::PackageSourceList() { sources_.reserve(32); }

bool PackageSourceList::add(const std::string& entry_name, const std::string& directory) {
    if (entry_name.empty() || entry_name.size() > kPackageNameSize) return false;
    if (entry_name.find('\0') != std::string::npos) return false;
    for (const PackageSource& s : sources_) {
        if (std::strncmp(s.entry_name.c_str(), entry_name.c_str(), kPackageNameSize) == 0) {
            return false;
        }
    }
    if (sources_.size() == sources_.capacity()) sources_.reserve(sources_.capacity() * 2);
    sources_.push_back(PackageSource{entry_name, directory});
    return true;
}

bool write_package(const PackageSourceList& list, const char* path) {
    if (path == nullptr) return false;
    std::error_code ec;
    const bool existed = std::filesystem::exists(path, ec);
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    if (!existed) {
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::perm_options::replace, ec);
    }

    const std::vector<PackageSource>& sources = list.sources();
    const std::uint64_t directory_end =
        kPackageDirectoryOffset + kPackageRecordSize * (static_cast<std::uint64_t>(sources.size()) + 1);
    std::vector<std::uint8_t> directory(static_cast<std::size_t>(directory_end), 0);
    std::memcpy(directory.data(), kPackageSignature.data(), kPackageSignature.size());
    bool ok = std::fwrite(directory.data(), 1, directory.size(), out) == directory.size();

    std::uint64_t data_offset = directory_end;
    std::vector<std::uint8_t> content;
    for (std::size_t i = 0; ok && i < sources.size(); ++i) {
        const std::string source_path = sources[i].directory + sources[i].entry_name;
        if (!read_whole_file(source_path.c_str(), content)) {
            std::printf("Error: cannot open %s!\n", source_path.c_str());
            std::fflush(stdout);
            content.assign({0x30, 0x00});
        }
        const std::uint64_t end = data_offset + content.size();  // one past the last byte
        if (end - 1 > 0xFFFFFFFFu || data_offset > 0xFFFFFFFFu) {
            ok = false;
            break;
        }
        std::uint8_t* record = directory.data() + kPackageDirectoryOffset + kPackageRecordSize * i;
        std::memcpy(record, sources[i].entry_name.data(), sources[i].entry_name.size());
        write_be32(record + 32, static_cast<std::uint32_t>(data_offset));
        write_be32(record + 36, static_cast<std::uint32_t>(end - 1));
        if (!content.empty()) {
            ok = std::fwrite(content.data(), 1, content.size(), out) == content.size();
        }
        data_offset = end;
    }
    if (ok) ok = std::fseek(out, 0, SEEK_SET) == 0;
    if (ok) ok = std::fwrite(directory.data(), 1, directory.size(), out) == directory.size();
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

}  // namespace qv
