// The procedural texture graph: operators on small images with expected
// bytes worked out by hand (or in single precision for the wave), and the
// evaluation order, including documents whose links are broken.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "display/gl_setup.h"
#include "texture/procedural.h"

namespace qv {
namespace {

using Image = std::vector<std::uint8_t>;

// Square RGB image, three bytes per pixel with no row padding, every byte set to v. The cast comes
// first so that the whole product is computed in size_t.
Image filled(int n, std::uint8_t v) { return Image(static_cast<std::size_t>(n) * n * 3, v); }

// Image whose byte k of pixel (x, y) is (7x + 13y + 50k) mod 256.
Image gradient(int n) {
    // An 8 x 8 gradient gives each pixel its own first byte, since 7x + 13y reaches at most 140
    // and never repeats there. Swapped axes or an offset in the wrong direction therefore show up.
    // At n = 256 the pattern continues across the wrapped edges without a jump.
    Image img(static_cast<std::size_t>(n) * n * 3);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            for (int k = 0; k < 3; ++k) img[(static_cast<std::size_t>(y) * n + x) * 3 + k] = static_cast<std::uint8_t>((x * 7 + y * 13 + k * 50) % 256);
        }
    }
    return img;
}

// Widens the three bytes to int, so a failed comparison prints numbers. n must be the side the
// image was built with, because nothing checks the index.
std::array<int, 3> pixel(const Image& img, int n, int x, int y) {
    const std::uint8_t* p = &img[(static_cast<std::size_t>(y) * n + x) * 3];
    return {p[0], p[1], p[2]};
}

// Runs one operator on its own, without the graph. The inputs may be empty when the operator does
// not read them, as the blur and emboss tests do for b and l. The output starts out filled with
// initial, which reveals an operator that writes nothing.
Image apply(std::uint8_t type, std::vector<float> p, const Image& a, const Image& b, const Image& l, int n,
            std::uint8_t initial = 0) {
    // Missing parameters become 0, so the operator can read all kProceduralParams of them whatever
    // the test supplied. p is a copy, so the caller's list keeps its length.
    p.resize(kProceduralParams, 0.0f);
    Image out = filled(n, initial);
    Image scratch = filled(n, 0);
    procedural_apply(type, p.data(), a.data(), b.data(), l.data(), n, out.data(), scratch.data());
    return out;
}

class ProceduralOps : public ::testing::Test {
protected:
};

TEST_F(ProceduralOps, PerByteOperators) {
    const int n = 4;
    struct Case {
        std::uint8_t type;
        std::vector<float> p;
        std::uint8_t a, b, l;
        std::uint8_t expected;
    };
    // The first parameter scales a; the second scales the layer in the LAYER rows and b in the
    // others. Results drop their fraction, then either clamp or keep their low eight bits,
    // depending on the operator. Scaling 200 by -1 gives -200, stored as 56, while adding 20 and
    // -100 gives -80, stored as 0. The minimum of -10 and 5 is -10, stored as 246.
    const Case cases[] = {
        {PROC_LAYER_ADD, {1, 1}, 200, 0, 100, 255},       // clamps high
        {PROC_LAYER_ADD, {-1, 0.5f}, 200, 0, 100, 0},     // and low
        {PROC_LAYER_ADD, {0.5f, 0.25f}, 101, 0, 7, 52},   // 50.5 + 1.75
        {PROC_LAYER_MULTIPLY, {-1}, 1, 0, 1, 255},        // -1 keeps its low bits
        {PROC_LAYER_MULTIPLY, {1.0f / 255}, 255, 0, 128, 128},
        {PROC_LAYER_MULTIPLY, {1}, 100, 0, 100, 255},     // capped
        {PROC_LAYER_MAX, {1, 2}, 100, 0, 60, 120},
        {PROC_LAYER_MAX, {-1, -2}, 10, 0, 60, 246},       // max(-120, -10) = -10
        {PROC_LAYER_MIN, {1, 2}, 100, 0, 60, 100},
        {PROC_LAYER_MIN, {3, 2}, 100, 0, 60, 120},
        {PROC_INVERT, {}, 0, 0, 0, 255},
        {PROC_INVERT, {}, 200, 0, 0, 55},
        {PROC_SCALE, {2}, 200, 0, 0, 255},
        {PROC_SCALE, {-1}, 200, 0, 0, 56},
        {PROC_SCALE, {0.3f}, 200, 0, 0, 60},
        {PROC_ADD, {1, 1}, 200, 100, 0, 255},
        {PROC_ADD, {1, -1}, 20, 100, 0, 0},
        {PROC_ADD, {0.5f, 0.5f}, 21, 100, 0, 60},
        {PROC_MULTIPLY, {-1}, 1, 1, 0, 0},                // clamps at 0
        {PROC_MULTIPLY, {1.0f / 255}, 255, 128, 0, 128},
        {PROC_MULTIPLY, {1}, 20, 20, 0, 255},
        {PROC_MAX, {-1, 1}, 10, 5, 0, 5},
        {PROC_MAX, {2, 1}, 200, 5, 0, 255},
        {PROC_MIN, {-1, 1}, 10, 5, 0, 246},
        {PROC_MIN, {1, 1}, 10, 5, 0, 5},
        {PROC_OUTPUT, {}, 77, 1, 2, 77},
        {0, {1, 1}, 77, 1, 2, 9},    // no operator: previous contents stay
        {100, {1, 1}, 77, 1, 2, 9},
        {105, {1, 1}, 77, 1, 2, 9},
        {200, {1, 1}, 77, 1, 2, 9},
        {211, {1, 1}, 77, 1, 2, 9},
        {254, {1, 1}, 77, 1, 2, 9},
    };
    for (const Case& c : cases) {
        // The output is prefilled with 9, a value that no working operator is expected to produce
        // here, so the rows that expect 9 show that the buffer was left alone.
        const Image out = apply(c.type, c.p, filled(n, c.a), filled(n, c.b), filled(n, c.l), n, 9);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Stops at the first wrong byte; all 48 bytes of an image would otherwise report the
            // same error.
            ASSERT_EQ(out[i], c.expected) << "type " << int(c.type) << " a " << int(c.a) << " byte " << i;
        }
    }
}

