/*
 * Finds a named entry by scanning the package's directory from its start, checks its byte range
 * against the file and reads it. package_document builds on package_entry: it takes the raw bytes,
 * reads a length prefix and inflates the rest with zlib. Both move the stream's position, and a
 * failure returns nothing rather than partial data.
 */
#include "loader/entry_source.h"

#include <zlib.h>

#include <cstring>

namespace qv {

// Interim reader of the package directory until the package module's reader is in.
std::optional<std::vector<std::uint8_t>> package_entry(std::FILE* f, const char* name) {
    if (f == nullptr || name == nullptr) return std::nullopt;
    // The directory starts at byte 3, in 40-byte records: a 32-byte name, then the first and last
    // byte offsets, each high byte first. A name of 32 zero bytes ends it.
    if (std::fseek(f, 3, SEEK_SET) != 0) return std::nullopt;
    for (;;) {
        unsigned char rec[40];
        if (std::fread(rec, 1, 32, f) != 32) return std::nullopt;
        bool zero = true;
        for (int i = 0; i < 32; ++i) zero = zero && rec[i] == 0;
        if (zero) return std::nullopt;
        if (std::fread(rec + 32, 1, 8, f) != 8) return std::nullopt;
        if (std::strncmp(reinterpret_cast<const char*>(rec), name, 32) != 0) continue;
        auto be = [&](int o) {
            return (std::uint32_t{rec[o]} << 24) | (std::uint32_t{rec[o + 1]} << 16) |
                   (std::uint32_t{rec[o + 2]} << 8) | std::uint32_t{rec[o + 3]};
        };
        const std::uint32_t start = be(32), end = be(36);
        if (end + 1u < start) return std::nullopt;
        // The end offset is inclusive: start 100 and end 109 give 10 bytes, and end 99 gives an
        // empty entry.
        const std::size_t size = static_cast<std::size_t>(end) + 1u - start;
        if (std::fseek(f, 0, SEEK_END) != 0) return std::nullopt;
        const long file_size = std::ftell(f);
        if (file_size < 0 || static_cast<std::uint64_t>(start) + size > static_cast<std::uint64_t>(file_size))
            return std::nullopt;
        std::vector<std::uint8_t> bytes(size);
        if (std::fseek(f, static_cast<long>(start), SEEK_SET) != 0) return std::nullopt;
        if (size > 0 && std::fread(bytes.data(), 1, size, f) != size) return std::nullopt;
        return bytes;
    }
}

std::optional<std::vector<char>> package_document(std::FILE* f, const char* name) {
    auto raw = package_entry(f, name);
    if (!raw || raw->size() < 4) return std::nullopt;
    const std::uint8_t* b = raw->data();
    const std::uint32_t length = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) |
                                 (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
    // Deflate expands at most about 1032 to 1, so a larger claimed length is refused before the
    // allocation.
    if (static_cast<std::uint64_t>(length) > static_cast<std::uint64_t>(raw->size()) * 1040u + 4096u)
        return std::nullopt;
    std::vector<char> text(static_cast<std::size_t>(length) + 1u, '\0');
    uLongf out = length;
    if (uncompress(reinterpret_cast<Bytef*>(text.data()), &out, b + 4, static_cast<uLong>(raw->size() - 4)) != Z_OK ||
        out != length)
        return std::nullopt;
    return text;
}

}  // namespace qv
