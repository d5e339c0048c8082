// The winding band (generated mesh type 4): track layouts, the visible window,
// the pieces and the 16-bit limit.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "display/gl_setup.h"
#include "genmesh/genmesh.h"
#include "genmesh/genmesh_state.h"

namespace qv {
namespace {

// A full turn has 64 headings, numbered 0 to 63.
constexpr double kStep = 6.283185307179586 / 64.0;  // one heading

// One box of the band, read back from the mesh. z0 and length are in track units, ten to a mesh
// unit, while the radii stay in mesh units.
struct Piece {
    int heading;
    int z0;
    int length;
    float inner;
    float outer;
};

// Each test gets a fresh band in g and reads the result back as pieces, so expectations can be
// written in track units instead of vertices. piece(k) reads the vertex arrays directly and needs
// k < pieces().
class BandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The type has to be set before creation, since band() expects the state that belongs to
        // type 4.
        g.type = 4;
        genmesh_create(g);
    }
    BandState& band() { return std::get<BandState>(g.state->data); }

    // Replaces the layout; the update must use the same seed to keep it.
    void use_layout(const TrackLayout& layout, std::int32_t seed = 77) {
        // The seed is the third update parameter, which is why tests with their own layout pass
        // 77.0f there; any other seed would replace the segments.
        band().segments = layout;
        band().seed = seed;
    }

    // A piece has five faces with four vertices each.
    int pieces() const { return g.mesh.vertex_count / 20; }

    Piece piece(int k) const {
        const float* v = g.mesh.positions + 3 * 20 * k;
        Piece p;
        // x is radius * sin and y is radius * cos, so the arguments are swapped from the usual
        // order and heading 0 lies along +y.
        const double angle = std::atan2(static_cast<double>(v[0]), static_cast<double>(v[1]));
        // atan2 gives negative angles for the second half of the turn: heading 63 comes back as
        // -1, and (-1 + 64) % 64 restores it.
        p.heading = static_cast<int>(std::lround(angle / kStep) + 64) % 64;
        // The band runs towards negative z, so a front edge at -5.0 is track position 50.
        p.z0 = static_cast<int>(std::lround(-v[2] * 10.0));
        // Vertices 0 and 3 are the front and back of the same inner edge: z 0 and -10 make a
        // length of 100.
        p.length = static_cast<int>(std::lround((v[2] - v[3 * 3 + 2]) * 10.0));
        p.inner = std::hypot(v[0], v[1]);
        p.outer = std::hypot(v[3 * 4], v[3 * 4 + 1]);
        return p;
    }

    Genmesh g;
};

// Every segment keeps the given heading and has no bends, so each one becomes a single run of 100.
TrackLayout straight_layout(std::uint16_t heading = 0) {
    TrackLayout layout{};
    for (TrackSegment& s : layout) s.heading = heading;
    return layout;
}

// Walks the segments with a running heading and checks that each starts where the one before left
// off. Only generated layouts must also keep their bends 5 to 54 apart.
void expect_valid_layout(const TrackLayout& layout, bool generated) {
    int heading = 0;
    for (int i = 0; i < kTrackSegments; ++i) {
        SCOPED_TRACE("segment " + std::to_string(i));
        const TrackSegment& s = layout[i];
        EXPECT_EQ(s.heading, heading);
        // An assertion that stops the test, because the loop below would otherwise read past the
        // four bend entries.
        ASSERT_LE(s.bend_count, 4);
        for (int j = 0; j < s.bend_count; ++j) {
            EXPECT_GE(s.bend_positions[j], 1);
            EXPECT_LE(s.bend_positions[j], 98);
            if (j > 0) {
                EXPECT_GT(s.bend_positions[j], s.bend_positions[j - 1]);
            }
            if (generated && j > 0) {
                EXPECT_GE(s.bend_positions[j] - s.bend_positions[j - 1], 5);
                EXPECT_LE(s.bend_positions[j] - s.bend_positions[j - 1], 54);
            }
            EXPECT_GE(s.turns[j], -16);
            EXPECT_LE(s.turns[j], 15);
            EXPECT_NE(s.turns[j], 0);
            const int t = s.turns[j];
            // A turn of t steps leaves the band one heading further on: 8, 5 and -7 from heading 0
            // give 9, 15 and 7, which is where the second segment of the first layout starts. The
            // second modulo is needed because % keeps the sign: -3 becomes 61.
            heading = ((heading + t + (t > 0 ? 1 : -1)) % 64 + 64) % 64;
        }
    }
}

