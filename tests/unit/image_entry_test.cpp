// Image entries before the decoder: the chunk-structure check of PNG entries
// and the size limit of every entry. Damaged or oversized entries read as
// missing before the decoder allocates what they claim; what the decoder
// reads, the checks pass.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/log.h"
#include "support/process.h"
#include "texture/image_decode.h"
#include "texture/png_check.h"

namespace qv {
namespace {

// The pointer borrows the string's bytes and is good only while the string lives. Passing a
// temporary, as in `data(sound_png())`, works because the temporary lasts to the end of the full
// expression.
const std::uint8_t* data(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::string be32(std::uint32_t v) {
    // High byte first, as PNG stores its integers. The braces pick the initializer-list
    // constructor, so zero bytes are kept: 0x40000000 becomes the four bytes 40 00 00 00.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A chunk with a zero CRC (the decoder does not check CRCs).
std::string chunk(const std::string& type, const std::string& body, std::uint32_t claimed_length) {
    // The claimed length is written whatever the body holds, so a case can declare 1 GB and supply
    // two bytes. As in PNG, it counts the body alone, not the type or the CRC.
    return be32(claimed_length) + type + body + be32(0);
}
std::string chunk(const std::string& type, const std::string& body) {
    return chunk(type, body, static_cast<std::uint32_t>(body.size()));
}

std::string ihdr(std::uint32_t width, std::uint32_t height) {
    // The explicit count of 5 keeps the trailing zero bytes. Depth 8 and colour type 2 (RGB) match
    // the image `sound_png` writes, so this chunk can replace its header. It takes 4 + 4 + 13 + 4
    // = 25 bytes, the size `split` cuts out.
    return chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5));
}

void append(void* ctx, void* bytes, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(bytes), size); }

std::vector<std::uint8_t> pixels_4x3() {
    std::vector<std::uint8_t> px(4 * 3 * 3);
    // The largest value is 35 * 7 = 245, so nothing wraps and the 36 bytes all differ. The decode
    // test relies on byte 5 being 35.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 7);
    return px;
}

// A 4 x 3 RGB image as the image writer stores it: signature, IHDR, IDAT, IEND.
std::string sound_png() {
    const std::vector<std::uint8_t> px = pixels_4x3();
    std::string out;
    stbi_write_png_to_func(append, &out, 4, 3, 3, px.data(), 4 * 3);
    return out;
}

// A 16 x 16 baseline JPEG, its frame header (SOF0) declaring width x height.
std::string jpeg_declaring(std::uint16_t width, std::uint16_t height) {
    std::string out = qvtest::read_file(std::string(QV_SOURCE_DIR) + "/tests/data/images/photo_16x16.jpg");
    // Takes the first FF C0 pair without walking the segments, which relies on the photo having no
    // such pair earlier. An empty result tells the caller that no frame header was found.
    const std::size_t sof = out.find("\xFF\xC0");
    if (sof == std::string::npos) return {};
    // FF C0, two length bytes and one precision byte come first, so the height starts at +5 and
    // the width at +7. Both are stored high byte first: a width of 65309 is written as FF 1D.
    out[sof + 5] = static_cast<char>(height >> 8);
    out[sof + 6] = static_cast<char>(height);
    out[sof + 7] = static_cast<char>(width >> 8);
    out[sof + 8] = static_cast<char>(width);
    return out;
}

struct Parts {
    std::string signature, header, rest;  // rest: from the first chunk after IHDR
    std::string iend;                     // the final 12 bytes
};

// Cuts at fixed offsets, so it fits only a PNG with a plain 13-byte IHDR right after the 8-byte
// signature and an empty IEND at the very end. IHDR takes 25 bytes, which puts `rest` at 8 + 25 =
// 33; an empty IEND takes 4 + 4 + 0 + 4 = 12.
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
    // Confirms that the fixed offsets in `split` hit real chunk borders. If the writer laid the
    // file out differently, the cases below would be damaged in places they do not name.
    ASSERT_EQ(p.header.substr(4, 4), "IHDR");
    ASSERT_EQ(p.iend.substr(4, 4), "IEND");
    const std::string body = png.substr(0, png.size() - 12);  // without IEND
    struct Case {
        const char* name;
        std::string bytes;
    };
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
        // Must stop the test on null, since the checks below read through `pixels`.
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.width, 4u);
        EXPECT_EQ(image.height, 3u);
        // PNG is lossless, so the byte comes back as `pixels_4x3` made it: 5 * 7 = 35.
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
    // The offset is where the offending chunk starts, not where the bytes run out: a file cut at
    // 33 + 10 still reports 33. With `NoEnd` no chunk is left to blame, so the offset is where the
    // next one would start, which is the file size.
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
        {"signature only", p.signature, PngStatus::NoEnd, 8},
    };
    std::vector<std::string> lines;
    set_log_sink([](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(line); },
                 &lines);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PngCheck check = check_png_structure(data(c.bytes), c.bytes.size());
        EXPECT_EQ(check.status, c.status);
        EXPECT_EQ(check.offset, c.offset);
        lines.clear();
        const DecodedImage image = decode_image(data(c.bytes), c.bytes.size());
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0u);
        ASSERT_EQ(lines.size(), 1u);
        // The whole line is compared, so a change to the wording, the status text or the offset in
        // the log must be made here too.
        EXPECT_EQ(lines[0], std::string("Image entry is not a sound PNG (") + png_status_text(c.status) +
                                " at byte " + std::to_string(c.offset) + "); read as missing.");
    }
    set_log_sink(nullptr, nullptr);
}

