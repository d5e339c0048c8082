// Texture conventions without GL: format and filter lookups, power-of-two
// sizes, resampling and the CPU side of the mipmap chain.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "display/gl_setup.h"
#include "texture/texture_upload.h"

namespace qv {
namespace {

// Checks the texture rules that need no GL context: table lookups are compared with GL constants,
// and the pixel routines run on small byte images whose results can be worked out by hand. The
// resampling test stores each source pixel's position in its colour, so the output tells where it
// was read from. The mipmap chain test feeds each level back in as the next source until
// mipmap_next_level returns false. In this first test the array index is the format code, so the
// order of the entries is the mapping itself.
TEST(TextureFormat, CodesSelectInternalFormats) {
    const std::uint32_t expected[8] = {GL_RGB,
                                       GL_RGBA,
                                       GL_LUMINANCE,
                                       GL_LUMINANCE_ALPHA,
                                       GL_COMPRESSED_RGB,
                                       GL_COMPRESSED_RGBA,
                                       GL_COMPRESSED_LUMINANCE,
                                       GL_COMPRESSED_LUMINANCE_ALPHA};
    for (unsigned code = 0; code < 8; ++code) EXPECT_EQ(texture_format_gl(code), expected[code]) << code;
}

TEST(TextureFormat, CodeAboveSevenLogsOnceAndFallsBackToRgb) {
    std::vector<std::string> lines;
    // The lambda captures nothing and reaches the vector through the user pointer, so lines has to
    // outlive the time the sink is installed.
    set_log_sink([](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); },
                 &lines);
    EXPECT_EQ(texture_format_gl(8), static_cast<std::uint32_t>(GL_RGB));
    EXPECT_EQ(texture_format_gl(255), static_cast<std::uint32_t>(GL_RGB));
    // Reset before the assertions: a failing ASSERT returns from the test at once, and the sink
    // would be left pointing at a destroyed vector.
    set_log_sink(nullptr, nullptr);
    // Two bad codes give two lines, so the message comes once per call and is not suppressed after
    // the first.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Texture format 8 is not valid, using format 0.");
    EXPECT_EQ(lines[1], "Texture format 255 is not valid, using format 0.");
}

TEST(TextureFilters, EachKindAppliesTheCodeItsOwnWay) {
    struct Case {
        TextureFilters got;
        bool set;
        std::uint32_t mag, min;
        bool mipmaps;
    };
    // The same code means different things to each kind. Code 3 keeps the mipmap minification
    // filter for procedural outputs without asking for mipmaps, yet sets nothing for bitmaps, and
    // cube maps stay linear for 2 and 9.
    const Case cases[] = {
        {procedural_output_filters(0), true, GL_NEAREST, GL_NEAREST, false},
        {procedural_output_filters(1), true, GL_LINEAR, GL_LINEAR, false},
        {procedural_output_filters(2), true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true},
        {procedural_output_filters(3), true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, false},
        {bitmap_filters(0), true, GL_NEAREST, GL_NEAREST, false},
        {bitmap_filters(1), true, GL_LINEAR, GL_LINEAR, false},
        {bitmap_filters(2), true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true},
        {bitmap_filters(3), false, 0, 0, false},
        {cubemap_filters(0), true, GL_NEAREST, GL_NEAREST, false},
        {cubemap_filters(2), true, GL_LINEAR, GL_LINEAR, false},
        {cubemap_filters(9), true, GL_LINEAR, GL_LINEAR, false},
        {dynamic_texture_filters(), true, GL_LINEAR, GL_LINEAR, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(c.got.set, c.set);
        // Without set, the mag and min entries of the row are mere placeholders and are not
        // compared.
        if (c.set) {
            EXPECT_EQ(c.got.mag, c.mag);
            EXPECT_EQ(c.got.min, c.min);
        }
        EXPECT_EQ(c.got.mipmaps, c.mipmaps);
    }
    EXPECT_EQ(transfer_format(1), static_cast<std::uint32_t>(GL_LUMINANCE));
    EXPECT_EQ(transfer_format(2), static_cast<std::uint32_t>(GL_LUMINANCE_ALPHA));
    EXPECT_EQ(transfer_format(3), static_cast<std::uint32_t>(GL_RGB));
    EXPECT_EQ(transfer_format(4), static_cast<std::uint32_t>(GL_RGBA));
    // For 1 to 4 the argument equals the number of components in the format; 0 gets the same
    // answer as 4.
    EXPECT_EQ(transfer_format(0), static_cast<std::uint32_t>(GL_RGBA));
}

TEST(TextureUpload, RowsAreReadTightly) {
    // The value follows from the row length in bytes. 256 * 3 = 768 divides by 4, so 4 is fine;
    // 301 * 3 = 903 does not, and with alignment 4 GL would step 904 bytes per row and shear the
    // image.
    EXPECT_EQ(upload_alignment(256, 3), 4);
    EXPECT_EQ(upload_alignment(2, 2), 4);
    EXPECT_EQ(upload_alignment(301, 3), 1);
    EXPECT_EQ(upload_alignment(3, 1), 1);
    EXPECT_EQ(upload_alignment(1, 3), 1);
    EXPECT_EQ(upload_alignment(1, 4), 4);
}

TEST(TexturePow2, SizesGrowToThirtyTwoAndShrinkOtherwise) {
    struct Case {
        unsigned size, limit, expected;
    };
    // Each row is size, limit, expected. Sizes below 64 give 32; larger ones drop to the power of
    // two at or below them, as 300 to 256, and are then capped by the limit and by 4096.
    const Case cases[] = {{16, 4096, 32},   {0, 4096, 32},      {63, 4096, 32},     {64, 4096, 64},
                          {300, 4096, 256}, {200, 4096, 128},   {511, 4096, 256},   {512, 4096, 512},
                          {4095, 4096, 2048}, {4096, 4096, 4096}, {5000, 4096, 4096}, {1000, 512, 512},
                          {100000, 100000, 4096}, {300, 256, 256}, {255, 256, 128}};
    for (const Case& c : cases) {
        EXPECT_EQ(texture_pow2_size(c.size, c.limit), c.expected) << c.size << " limit " << c.limit;
    }
}

TEST(TextureResample, NearestSourcePixelByScaledIndex) {
    // Each source pixel holds its column (two bytes) and its row.
    const unsigned w = 300, h = 200;
    std::vector<std::uint8_t> src(static_cast<std::size_t>(w) * h * 3);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            std::uint8_t* p = &src[(static_cast<std::size_t>(y) * w + x) * 3];
            // The column needs two bytes because w exceeds 256: column 298 is stored as 42 and 1,
            // and source_of rebuilds 42 + 256.
            p[0] = static_cast<std::uint8_t>(x & 0xFF);
            p[1] = static_cast<std::uint8_t>(x >> 8);
            p[2] = static_cast<std::uint8_t>(y);
        }
    }
    const auto out = texture_resample(src.data(), w, h, 3, 256, 128);
    auto source_of = [&](unsigned i, unsigned j) {
        const std::uint8_t* p = &out[(static_cast<std::size_t>(j) * 256 + i) * 3];
        return std::pair<unsigned, unsigned>(p[0] | (p[1] << 8), p[2]);
    };
    // xs = 300 / 256 = 1.171875, ys = 200 / 128 = 1.5625, both exact.
    EXPECT_EQ(source_of(255, 127), std::make_pair(298u, 198u));
    EXPECT_EQ(source_of(0, 0), std::make_pair(0u, 0u));
    // These products are whole: 128 * 1.171875 = 150 and 64 * 1.5625 = 100. The corner checked
    // above lies at 298.828125 and 198.4375, so rounding instead of truncating would give column
    // 299.
    EXPECT_EQ(source_of(128, 64), std::make_pair(150u, 100u));
    EXPECT_EQ(source_of(7, 3), std::make_pair(8u, 4u));  // trunc(8.203125), trunc(4.6875)