TEST_F(BandTest, FixedLayoutsChainIntoOneBand) {
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE("layout " + std::to_string(n + 1));
        expect_valid_layout(fixed_band_layout(n), false);
    }
    const TrackLayout& first = fixed_band_layout(0);
    EXPECT_EQ(first[0].heading, 0);
    EXPECT_EQ(first[0].bend_count, 3);
    EXPECT_EQ(first[0].bend_positions, (std::array<std::uint16_t, 4>{28, 72, 86, 0}));
    EXPECT_EQ(first[0].turns, (std::array<std::int16_t, 4>{8, 5, -7, 0}));
    EXPECT_EQ(first[1].heading, 7);
    EXPECT_EQ(first[1].bend_count, 2);
    EXPECT_EQ(first[1].bend_positions[0], 66);
    EXPECT_EQ(first[1].bend_positions[1], 74);
    EXPECT_EQ(first[1].turns[0], -5);
    EXPECT_EQ(first[1].turns[1], 7);
    // Three different tracks.
    EXPECT_NE(std::memcmp(&fixed_band_layout(0), &fixed_band_layout(1), sizeof(TrackLayout)), 0);
    EXPECT_NE(std::memcmp(&fixed_band_layout(1), &fixed_band_layout(2), sizeof(TrackLayout)), 0);
}

TEST_F(BandTest, GeneratedLayoutsAreValidAndRepeatable) {
    // Seeds 1 to 3 select the fixed layouts, so 0 and 4 are the generated ones on either side of
    // them.
    for (const std::int32_t seed : {0, 4, 12345, -7, 2000000000}) {
        SCOPED_TRACE(seed);
        BandState a, b;
        init_band_segments(a, seed);
        init_band_segments(b, seed);
        EXPECT_EQ(a.seed, seed);
        // Comparing bytes includes the bend entries beyond bend_count, so those must be filled the
        // same way each time too.
        EXPECT_EQ(std::memcmp(&a.segments, &b.segments, sizeof(TrackLayout)), 0);
        expect_valid_layout(a.segments, true);
    }
    BandState a, b;
    init_band_segments(a, 12345);
    init_band_segments(b, 12346);
    EXPECT_NE(std::memcmp(&a.segments, &b.segments, sizeof(TrackLayout)), 0);
    // This state still holds a generated layout, which the fixed one must replace completely.
    init_band_segments(a, 3);
    EXPECT_EQ(std::memcmp(&a.segments, &fixed_band_layout(2), sizeof(TrackLayout)), 0);
}

TEST_F(BandTest, CreationGivesAnEmptyMeshAndAValidLayout) {
    // Creation prepares only the track; vertices and their memory come with the first update.
    EXPECT_EQ(g.mesh.vertex_count, 0);
    EXPECT_EQ(g.mesh.positions, nullptr);
    EXPECT_EQ(band().block_bytes, 0u);
    expect_valid_layout(band().segments, true);
}

TEST_F(BandTest, FullWindowEmitsEveryPiece) {
    // The parameters are window start, window end, seed and thickness. Seed 1 takes the first
    // fixed layout, and a thickness of 2 puts the inner face at 10 - 2 = 8.
    genmesh_update(g, {0.0f, 1.0f, 1.0f, 2.0f});
    const Mesh& m = g.mesh;
    const std::int64_t expected = band_piece_count(fixed_band_layout(0));
    ASSERT_EQ(pieces(), expected);
    ASSERT_EQ(m.index_count, static_cast<std::uint32_t>(expected * 30));
    EXPECT_EQ(m.texcoord_sets, 0);
    EXPECT_EQ(m.texcoords[0], nullptr);
    // Each vertex takes 24 bytes, three floats of position and three of normal, and each index 2,
    // so a piece needs 480 + 60 = 540 bytes.
    EXPECT_EQ(band().block_bytes, static_cast<std::size_t>(expected * (20 * 24 + 30 * 2)));
    for (std::uint32_t n = 0; n < m.index_count; ++n) ASSERT_LT(m.indices[n], m.vertex_count);
    for (int v = 0; v < m.vertex_count; ++v) {
        const float r = std::hypot(m.positions[3 * v], m.positions[3 * v + 1]);
        // Sine and cosine come from separate table steps: radii hold to 1e-3.
        ASSERT_TRUE(std::fabs(r - 8.0f) < 0.008f || std::fabs(r - 10.0f) < 0.01f) << v;
        ASSERT_LE(m.positions[3 * v + 2], 0.0f);
        // Forty segments of 100 track units make 4000, or 400 mesh units; the small allowance is
        // for rounding.
        ASSERT_GE(m.positions[3 * v + 2], -400.0f - 1e-3f);
    }
    // The track starts at heading 0, z 0, with the run up to the first bend (28 + 1).
    const Piece first = piece(0);
    EXPECT_EQ(first.heading, 0);
    EXPECT_EQ(first.z0, 0);
    EXPECT_EQ(first.length, 29);
    EXPECT_NEAR(first.inner, 8.0f, 0.008f);
    EXPECT_NEAR(first.outer, 10.0f, 0.01f);
    // Then the eight turn steps of the first bend, headings 1 .. 8 at z 28.
    for (int k = 1; k <= 8; ++k) {
        const Piece p = piece(k);
        EXPECT_EQ(p.heading, k);
        EXPECT_EQ(p.z0, 28);
        EXPECT_EQ(p.length, 1);
    }
    // And the run at heading 9 from bend 28 to bend 72: 45 long.
    EXPECT_EQ(piece(9).heading, 9);
    // Runs reach one unit past their bend, to cover the turn steps there: 72 - 28 + 1 = 45.
    EXPECT_EQ(piece(9).length, 45);
}

