// The layer generator: expected bytes worked out in single precision from the
// layer formulas, for chosen pixels and small images.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "display/gl_setup.h"
#include "texture/cell_masks.h"
#include "texture/layer.h"

namespace qv {
namespace {

using Pixel = std::array<int, 3>;

class LayerTest : public ::testing::Test {
protected:

    // Generates an n x n layer from the given parameters (the rest are 0).
    std::vector<std::uint8_t> make(std::uint32_t type, std::vector<float> p, int n = 256) {
        p.resize(kLayerParams, 0.0f);
        std::vector<std::uint8_t> img(static_cast<std::size_t>(n) * n * 3, 0xAB);
        layer_generate(type, p.data(), n, img.data());
        n_ = n;
        return img;
    }
    Pixel at(const std::vector<std::uint8_t>& img, int x, int y) const {
        const std::uint8_t* p = &img[(static_cast<std::size_t>(y) * n_ + x) * 3];
        return {p[0], p[1], p[2]};
    }
    bool uniform(const std::vector<std::uint8_t>& img, Pixel v) const {
        for (std::size_t i = 0; i < img.size(); i += 3) {
            if (img[i] != v[0] || img[i + 1] != v[1] || img[i + 2] != v[2]) return false;
        }
        return true;
    }
    int n_ = 256;
};

TEST_F(LayerTest, SolidKeepsLowBitsOfTruncatedChannels) {
    EXPECT_TRUE(uniform(make(LAYER_SOLID, {1.0f, 0.5f, 0.2f}), {255, 127, 51}));
    // 2 x 255 = 510 keeps 254; -0.5 x 255 = -127.5 truncates to -127, stored 129.
    EXPECT_TRUE(uniform(make(LAYER_SOLID, {2.0f, -0.5f, 0.0f}), {254, 129, 0}));
}

TEST_F(LayerTest, SineInterference) {
    EXPECT_TRUE(uniform(make(LAYER_SINE, {1, 1, 1, 0, 0}), {127, 127, 127}));

    const auto one_period = make(LAYER_SINE, {1.0f, 0.5f, 0.3f, 1.0f, 0.0f});
    for (int x = 0; x < 256; ++x) {
        for (int y = 1; y < 256; y += 51) ASSERT_EQ(at(one_period, x, y), at(one_period, x, 0)) << x;
    }
    EXPECT_EQ(at(one_period, 0, 0), (Pixel{127, 63, 38}));
    EXPECT_EQ(at(one_period, 64, 0), (Pixel{190, 95, 57}));
    EXPECT_EQ(at(one_period, 192, 5), (Pixel{63, 31, 18}));
    EXPECT_EQ(at(one_period, 32, 9), (Pixel{171, 85, 51}));

    const auto both = make(LAYER_SINE, {1.0f, 0.5f, 0.3f, 2.0f, 3.0f});
    EXPECT_EQ(at(both, 10, 20), (Pixel{220, 110, 66}));
    const auto negative = make(LAYER_SINE, {1.0f, 0.5f, 0.3f, 0.5f, -1.5f});
    EXPECT_EQ(at(negative, 200, 77), (Pixel{148, 74, 44}));
}

TEST_F(LayerTest, RadialGradient) {
    const auto img = make(LAYER_RADIAL, {1.0f, 0.5f, 0.0f, 0.0f, 0.25f, 1.0f, 1.0f, 0.0f});
    EXPECT_EQ(at(img, 128, 128), (Pixel{255, 127, 0}));  // centre colour
    EXPECT_EQ(at(img, 118, 128), (Pixel{235, 122, 20}));
    EXPECT_EQ(at(img, 100, 90), (Pixel{160, 103, 94}));
    EXPECT_EQ(at(img, 0, 128), (Pixel{0, 63, 255}));  // t > 127: outer colour
    EXPECT_EQ(at(img, 0, 0), (Pixel{0, 63, 255}));

    const auto offset = make(LAYER_RADIAL, {1.0f, 0.5f, 0.0f, 0.0f, 0.25f, 1.0f, 1.5f, 20.0f});
    EXPECT_EQ(at(offset, 128, 128), (Pixel{255, 127, 0}));
    EXPECT_EQ(at(offset, 110, 128), (Pixel{238, 123, 16}));
    EXPECT_EQ(at(offset, 100, 90), (Pixel{134, 97, 120}));
    EXPECT_EQ(at(offset, 60, 200), (Pixel{0, 63, 255}));

    // Scale 0: the centre colour everywhere.
    EXPECT_TRUE(uniform(make(LAYER_RADIAL, {1.0f, 0.5f, 0.0f, 0.0f, 0.25f, 1.0f, 0.0f, 30.0f}), {255, 127, 0}));
    // An inner radius of 200 is treated as 127.
    EXPECT_EQ(make(LAYER_RADIAL, {1, 0.5f, 0, 0, 0.25f, 1, 1, 200}), make(LAYER_RADIAL, {1, 0.5f, 0, 0, 0.25f, 1, 1, 127}));
    EXPECT_NE(make(LAYER_RADIAL, {1, 0.5f, 0, 0, 0.25f, 1, 1, 126}), make(LAYER_RADIAL, {1, 0.5f, 0, 0, 0.25f, 1, 1, 127}));
}

TEST_F(LayerTest, CellMasksHoldFullAndEmptyCorners) {
    const CellMaskSet* set = &cell_masks();
    ASSERT_NE(set, nullptr);
    for (int level = 1; level <= 7; ++level) {
        SCOPED_TRACE(level);
        const int t = 1 << level;
        auto m = [&](int kind, int j, int k) { return set->mask(level, kind)[j * t + k]; };
        const int last = t - 1;
        EXPECT_EQ(m(CELL_MASK_CORNER, 0, 0), 253);
        EXPECT_EQ(m(CELL_MASK_CORNER, 0, last), 0);
        EXPECT_EQ(m(CELL_MASK_CORNER, last, 0), 0);
        EXPECT_EQ(m(CELL_MASK_CORNER, last, last), 0);
        for (int k = 0; k < t; ++k) {
            EXPECT_EQ(m(CELL_MASK_EDGE, 0, k), 0);
            EXPECT_EQ(m(CELL_MASK_EDGE, last, k), 253);
        }
        EXPECT_EQ(m(CELL_MASK_DIAGONAL, 0, 0), 0);
        EXPECT_EQ(m(CELL_MASK_DIAGONAL, last, last), 0);
        EXPECT_EQ(m(CELL_MASK_DIAGONAL, 0, last), 253);
        EXPECT_EQ(m(CELL_MASK_DIAGONAL, last, 0), 253);
        EXPECT_EQ(m(CELL_MASK_THREE_CORNER, 0, 0), 0);
        EXPECT_EQ(m(CELL_MASK_THREE_CORNER, 0, last), 253);
        EXPECT_EQ(m(CELL_MASK_THREE_CORNER, last, 0), 253);
        EXPECT_EQ(m(CELL_MASK_THREE_CORNER, last, last), 253);
    }
    // Inner weights, remapped through the curve.
    auto m2 = [&](int level, int kind, int j, int k) { return set->mask(level, kind)[j * (1 << level) + k]; };
    EXPECT_EQ(m2(2, CELL_MASK_CORNER, 1, 1), 59);  // trunc(2 x 56.666668) = 113 -> 59
    EXPECT_EQ(m2(2, CELL_MASK_EDGE, 1, 0), 34);
    EXPECT_EQ(m2(2, CELL_MASK_DIAGONAL, 1, 2), 90);
    EXPECT_EQ(m2(2, CELL_MASK_THREE_CORNER, 1, 1), 90);
    EXPECT_EQ(m2(3, CELL_MASK_CORNER, 1, 1), 150);
    EXPECT_EQ(m2(3, CELL_MASK_EDGE, 1, 0), 6);
    EXPECT_EQ(m2(3, CELL_MASK_DIAGONAL, 1, 2), 36);
    EXPECT_EQ(m2(3, CELL_MASK_THREE_CORNER, 1, 1), 21);
}

TEST_F(LayerTest, CellsOnSmallImagesMatchWorkedOutGrids) {
    // n = 4, level 1 (2-pixel cells), seed 3, coverage one half: the corner
    // grid is 1 0 1 / 0 1 0 / 1 0 1, so every cell is a diagonal.
    const auto a = make(LAYER_CELLS, {1.0f, 0.5f, 1.0f, 1.0f, 3.0f, 0.5f}, 4);
    const Pixel on{253, 126, 253};
    const Pixel off{0, 0, 0};
    const Pixel expected_a[4][4] = {{on, off, off, on}, {off, on, on, off}, {off, on, on, off}, {on, off, off, on}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(at(a, x, y), expected_a[y][x]) << x << "," << y;
    }
    // n = 8, level 2, seed 11, coverage 0.6: grid 1 1 1 / 0 1 0 / 1 1 1.
    const auto b = make(LAYER_CELLS, {1.0f, 1.0f, 1.0f, 2.0f, 11.0f, 0.6f}, 8);
    const int expected_b[8][8] = {
        {253, 253, 253, 253, 253, 253, 253, 253}, {127, 166, 208, 253, 253, 208, 166, 127},
        {34, 90, 166, 253, 253, 166, 90, 34},     {0, 34, 127, 253, 253, 127, 34, 0},
        {0, 34, 127, 253, 253, 127, 34, 0},       {34, 90, 166, 253, 253, 166, 90, 34},
        {127, 166, 208, 253, 253, 208, 166, 127}, {253, 253, 253, 253, 253, 253, 253, 253}};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(at(b, x, y)[0], expected_b[y][x]) << x << "," << y;
    }
}

TEST_F(LayerTest, CellsCoverageAndLevelRounding) {
    EXPECT_TRUE(uniform(make(LAYER_CELLS, {1, 1, 1, 3, 5, 0}), {0, 0, 0}));
    EXPECT_TRUE(uniform(make(LAYER_CELLS, {1.0f, 0.5f, 0.2f, 3, 5, 1}), {255, 127, 51}));
    EXPECT_TRUE(uniform(make(LAYER_CELLS, {1.0f, 0.5f, 0.2f, 3, 5, 7.5f}), {255, 127, 51}));

    auto cells = [&](float level) { return make(LAYER_CELLS, {1, 1, 1, level, 42, 0.5f}); };
    const auto level1 = cells(1);
    EXPECT_EQ(cells(0), level1);
    EXPECT_EQ(cells(0.4f), level1);
    EXPECT_EQ(cells(-3), level1);
    EXPECT_EQ(cells(2.5f), cells(2));  // ties round to even
    EXPECT_EQ(cells(3.5f), cells(4));
    EXPECT_EQ(cells(9), cells(7));
    EXPECT_NE(cells(2), cells(3));
}

TEST_F(LayerTest, CellsTileSeamlessly) {
    for (float level : {1.0f, 3.0f, 5.0f, 7.0f}) {
        for (float seed : {1.0f, 99.0f, 12345.0f}) {
            const auto img = make(LAYER_CELLS, {1, 1, 1, level, seed, 0.5f});
            const int t = 1 << static_cast<int>(level);
            // The pixel at a grid corner is lit exactly when that corner is set;
            // the right edge repeats the left column of corners, the bottom edge the top row.
            for (int g = 0; g < 256; g += t) {
                for (int edge : {g, g + t - 1}) {
                    EXPECT_EQ(at(img, 0, edge)[0] != 0, at(img, 255, edge)[0] != 0) << level << " " << edge;
                    EXPECT_EQ(at(img, edge, 0)[0] != 0, at(img, edge, 255)[0] != 0) << level << " " << edge;
                }
            }
        }
    }
}

TEST_F(LayerTest, BricksWithShiftedOddRows) {
    // 4 rows and 4 columns of 64 pixels, 2-pixel mortar, odd rows shifted by 32.
    const auto img = make(LAYER_BRICKS, {1, 0, 0, 0, 0, 1, 4, 4, 2, 2, 32});
    const Pixel brick{255, 0, 0};
    const Pixel mortar{0, 0, 255};
    struct Case {
        int x, y;
        Pixel expected;
    };
    const Case cases[] = {
        {10, 0, mortar},  {10, 1, mortar},  {10, 2, brick},   {10, 62, brick},  {10, 63, mortar},
        {10, 64, mortar}, {10, 65, mortar}, {10, 66, brick},  {0, 10, mortar},  {1, 10, mortar},
        {2, 10, brick},   {62, 10, brick},  {63, 10, mortar}, {64, 10, mortar}, {65, 10, mortar},
        {66, 10, brick},  {255, 10, mortar},
        // Row 70 is in brick row 1: pixel x shows plain pixel x + 32.
        {32, 70, mortar}, {33, 70, mortar}, {31, 70, mortar}, {34, 70, brick},  {0, 70, brick},
        {30, 70, brick},  {96, 70, mortar}, {100, 70, brick},
    };
    for (const Case& c : cases) EXPECT_EQ(at(img, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(LayerTest, BrickShiftWrapsAroundTheWidth) {
    auto bricks = [&](float shift) { return make(LAYER_BRICKS, {1, 1, 0, 0.2f, 0.2f, 0.2f, 5, 3, 3, 4, shift}); };
    EXPECT_EQ(bricks(-10), bricks(246));
    EXPECT_EQ(bricks(256), bricks(0));
    EXPECT_NE(bricks(10), bricks(0));
    // Row 0 is mortar whenever the horizontal mortar is at least one pixel;
    // column 0 of unshifted rows whenever the vertical mortar is.
    const auto img = bricks(7);
    for (int x = 0; x < 256; ++x) EXPECT_EQ(at(img, x, 0), (Pixel{51, 51, 51}));
    EXPECT_EQ(at(img, 0, 20), (Pixel{51, 51, 51}));
    EXPECT_EQ(at(img, 0, 20 + 103), (Pixel{51, 51, 51}));
}

TEST_F(LayerTest, BrickCountsBelowOneGiveOneBrick) {
    // A count of 0 makes the brick as large as the image: mortar only at the
    // start of each line. Negative counts behave the same way.
    const auto zero = make(LAYER_BRICKS, {1, 0, 0, 0, 0, 1, 0, 0, 2, 2, 0});
    EXPECT_EQ(at(zero, 100, 1), (Pixel{0, 0, 255}));
    EXPECT_EQ(at(zero, 100, 2), (Pixel{255, 0, 0}));
    EXPECT_EQ(at(zero, 100, 255), (Pixel{255, 0, 0}));
    EXPECT_EQ(at(zero, 1, 100), (Pixel{0, 0, 255}));
    EXPECT_EQ(at(zero, 255, 100), (Pixel{255, 0, 0}));
    EXPECT_EQ(make(LAYER_BRICKS, {1, 0, 0, 0, 0, 1, -3, -7, 2, 2, 0}), zero);
    // Bricks far narrower than a pixel still finish.
    const auto tiny = make(LAYER_BRICKS, {1, 0, 0, 0, 0, 1, 1e9f, 1e9f, 2, 2, 0});
    EXPECT_EQ(tiny.size(), 256u * 256u * 3u);
}

TEST_F(LayerTest, NoiseFromItsOwnSeed) {
    const auto a = make(LAYER_NOISE, {1.0f, 0.5f, 0.25f, 0.0f});
    // Seed 0: the first step gives the state 12345, whose draw is 0.
    EXPECT_EQ(at(a, 0, 0), (Pixel{0, 0, 0}));
    EXPECT_EQ(at(a, 1, 0), (Pixel{167, 83, 41}));
    EXPECT_EQ(at(a, 2, 0), (Pixel{77, 38, 19}));
    EXPECT_EQ(at(a, 3, 0), (Pixel{172, 86, 43}));
    EXPECT_EQ(make(LAYER_NOISE, {1.0f, 0.5f, 0.25f, 0.0f}), a);
    const auto b = make(LAYER_NOISE, {1.0f, 0.5f, 0.25f, 7.9f});  // seed 7
    EXPECT_EQ(at(b, 0, 0), (Pixel{152, 76, 38}));
    EXPECT_EQ(at(b, 1, 0), (Pixel{76, 38, 19}));
    EXPECT_EQ(at(b, 2, 0), (Pixel{84, 42, 21}));
}

TEST_F(LayerTest, UnknownTypeWritesNothing) {
    const auto img = make(6, {1, 1, 1});
    EXPECT_TRUE(uniform(img, {0xAB, 0xAB, 0xAB}));
}

}  // namespace
}  // namespace qv
