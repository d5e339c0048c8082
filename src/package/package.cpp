/*
 * Finds a package in a directory, walks its record table and copies entries out, inflating those
 * in the compressed form. A lookup by name scans the records from offset 3 on every call, since
 * nothing is cached. Reads move the position of the FILE passed in, so functions that need a place
 * seek to it first and callers must not count on theirs being kept. read_compressed_entry chains
 * read_entry into inflate_entry, and broken input comes back as an empty optional.
 */
#include "package/package.h"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <new>

#include "core/log.h"
#include "core/platform.h"

namespace qv {
namespace {

// DEFLATE cannot expand by more than 1032 to 1 (a 258-byte match in two bits);
// a length prefix beyond this bound is refused before anything is allocated.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// Fixed allowance on top of the ratio, so the bound is not too tight for very short streams.
constexpr std::uint64_t kInflateSlack = 1024;

// Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more shifted by
// 24 would run into the sign bit. Bytes 00 00 01 2C give 300.
std::uint32_t read_be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

bool seek_to(std::FILE* file, std::uint64_t offset) {
    // fseek takes a long, which has 32 bits on some platforms while record offsets reach 4 GiB; a
    // larger offset must be refused before the cast.
    if (offset > static_cast<std::uint64_t>(LONG_MAX)) return false;
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

// Size of the open file; when it cannot be told, the largest offset fseek can
// reach (reads past the real end then simply come up short).
std::uint64_t file_size(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return static_cast<std::uint64_t>(LONG_MAX);
    // The position is left at the end of the file, so a caller has to seek again before it reads.
    const long size = std::ftell(file);
    if (size < 0) return static_cast<std::uint64_t>(LONG_MAX);
    return static_cast<std::uint64_t>(size);
}

// Looks at the 32 name bytes only: a record with an empty name ends the directory whatever its
// offsets hold.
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

// The name is copied whole and gets no terminator, so read it through name_text or with a bounded
// compare.
PackageEntry decode_record(const std::uint8_t* record) {
    PackageEntry e;
    std::memcpy(e.name.data(), record, kPackageNameSize);
    e.start = read_be32(record + 32);
    e.end = read_be32(record + 36);
    return e;
}

}  // namespace

bool is_package_file_name(const std::string& name) {
    // The length test comes first because compare throws when its start lies past the end of the
    // string. "a.dpk" has 5 bytes and passes, ".dpk" has 4 and does not.
    return name.size() >= 5 && name.compare(name.size() - 3, 3, "dpk") == 0;
}

bool has_package_signature(const std::uint8_t* bytes, std::size_t size) {
    return bytes != nullptr && size >= kPackageSignature.size() &&
           std::memcmp(bytes, kPackageSignature.data(), kPackageSignature.size()) == 0;
}

bool has_package_signature(std::FILE* file) {
    if (file == nullptr || !seek_to(file, 0)) return false;
    std::uint8_t sig[3];
    if (std::fread(sig, 1, 3, file) != 3) return false;
    return has_package_signature(sig, sizeof sig);
}

OpenedPackage open_first_package(const char* directory) {
    OpenedPackage found;
    std::vector<std::string> names;
    // A directory that cannot be listed gives the default result, the same PACKAGE_NOT_FOUND as
    // one without a match.
    if (!platform_list_directory(directory, names)) return found;
    for (const std::string& name : names) {
        if (!is_package_file_name(name)) continue;
        // Set before the open so that a PACKAGE_CANNOT_OPEN result can name the file; cleared
        // again when the file is skipped, so PACKAGE_NOT_FOUND carries no name.
        found.file_name = name;
        const std::string path = std::string(directory) + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            found.status = PACKAGE_CANNOT_OPEN;
            return found;
        }
        if (!has_package_signature(file)) {
            std::fclose(file);
            log_line("Skipping %s: not a dpk package (bad signature).", name.c_str());
            found.file_name.clear();
            continue;
        }
        found.status = PACKAGE_FOUND;
        found.file = file;
        return found;
    }
    return found;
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
    // Needed because next_record overwrites the buffer even when it returns false; after a failed
    // search it holds the terminator or a partial record.
    bool found = false;
    while (next_record(file, record)) {
        if (std::strncmp(reinterpret_cast<const char*>(record), name, kPackageNameSize) == 0) {
            found = true;
            break;
        }
    }
    if (!found) return std::nullopt;

    const PackageEntry entry = decode_record(record);
    // Signed 64-bit arithmetic: start 100 and end 109 give 10, end 99 gives 0, end 98 gives -1.
    const std::int64_t size = entry.size();
    if (size < 0) return std::nullopt;
    const std::uint64_t limit = file_size(file);
    if (size == 0) {
        // An empty entry may sit exactly at the end of the file, so start == limit is accepted.
        if (entry.start > limit) return std::nullopt;
        return std::vector<std::uint8_t>();
    }
    // end is inclusive and must be below the file size; with a positive size, start is then inside
    // too. Testing this before the allocation keeps a broken record from reserving gigabytes.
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
    // Little-endian, unlike the directory: bytes 10 27 00 00 give 10000.
    const std::uint32_t length = static_cast<std::uint32_t>(bytes[0]) |
                                 (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                 (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                 (static_cast<std::uint32_t>(bytes[3]) << 24);
    const std::size_t stream_size = size - 4;
    // Both sizes are handed to the decoder as int, so neither may exceed what an int holds.
    if (stream_size > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    if (length >= static_cast<std::uint32_t>(INT_MAX)) return std::nullopt;
    // Computed in 64 bits so the product cannot wrap. A 100-byte stream may claim at most 100 *
    // 1032 + 1024 = 104224 bytes.
    if (static_cast<std::uint64_t>(length) >
        static_cast<std::uint64_t>(stream_size) * kMaxInflateRatio + kInflateSlack) {
        return std::nullopt;
    }
    try {
        InflatedEntry out;
        // The extra zero byte is the promised NUL, and it keeps the buffer non-empty when the
        // length is 0.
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
    // An empty entry may have a null data pointer; inflate_entry refuses null and anything under 4
    // bytes, so no separate test is needed.
    return inflate_entry(raw->data(), raw->size());
}

}  // namespace qv