TEST_F(BandTest, PieceVerticesNormalsAndTriangles) {
    // Heading 3 covers the angles from 3 to 4 steps, the t1 and t2 below.
    use_layout(straight_layout(3));
    genmesh_update(g, {0.0f, 1.0f, 77.0f, 2.5f});
    const float* v = g.mesh.positions;
    const float* n = g.mesh.normals;
    const double t1 = 3 * kStep, t2 = 4 * kStep;
    const double r = 7.5, z_front = 0.0, z_back = -10.0;  // first run: z 0, length 100
    struct Corner {
        double radius, angle, z;
    };
    const Corner in1f{r, t1, z_front}, in2f{r, t2, z_front}, in2b{r, t2, z_back}, in1b{r, t1, z_back};
    const Corner out1f{10, t1, z_front}, out2f{10, t2, z_front}, out2b{10, t2, z_back},
        out1b{10, t1, z_back};
    // Four corners per face, in the order inner, front, side at t2, back, side at t1. There is no
    // face at radius 10. Corners shared by two faces are repeated, because each face has its own
    // normals.
    const Corner table[20] = {in1f,  in2f,  in2b, in1b, out1f, out2f, in2f, in1f,  out2f, out2b,
                              in2b,  in2f,  out2b, out1b, in1b, in2b, out1b, out1f, in1f, in1b};
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(v[3 * k], table[k].radius * std::sin(table[k].angle), 0.02);
        EXPECT_NEAR(v[3 * k + 1], table[k].radius * std::cos(table[k].angle), 0.02);
        EXPECT_NEAR(v[3 * k + 2], table[k].z, 1e-5);
        // k / 4 is the face: 1 is the front and points along +z, 3 is the back along -z, and the
        // other three carry 0.1 in every component.
        const float nz = k / 4 == 1 ? 1.0f : k / 4 == 3 ? -1.0f : 0.1f;
        const float nxy = (k / 4 == 1 || k / 4 == 3) ? 0.0f : 0.1f;
        EXPECT_EQ(n[3 * k], nxy);
        EXPECT_EQ(n[3 * k + 1], nxy);
        EXPECT_EQ(n[3 * k + 2], nz);
    }
    // Two triangles for each of the five faces. The order of the faces and of the corners within a
    // triangle is checked as well.
    const std::uint16_t tris[30] = {5, 4, 6, 6, 4, 7, 18, 17, 16, 18, 16, 19, 13, 12, 15,
                                    13, 15, 14, 8, 11, 10, 9, 8, 10, 2, 1, 3, 1, 0, 3};
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(g.mesh.indices[k], tris[k]);
        EXPECT_EQ(g.mesh.indices[30 + k], tris[k] + 20);  // the next piece
    }
}

