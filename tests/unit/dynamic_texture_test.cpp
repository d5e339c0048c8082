// The dynamic-texture generators, with expected bytes worked out from their
// formulas in single precision for chosen pixels.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "display/gl_setup.h"
#include "texture/dynamic_texture.h"

namespace qv {
namespace {

using Image = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;

// Runs one generator at a time on a square image. generate() stores the side in n_ and rgb() uses
// it to find a row, so rgb() fits only images with the side of the latest generate() call, and
// only those with 24 bits per pixel.
class DynamicTexture : public ::testing::Test {
protected:

    // The image starts out filled with 0xCD, so bytes a generator leaves unwritten stay visible.
    // Parameters beyond the first two are 0, and state matters only to generators that carry an
    // image from one update to the next.
    Image generate(std::uint8_t type, unsigned n, unsigned bpp, float u0, float u1 = 0.0f,
                   DynamicTextureState* state = nullptr, std::uint8_t fill = 0xCD) {
        float u[kEffectParams] = {};
        u[0] = u0;
        u[1] = u1;
        Image img(dynamic_texture_bytes(n, n, bpp), fill);
        dynamic_texture_generate(type, n, n, bpp, u, state, img.data());
        n_ = n;
        return img;
    }
    Rgb rgb(const Image& img, unsigned x, unsigned y) const {
        // Rows follow each other without padding, three bytes a pixel: (3, 2) in a 256 wide image
        // starts at (2 * 256 + 3) * 3 = 1545.
        const std::uint8_t* p = &img[(static_cast<std::size_t>(y) * n_ + x) * 3];
        return {p[0], p[1], p[2]};
    }
    unsigned n_ = 0;
};

TEST_F(DynamicTexture, RampsWrapAt255) {
    // Red follows y, green x and blue x + y, each modulo 255 and not 256. So green is back at 0 at
    // x = 255, and blue at (200, 100) is 300 - 255 = 45.
    const Image img = generate(DYN_RAMPS, 256, 24, 0.0f, 0.0f);
    EXPECT_EQ(rgb(img, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(rgb(img, 254, 0)[1], 254);
    EXPECT_EQ(rgb(img, 255, 0)[1], 0);
    EXPECT_EQ(rgb(img, 3, 2), (Rgb{2, 3, 5}));
    EXPECT_EQ(rgb(img, 200, 100), (Rgb{100, 200, 45}));

    const Image grey = generate(DYN_RAMPS, 64, 8, 10.0f, 5.0f);
    // In 8 bits both offsets add to x + y: 10 + 5 = 15 in the first pixel, 15 + 63 + 63 = 141 in
    // the last.
    EXPECT_EQ(grey[0], 15);
    EXPECT_EQ(grey[63 * 64 + 63], (15 + 126) % 255);
    // A negative offset wraps as an unsigned sum: (2^32 - 3 + x + y) mod 255.
    const Image neg = generate(DYN_RAMPS, 64, 8, -3.0f, 0.0f);
    // 4294967295 is a multiple of 255, so 4294967293 leaves 253.
    EXPECT_EQ(neg[0], static_cast<int>((4294967293u) % 255u));
    // Adding 3 reaches 2^32, which wraps to 0 before the modulo, so this pixel is 0. A wider sum
    // type would give 1.
    EXPECT_EQ(neg[3], static_cast<int>((4294967293u + 3u) % 255u));
}

TEST_F(DynamicTexture, PlasmaPixels) {
    struct Case {
        float u0;
        unsigned x, y;
        Rgb expected;
    };
    const Case cases[] = {
        {0.0f, 0, 0, {252, 252, 252}},     {0.0f, 100, 200, {238, 128, 106}}, {0.0f, 511, 511, {117, 220, 6}},
        {0.0f, 300, 17, {149, 251, 76}},   {37.0f, 0, 0, {2, 2, 2}},          {37.0f, 100, 200, {18, 140, 154}},
        {37.0f, 511, 511, {16, 35, 71}},   {37.0f, 300, 17, {138, 80, 0}},    {1234.5f, 0, 0, {5, 0, 15}},
        {1234.5f, 100, 200, {0, 3, 0}},    {1234.5f, 511, 511, {13, 4, 27}},  {1234.5f, 300, 17, {90, 4, 6}},
    };
    for (const Case& c : cases) {
        const Image img = generate(DYN_PLASMA, 512, 24, c.u0);
        EXPECT_EQ(rgb(img, c.x, c.y), c.expected) << c.u0 << " at " << c.x << "," << c.y;
        const Image grey = generate(DYN_PLASMA, 512, 8, c.u0);
        // The 8-bit image holds one byte per pixel, equal to the red channel of the 24-bit one, so
        // a single expected colour covers both formats.
        EXPECT_EQ(grey[static_cast<std::size_t>(c.y) * 512 + c.x], c.expected[0]);
    }
}

TEST_F(DynamicTexture, RotatingPlasmaPixels) {
    struct Case {
        float u0;
        unsigned x, y;
        Rgb expected;
    };
    // The neighbours (1, 0) and (0, 1) differ at 37, {130, 44, 10} against {125, 46, 10}, so
    // swapping x and y would show.
    const Case cases[] = {
        {0.0f, 0, 0, {252, 252, 252}},    {0.0f, 1, 0, {251, 251, 251}},     {0.0f, 100, 200, {225, 243, 22}},
        {0.0f, 300, 17, {2, 106, 101}},   {37.0f, 0, 0, {128, 43, 10}},      {37.0f, 1, 0, {130, 44, 10}},
        {37.0f, 0, 1, {125, 46, 10}},     {37.0f, 100, 200, {1, 2, 235}},    {37.0f, 511, 511, {76, 17, 4}},
        {1234.5f, 0, 1, {166, 0, 7}},     {1234.5f, 100, 200, {12, 19, 0}},  {1234.5f, 511, 511, {22, 59, 120}},
        {1234.5f, 300, 17, {24, 60, 196}},
    };
    for (const Case& c : cases) {
        const Image img = generate(DYN_ROTATING_PLASMA, 512, 24, c.u0);
        EXPECT_EQ(rgb(img, c.x, c.y), c.expected) << c.u0 << " at " << c.x << "," << c.y;
        const Image grey = generate(DYN_ROTATING_PLASMA, 512, 8, c.u0);
        EXPECT_EQ(grey[static_cast<std::size_t>(c.y) * 512 + c.x], c.expected[0]);
    }
}

TEST_F(DynamicTexture, CosineBands) {
    struct Case {
        float u0;
        unsigned x, y;
        Rgb expected;
    };
    // Blue is 255 in every case; the bands are in red and green. 77.9 and -5 cover a fractional
    // and a negative value. No grey image is compared, because this type gives only black at 8
    // bits, as the next test expects.
    const Case cases[] = {
        {0.0f, 0, 0, {254, 28, 255}},     {0.0f, 1, 0, {253, 27, 255}},      {0.0f, 100, 200, {12, 88, 255}},
        {0.0f, 511, 511, {7, 244, 255}},  {77.9f, 0, 0, {94, 61, 255}},      {77.9f, 0, 1, {90, 60, 255}},
        {77.9f, 511, 511, {252, 245, 255}}, {-5.0f, 1, 0, {253, 36, 255}},   {-5.0f, 100, 200, {16, 72, 255}},
    };
    for (const Case& c : cases) {
        const Image img = generate(DYN_COSINE_BANDS, 512, 24, c.u0);
        EXPECT_EQ(rgb(img, c.x, c.y), c.expected) << c.u0 << " at " << c.x << "," << c.y;
    }
}

TEST_F(DynamicTexture, TypesWithoutGeneratorGiveBlack) {
    for (const auto& [type, bpp] : {std::pair<int, unsigned>{DYN_COSINE_BANDS, 8}, {5, 24}, {5, 8}, {255, 24}}) {
        const Image img = generate(static_cast<std::uint8_t>(type), 64, bpp, 3.0f);
        // The buffer arrived full of 0xCD, so black means the call cleared it rather than
        // returning early.
        EXPECT_EQ(img, Image(img.size(), 0)) << type << " " << bpp;
    }
}

TEST_F(DynamicTexture, SpreadingGrowsOnlyWhenTheStepChanges) {
    for (unsigned bpp : {24u, 8u}) {
        SCOPED_TRACE(bpp);
        // The state is made for one size and depth; the generate() calls below use the same ones.
        DynamicTextureStatePtr state = dynamic_texture_init_state(DYN_SPREADING, 128, 128, bpp);
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(state->image.size(), dynamic_texture_bytes(128, 128, bpp));
        EXPECT_EQ(state->last_step, 0.0f);
        // A copy, because later updates change the image inside the state.
        const Image start = state->image;
        const unsigned ch = bpp == 8 ? 1 : 3;
        // Counts pixels, not bytes: the channels of a pixel are summed first, so a dot lit in one
        // channel counts once, as does one lit in all three.
        auto lit = [ch](const Image& img) {
            std::size_t count = 0;
            for (std::size_t i = 0; i < img.size(); i += ch) {
                int sum = 0;
                for (unsigned c = 0; c < ch; ++c) sum += img[i + c];
                count += sum > 0;
            }
            return count;
        };
        // 16384 / 400 = 40 dots (fewer when two land on the same pixel).
        EXPECT_GT(lit(start), 30u);
        EXPECT_LE(lit(start), 40u);
        if (bpp == 8) {
            for (std::uint8_t v : start) EXPECT_TRUE(v == 0 || (v >= 64 && v < 256));
        }

        // Step 0 at the first update: the last step starts at 0, nothing spreads.
        EXPECT_EQ(generate(DYN_SPREADING, 128, bpp, 0.7f, 0, state.get()), start);
        // The value is cut to a whole step: 0.7 is step 0, 1.2 and 1.9 are both step 1, and 2.0 is
        // step 2. Only a step that differs from last_step spreads the dots.
        const Image one = generate(DYN_SPREADING, 128, bpp, 1.2f, 0, state.get());
        EXPECT_GT(lit(one), lit(start));
        EXPECT_EQ(state->last_step, 1.0f);
        // Same step: exactly the previous image.
        EXPECT_EQ(generate(DYN_SPREADING, 128, bpp, 1.9f, 0, state.get()), one);
        const Image two = generate(DYN_SPREADING, 128, bpp, 2.0f, 0, state.get());
        EXPECT_GE(lit(two), lit(one));
        // The state keeps what was written out, and the next step grows from it.
        EXPECT_EQ(state->image, two);
        // Freeing also resets the caller's pointer, so the state cannot be used again by mistake.
        dynamic_texture_free_state(DYN_SPREADING, state);
        EXPECT_EQ(state, nullptr);
    }
    // Seeding at creation makes the starting image the same every time.
    EXPECT_EQ(dynamic_texture_init_state(DYN_SPREADING, 64, 64, 24)->image,
              dynamic_texture_init_state(DYN_SPREADING, 64, 64, 24)->image);
    // Plasma depends on its parameters alone and has no state to create.
    EXPECT_EQ(dynamic_texture_init_state(DYN_PLASMA, 64, 64, 24), nullptr);
}

// The generators that read the cosine table need no start-up call: the table
// is built on first use, so they always write their whole image.
TEST_F(DynamicTexture, TableGeneratorsNeedNoStartUpCall) {
    for (int type : {DYN_PLASMA, DYN_ROTATING_PLASMA, DYN_COSINE_BANDS}) {
        const Image img = generate(static_cast<std::uint8_t>(type), 32, 24, 7.0f);
        // An image still wholly 0xCD would mean the generator returned without drawing.
        EXPECT_NE(img, Image(img.size(), 0xCD)) << "type " << type;
    }
}

TEST_F(DynamicTexture, ValueCounts) {
    // Ramps take two values, the offsets that are added together in the grey case above.
    EXPECT_EQ(dynamic_texture_value_count(DYN_RAMPS), 2);
    for (std::uint8_t t = 1; t <= 4; ++t) EXPECT_EQ(dynamic_texture_value_count(t), 1);
    EXPECT_EQ(dynamic_texture_value_count(5), 0);
    // 512 * 512 * 3 bytes; the 8-bit size below is 64 * 64 * 1.
    EXPECT_EQ(dynamic_texture_bytes(512, 512, 24), 786432u);
    EXPECT_EQ(dynamic_texture_bytes(64, 64, 8), 4096u);
}

}  // namespace
}  // namespace qv