    // Growing a 1-channel 3 x 2 image to 4 x 4 repeats pixels.
    const std::uint8_t small[6] = {1, 2, 3, 4, 5, 6};
    const auto grown = texture_resample(small, 3, 2, 1, 4, 4);
    // Steps of 3 / 4 and 2 / 4 read columns 0, 0, 1, 2 and rows 0, 0, 1, 1.
    const std::uint8_t expected[16] = {1, 1, 2, 3, 1, 1, 2, 3, 4, 4, 5, 6, 4, 4, 5, 6};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], expected[i]) << i;
}

TEST(TextureMipmaps, AveragesTruncate) {
    const std::uint8_t a[4] = {1, 2, 2, 2};
    std::uint8_t d = 0;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(mipmap_next_level(a, 2, 2, 1, &d, &w, &h));
    // The sum is 7, and 7 >> 2 = 1 where rounding would give 2.
    EXPECT_EQ(d, 1);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 1u);
    const std::uint8_t b[4] = {255, 255, 255, 254};
    ASSERT_TRUE(mipmap_next_level(b, 2, 2, 1, &d, &w, &h));
    // The sum 1019 does not fit a byte, so it must be built in a wider type; 1019 >> 2 = 254.
    EXPECT_EQ(d, 254);

    // Two channels, 4 x 2 -> 2 x 1: each channel on its own.
    const std::uint8_t c[16] = {10, 0, 20, 1, 30, 2, 40, 3, 50, 4, 60, 5, 70, 6, 80, 7};
    std::uint8_t out[4] = {};
    ASSERT_TRUE(mipmap_next_level(c, 4, 2, 2, out, &w, &h));
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(out[0], (10 + 20 + 50 + 60) >> 2);
    EXPECT_EQ(out[1], (0 + 1 + 4 + 5) >> 2);
    EXPECT_EQ(out[2], (30 + 40 + 70 + 80) >> 2);
    EXPECT_EQ(out[3], (2 + 3 + 6 + 7) >> 2);

    // A side of 1 averages pairs along the other side.
    const std::uint8_t row[4] = {3, 4, 200, 101};
    ASSERT_TRUE(mipmap_next_level(row, 4, 1, 1, out, &w, &h));
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 1u);
    // (3 + 4) >> 1 = 3 and (200 + 101) >> 1 = 150. The same four bytes are then read as a column
    // and must give the same pair.
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 150);
    ASSERT_TRUE(mipmap_next_level(row, 1, 4, 1, out, &w, &h));
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 150);

    // Nothing below 1 x 1.
    EXPECT_FALSE(mipmap_next_level(a, 1, 1, 1, out, &w, &h));
    EXPECT_FALSE(mipmap_next_level(a, 0, 0, 1, out, &w, &h));
}

