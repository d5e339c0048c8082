// The chunk-structure check of PNG image entries, and image decoding behind
// it: damaged files read as missing before the decoder allocates what they
// claim; what the decoder reads, the check passes.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/log.h"
#include "texture/image_decode.h"
#include "texture/png_check.h"

namespace qv {
namespace {

// Builds PNG files in memory, sound and damaged, and runs each through check_png_structure() and
// mostly through decode_image() as well. sound_png() writes a small real image, split() cuts it at
// fixed offsets, and chunk() and ihdr() make replacement pieces that are joined to the rest. The
// tests pin down the status, the byte offset of the offending chunk and the single log line that a
// refused image leaves, and they try the size limits from both sides.
const std::uint8_t* data(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// PNG stores integers high byte first: 16385 (0x4001) becomes 00 00 40 01. The braces build a
// string of exactly four chars, so zero bytes are kept.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A chunk with a zero CRC (the decoder does not check CRCs).
std::string chunk(const std::string& type, const std::string& body, std::uint32_t claimed_length) {
    // claimed_length is independent of the body, which lets a chunk lie about its size; it really
    // takes 12 bytes plus the body.
    return be32(claimed_length) + type + body + be32(0);
}
std::string chunk(const std::string& type, const std::string& body) {
    return chunk(type, body, static_cast<std::uint32_t>(body.size()));
}

std::string ihdr(std::uint32_t width, std::uint32_t height) {
    // The body is 4 + 4 + 5 = 13 bytes, so the whole chunk takes 25, the same as the header that
    // split() cuts out and this one replaces.
    return chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5));
}

// A 4 x 3 RGB image as the image writer stores it: signature, IHDR, IDAT, IEND.
std::string sound_png() {
    std::vector<std::uint8_t> px(4 * 3 * 3);
    // The largest value is 35 * 7 = 245, so nothing wraps and each byte tells its own index.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 7);
    std::string out;
    stbi_write_png_to_func(
        [](void* ctx, void* bytes, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(bytes), size); },
        &out, 4, 3, 3, px.data(), 4 * 3);
    return out;
}

// header is the whole IHDR chunk, and iend repeats the tail of rest.
struct Parts {
    std::string signature, header, rest;  // rest: from the first chunk after IHDR
    std::string iend;                     // the final 12 bytes
};

// Relies on IHDR coming first with its 13-byte body: 8 bytes of signature and 25 of chunk put the
// next chunk at 33. The input must be a complete PNG, since no length is checked here.
Parts split(const std::string& png) {
    Parts p;
    p.signature = png.substr(0, 8);
    p.header = png.substr(8, 25);
    p.rest = png.substr(33);
    p.iend = png.substr(png.size() - 12);
    return p;
}

TEST(PngCheck, FilesTheDecoderReadsPass) {
    const std::string png = sound_png();
    const Parts p = split(png);
    // Confirms the fixed cuts before the cases build on them; the type follows the 4-byte length.
    ASSERT_EQ(p.header.substr(4, 4), "IHDR");
    ASSERT_EQ(p.iend.substr(4, 4), "IEND");
    const std::string body = png.substr(0, png.size() - 12);  // without IEND
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The check is done once it meets the type IEND: a missing CRC, a false length or bytes after
    // it do not matter.
    const Case cases[] = {
        {"as written", png},
        {"bytes after IEND", png + "trailing bytes the decoder never reads"},
        {"IEND without its CRC", png.substr(0, png.size() - 4)},
        {"IEND claiming data", body + chunk("IEND", "", 0x40000000u).substr(0, 8)},
        {"an ancillary chunk before IDAT", p.signature + p.header + chunk("tEXt", "Title\0x") + p.rest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(starts_like_png(data(c.bytes), c.bytes.size()));
        EXPECT_EQ(check_png_structure(data(c.bytes), c.bytes.size()).status, PngStatus::Sound);
        const DecodedImage image = decode_image(data(c.bytes), c.bytes.size());
        // ASSERT, because pixels is read below.
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.width, 4u);
        EXPECT_EQ(image.height, 3u);
        // Byte 5 was written as 5 * 7 = 35; finding it at the same index shows three bytes per
        // pixel and an unchanged first row.
        EXPECT_EQ(image.pixels[5], 35);
    }
}