TEST_F(BandTest, TurnStepsAndRunsFollowTheBends) {
    TrackLayout layout = straight_layout();
    layout[0].bend_count = 1;
    layout[0].bend_positions = {50, 0, 0, 0};
    // A turn of 2 makes steps at headings 1 and 2, and the run after it continues at 3.
    layout[0].turns = {2, 0, 0, 0};
    // Heading 10 does not follow from 3. The update takes each segment's own heading and does not
    // carry one over from the segment before.
    layout[1].heading = 10;
    layout[1].bend_count = 2;
    layout[1].bend_positions = {20, 60, 0, 0};
    layout[1].turns = {-2, 1, 0, 0};
    layout[2].bend_count = 1;  // heading 0 turning down wraps below 0
    layout[2].bend_positions = {10, 0, 0, 0};
    layout[2].turns = {-2, 0, 0, 0};
    use_layout(layout);
    genmesh_update(g, {0.0f, 1.0f, 77.0f, 1.0f});
    // The radii are left at 0 here; the inner one is compared with 10 - 1 = 9 in the loop.
    const Piece expected[] = {
        {0, 0, 51, 0, 0},    {1, 50, 1, 0, 0},    {2, 50, 1, 0, 0},   {3, 50, 50, 0, 0},
        {10, 100, 21, 0, 0}, {9, 120, 1, 0, 0},   {8, 120, 1, 0, 0},  {7, 120, 41, 0, 0},
        {8, 160, 1, 0, 0},   {9, 160, 40, 0, 0},  {0, 200, 11, 0, 0}, {63, 210, 1, 0, 0},
        {62, 210, 1, 0, 0},  {61, 210, 90, 0, 0}, {0, 300, 100, 0, 0}};
    // A segment gives one piece plus |turn| + 1 for each bend: 4, 6 and 4 for the first three. The
    // other 37 are straight and give one each.
    ASSERT_EQ(pieces(), 14 + 37);
    for (int k = 0; k < 15; ++k) {
        SCOPED_TRACE(k);
        const Piece p = piece(k);
        EXPECT_EQ(p.heading, expected[k].heading);
        EXPECT_EQ(p.z0, expected[k].z0);
        EXPECT_EQ(p.length, expected[k].length);
        EXPECT_NEAR(p.inner, 9.0f, 0.009f);
    }

    // L = 4000 + 4 * 7 = 4028. A window ending between the distances 54 and 58
    // keeps the first run (ends at 50) and the first turn step (54) only.
    genmesh_update(g, {-0.5f, 56.0f / 4028.0f - 0.01f, 77.0f, 1.0f});
    // Each of the 2 + 2 + 1 + 2 = 7 turn steps adds 4 to the total distance. The update widens the
    // window end by 0.01, which the - 0.01f above cancels. The second turn step would end at 58,
    // past 56, and is dropped whole, not shortened.
    ASSERT_EQ(pieces(), 2);
    EXPECT_EQ(piece(0).length, 51);
    EXPECT_EQ(piece(1).heading, 1);
}

TEST_F(BandTest, WindowEndScalesTheCrossingRun) {
    use_layout(straight_layout(5));  // 40 runs of 100: run i covers i/40 .. (i+1)/40
    const float p1 = 0.48f;
    genmesh_update(g, {0.0f, p1, 77.0f, 0.0f});
    // The window ends at 0.48 + 0.01 = 0.49: runs 0 to 18 lie fully inside and run 19 partly.
    ASSERT_EQ(pieces(), 20);
    for (int k = 0; k < 19; ++k) {
        EXPECT_EQ(piece(k).z0, 100 * k);
        EXPECT_EQ(piece(k).length, 100);
    }
    // Run 19 starts inside the window (0.475) and ends outside (0.5): it grows
    // into the window by (end - start) / (0.5 - start) of its length.
    const float window_end = p1 + 0.01f;
    const float s = 1900.0f / 4000.0f, e = 2000.0f / 4000.0f;
    // (0.49 - 0.475) / 0.025 is 0.6, so about 60 units. The result is cut to a whole number, so
    // the same float arithmetic is repeated here; a fixed 60 could be off by one.
    const int scaled = static_cast<int>(100.0f * ((window_end - s) / (e - s)));
    EXPECT_GT(scaled, 50);
    EXPECT_LT(scaled, 100);
    EXPECT_EQ(piece(19).z0, 1900);
    EXPECT_EQ(piece(19).length, scaled);
    EXPECT_NEAR(piece(19).inner, 10.0f, 0.01f);  // p3 = 0: a flat band on the wall

    // A window starting at 0.5 keeps the runs whose end lies inside: run 19
    // (ending at exactly 0.5) whole, and everything after it.
    genmesh_update(g, {0.5f, 1.0f, 77.0f, 0.0f});
    // Runs 19 to 39; run 18 already ends at 0.475.
    ASSERT_EQ(pieces(), 21);
    EXPECT_EQ(piece(0).z0, 1900);
    EXPECT_EQ(piece(0).length, 100);

    // An empty window.
    genmesh_update(g, {2.0f, 3.0f, 77.0f, 0.0f});
    // Both counts have to fall to 0, or the 21 pieces of the previous update would remain in the
    // mesh.
    EXPECT_EQ(pieces(), 0);
    EXPECT_EQ(g.mesh.index_count, 0u);
}