TEST(PngCheck, OtherFormatsAreNotLookedAt) {
    const std::string jpeg = jpeg_declaring(16, 16);
    ASSERT_FALSE(jpeg.empty());
    EXPECT_FALSE(starts_like_png(data(jpeg), jpeg.size()));
    // Seven bytes are one short of the PNG signature, so even a sound file does not count as PNG
    // at that length.
    EXPECT_FALSE(starts_like_png(data(sound_png()), 7));
    EXPECT_EQ(check_png_structure(data(jpeg), jpeg.size()).status, PngStatus::NoSignature);
    // Null with size 0 is a legal call and must come back as a status.
    EXPECT_EQ(check_png_structure(nullptr, 0).status, PngStatus::NoSignature);
    const DecodedImage image = decode_image(data(jpeg), jpeg.size());
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 16u);
}

// A JPEG header of a few hundred bytes declaring 65309 x 8976 pixels kept the
// decoder busy for 20 seconds.
TEST(ImageEntry, ImagesLargerThanATextureReadAsMissing) {
    const Parts p = split(sound_png());
    struct Case {
        const char* name;
        std::string bytes;
        bool allowed;
    };
    const Case cases[] = {
        {"PNG 16384 x 1", p.signature + ihdr(16384, 1) + p.rest, true},
        {"PNG 16385 x 1", p.signature + ihdr(16385, 1) + p.rest, false},
        {"PNG 8192 x 8193", p.signature + ihdr(8192, 8193) + p.rest, false},
        {"PNG 9000 x 9000", p.signature + ihdr(9000, 9000) + p.rest, false},
        {"JPEG 65309 x 8976", jpeg_declaring(65309, 8976), false},
        {"JPEG 16385 x 16", jpeg_declaring(16385, 16), false},
        {"JPEG 8192 x 8193", jpeg_declaring(8192, 8193), false},
    };
    std::vector<std::string> lines;
    set_log_sink([](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(line); },
                 &lines);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        // 16384 x 1 passes the size limit, but one RGB row of that width needs 1 + 3 * 16384 =
        // 49153 bytes and the borrowed IDAT unpacks to 3 * (1 + 12) = 39. The decoder refuses it,
        // and that refusal logs nothing.
        if (c.allowed) {
            // Within the limit: the decoder has its say (here: too few pixels for the size).
            EXPECT_EQ(decode_image(data(c.bytes), c.bytes.size()).pixels, nullptr);
            EXPECT_TRUE(lines.empty());
            continue;
        }
        const DecodedImage image = decode_image(data(c.bytes), c.bytes.size());
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0u);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("is too large for a texture; read as missing."), std::string::npos) << lines[0];
    }
    set_log_sink(nullptr, nullptr);

    // The quotient rounds down, so side times quotient stays within the pixel limit, while one row
    // more goes past it whether or not the division is exact. The pair pins the border from both
    // sides.
    EXPECT_TRUE(image_size_allowed(kImageMaxSide, kImageMaxPixels / kImageMaxSide));
    EXPECT_FALSE(image_size_allowed(kImageMaxSide, kImageMaxPixels / kImageMaxSide + 1));
    EXPECT_FALSE(image_size_allowed(kImageMaxSide + 1, 1));
    EXPECT_FALSE(image_size_allowed(1, kImageMaxSide + 1));
    // In 32 bits this product would wrap to 1 and look tiny, so sizes this large must be refused
    // without trusting such a product.
    EXPECT_FALSE(image_size_allowed(0xFFFFFFFFu, 0xFFFFFFFFu));
}

}  // namespace
}  // namespace qv