TEST_F(ProceduralOps, PerByteOperatorsWorkOnEveryByteOfOddSizes) {
    // 5 x 5 x 3 = 75 bytes: whole blocks and a remainder.
    const int n = 5;
    // Both inputs differ from byte to byte, so a block that is skipped, repeated or shifted gives
    // wrong values. Uniform images would hide that.
    Image a(75), b(75);
    for (int i = 0; i < 75; ++i) {
        a[i] = static_cast<std::uint8_t>(i * 3);
        b[i] = static_cast<std::uint8_t>(255 - i);
    }
    const Image out = apply(PROC_ADD, {1, 0.5f}, a, b, b, n);
    for (int i = 0; i < 75; ++i) {
        // Same steps as the operator: sum in float, drop the fraction, cap at 255. Byte 0 is 0 +
        // 127.5, giving 127; byte 51 is 153 + 102, exactly 255; from byte 52 on the cap takes
        // effect.
        const int expected = std::min(255, static_cast<int>(static_cast<float>(i * 3) + static_cast<float>(255 - i) * 0.5f));
        EXPECT_EQ(out[i], expected) << i;
    }
}

TEST_F(ProceduralOps, InvertTwiceRestores) {
    const Image g = gradient(8);
    const Image once = apply(PROC_INVERT, {}, g, g, g, 8);
    // Without this check an operator that merely copies its input would also pass the round trip
    // below.
    EXPECT_NE(once, g);
    EXPECT_EQ(apply(PROC_INVERT, {}, once, g, g, 8), g);
}

TEST_F(ProceduralOps, OffsetWrapsAround) {
    const int n = 8;
    const Image g = gradient(n);
    // The first parameter moves along y and the second along x: output (x, y) reads the input at
    // (x + second, y + first), wrapped.
    const Image down = apply(PROC_OFFSET, {-1, 0}, g, g, g, n);
    for (int y = 0; y < n; ++y) {
        // Adding n before subtracting 1 keeps the left side of % from going negative: row 0 reads
        // row 7.
        for (int x = 0; x < n; ++x) EXPECT_EQ(pixel(down, n, x, y), pixel(g, n, x, (y + n - 1) % n));
    }
    const Image moved = apply(PROC_OFFSET, {3, 13}, g, g, g, n);  // dx = 13 mod 8 = 5
    for (int y = 0; y < n; ++y) {
        // For example, output (4, 6) reads the input at ((4 + 5) % 8, (6 + 3) % 8) = (1, 1).
        for (int x = 0; x < n; ++x) EXPECT_EQ(pixel(moved, n, x, y), pixel(g, n, (x + 5) % n, (y + 3) % n));
    }
}

