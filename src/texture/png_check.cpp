/*
 * Walks a PNG's chunks from the signature to IEND and reports the first structural fault with its
 * offset. Each step proves that a chunk fits in the remaining bytes before the walk moves past it.
 * CRC values are not compared and pixel data is not decoded.
 */
#include "texture/png_check.h"

#include <cstring>

namespace qv {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// PNG stores its integers with the most significant byte first; the caller guarantees 4 readable
// bytes.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

PngCheck fault(PngStatus status, std::size_t offset) { return PngCheck{status, offset}; }

}  // namespace

bool starts_like_png(const std::uint8_t* bytes, std::size_t size) {
    return bytes != nullptr && size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

PngCheck check_png_structure(const std::uint8_t* bytes, std::size_t size) {
    if (!starts_like_png(bytes, size)) return fault(PngStatus::NoSignature, 0);
    std::size_t at = sizeof kSignature;
    bool first = true;
    for (;;) {
        // Length and type, then (but for IEND, where the decoder stops) the data and the CRC.
        if (size - at < 8) return fault(at == size ? PngStatus::NoEnd : PngStatus::Truncated, at);
        const std::uint32_t length = be32(bytes + at);
        const std::uint8_t* type = bytes + at + 4;
        const bool end = std::memcmp(type, "IEND", 4) == 0;
        // Compares against what is left instead of adding to `at`, so a length near 4 GiB cannot
        // overflow the sum.
        if (!end && (length > size - at - 8 || size - at - 8 - length < 4)) return fault(PngStatus::Truncated, at);
        if (first) {
            // An IEND in first place also ends here, before the size fields are read.
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return fault(PngStatus::NoHeader, at);
            const std::uint32_t width = be32(bytes + at + 8);
            const std::uint32_t height = be32(bytes + at + 12);
            if (width == 0 || height == 0) return fault(PngStatus::ZeroSize, at);
            first = false;
        } else if (end) {
            return PngCheck{};
        }
        // 4 length, 4 type and 4 CRC bytes plus the data: a 13-byte IHDR at 8 leads to 33.
        at += 12 + static_cast<std::size_t>(length);
    }
}

const char* png_status_text(PngStatus status) {
    switch (status) {
        case PngStatus::Sound: return "sound";
        case PngStatus::NoSignature: return "no PNG signature";
        case PngStatus::Truncated: return "a chunk runs past the end";
        case PngStatus::NoHeader: return "no 13-byte IHDR first";
        case PngStatus::ZeroSize: return "width or height 0";
        case PngStatus::NoEnd: return "no IEND";
    }
    // Reached only by a value outside the enum.
    return "damaged";
}

}  // namespace qv
