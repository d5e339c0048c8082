// Generated meshes: normals, the table lookups and the geometry of the water
// surface, ripple, fan and cone generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/cos_table.h"
#include "display/gl_setup.h"
#include "genmesh/genmesh.h"
#include "genmesh/genmesh_math.h"
#include "genmesh/genmesh_state.h"
#include "core/rand31.h"

namespace qv {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class GenmeshTest : public ::testing::Test {
protected:

    static Genmesh made(std::uint8_t type) {
        Genmesh g;
        g.type = type;
        genmesh_create(g);
        return g;
    }
    template <typename T>
    static T& state(Genmesh& g) {
        return std::get<T>(g.state->data);
    }
    static float y_at(const Genmesh& g, int i, int k) { return g.mesh.positions[3 * (30 * i + k) + 1]; }
};

// The cosine the table gives for an angle, straight from the lookup rule:
// n = trunc(x * 651.8986469), entry 4096 + n mod 4096 (sign of n).
float lookup(double x) {
    const auto n = static_cast<std::int32_t>(x * 651.8986469);
    return cos_table()[4096 + n % 4096];
}

// ------------------------------------------------------------- helpers --

TEST(Rand31, MatchesTheCommonThirtyOneBitSequence) {
    Rand31 r(1);
    EXPECT_EQ(r.next(), 1804289383);
    EXPECT_EQ(r.next(), 846930886);
    EXPECT_EQ(r.next(), 1681692777);
    Rand31 a(424242), b(424242), c(424243);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const std::int32_t x = a.next();
        EXPECT_EQ(x, b.next());
        EXPECT_GE(x, 0);
        differs = differs || x != c.next();
    }
    EXPECT_TRUE(differs);
    Rand31 zero(0), one(1);  // seed 0 acts as seed 1
    EXPECT_EQ(zero.next(), one.next());
}