TEST(TextureMipmaps, ChainSizesDownToOnePixel) {
    struct Case {
        unsigned w, h;
        std::vector<std::pair<unsigned, unsigned>> levels;
    };
    const Case cases[] = {
        {256, 64, {{128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {256, 256, {{128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {1, 4, {{1, 2}, {1, 1}}},
        {5, 3, {{2, 1}, {1, 1}}},  // odd sides: the last column and row drop out
    };
    for (const Case& c : cases) {
        // Equal bytes average to themselves, so any value other than 9 in a level means that a
        // wrong or unwritten byte was used.
        std::vector<std::uint8_t> src(static_cast<std::size_t>(c.w) * c.h * 3, 9);
        std::vector<std::pair<unsigned, unsigned>> got;
        unsigned sw = c.w, sh = c.h;
        std::vector<std::uint8_t> dst(src.size());
        unsigned w = 0, h = 0;
        while (mipmap_next_level(src.data(), sw, sh, 3, dst.data(), &w, &h)) {
            got.emplace_back(w, h);
            // The level just made becomes the source and the old source becomes scratch space.
            // Both buffers keep the size of the base image, so only the first w * h * 3 bytes
            // belong to the current level.
            src.swap(dst);
            sw = w;
            sh = h;
            for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h * 3; ++i) ASSERT_EQ(src[i], 9);
        }
        EXPECT_EQ(got, c.levels) << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace qv