TEST(PngCheck, DamagedFilesReadAsMissing) {
    const std::string png = sound_png();
    const Parts p = split(png);
    const std::string body = png.substr(0, png.size() - 12);
    struct Case {
        const char* name;
        std::string bytes;
        PngStatus status;
        std::size_t offset;
    };
    const std::size_t after_header = 33;
    // Offsets name the start of the offending chunk, or the place where the next one should begin.
    // For the length 0xFFFFFFF0, 33 + 12 + length would wrap to 29 in 32 bits and seem to fit.
    // 8192 x 8193 breaks only the limit on pixels, as both sides are below 16384.
    const Case cases[] = {
        // A few hundred bytes used to make the decoder ask for a 1 GB buffer.
        {"an IDAT claiming 1 GB", body + chunk("IDAT", "xx", 0x40000000u) + p.iend, PngStatus::Truncated,
         body.size()},
        {"an ancillary chunk past the end", p.signature + p.header + chunk("zTXt", "ab", 0xFFFFFFF0u) + p.rest,
         PngStatus::Truncated, after_header},
        {"cut inside IDAT", png.substr(0, after_header + 10), PngStatus::Truncated, after_header},
        {"cut inside a chunk header", png.substr(0, after_header + 5), PngStatus::Truncated, after_header},
        {"cut before IEND", body, PngStatus::NoEnd, body.size()},
        {"IDAT first", p.signature + p.rest, PngStatus::NoHeader, 8},
        {"a short IHDR", p.signature + chunk("IHDR", "\0\0\0\4\0\0\0\3") + p.rest, PngStatus::NoHeader, 8},
        {"width 0", p.signature + ihdr(0, 3) + p.rest, PngStatus::ZeroSize, 8},
        {"a side above 16384", p.signature + ihdr(16385, 1) + p.rest, PngStatus::TooLarge, 8},
        {"more than 8192 x 8192 pixels", p.signature + ihdr(8192, 8193) + p.rest, PngStatus::TooLarge, 8},
        {"signature only", p.signature, PngStatus::NoEnd, 8},
    };
    std::vector<std::string> lines;
    // The sink copies each line into the vector passed as user, so the text outlives the call.
    set_log_sink([](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(line); },
                 &lines);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PngCheck check = check_png_structure(data(c.bytes), c.bytes.size());
        EXPECT_EQ(check.status, c.status);
        EXPECT_EQ(check.offset, c.offset);
        // Cleared just before decoding, so the count below covers decode_image() alone.
        lines.clear();
        const DecodedImage image = decode_image(data(c.bytes), c.bytes.size());
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0u);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("Image entry is not a sound PNG (") + png_status_text(c.status) +
                                " at byte " + std::to_string(c.offset) + "); read as missing.");
    }
    // The sink points at the local vector and has to be removed before that goes out of scope.
    set_log_sink(nullptr, nullptr);
}

TEST(PngCheck, SizeLimitsAndOtherFormats) {
    const Parts p = split(sound_png());
    // Only the header changes; the image data stays that of the 4 x 3 picture, so Sound speaks for
    // structure and limits, not for a decodable image.
    auto status = [&p](std::uint32_t w, std::uint32_t h) {
        const std::string s = p.signature + ihdr(w, h) + p.rest;
        return check_png_structure(data(s), s.size()).status;
    };
    EXPECT_EQ(status(16384, 4096), PngStatus::Sound);  // 64 Mi pixels: the largest allowed
    // One row more gives 16384 * 4097 = 67125248 pixels, above the limit of 67108864.
    EXPECT_EQ(status(16384, 4097), PngStatus::TooLarge);
    EXPECT_EQ(status(1, 16384), PngStatus::Sound);
    // The product of these sides would wrap to 1 in 32 bits, so a check on that alone would let
    // them pass.
    EXPECT_EQ(status(0xFFFFFFFFu, 0xFFFFFFFFu), PngStatus::TooLarge);

    const std::string jpeg = "\xFF\xD8\xFF\xE0";
    EXPECT_FALSE(starts_like_png(data(jpeg), jpeg.size()));
    // Seven of the eight signature bytes are not enough.
    EXPECT_FALSE(starts_like_png(data(p.signature), 7));
    EXPECT_EQ(check_png_structure(data(jpeg), jpeg.size()).status, PngStatus::NoSignature);
    // A null pointer with size 0 is valid input and must not be read.
    EXPECT_EQ(check_png_structure(nullptr, 0).status, PngStatus::NoSignature);
}

}  // namespace
}  // namespace qv