TEST_F(GenmeshTest, TableLookupsTruncateAndWrap) {
    EXPECT_EQ(table_cos(0.0), 1.0f);
    // Half a turn lands just short of step 2048 and truncates to 2047.
    EXPECT_EQ(table_cos(3.14159265), cos_table()[4096 + 2047]);
    EXPECT_EQ(table_cos(-3.14159265), cos_table()[4096 - 2047]);
    EXPECT_EQ(table_cos(3.1416), cos_table()[4096 + 2048]);
    // 1.5 steps truncate to 1 step, -1.5 to -1.
    const double step = 6.283185307179586 / 4096.0;
    EXPECT_EQ(table_cos(1.5 * step), cos_table()[4097]);
    EXPECT_EQ(table_cos(-1.5 * step), cos_table()[4095]);
    // Far beyond one turn wraps by the remainder.
    EXPECT_EQ(table_cos(100.0), lookup(100.0));
    EXPECT_NEAR(table_sin(1.5707963), 1.0f, 1e-6f);
    EXPECT_NEAR(table_sin(0.0), 0.0f, 1e-6f);
    // Out-of-range and NaN angles stay inside the table.
    for (const double x : {1e30, -1e30, static_cast<double>(kNaN), static_cast<double>(kInf)}) {
        const float v = table_cos(x);
        EXPECT_LE(std::fabs(v), 1.0f);
    }
    EXPECT_EQ(trunc_to_i32(-2.9), -2);
    EXPECT_EQ(trunc_to_i32(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(trunc_to_i32(-1e12), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(trunc_to_i32(static_cast<double>(kNaN)), 0);
}

// ------------------------------------------------------ compute_normals --

struct SmallMesh {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::uint16_t> indices;
    Mesh mesh;
    SmallMesh(std::vector<float> p, std::vector<std::uint16_t> i)
        : positions(std::move(p)), indices(std::move(i)) {
        normals.assign(positions.size(), 99.0f);  // stale values to be cleared
        mesh.vertex_count = static_cast<std::uint16_t>(positions.size() / 3);
        mesh.index_count = static_cast<std::uint32_t>(indices.size());
        mesh.positions = positions.data();
        mesh.normals = normals.data();
        mesh.indices = indices.data();
    }
    const float* n(int v) const { return &normals[3 * v]; }
};

void expect_vec(const float* v, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

TEST(ComputeNormals, FaceNormalsAverageOverUses) {
    // Two triangles in the z = 0 plane sharing the edge 1-2, vertex 4 unused.
    SmallMesh m({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 5, 5, 5}, {0, 1, 2, 1, 3, 2});
    compute_normals(m.mesh);
    // (P0 - P1) x (P1 - P2) = (-1, 0, 0) x (1, -1, 0) = (0, 0, 1).
    expect_vec(m.n(0), 0, 0, 1);
    expect_vec(m.n(1), 0, 0, 1);  // two unit normals / 2
    expect_vec(m.n(2), 0, 0, 1);
    expect_vec(m.n(3), 0, 0, 1);
    expect_vec(m.n(4), 0, 0, 0);  // used by no triangle
}

TEST(ComputeNormals, DegenerateTriangleAddsZeroButCountsItsUse) {
    // Triangle 0-1-2 is proper; triangle 1-3-3 collapses to a point (3 == 1's position).
    SmallMesh m({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 1, 2, 1, 3, 3});
    compute_normals(m.mesh);
    expect_vec(m.n(0), 0, 0, 1);
    expect_vec(m.n(1), 0, 0, 0.5f);  // (unit + zero) / 2: the use still counts
    expect_vec(m.n(3), 0, 0, 0);     // zero sum over two uses
    for (float v : m.normals) EXPECT_FALSE(std::isnan(v));

    // All three corners equal.
    SmallMesh p({2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 2});
    compute_normals(p.mesh);
    for (float v : p.normals) EXPECT_EQ(v, 0.0f);
}

TEST(ComputeNormals, ShortNormalsAreNotNormalised) {
    // Cross product length 1e-4 is below 0.001: divided by 1, kept as is.
    SmallMesh m({0, 0, 0, 0.01f, 0, 0, 0, 0.01f, 0}, {0, 1, 2});
    compute_normals(m.mesh);
    expect_vec(m.n(0), 0, 0, 0.01f * 0.01f, 1e-9f);
}

TEST(ComputeNormals, SkipsTrianglesBeyondTheVerticesAndMissingArrays) {
    SmallMesh m({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 7});
    compute_normals(m.mesh);
    expect_vec(m.n(0), 0, 0, 1);  // one use only: the bad triangle is skipped
    Mesh empty;
    compute_normals(empty);  // nothing to do, nothing touched
    SmallMesh no_indices({0, 0, 0, 1, 0, 0, 0, 1, 0}, {});
    no_indices.mesh.indices = nullptr;
    no_indices.mesh.index_count = 3;
    compute_normals(no_indices.mesh);
    for (float v : no_indices.normals) EXPECT_EQ(v, 0.0f);
}

// ------------------------------------------------------------------ grid --

TEST_F(GenmeshTest, WaterAndRippleShareTheGrid) {
    for (std::uint8_t type : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(type));
        Genmesh g = made(type);
        const Mesh& m = g.mesh;
        ASSERT_EQ(m.vertex_count, 900);
        ASSERT_EQ(m.index_count, 5046u);
        EXPECT_EQ(m.texcoord_sets, 2);
        ASSERT_NE(m.normals, nullptr);  // allocated up front, zero until the first update
        EXPECT_EQ(m.normals[0], 0.0f);
        for (const auto& [i, k] : {std::pair{0, 0}, std::pair{3, 7}, std::pair{29, 29}}) {
            const int v = 30 * i + k;
            expect_vec(m.positions + 3 * v, static_cast<float>(i), 0, static_cast<float>(k), 0);
            for (int set = 0; set < 2; ++set) {
                EXPECT_EQ(m.texcoords[set][2 * v], static_cast<float>(i) * 0.033333335f);
                EXPECT_EQ(m.texcoords[set][2 * v + 1], static_cast<float>(k) * 0.033333335f);
            }
        }
        EXPECT_NEAR(m.texcoords[0][2 * 899], 29.0f / 30.0f, 1e-6f);
        // First half: (v, v + 1, v + 31); second half: (v, v + 31, v + 30).
        const std::uint16_t first[] = {0, 1, 31, 1, 2, 32};
        for (int n = 0; n < 6; ++n) EXPECT_EQ(m.indices[n], first[n]);
        const int half = 29 * 29 * 3;
        const std::uint16_t second[] = {0, 31, 30};
        for (int n = 0; n < 3; ++n) EXPECT_EQ(m.indices[half + n], second[n]);
        const int v_last = 30 * 28 + 28;
        EXPECT_EQ(m.indices[half - 1], v_last + 31);
        EXPECT_EQ(m.indices[5045], v_last + 30);
    }
}

// ----------------------------------------------------------------- water --

TEST_F(GenmeshTest, WaterFlatStartHasUpNormals) {
    Genmesh g = made(0);
    genmesh_update(g, {0, 0, 0, 0});
    EXPECT_EQ(state<WaterState>(g).last_step, 0);
    for (int v = 0; v < 900; ++v) {
        ASSERT_EQ(g.mesh.positions[3 * v + 1], 0.0f);
        expect_vec(g.mesh.normals + 3 * v, 0, 1, 0);
    }
}

TEST_F(GenmeshTest, WaterJumpResynchronisesWithoutStepping) {
    Genmesh g = made(0);
    WaterState& w = state<WaterState>(g);
    const Rand31 random_before = w.random;
    genmesh_update(g, {10, 0, 0, 0});
    EXPECT_EQ(w.last_step, 10);
    for (const auto& field : w.fields) {
        for (std::int32_t h : field) ASSERT_EQ(h, 0);
    }
    Rand31 untouched = random_before;
    EXPECT_EQ(w.random.next(), untouched.next());  // no disturbances drawn

    // Within two steps below: no resync; c = |8.5 - 10| = 1.5 keeps its fraction.
    genmesh_update(g, {8.5f, 0, 0, 0});
    EXPECT_EQ(w.last_step, 10);
    // Two below: resync to the truncated value.
    genmesh_update(g, {7.9f, 0, 0, 0});
    EXPECT_EQ(w.last_step, 7);
    genmesh_update(g, {-5.5f, 0, 0, 0});
    EXPECT_EQ(w.last_step, -5);  // truncation toward zero
}

TEST_F(GenmeshTest, WaterStepsAtMostOncePerUpdateAndDisturbsPrevious) {
    Genmesh g = made(0);
    WaterState& w = state<WaterState>(g);
    genmesh_update(g, {1.9f, 0, 0, 0});
    EXPECT_EQ(w.last_step, 1);
    // The zero fields stay zero except four drops of -6, -5, -6, -5 in previous.
    int dropped = 0;
    for (int v = 0; v < 900; ++v) {
        EXPECT_EQ(w.fields[w.older][v], 0);
        EXPECT_EQ(w.fields[w.current][v], 0);
        const std::int32_t h = w.fields[w.previous][v];
        if (h != 0) {
            ++dropped;
            EXPECT_TRUE(h == -6 || h == -5);
            const float cf = std::fabs(1.9f - 1.0f);  // c = |p0 - last step|
            const float expected = 0.2f * (0.5f * (1.0f - cf) * 0.0f + 0.5f * static_cast<float>(h) +
                                           0.5f * cf * 0.0f);
            EXPECT_EQ(g.mesh.positions[3 * v + 1], expected);
        } else {
            EXPECT_EQ(g.mesh.positions[3 * v + 1], 0.0f);
        }
    }
    EXPECT_GE(dropped, 1);
    EXPECT_LE(dropped, 4);

    // The same start gives the same drops.
    Genmesh twin = made(0);
    genmesh_update(twin, {1.9f, 0, 0, 0});
    EXPECT_EQ(0, std::memcmp(twin.mesh.positions, g.mesh.positions, 900 * 3 * sizeof(float)));
}

TEST_F(GenmeshTest, WaterSimulationStep) {
    Genmesh g = made(0);
    WaterState& w = state<WaterState>(g);
    // The latest field (current) feeds the neighbours; previous is two steps
    // back once the step has run.
    WaterState::Field& latest = w.fields[w.current];
    WaterState::Field& two_back = w.fields[w.previous];
    auto cell = [](int row, int col) { return 30 * row + col; };
    // A at (5, 5): (10 + 20 + 30 + 41) >> 1 = 50; 50 - 7 = 43; 43 - 1 = 42; above 4.8 -> 4.
    latest[cell(5, 4)] = 10, latest[cell(5, 6)] = 20, latest[cell(4, 5)] = 30, latest[cell(6, 5)] = 41;
    two_back[cell(5, 5)] = 7;
    // B at (10, 10): -12 >> 1 = -6; -6 - 5 = -11; -11 - (-11 >> 5) = -11 + 1 = -10.
    for (int n : {cell(10, 9), cell(10, 11), cell(9, 10), cell(11, 10)}) latest[n] = -3;
    two_back[cell(10, 10)] = 5;
    // C at (15, 15): -7 >> 1 = -4 (arithmetic); -4 - 0 = -4; -4 + 1 = -3.
    latest[cell(15, 14)] = -1, latest[cell(15, 16)] = -2, latest[cell(14, 15)] = -2,
    latest[cell(16, 15)] = -2;
    // Row 0 is never computed: keeps what the storage held.
    two_back[cell(0, 5)] = 123;
    // Columns 0 and 29 are cleared in every row.
    two_back[cell(7, 0)] = 9, two_back[cell(29, 29)] = 9, two_back[cell(0, 0)] = 9;
    latest[cell(7, 1)] = 40;

    const WaterState::Field latest_copy = latest;
    const WaterState::Field two_back_copy = two_back;
    genmesh_update(g, {1, 0, 0, 0});
    const WaterState::Field& result = w.fields[w.current];
    EXPECT_EQ(result[cell(5, 5)], 4);
    EXPECT_EQ(result[cell(10, 10)], -10);
    EXPECT_EQ(result[cell(15, 15)], -3);
    EXPECT_EQ(result[cell(0, 5)], 123);
    EXPECT_EQ(result[cell(7, 0)], 0);
    EXPECT_EQ(result[cell(29, 29)], 0);
    EXPECT_EQ(result[cell(0, 0)], 0);
    EXPECT_EQ(result[cell(20, 20)], 0);
    // older took a copy of the field that was previous; previous is now the
    // former latest field (plus the drops).
    EXPECT_EQ(w.fields[w.older], two_back_copy);
    int changed = 0;
    for (int v = 0; v < 900; ++v) changed += w.fields[w.previous][v] != latest_copy[v];
    EXPECT_LE(changed, 4);
    // c = 0: height = 0.2 * (0.5 * older + 0.5 * previous).
    const int v = cell(5, 5);
    const float expected = 0.2f * (0.5f * 1.0f * static_cast<float>(w.fields[w.older][v]) +
                                   0.5f * static_cast<float>(w.fields[w.previous][v]) + 0.0f);
    EXPECT_EQ(g.mesh.positions[3 * v + 1], expected);
}

TEST_F(GenmeshTest, WaterStaysBoundedOverALongRun) {
    Genmesh g = made(0);
    for (int step = 1; step <= 20000; ++step) {
        genmesh_update(g, {static_cast<float>(step) * 0.5f, 0, 0, 0});
    }
    const WaterState& w = state<WaterState>(g);
    for (const auto& field : w.fields) {
        for (std::int32_t h : field) {
            ASSERT_LE(h, 4);
            ASSERT_GE(h, -64);
        }
    }
    for (int n = 0; n < 900 * 3; ++n) ASSERT_TRUE(std::isfinite(g.mesh.normals[n]));
}

// ---------------------------------------------------------------- ripple --

TEST_F(GenmeshTest, RippleAtPhaseZero) {
    Genmesh g = made(1);
    genmesh_update(g, {0, 0, 0, 0});
    EXPECT_EQ(y_at(g, 15, 15), 1.4f);           // (14 - 0) * 0.1 * cos 0
    EXPECT_EQ(y_at(g, 29, 15), 0.0f);           // r = 14 exactly
    EXPECT_EQ(y_at(g, 0, 0), 0.0f);             // outside the disc
    EXPECT_EQ(y_at(g, 5, 25), 0.0f);            // a^2 + b^2 = 200 > 196
    const float r = std::sqrt(2.0f);
    EXPECT_EQ(y_at(g, 16, 16), (14.0f - r) * 0.1f * lookup(r));
    EXPECT_NEAR(y_at(g, 15, 25), 0.4f * std::cos(10.0f), 0.4f * 0.0016f);
    // Flat outside the disc: up normals far from it.
    expect_vec(g.mesh.normals + 3 * (30 * 0 + 0), 0, 1, 0);
    // The highest point has a level neighbourhood by symmetry.
    EXPECT_NEAR(g.mesh.normals[3 * (30 * 15 + 15)], 0.0f, 1e-6f);
}

TEST_F(GenmeshTest, RippleSkipsNearlyUnchangedPhases) {
    Genmesh g = made(1);
    // The first update with the creation value -1 computes nothing.
    genmesh_update(g, {-1.0f, 0, 0, 0});
    EXPECT_EQ(y_at(g, 15, 15), 0.0f);
    EXPECT_EQ(g.mesh.normals[1], 0.0f);

    genmesh_update(g, {0.5f, 0, 0, 0});
    const std::vector<float> before(g.mesh.positions, g.mesh.positions + 2700);
    genmesh_update(g, {0.505f, 0, 0, 0});
    EXPECT_EQ(state<RippleState>(g).last_value, 0.5f);
    EXPECT_EQ(0, std::memcmp(before.data(), g.mesh.positions, before.size() * sizeof(float)));
    genmesh_update(g, {0.52f, 0, 0, 0});
    EXPECT_EQ(state<RippleState>(g).last_value, 0.52f);
    EXPECT_EQ(y_at(g, 15, 15), 14.0f * 0.1f * lookup(0.0f - 0.52f));
}

// ------------------------------------------------------------------- fan --

TEST_F(GenmeshTest, FanLayoutAndShape) {
    Genmesh g = made(2);
    const Mesh& m = g.mesh;
    ASSERT_EQ(m.vertex_count, 256);
    ASSERT_EQ(m.index_count, 765u);
    EXPECT_EQ(m.texcoord_sets, 0);
    EXPECT_EQ(m.texcoords[0], nullptr);
    const std::uint16_t head[] = {0, 1, 2, 0, 2, 3};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(m.indices[n], head[n]);
    EXPECT_EQ(m.indices[762], 0);
    EXPECT_EQ(m.indices[763], 255);
    EXPECT_EQ(m.indices[764], 1);
    for (int n = 0; n < 768; ++n) ASSERT_EQ(m.positions[n], 0.0f);

    // p0 = 0: c = 1, e = the table's value just short of a quarter turn.
    genmesh_update(g, {0, 0, 0, 0});
    const float e = lookup(1.5707963266);
    for (int i : {1, 100, 255}) {
        const float fi = static_cast<float>(i);
        EXPECT_EQ(m.positions[3 * i], (0.0f + fi + 1.0f) * 1.0f);
        EXPECT_EQ(m.positions[3 * i + 1], (fi + 0.0f + e) * e);
        EXPECT_EQ(m.positions[3 * i + 2], 0.0f);
    }
    expect_vec(m.positions, 0, 0, 0, 0);

    // A spiral: x = (p1 + i + cos) cos, y = (i + p1 - sin)(-sin), up to the table's step.
    genmesh_update(g, {0.1f, 2.0f, 0, 0});
    for (int i : {1, 37, 200}) {
        const double a = 0.1f * static_cast<float>(i);
        const double c = std::cos(a), s = -std::sin(a);
        EXPECT_NEAR(m.positions[3 * i], (2 + i + c) * c, (3 + i) * 0.004);
        EXPECT_NEAR(m.positions[3 * i + 1], (i + 2 + s) * s, (3 + i) * 0.004);
    }
    // A flat fan: every used vertex has a normal along z.
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(m.normals[3 * v], 0.0f);
        EXPECT_EQ(m.normals[3 * v + 1], 0.0f);
    }
}

// ------------------------------------------------------------------ cone --

TEST_F(GenmeshTest, ConeStartsEmptyAndBuildsThreeSegmentsBelowThree) {
    Genmesh g = made(3);
    EXPECT_EQ(g.mesh.vertex_count, 0);
    EXPECT_EQ(g.mesh.index_count, 0u);
    EXPECT_EQ(g.mesh.positions, nullptr);
    EXPECT_EQ(state<ConeState>(g).segments, -1);

    const float p2 = 0.7853982f;  // 45 degrees
    genmesh_update(g, {2.5f, 2.0f, p2, 0});
    const Mesh& m = g.mesh;
    EXPECT_EQ(state<ConeState>(g).segments, 3);
    ASSERT_EQ(m.vertex_count, 4);
    ASSERT_EQ(m.index_count, 9u);
    EXPECT_EQ(m.texcoord_sets, 1);
    const std::uint16_t tris[] = {0, 1, 2, 0, 2, 3, 0, 3, 1};
    for (int n = 0; n < 9; ++n) EXPECT_EQ(m.indices[n], tris[n]);
    expect_vec(m.positions, 0, 0, 0, 0);
    EXPECT_EQ(m.texcoords[0][0], 0.5f);
    EXPECT_EQ(m.texcoords[0][1], 0.5f);
    const double rho = std::sin(static_cast<double>(p2)) * 2.0;
    const double h = std::cos(static_cast<double>(p2)) * 2.0;
    for (int i = 1; i <= 3; ++i) {
        const double a = 2 * 3.141592653589793 * i / 3;
        expect_vec(m.positions + 3 * i, static_cast<float>(rho * std::cos(a)), static_cast<float>(-h),
                   static_cast<float>(rho * std::sin(a)), 1e-6f);
        EXPECT_NEAR(m.texcoords[0][2 * i], (std::cos(a) + 1) * 0.5, 1e-6);
        EXPECT_NEAR(m.texcoords[0][2 * i + 1], (std::sin(a) + 1) * 0.5, 1e-6);
    }
    // The apex normal points down the axis (the faces look outward-down).
    EXPECT_NEAR(m.normals[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m.normals[2], 0.0f, 1e-6f);
    EXPECT_LT(m.normals[1], -0.1f);
}

TEST_F(GenmeshTest, ConeReallocatesOnlyWhenTheSegmentCountChanges) {
    Genmesh g = made(3);
    genmesh_update(g, {2.5f, 1.0f, 0.5f, 0});
    g.mesh.line_indices = {0, 1, 1, 2};
    genmesh_update(g, {5.0f, 1.0f, 0.5f, 0});
    const Mesh& m = g.mesh;
    EXPECT_EQ(state<ConeState>(g).segments, 5);
    ASSERT_EQ(m.vertex_count, 6);
    ASSERT_EQ(m.index_count, 15u);
    EXPECT_TRUE(m.line_indices.empty());
    EXPECT_EQ(m.indices[12], 0);
    EXPECT_EQ(m.indices[13], 5);
    EXPECT_EQ(m.indices[14], 1);
    const float* positions = m.positions;
    g.mesh.line_indices = {0, 1};
    genmesh_update(g, {5.9f, 2.0f, 0.5f, 0});  // same count: arrays kept
    EXPECT_EQ(m.positions, positions);
    EXPECT_EQ(m.line_indices.size(), 2u);
    EXPECT_NEAR(m.positions[3 * 5 + 1], -std::cos(0.5) * 2.0, 1e-6);
    genmesh_update(g, {3.0f, 1.0f, 0.5f, 0});  // "3" is not above 3: still 3
    EXPECT_EQ(m.vertex_count, 4);
}

TEST_F(GenmeshTest, ConeCapsItsSegmentsAtSixteenBitIndices) {
    Genmesh g = made(3);
    genmesh_update(g, {1e9f, 1.0f, 0.5f, 0});
    const Mesh& m = g.mesh;
    EXPECT_EQ(state<ConeState>(g).segments, kConeMaxSegments);
    ASSERT_EQ(m.vertex_count, 65535);
    ASSERT_EQ(m.index_count, 3u * 65534u);
    std::uint16_t largest = 0;
    for (std::uint32_t n = 0; n < m.index_count; ++n) largest = std::max(largest, m.indices[n]);
    EXPECT_EQ(largest, 65534);
    EXPECT_EQ(m.indices[m.index_count - 2], 65534);
    EXPECT_EQ(m.indices[m.index_count - 1], 1);
    // Not-a-number and infinite counts read as 0: three segments.
    for (const float bad : {kNaN, kInf, -kInf}) {
        genmesh_update(g, {bad, 1.0f, bad, 0});
        EXPECT_EQ(m.vertex_count, 4);
        for (int n = 0; n < 12; ++n) EXPECT_TRUE(std::isfinite(m.positions[n]));
    }
}

// -------------------------------------------------------------- unknown --

TEST_F(GenmeshTest, UnknownTypeIsAnEmptyMeshThatUpdatesLeaveAlone) {
    Genmesh g = made(7);
    ASSERT_NE(g.state, nullptr);
    EXPECT_EQ(std::get<EmptyState>(g.state->data).marker, -1);
    genmesh_update(g, {1, 2, 3, 4});
    EXPECT_EQ(g.mesh.vertex_count, 0);
    EXPECT_EQ(g.mesh.index_count, 0u);
    EXPECT_EQ(g.mesh.positions, nullptr);
    EXPECT_EQ(g.mesh.normals, nullptr);
}

TEST(GenmeshParameters, CountPerType) {
    const int expected[] = {1, 1, 2, 3, 4, 1, 1};
    for (int t = 0; t < 7; ++t) EXPECT_EQ(genmesh_parameter_count(static_cast<std::uint8_t>(t)), expected[t]);
    EXPECT_EQ(genmesh_parameter_count(255), 1);
}

TEST_F(GenmeshTest, UpdateBeforeCreationAndReleaseAreHarmless) {
    Genmesh g;
    g.type = 1;
    genmesh_update(g, {0, 0, 0, 0});
    EXPECT_EQ(g.mesh.positions, nullptr);
    for (std::uint8_t type : {0, 1, 2, 3, 4, 9}) {
        Genmesh m = made(type);
        genmesh_update(m, {2.0f, 0.3f, 5.0f, 1.0f});
        m.mesh.line_indices = {0, 1};
        genmesh_release(m);
        EXPECT_EQ(m.state, nullptr);
        EXPECT_EQ(m.mesh.vertex_count, 0);
        EXPECT_EQ(m.mesh.index_count, 0u);
        EXPECT_EQ(m.mesh.positions, nullptr);
        EXPECT_EQ(m.mesh.texcoords[0], nullptr);
        EXPECT_TRUE(m.mesh.line_indices.empty());
        genmesh_update(m, {2.0f, 0.3f, 5.0f, 1.0f});  // released: nothing happens
        EXPECT_EQ(m.mesh.positions, nullptr);
    }
}

}  // namespace
}  // namespace qv
