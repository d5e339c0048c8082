#pragma once
// The chunk-structure check that a PNG image entry passes before the image
// decoder sees it: a bounded walk over the chunks up to IEND that refuses the
// files the decoder would fail on only after allocating what a chunk claims
// (a chunk length past the end of the data: gigabytes for a few hundred
// bytes). Needs: nothing.
#include <cstddef>
#include <cstdint>

namespace qv {

enum class PngStatus : std::uint8_t {
    Sound,
    NoSignature,  // does not begin with the 8 PNG signature bytes
    Truncated,    // a chunk's length, type, data or CRC runs past the end of the data
    NoHeader,     // the first chunk is not a 13-byte IHDR
    ZeroSize,     // IHDR: width or height 0
    NoEnd,        // the data ends before the IEND chunk
};

struct PngCheck {
    PngStatus status = PngStatus::Sound;
    std::size_t offset = 0;  // where the fault was found
    bool sound() const { return status == PngStatus::Sound; }
};

// Whether the data begins with the PNG signature.
bool starts_like_png(const std::uint8_t* bytes, std::size_t size);

// Walks the chunks from the signature to IEND (its data, CRC and whatever
// follows are not looked at: the decoder does not read them).
PngCheck check_png_structure(const std::uint8_t* bytes, std::size_t size);

// A few words for the log.
const char* png_status_text(PngStatus status);

}  // namespace qv