TEST_F(BandTest, SeedSelectsTheLayoutAndTheBlockIsReused) {
    // The seed is cut to a whole number, so 2.7 here and 2.2 below are both seed 2 and select the
    // second fixed layout.
    genmesh_update(g, {0.0f, 1.0f, 2.7f, 1.0f});
    EXPECT_EQ(band().seed, 2);
    EXPECT_EQ(std::memcmp(&band().segments, &fixed_band_layout(1), sizeof(TrackLayout)), 0);
    const float* positions = g.mesh.positions;
    const std::size_t bytes = band().block_bytes;
    // Stands for line indices built from the earlier pieces. The update must empty them, as they
    // would no longer match the new vertices.
    g.mesh.line_indices = {0, 1};
    genmesh_update(g, {0.1f, 0.6f, 2.2f, 3.0f});  // same seed: same block
    // Window and thickness changed but the seed did not, so the vertices are rewritten in place
    // and the address stays the same.
    EXPECT_EQ(g.mesh.positions, positions);
    EXPECT_EQ(band().block_bytes, bytes);
    EXPECT_TRUE(g.mesh.line_indices.empty());

    genmesh_update(g, {0.0f, 1.0f, 3.0f, 1.0f});
    EXPECT_EQ(band().seed, 3);
    EXPECT_EQ(pieces(), band_piece_count(fixed_band_layout(2)));

    // Two bands with the same generated seed are identical.
    Genmesh other;
    other.type = 4;
    genmesh_create(other);
    genmesh_update(g, {0.0f, 1.0f, 991.0f, 1.5f});
    genmesh_update(other, {0.0f, 1.0f, 991.0f, 1.5f});
    // Must hold before the memory comparison, which reads this many vertices from both meshes.
    ASSERT_EQ(g.mesh.vertex_count, other.mesh.vertex_count);
    EXPECT_EQ(0, std::memcmp(g.mesh.positions, other.mesh.positions,
                             g.mesh.vertex_count * 3 * sizeof(float)));
}

TEST_F(BandTest, StopsBeforeIndicesWouldWrap) {
    TrackLayout layout = straight_layout();
    for (TrackSegment& s : layout) {
        s.bend_count = 4;
        s.bend_positions = {10, 30, 50, 70};
        // Far beyond the -16 to 15 of valid layouts. Each segment would give 1 + 4 * 1001 = 4005
        // pieces, while 16-bit indices can address only 65536 / 20 = 3276 whole pieces.
        s.turns = {1000, 1000, -1000, 1000};
    }
    use_layout(layout);
    genmesh_update(g, {0.0f, 1.0f, 77.0f, 1.0f});
    const Mesh& m = g.mesh;
    EXPECT_EQ(m.vertex_count, kBandMaxPieces * 20);
    EXPECT_EQ(m.index_count, static_cast<std::uint32_t>(kBandMaxPieces * 30));
    std::uint16_t largest = 0;
    for (std::uint32_t n = 0; n < m.index_count; ++n) largest = std::max(largest, m.indices[n]);
    // The highest index names the last vertex, so the indices reach the end of the cut-off band
    // without starting again from 0.
    EXPECT_EQ(largest, m.vertex_count - 1);
}

TEST_F(BandTest, BadParametersDoNotBreakTheBand) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // In C++, converting NaN, or a float too large for the integer type, is undefined, so the
    // update has to deal with such values before it takes a seed from them.
    const GenmeshParams cases[] = {
        {nan, nan, nan, nan}, {-inf, inf, 1e30f, -1e30f}, {0.0f, 1.0f, -1e12f, 1e6f}};
    for (const GenmeshParams& p : cases) {
        genmesh_update(g, p);
        const Mesh& m = g.mesh;
        for (std::uint32_t n = 0; n < m.index_count; ++n) ASSERT_LT(m.indices[n], m.vertex_count);
    }
    // NaN everywhere reads as zeros: window (-0.01, 0.01), seed 0, radius 10.
    genmesh_update(g, {nan, nan, nan, nan});
    EXPECT_EQ(band().seed, 0);
    // Checked first because piece(0) reads the vertex array, which an empty band need not have.
    ASSERT_GT(pieces(), 0);
    EXPECT_NEAR(piece(0).inner, 10.0f, 0.01f);
}

}  // namespace
}  // namespace qv