TEST_F(ProceduralOps, BlurLosesOneOnUniformImages) {
    // Nine weights of 0.111111111 add up to slightly less than 1, so 128 becomes 127.99... and is
    // cut to 127. Zero has nothing to lose and is checked separately below.
    for (int v : {1, 9, 128, 255}) {
        EXPECT_EQ(apply(PROC_BLUR, {}, filled(4, static_cast<std::uint8_t>(v)), {}, {}, 4), filled(4, static_cast<std::uint8_t>(v - 1))) << v;
    }
    EXPECT_EQ(apply(PROC_BLUR, {}, filled(4, 0), {}, {}, 4), filled(4, 0));
    // One bright byte spreads over its wrapped 3 x 3 neighbourhood: 90 x 0.111111111 = 9.99...
    Image one = filled(4, 0);
    // Only the second channel of pixel (0, 0) is set; the other two must stay 0 everywhere, which
    // shows that channels do not mix.
    one[(0 * 4 + 0) * 3 + 1] = 90;
    const Image out = apply(PROC_BLUR, {}, one, {}, {}, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // With wrapping, column 3 lies next to column 0, so in a row of four only column 2 is
            // out of reach. The same holds for rows.
            const bool near = (x == 0 || x == 1 || x == 3) && (y == 0 || y == 1 || y == 3);
            EXPECT_EQ(pixel(out, 4, x, y), (std::array<int, 3>{0, near ? 9 : 0, 0})) << x << "," << y;
        }
    }
}

TEST_F(ProceduralOps, EmbossWeights) {
    // The weights of each direction add up to 1, so a uniform image comes out unchanged. The
    // values 0 and 9 lie outside the four directions and are clamped into them.
    for (float dir : {1.0f, 2.0f, 3.0f, 4.0f, 0.0f, 9.0f}) {
        EXPECT_EQ(apply(PROC_EMBOSS, {dir}, filled(4, 77), {}, {}, 4), filled(4, 77)) << dir;
    }
    // A single byte of 100 at (1, 1), seen from its neighbours.
    Image one = filled(4, 0);
    one[(1 * 4 + 1) * 3] = 100;
    struct Case {
        float dir;
        int x, y, expected;
    };
    // Each row reads one weight of the 3 x 3 kernel: the expected value is 100 times the weight at
    // the bright byte's position relative to (x, y), clamped. In direction 1, pixel (0, 0) sees it
    // at (+1, +1) with weight 2, giving 200; pixel (2, 2) sees it at (-1, -1) with weight -2,
    // giving 0. Directions 3 and 4 mirror 1 and 2 from left to right or back.
    const Case cases[] = {
        {1, 1, 1, 100}, {1, 0, 0, 200}, {1, 2, 2, 0},   {1, 0, 1, 100}, {1, 2, 1, 0},   {1, 1, 0, 100},
        {1, 1, 2, 0},   {1, 3, 3, 0},   {2, 2, 0, 200}, {2, 0, 2, 0},   {2, 0, 1, 0},   {2, 2, 1, 100},
        {3, 2, 2, 200}, {3, 1, 0, 0},   {3, 1, 2, 100}, {4, 0, 2, 200}, {4, 2, 0, 0},   {4, 0, 1, 100},
        {0, 0, 0, 200}, {7, 0, 2, 200},  // directions clamp to 1..4
    };
    for (const Case& c : cases) {
        const Image out = apply(PROC_EMBOSS, {c.dir}, one, {}, {}, 4);
        EXPECT_EQ(pixel(out, 4, c.x, c.y)[0], c.expected) << "dir " << c.dir << " at " << c.x << "," << c.y;
        EXPECT_EQ(pixel(out, 4, c.x, c.y)[1], 0);
    }
    // Sums outside 0..255 clamp.
    Image edge = filled(4, 0);
    // A full bright column makes three weights act at once. Pixel (1, 1) has it on its left, and
    // pixel (3, 1) has it on its right through the wrap.
    for (int y = 0; y < 4; ++y) edge[(y * 4 + 0) * 3] = 200;
    const Image out = apply(PROC_EMBOSS, {2}, edge, {}, {}, 4);
    EXPECT_EQ(pixel(out, 4, 1, 1)[0], 255);  // 200 x (0 + 1 + 2) = 600
    EXPECT_EQ(pixel(out, 4, 3, 1)[0], 0);    // 200 x (-2 - 1 + 0) = -600
}

TEST_F(ProceduralOps, WaveAtZeroAmplitudeWeighsTheNeighbours) {
    const int n = 8;
    const Image g = gradient(n);
    // Zero amplitude is not a plain copy. The input at (5, 3) is 74, 124, 174 and each channel
    // comes out 14 higher. At (7, 7) the input's first byte is 140, but neighbours wrapped in from
    // the opposite edges pull it down to 41.
    const Image out = apply(PROC_WAVE, {0, 0, 0, 0}, g, g, g, n);
    EXPECT_EQ(pixel(out, n, 0, 0), (std::array<int, 3>{14, 64, 114}));
    EXPECT_EQ(pixel(out, n, 5, 3), (std::array<int, 3>{88, 138, 188}));
    EXPECT_EQ(pixel(out, n, 7, 7), (std::array<int, 3>{41, 91, 141}));
}

TEST_F(ProceduralOps, WaveShiftsRowsAndColumns) {
    const int n = 256;
    const Image g = gradient(n);
    struct Case {
        int x, y;
        std::array<int, 3> expected;
    };
    const Image a = apply(PROC_WAVE, {0.1f, 0.05f, 1, 2}, g, g, g, n);
    const Case ca[] = {{0, 0, {82, 132, 182}},      {3, 1, {117, 167, 217}},   {100, 37, {245, 39, 89}},
                       {255, 255, {63, 113, 163}}, {17, 200, {143, 193, 243}}};
    for (const Case& c : ca) EXPECT_EQ(pixel(a, n, c.x, c.y), c.expected) << c.x << "," << c.y;
    // Negative amplitudes and wave counts (counts taken as magnitudes).
    const Image b = apply(PROC_WAVE, {-0.3f, 0.7f, -3, 5}, g, g, g, n);
    // Channels normally lie 50 apart modulo 256. At (0, 0) the first channel is 32 instead of 8,
    // because some of the blended neighbours lie before the gradient's jump from 255 to 0 and
    // others after it.
    const Case cb[] = {{0, 0, {32, 58, 108}}, {3, 1, {228, 22, 72}}, {100, 37, {71, 121, 171}}, {255, 255, {226, 20, 70}}};
    for (const Case& c : cb) EXPECT_EQ(pixel(b, n, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(ProceduralOps, WaveWithHugeAmplitudesStaysInsideTheImage) {
    const int n = 16;
    const Image g = gradient(n);
    // In C++, converting a NaN, an infinity or a float beyond int's range to int is undefined, so
    // a sample position has to be bounded before it becomes an index. A stray read would appear as
    // a crash or a sanitizer report, not as a failed expectation.
    for (float amp : {40.0f, -40.0f, 1e20f, -1e30f, NAN, INFINITY}) {
        const Image out = apply(PROC_WAVE, {amp, amp, 3, 2}, g, g, g, n);
        EXPECT_EQ(out.size(), g.size());
    }
}

// ---------------------------------------------------------------------------
// The graph.

class ProceduralGraph : public ::testing::Test {
protected:
    // The counters are static and outlive each fixture object, so they must be cleared before
    // every test. The test that loops over two graphs calls this by hand for the same reason.
    void SetUp() override {
        uploads = 0;
        upload_order.clear();
    }

    // Appends a node and returns its number; numbers start at 1, and 0 as an input means none.
    // Inputs and outputs are stored just as given, with no check that they mirror each other or
    // exist, so a test can refer to later nodes or build broken links. Outputs and parameters must
    // fit the node's fixed arrays.
    std::uint32_t add(std::uint8_t type, std::uint32_t input_a, std::uint32_t input_b,
                      std::vector<std::uint32_t> outputs, std::vector<float> p = {}, std::uint32_t layer = 0) {
        const std::uint32_t number = table.add();
        ProceduralTexture* node = table.at(number);
        node->type = type;
        node->input_a = input_a;
        node->input_b = input_b;
        node->layer_id = layer;
        node->output_count = static_cast<std::uint8_t>(outputs.size());
        for (std::size_t i = 0; i < outputs.size(); ++i) node->outputs[i] = outputs[i];
        for (std::size_t i = 0; i < p.size(); ++i) node->params[i] = p[i];
        node->state = PROC_PENDING;
        return number;
    }
    // The layer has the same side kN that run() passes to the evaluation.
    std::uint32_t add_layer(std::uint8_t value) {
        const std::uint32_t number = layers.add();
        layers.at(number)->pixels = std::make_unique<std::uint8_t[]>(kN * kN * 3);
        std::fill_n(layers.at(number)->pixels.get(), kN * kN * 3, value);
        return number;
    }
    // Null as long as the node has not been evaluated, which is how the tests recognise a node
    // that never ran.
    const std::uint8_t* pixels(std::uint32_t node) { return table.at(node)->pixels.get(); }
    // A node without pixels counts as a mismatch, so all(node, 0) tells a black result from a node
    // that never ran.
    bool all(std::uint32_t node, std::uint8_t v) {
        const std::uint8_t* p = pixels(node);
        if (p == nullptr) return false;
        for (int i = 0; i < kN * kN * 3; ++i) {
            if (p[i] != v) return false;
        }
        return true;
    }
    void run() { procedural_evaluate_all(table, layers, kN, &ProceduralGraph::record_upload); }

    // Static, since run() passes it as a plain function; that is also why the counters are static.
    // The first byte is enough to identify an image, as these graphs produce uniform ones.
    static void record_upload(ProceduralTexture& node, int) {
        ++uploads;
        upload_order.push_back(node.pixels[0]);
    }

    static constexpr int kN = 4;
    static inline int uploads = 0;
    static inline std::vector<int> upload_order;
    ProceduralTable table;
    LayerTable layers;
};

TEST_F(ProceduralGraph, LoneOutputIsBlack) {
    const auto out = add(PROC_OUTPUT, 0, 0, {});
    run();
    EXPECT_TRUE(all(out, 0));
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(table.at(out)->state, PROC_DONE);
}

TEST_F(ProceduralGraph, TableOrderDoesNotMatter) {
    // Output first, operator second, source last.
    const auto layer = add_layer(40);
    // Links are written as the numbers that the next calls to add will return: 2 for the inversion
    // and 3 for the source.
    const auto out = add(PROC_OUTPUT, 2, 0, {});
    const auto invert = add(PROC_INVERT, 3, 0, {1});
    const auto source = add(PROC_LAYER_ADD, 0, 0, {2}, {1, 1}, layer);
    run();
    EXPECT_TRUE(all(source, 40));
    EXPECT_TRUE(all(invert, 215));
    EXPECT_TRUE(all(out, 215));
    EXPECT_EQ(uploads, 1);
}

TEST_F(ProceduralGraph, TwoInputsEvaluatedOnceAfterBoth) {
    // Runs with the two sources swapped, so that whichever finishes first serves once as input_a
    // and once as input_b.
    for (bool a_first : {true, false}) {
        SetUp();
        // Fresh tables restart the numbering at 1, which the literal links below depend on.
        table = ProceduralTable();
        layers = LayerTable();
        const auto l1 = add_layer(10);
        const auto l2 = add_layer(100);
        // 1: output of 2; 2: add(3, 4), each scaled by 1, feeding 1 and 5;
        // 3 and 4: sources from the layers; 5: a second output of 2.
        add(PROC_OUTPUT, 2, 0, {});
        add(PROC_ADD, a_first ? 3 : 4, a_first ? 4 : 3, {1, 5}, {1, 1});
        add(PROC_LAYER_ADD, 0, 0, {2}, {0, 1}, l1);
        add(PROC_LAYER_ADD, 0, 0, {2}, {0, 1}, l2);
        add(PROC_OUTPUT, 2, 0, {});
        run();
        EXPECT_TRUE(all(2, 110));
        EXPECT_EQ(uploads, 2);
        // Had node 2 run after only one source, the outputs would have recorded 10 or 100 instead
        // of 10 + 100.
        EXPECT_EQ(upload_order, (std::vector<int>{110, 110}));
        for (std::uint32_t i = 1; i <= 5; ++i) EXPECT_EQ(table.at(i)->state, PROC_DONE) << i;
    }
}

TEST_F(ProceduralGraph, MissingInputsAndLayersReadAsZero) {
    add(PROC_ADD, 99, 0, {}, {1, 1});                   // input beyond the table
    add(PROC_LAYER_ADD, 0, 0, {}, {1, 1}, 42);          // layer beyond the table
    const auto l = add_layer(50);
    layers.at(l)->pixels.reset();                       // layer whose pixels are gone
    add(PROC_LAYER_ADD, 0, 0, {}, {1, 1}, l);
    // Inverting a missing input gives 255, which shows that the operator really ran on a zero
    // image and that its buffer was not just left black.
    add(PROC_INVERT, 0, 0, {});
    run();
    EXPECT_TRUE(all(1, 0));
    EXPECT_TRUE(all(2, 0));
    EXPECT_TRUE(all(3, 0));
    EXPECT_TRUE(all(4, 255));
}

TEST_F(ProceduralGraph, CyclesEndWithoutEvaluatingTheCycle) {
    const auto l = add_layer(5);
    add(PROC_INVERT, 2, 0, {2});      // 1 <-> 2
    add(PROC_INVERT, 1, 0, {1, 3});
    add(PROC_OUTPUT, 2, 0, {});
    add(PROC_LAYER_ADD, 0, 0, {4}, {0, 1}, l);  // reads itself and lists itself
    table.at(4)->input_a = 4;
    // Has no link to either cycle and must still be evaluated: cycles hold back only themselves
    // and the nodes that read from them.
    add(PROC_SCALE, 0, 0, {}, {2});
    run();
    EXPECT_EQ(pixels(1), nullptr);
    EXPECT_EQ(pixels(2), nullptr);
    EXPECT_EQ(pixels(3), nullptr);  // its input never finishes
    EXPECT_EQ(table.at(1)->state, PROC_WAITING);
    EXPECT_EQ(uploads, 0);
    EXPECT_EQ(pixels(4), nullptr);
    EXPECT_TRUE(all(5, 0));
}

TEST_F(ProceduralGraph, OutputListsThatDoNotMirrorInputs) {
    const auto l = add_layer(20);
    // 3 lists 2 back although 2 does not read it: 2 must not run again (which
    // would make 3 ready again, and so on without end).
    add(PROC_LAYER_ADD, 0, 0, {2}, {0, 1}, l);
    add(PROC_OUTPUT, 1, 0, {3});
    add(PROC_INVERT, 2, 0, {2, 77, 0});  // also lists numbers that name nothing
    // 5 reads 4 without being listed by it.
    add(PROC_INVERT, 0, 0, {});
    add(PROC_INVERT, 4, 0, {});
    run();
    for (std::uint32_t i = 1; i <= 5; ++i) EXPECT_EQ(table.at(i)->state, PROC_DONE) << i;
    // Node 2 is the only output node, so a single upload means that it ran once although node 3
    // lists it.
    EXPECT_EQ(uploads, 1);
    EXPECT_TRUE(all(2, 20));
    EXPECT_TRUE(all(3, 235));
    EXPECT_TRUE(all(5, 0));

    // Listed both ways without any input: everything waits, nothing runs.
    table = ProceduralTable();
    // Being listed as an output is enough to make a node wait for the one that lists it, even if
    // it reads nothing. Here each waits for the other, so neither can start.
    add(PROC_INVERT, 0, 0, {2});
    add(PROC_INVERT, 0, 0, {1});
    run();
    EXPECT_EQ(pixels(1), nullptr);
    EXPECT_EQ(pixels(2), nullptr);
}

TEST_F(ProceduralGraph, LongChainsNeedNoDeepRecursion) {
    const int count = 4000;
    // Listed back to front: node i reads node i + 1; the last node is the source.
    for (int i = 1; i <= count; ++i) {
        // The last node has input 0 and therefore starts from a zero image. Node 1, first in the
        // table, depends on all the others, so evaluating by recursion would nest 4000 calls deep.
        const std::uint32_t input = i < count ? static_cast<std::uint32_t>(i + 1) : 0;
        std::vector<std::uint32_t> outs;
        if (i > 1) outs.push_back(static_cast<std::uint32_t>(i - 1));
        add(i == 1 ? PROC_OUTPUT : PROC_INVERT, input, 0, outs);
    }
    run();
    EXPECT_EQ(uploads, 1);
    // 3999 inversions of a zero image.
    EXPECT_TRUE(all(1, 255));
}

TEST_F(ProceduralGraph, MarkWaitingFollowsOutputs) {
    add(PROC_INVERT, 0, 0, {2});
    add(PROC_INVERT, 1, 0, {3, 4});
    add(PROC_INVERT, 2, 0, {});
    add(PROC_INVERT, 2, 0, {2});  // a cycle back
    add(PROC_INVERT, 0, 0, {});
    // The starting node keeps its state and only what lies downstream is marked. Node 4 leads back
    // to node 2, so the walk can end only if it does not follow marked nodes again.
    procedural_mark_waiting(table, 1);
    EXPECT_EQ(table.at(1)->state, PROC_PENDING);
    for (std::uint32_t i = 2; i <= 4; ++i) EXPECT_EQ(table.at(i)->state, PROC_WAITING) << i;
    EXPECT_EQ(table.at(5)->state, PROC_PENDING);
}

}  // namespace
}  // namespace qv
