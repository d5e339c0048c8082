// Scene-object manipulators: grid and linear arrays, vertex placement, centroid
// push, the wave deform and the bounds on what a document can ask for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/cos_table.h"
#include "display/gl_setup.h"
#include "genmesh/genmesh.h"
#include "loader/demo.h"
#include "render/manipulators.h"
#include "display/matrix.h"

namespace qv {
namespace {

// Runs small hand-computed cases through the manipulator code and compares whole instance lists,
// mostly for exact equality. An instance is nine floats (translation, rotation, scale), and a
// manipulator turns one list into the next. The wave instead leaves the list alone and writes
// moved positions and normals into a DeformScratch, which a following deform reads back. Single
// steps go through apply, which uses a scratch of its own, while tests of several steps share one
// scratch and release it at the end. The last group drives run_manipulators on a scene object,
// where parameters, Variables and placement meshes are looked up in a Demo.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const Instance kSource = {1.0f, 2.0f, 3.0f, 10.0f, 20.0f, 30.0f, 1.0f, 1.0f, 1.0f};

// The value-initialised array leaves every parameter that is not listed at zero, so a test names
// just the leading ones. The index is not checked, so the list must not be longer than the
// parameter array.
ManipulatorParams params(std::initializer_list<float> values) {
    ManipulatorParams p{};
    std::size_t i = 0;
    for (float v : values) p[i++] = v;
    return p;
}

// A mesh over a caller-owned position array (and optional triangles).
struct TestMesh {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::uint16_t> indices;
    // Holds raw pointers into the three vectors above, so those must not grow or go away while the
    // mesh is in use. Writing to an element of positions therefore changes the mesh as well.
    Mesh mesh;

    explicit TestMesh(std::vector<float> p, std::vector<std::uint16_t> tris = {})
        : positions(std::move(p)), indices(std::move(tris)) {
        // The value 9 is a marker no unit normal can have; a deform that wrote into the mesh's own
        // normals instead of the scratch would overwrite it.
        normals.assign(positions.size(), 9.0f);
        // Three floats make a vertex, and the count is kept in 16 bits, so a test mesh has to stay
        // below 65536 vertices.
        mesh.vertex_count = static_cast<std::uint16_t>(positions.size() / 3);
        mesh.index_count = static_cast<std::uint32_t>(indices.size());
        // An empty vector may return a non-null data(), so null is set explicitly to give a mesh
        // that plainly has no positions.
        mesh.positions = positions.empty() ? nullptr : positions.data();
        mesh.normals = normals.empty() ? nullptr : normals.data();
        mesh.indices = indices.empty() ? nullptr : indices.data();
    }
};

// Each call starts with an empty scratch and releases it, so a deform never carries over into the
// next call. Tests that need that carry-over call apply_manipulator or wave_deform with a scratch
// of their own.
InstanceList apply(const InstanceList& in, std::uint8_t type, const ManipulatorParams& p,
                   Mesh* mesh = nullptr, const Mesh* placement = nullptr) {
    DeformScratch scratch;
    InstanceList out = apply_manipulator(in, type, p, mesh, scratch, false, placement);
    release_deform_scratch(scratch);
    return out;
}

// ------------------------------------------------------------ counts ------

TEST(ManipulatorCount, TruncatesTowardZeroAndBoundsWhatADocumentCanAskFor) {
    // The fraction is dropped, so 2.9 gives 2 and 0.99 gives 0. Negative values and NaN give 0
    // instead of wrapping to a huge unsigned count, and anything too large, infinity included,
    // gives kMaxInstances.
    const struct {
        float p;
        std::size_t count;
    } cases[] = {
        {2.9f, 2},
        {1.0f, 1},
        {0.99f, 0},
        {0.0f, 0},
        {-3.0f, 0},
        {-0.5f, 0},
        {kNaN, 0},
        {-kInf, 0},
        {kInf, kMaxInstances},
        {1e30f, kMaxInstances},
        {262144.5f, kMaxInstances},
        {1000.7f, 1000},
    };
    // Streams the parameter so that a failure tells which row of the table it came from.
    for (const auto& c : cases) EXPECT_EQ(manipulator_count(c.p), c.count) << c.p;
}

TEST(ManipulatorCount, ParameterCountsPerType) {
    EXPECT_EQ(manipulator_param_count(MANIPULATOR_GRID), 12);
    EXPECT_EQ(manipulator_param_count(MANIPULATOR_LINEAR), 10);
    EXPECT_EQ(manipulator_param_count(MANIPULATOR_WAVE), 3);
    EXPECT_EQ(manipulator_param_count(MANIPULATOR_PLACEMENT), 12);
    EXPECT_EQ(manipulator_param_count(MANIPULATOR_CENTROID), 1);
    // Types without a count of their own report one parameter, not zero.
    EXPECT_EQ(manipulator_param_count(5), 1);
    EXPECT_EQ(manipulator_param_count(255), 1);
}

// ------------------------------------------------------- grid, linear -----

TEST(GridArray, LaysOutCopiesWithTheLastCounterInnermost) {
    // Counts 2 x 2 x 2; steps tx/ty/tz 0.5, 1, 2; rx/ry/rz 5, 6, 7; sx/sy/sz 0.25, 0.5, 1.
    const ManipulatorParams p = params({2, 2, 2, 0.5f, 1, 2, 5, 6, 7, 0.25f, 0.5f, 1});
    // Counter j drives x, rx and sx, k drives y, ry and sy, and l drives z, rz and sz; each adds
    // counter times step to the source. Copy 0 1 1 thus has y = 2 + 1, z = 3 + 2, ry = 20 + 6, rz
    // = 30 + 7, sy = 1 + 0.5 and sz = 1 + 1.
    const InstanceList expected = {
        {1.0f, 2, 3, 10, 20, 30, 1.0f, 1.0f, 1},   // j k l = 0 0 0
        {1.0f, 2, 5, 10, 20, 37, 1.0f, 1.0f, 2},   // 0 0 1
        {1.0f, 3, 3, 10, 26, 30, 1.0f, 1.5f, 1},   // 0 1 0
        {1.0f, 3, 5, 10, 26, 37, 1.0f, 1.5f, 2},   // 0 1 1
        {1.5f, 2, 3, 15, 20, 30, 1.25f, 1.0f, 1},  // 1 0 0
        {1.5f, 2, 5, 15, 20, 37, 1.25f, 1.0f, 2},  // 1 0 1
        {1.5f, 3, 3, 15, 26, 30, 1.25f, 1.5f, 1},  // 1 1 0
        {1.5f, 3, 5, 15, 26, 37, 1.25f, 1.5f, 2},  // 1 1 1
    };
    EXPECT_EQ(apply({kSource}, MANIPULATOR_GRID, p), expected);
}

TEST(GridArray, ExpandsEverySourceInTurn) {
    const Instance a = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    const Instance b = {100, 0, 0, 0, 0, 0, 2, 2, 2};
    // Three copies along z, 10 apart. The source is the outermost loop: all copies of a come
    // before the first copy of b, and the scale of each source carries over to its copies.
    const InstanceList out = apply({a, b}, MANIPULATOR_GRID, params({1, 1, 3, 0, 0, 10}));
    const InstanceList expected = {
        {0, 0, 0, 0, 0, 0, 1, 1, 1},    {0, 0, 10, 0, 0, 0, 1, 1, 1},
        {0, 0, 20, 0, 0, 0, 1, 1, 1},   {100, 0, 0, 0, 0, 0, 2, 2, 2},
        {100, 0, 10, 0, 0, 0, 2, 2, 2}, {100, 0, 20, 0, 0, 0, 2, 2, 2},
    };
    EXPECT_EQ(out, expected);
}

TEST(GridArray, AnyCountBelowOneEmptiesTheList) {
    // Here 2.9 truncates to 2 but -3 becomes 0, and one zero counter is enough to leave no copies.
    // The source itself is not kept as a fallback.
    EXPECT_TRUE(apply({kSource}, MANIPULATOR_GRID, params({2.9f, 1, -3})).empty());
    EXPECT_TRUE(apply({kSource}, MANIPULATOR_GRID, params({0.5f, 4, 4})).empty());
    EXPECT_TRUE(apply({kSource}, MANIPULATOR_GRID, params({kNaN, 1, 1})).empty());
    EXPECT_TRUE(apply({}, MANIPULATOR_GRID, params({2, 2, 2})).empty());
}

TEST(LinearArray, StepsEveryComponentFromTheSource) {
    // p0 = 3, p1 = 1: translations x + 0, 1, 2; other components unchanged.
    const InstanceList row = apply({kSource}, MANIPULATOR_LINEAR, params({3, 1}));
    const InstanceList expected_row = {
        {1, 2, 3, 10, 20, 30, 1, 1, 1},
        {2, 2, 3, 10, 20, 30, 1, 1, 1},
        {3, 2, 3, 10, 20, 30, 1, 1, 1},
    };
    EXPECT_EQ(row, expected_row);

    // Steps p1..p9 = 1..9: copy j has component m increased by (m + 1) * j.
    const InstanceList all =
        apply({kSource}, MANIPULATOR_LINEAR, params({2.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The count 2.5 truncates to 2. In copy 1 the step p4 = 4 takes rx from 10 to 14, and p7 = 7
    // takes the x scale from 1 to 8.
    const InstanceList expected_all = {
        {1, 2, 3, 10, 20, 30, 1, 1, 1},
        {2, 4, 6, 14, 25, 36, 8, 9, 10},
    };
    EXPECT_EQ(all, expected_all);
}

TEST(LinearArray, EmptyListReachesLaterManipulators) {
    // 0.9 truncates to no copies. What follows checks that an empty list stays empty, so no
    // manipulator may bring in an instance of its own.
    const InstanceList none = apply({kSource}, MANIPULATOR_LINEAR, params({0.9f, 1}));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(apply(none, MANIPULATOR_LINEAR, params({5, 1})).empty());
    TestMesh mesh({1, 2, 3});
    EXPECT_TRUE(apply(none, MANIPULATOR_CENTROID, params({1}), &mesh.mesh).empty());
    EXPECT_TRUE(
        apply(none, MANIPULATOR_PLACEMENT, params({0, 0, 0, 0, 0, 0, 1, 1, 1}), nullptr, &mesh.mesh)
            .empty());
}

TEST(ManipulatorBounds, HugeCountsStopAtTheCapInOutputOrder) {
    const InstanceList line = apply({kSource}, MANIPULATOR_LINEAR, params({1e30f, 1}));
    ASSERT_EQ(line.size(), kMaxInstances);
    EXPECT_EQ(line[0][0], 1.0f);
    // The last copy has index kMaxInstances - 1 and a step of 1, which proves that the list is cut
    // at its end and not thinned out. Numbers of this size are exact in a float, so equality is
    // fair.
    EXPECT_EQ(line[kMaxInstances - 1][0], 1.0f + static_cast<float>(kMaxInstances - 1));

    // Every counter saturated: the list is cut, in the middle of the first row.
    const InstanceList grid =
        apply({kSource}, MANIPULATOR_GRID, params({kInf, kInf, kInf, 1, 1, 1}));
    ASSERT_EQ(grid.size(), kMaxInstances);
    // The innermost counter l uses up the whole cap while j and k are still 0, so x and y keep the
    // values of the source and z alone has moved.
    EXPECT_EQ(grid.back()[0], 1.0f);
    EXPECT_EQ(grid.back()[1], 2.0f);
    EXPECT_EQ(grid.back()[2], 3.0f + static_cast<float>(kMaxInstances - 1));

    // A full list multiplied again stays at the cap.
    const InstanceList twice = apply(line, MANIPULATOR_GRID, params({2, 2, 2}));
    ASSERT_EQ(twice.size(), kMaxInstances);
    // Counts of 2 x 2 x 2 give eight copies for each source, so index 8 starts the second one,
    // whose x is 2. The steps are zero, which leaves the copies equal to their source.
    EXPECT_EQ(twice[8][0], 2.0f);  // second source, first copy

    // Four vertices on a list that is already full would ask for four times the cap.
    TestMesh cube({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    const InstanceList placed = apply(line, MANIPULATOR_PLACEMENT,
                                      params({0, 0, 0, 0, 0, 0, 1, 1, 1}), nullptr, &cube.mesh);
    EXPECT_EQ(placed.size(), kMaxInstances);
}

// ---------------------------------------------------------- placement -----

TEST(VertexPlacement, TransformPointsUsesTheManipulatorMatrix) {
    // transform_points takes no matrix argument and reads this shared one, so it has to be filled
    // before the call. With the values 1 to 16 in storage order, any mix-up of rows and columns
    // changes the result.
    Mat4& m = matrix(MATRIX_MANIPULATOR);
    for (int i = 0; i < 16; ++i) m[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    const float points[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
    // The second argument counts points, not floats. Entries 4, 8, 12 and 16 of the matrix play no
    // part: point (1, 0, 0) gives 1 + 13 = 14 with no division by a fourth coordinate.
    const std::vector<float> q = transform_points(points, 4);
    // Columns (1 2 3 .), (5 6 7 .), (9 10 11 .), translation (13 14 15).
    const std::vector<float> expected = {
        14, 16, 18, 18, 20, 22, 22, 24, 26, 1 + 10 + 27 + 13, 2 + 12 + 30 + 14, 3 + 14 + 33 + 15};
    EXPECT_EQ(q, expected);
}

TEST(VertexPlacement, CopiesOnEveryVertexInOrder) {
    // Translate (10, 20, 30), no turn, scale 2: vertex v lands at 2v + (10, 20, 30).
    TestMesh tri({0, 0, 0, 1, 0, 0, 0, 1, 2});
    const Instance a = {1, 1, 1, 5, 6, 7, 3, 3, 3};
    const Instance b = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
    // The last three parameters turn copy k by k times (1, 2, 3), and k starts again at 0 for each
    // source. Vertex 2 on a gives rx = 5 + 2, ry = 6 + 4, rz = 7 + 6, at (1 + 10, 1 + 22, 1 + 34).
    // The scale of 2 spreads the points but does not touch the scale of the instance, and the
    // instance's own scale of 3 does not spread them.
    const InstanceList out =
        apply({a, b}, MANIPULATOR_PLACEMENT, params({10, 20, 30, 0, 0, 0, 2, 2, 2, 1, 2, 3}),
              nullptr, &tri.mesh);
    const InstanceList expected = {
        {11, 21, 31, 5, 6, 7, 3, 3, 3},   {13, 21, 31, 6, 8, 10, 3, 3, 3},
        {11, 23, 35, 7, 10, 13, 3, 3, 3}, {9, 19, 29, 0, 0, 0, 1, 1, 1},
        {11, 19, 29, 1, 2, 3, 1, 1, 1},   {9, 21, 33, 2, 4, 6, 1, 1, 1},
    };
    EXPECT_EQ(out, expected);
}

TEST(VertexPlacement, TurnsEachCopyFurtherAndRotatesThePoints) {
    // Eight corners; the matrix turns 90 degrees about X: (x, y, z) -> (x, -z, y),
    // and each copy turns a further 45 * k degrees about X on top of p3.
    std::vector<float> corners;
    // Bits 0, 1 and 2 of i are x, y and z, so i = 6 is the corner (0, 1, 1).
    for (int i = 0; i < 8; ++i) {
        corners.insert(corners.end(), {static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1),
                                       static_cast<float>((i >> 2) & 1)});
    }
    TestMesh cube(corners);
    const Instance s = {0, 0, 0, 1, 2, 3, 1, 1, 1};
    const InstanceList out = apply({s}, MANIPULATOR_PLACEMENT,
                                   params({0, 0, 0, 90, 0, 0, 1, 1, 1, 45}), nullptr, &cube.mesh);
    ASSERT_EQ(out.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        const float x = corners[3 * k], y = corners[3 * k + 1], z = corners[3 * k + 2];
        // The position needs a tolerance because the sine and cosine of 90 degrees are not exact
        // in floating point.
        EXPECT_NEAR(out[k][0], x, 1e-6f);
        EXPECT_NEAR(out[k][1], -z, 1e-6f);
        EXPECT_NEAR(out[k][2], y, 1e-6f);
        // Angles are plain sums that are exact in a float and are not wrapped at 360: the last
        // copy, k = 7, has 1 + 90 + 315 = 406.
        EXPECT_EQ(out[k][3], 1.0f + 90.0f + 45.0f * static_cast<float>(k));
        EXPECT_EQ(out[k][4], 2.0f);
        EXPECT_EQ(out[k][5], 3.0f);
    }
}

TEST(VertexPlacement, WithoutObjectPassesThroughAndEmptyMeshGivesNothing) {
    const InstanceList in = {kSource, kSource};
    // No placement object leaves the list as it is, while an object with nothing to place on, as
    // below, empties it. The two cases must stay apart.
    EXPECT_EQ(apply(in, MANIPULATOR_PLACEMENT, params({1, 2, 3})), in);
    TestMesh empty({});
    EXPECT_TRUE(apply(in, MANIPULATOR_PLACEMENT, params({1, 2, 3}), nullptr, &empty.mesh).empty());
    // A vertex count without positions is no mesh to place on either.
    Mesh broken;
    broken.vertex_count = 5;
    EXPECT_TRUE(apply(in, MANIPULATOR_PLACEMENT, params({1, 2, 3}), nullptr, &broken).empty());
}

// ----------------------------------------------------------- centroid -----

TEST(CentroidPush, PushesAlongTheCentroidAndCachesIt) {
    TestMesh m({0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 8});  // sums (2, 4, 8), times 1/4
    // The push is p0 times the centroid, 2 * (0.5, 1, 2) = (1, 2, 4), added to the translation:
    // (1, 2, 3) becomes (2, 4, 7).
    const InstanceList out = apply({kSource}, MANIPULATOR_CENTROID, params({2}), &m.mesh);
    ASSERT_TRUE(m.mesh.has_centroid);
    EXPECT_EQ(m.mesh.centroid[0], 0.5f);
    EXPECT_EQ(m.mesh.centroid[1], 1.0f);
    EXPECT_EQ(m.mesh.centroid[2], 2.0f);
    const InstanceList expected = {{2, 4, 7, 10, 20, 30, 1, 1, 1}};
    EXPECT_EQ(out, expected);

    // Later frames keep the cached centroid even when the positions change.
    m.positions[3] = 1000.0f;
    // A fresh sum over the changed positions would give a centroid x of 250 and a push of 500, so
    // the unchanged result shows that has_centroid is honoured.
    EXPECT_EQ(apply({kSource}, MANIPULATOR_CENTROID, params({2}), &m.mesh), expected);
}

TEST(CentroidPush, SumsInSinglePrecisionInVertexOrder) {
    // 1e8 + 1 rounds back to 1e8 in single precision, so the x sum is 0.
    TestMesh m({1e8f, 3, 0, 1, 3, 0, -1e8f, 3, 0});
    const float* c = mesh_centroid(m.mesh);
    // Summing in double, or adding the two large values first, would leave 1 and a centroid x of
    // about 0.333.
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[1], 9.0f * (1.0f / 3.0f));
    EXPECT_EQ(c[2], 0.0f);
}

TEST(CentroidPush, MeshWithoutVerticesStaysFinite) {
    TestMesh empty({});
    const InstanceList out = apply({kSource}, MANIPULATOR_CENTROID, params({5}), &empty.mesh);
    // With no vertices, the factor of one over the count would be infinite, and zero times that is
    // NaN. The list has to come back unchanged instead.
    EXPECT_EQ(out, InstanceList{kSource});
    EXPECT_TRUE(std::isfinite(empty.mesh.centroid[0]));
}

TEST(CentroidPush, IgnoresTheDeformedCopy) {
    TestMesh m({0, 0, 0, 2, 2, 2});
    DeformScratch scratch;
    InstanceList list = {kSource};
    // With a phase and frequency of 0 the cosine is 1, so this deform moves every coordinate in
    // the scratch by 5.
    list = apply_manipulator(list, MANIPULATOR_WAVE, params({0, 5, 0}), &m.mesh, scratch, false,
                             nullptr);
    list = apply_manipulator(list, MANIPULATOR_CENTROID, params({1}), &m.mesh, scratch, false,
                             nullptr);
    // The centroid comes from the mesh's own positions, (0 + 2) / 2 = 1. Taken from the scratch it
    // would be 6.
    EXPECT_EQ(m.mesh.centroid[0], 1.0f);
    EXPECT_EQ(list[0][0], 2.0f);
    release_deform_scratch(scratch);
}

// --------------------------------------------------------------- wave -----

class WaveDeform : public ::testing::Test {
protected:
    // Reads the table directly. The deform adds 4096, one full turn, to the signed remainder of
    // its angle index, so that negative remainders fall inside the table too: angle 0 is entry
    // 4096, and remainder -904 is entry 3192.
    static float entry(int k) { return cos_table()[k]; }
};

TEST_F(WaveDeform, ConstantAngleMovesEveryCoordinateByTheAmplitude) {
    TestMesh m({0, 1, 2, -3, 4.5f, 6}, {0, 1, 1});
    DeformScratch scratch;
    const InstanceList in = {kSource};
    // The parameters are phase, amplitude and frequency. At frequency 0 the coordinate drops out
    // of the angle.
    const InstanceList out = apply_manipulator(in, MANIPULATOR_WAVE, params({0, 0.5f, 0}), &m.mesh,
                                               scratch, false, nullptr);
    EXPECT_EQ(out, in);
    ASSERT_TRUE(scratch.filled);
    const std::vector<float> expected = {0.5f, 1.5f, 2.5f, -2.5f, 5.0f, 6.5f};
    EXPECT_EQ(scratch.positions, expected);
    // The mesh itself is untouched.
    EXPECT_EQ(m.positions[0], 0.0f);
    // Still the marker set by TestMesh, so the new normals went to the scratch.
    EXPECT_EQ(m.normals[0], 9.0f);
    release_deform_scratch(scratch);
    EXPECT_FALSE(scratch.filled);
    EXPECT_TRUE(scratch.positions.empty());
}

TEST_F(WaveDeform, NegativeIndexTakesTheRemainderWithItsSign) {
    // p2 = pi gives a frequency of exactly 2048 steps a unit; at x = -10001/4096
    // the angle is -5000.5 steps: i = -5000, remainder -904, entry 3192.
    ASSERT_EQ(static_cast<float>(static_cast<double>(3.14159274f) * 651.8986469), 2048.0f);
    TestMesh m({-2.441650390625f, 0, 1});
    DeformScratch scratch;
    wave_deform(m.mesh, params({0, 0.25f, 3.14159274f}), scratch);
    EXPECT_NEAR(entry(3192), std::cos(3192.0 * 2.0 * 3.14159265358979323846 / 4096.0), 1e-6);
    // The index is truncated toward zero. Flooring -5000.5 would give -5001 and read entry 3191,
    // which is different enough to fail here.
    EXPECT_EQ(scratch.positions[0], -2.441650390625f + 0.25f * entry(3192));
    EXPECT_EQ(scratch.positions[1], 0.0f + 0.25f * entry(4096));         // angle 0
    EXPECT_EQ(scratch.positions[2], 1.0f + 0.25f * entry(4096 + 2048));  // half a turn: -1
    EXPECT_EQ(scratch.positions[2], 0.75f);
}

TEST_F(WaveDeform, PhaseIsScaledInDoublePrecision) {
    // 0.0153398076 * 651.8986469 is 9.99999982 in double and rounds to 10 in
    // single; a single-precision product would give 9.999999 and index 9.
    TestMesh m({0, 0, 0});
    DeformScratch scratch;
    wave_deform(m.mesh, params({0.0153398076f, 1, 0}), scratch);
    // Makes sure the two neighbouring entries differ as floats; otherwise the next check could not
    // tell index 10 from index 9.
    ASSERT_NE(entry(4096 + 10), entry(4096 + 9));
    EXPECT_EQ(scratch.positions[0], entry(4096 + 10));
}

TEST_F(WaveDeform, SecondDeformDisplacesTheDisplacedPositionsAndNormalsFollow) {
    // Triangle (0,0,0), (1,0,0), (0,2,1). The first deform (amplitude 1, angle
    // 0) moves every coordinate by 1. The second has frequency pi (2048 steps a
    // unit) and amplitude 0.25: coordinates at 1 and 3 sit at an odd number of
    // half turns and move by -0.25, those at 2 by +0.25.
    TestMesh m({0, 0, 0, 1, 0, 0, 0, 2, 1}, {0, 1, 2});
    DeformScratch scratch;
    wave_deform(m.mesh, params({0, 1, 0}), scratch);
    const std::vector<float> first = {1, 1, 1, 2, 1, 1, 1, 3, 2};
    EXPECT_EQ(scratch.positions, first);
    // Because the scratch is filled, this call starts from its positions and not from the mesh.
    // Starting from the mesh, the first coordinate would become 0.25 instead of 0.75.
    wave_deform(m.mesh, params({0, 0.25f, 3.14159274f}), scratch);
    const std::vector<float> second = {0.75f, 0.75f, 0.75f, 2.25f, 0.75f,
                                       0.75f, 0.75f, 2.75f, 2.25f};
    EXPECT_EQ(scratch.positions, second);
    // Face normal (P0 - P1) x (P1 - P2) = (-1.5, 0, 0) x (1.5, -2, -1.5)
    // = (0, -2.25, 3), of length 3.75, on every vertex.
    for (int v = 0; v < 3; ++v) {
        // The order of the two edges in the cross product fixes the sign, so reversing a
        // triangle's winding would flip the normal. A single triangle touches each vertex, so all
        // three get its normal scaled to unit length.
        EXPECT_NEAR(scratch.normals[3 * v], 0.0f, 1e-6f);
        EXPECT_NEAR(scratch.normals[3 * v + 1], -0.6f, 1e-6f);
        EXPECT_NEAR(scratch.normals[3 * v + 2], 0.8f, 1e-6f);
    }
    release_deform_scratch(scratch);
}

TEST_F(WaveDeform, NothingToMoveAndNonFiniteValuesAreHarmless) {
    DeformScratch scratch;
    TestMesh empty({});
    wave_deform(empty.mesh, params({0, 1, 1}), scratch);
    // The flag must stay clear when nothing was written, since a set flag makes the scratch
    // positions the ones to use.
    EXPECT_FALSE(scratch.filled);
    Mesh broken;
    broken.vertex_count = 4;  // no positions
    wave_deform(broken, params({0, 1, 1}), scratch);
    EXPECT_FALSE(scratch.filled);
    EXPECT_EQ(apply({kSource}, MANIPULATOR_WAVE, params({0, 1, 1})), InstanceList{kSource});

    // Angles beyond the integer range or NaN still read a table entry.
    TestMesh m({1e30f, -1e30f, 0}, {0, 0, 0, 5, 6, 7});  // triangles naming missing vertices
    // The NaN phase alone makes every angle NaN. C++ does not define the conversion of such a
    // value to an integer, so the deform has to settle on an index by other means.
    wave_deform(m.mesh, params({kNaN, 1, kInf}), scratch);
    ASSERT_TRUE(scratch.filled);
    // The mesh has one vertex, hence three floats; the indices 5, 6 and 7 must neither enlarge the
    // normals nor be written through.
    EXPECT_EQ(scratch.normals.size(), 3u);
    release_deform_scratch(scratch);
}

TEST(OtherManipulators, LeaveTheListAsItIs) {
    const InstanceList in = {kSource, {0, 0, 0, 0, 0, 0, 2, 2, 2}};
    // The parameters 3, 1, 1 would make three copies if one of these types were taken for an
    // array, so a wrong dispatch shows in the list size.
    for (int type : {5, 6, 100, 255}) {
        EXPECT_EQ(apply(in, static_cast<std::uint8_t>(type), params({3, 1, 1})), in) << type;
    }
    // Without a mesh the centroid push has nothing to push along.
    EXPECT_EQ(apply(in, MANIPULATOR_CENTROID, params({3})), in);
}

// ------------------------------------------------- object manipulators -----

class ObjectManipulators : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so object numbers start afresh and nothing
    // is left over from an earlier test.
    void SetUp() override {
        demo = create_demo();
    }

    // Stores the value but leaves dynamic_mask alone, so a parameter whose bit is already set is
    // still looked up as a Variable.
    static void set_constant(Manipulator& m, int j, float v) {
        m.params[static_cast<std::size_t>(j)] = DynamicValue::from_float(v);
    }

    std::unique_ptr<Demo> demo;
    SceneObject object;
    DeformScratch scratch;
};

TEST_F(ObjectManipulators, RunInListOrderWithDynamicParameters) {
    // Variable 1 has no segments and reads 1.0 at any time.
    ASSERT_NE(demo->variables.add(), 0);
    object.manipulator_count = 2;
    Manipulator& line = object.manipulators[0];
    line.type = MANIPULATOR_LINEAR;
    set_constant(line, 0, 3);
    line.params[1] = DynamicValue::from_variable(1);
    // The mask runs from the top bit down: 0x80 is parameter 0 and 0x40 is parameter 1.
    line.dynamic_mask[0] = 0x40;  // parameter 1
    Manipulator& push = object.manipulators[1];
    push.type = MANIPULATOR_GRID;
    set_constant(push, 0, 1);
    set_constant(push, 1, 2);
    set_constant(push, 2, 1);
    set_constant(push, 4, 10);  // ty step

    InstanceList list = {{0, 0, 0, 0, 0, 0, 1, 1, 1}};
    run_manipulators(list, object, nullptr, scratch, false, *demo, 0);
    // The order shows which manipulator ran first. The line yields x = 0, 1, 2 and the grid then
    // doubles each in y; the other way round, all three copies at y = 0 would come first.
    const InstanceList expected = {
        {0, 0, 0, 0, 0, 0, 1, 1, 1},  {0, 10, 0, 0, 0, 0, 1, 1, 1}, {1, 0, 0, 0, 0, 0, 1, 1, 1},
        {1, 10, 0, 0, 0, 0, 1, 1, 1}, {2, 0, 0, 0, 0, 0, 1, 1, 1},  {2, 10, 0, 0, 0, 0, 1, 1, 1},
    };
    EXPECT_EQ(list, expected);
}

TEST_F(ObjectManipulators, ParametersBeyondTheTypeCountAreNotRead) {
    Manipulator m;
    m.type = MANIPULATOR_WAVE;
    // Fills all sixteen slots with non-zero values, so reading past the wave's three parameters
    // would show up in the comparison below.
    for (int j = 0; j < 16; ++j) set_constant(m, j, static_cast<float>(j + 1));
    const ManipulatorParams p = evaluate_manipulator_params(m, *demo, 0);
    EXPECT_EQ(p, params({1, 2, 3}));
    // A dynamic parameter whose Variable does not resolve reads 0.
    m.params[0] = DynamicValue::from_variable(77);
    m.dynamic_mask[0] = 0x80;
    EXPECT_EQ(evaluate_manipulator_params(m, *demo, 0)[0], 0.0f);
}

TEST_F(ObjectManipulators, PlacementObjectsResolveOrCountAsNone) {
    const std::uint16_t model_number = demo->models.add();
    Model& model = *demo->models.at(model_number);
    // The model's mesh only borrows this storage, so the vector has to stay alive and unresized
    // for as long as the mesh is read.
    std::vector<float> positions = {1, 0, 0, 0, 1, 0};
    model.mesh.vertex_count = 2;
    model.mesh.positions = positions.data();

    object.manipulator_count = 1;
    Manipulator& m = object.manipulators[0];
    m.type = MANIPULATOR_PLACEMENT;
    m.object = model_number;
    m.object_kind = 0;
    // Parameters 6 to 8 are the scale; left at zero they would collapse both vertices onto the
    // origin.
    for (int j = 6; j < 9; ++j) set_constant(m, j, 1);
    EXPECT_EQ(manipulator_mesh(m, *demo, 0), &model.mesh);

    InstanceList list = {{0, 0, 0, 0, 0, 0, 1, 1, 1}};
    run_manipulators(list, object, nullptr, scratch, false, *demo, 0);
    const InstanceList placed = {{1, 0, 0, 0, 0, 0, 1, 1, 1}, {0, 1, 0, 0, 0, 0, 1, 1, 1}};
    EXPECT_EQ(list, placed);

    // Numbers that do not resolve, unknown kinds and other types: no object.
    for (const auto& [number, kind] : {std::pair<int, int>{0, 0}, {9, 0}, {1, 1}, {1, 2}}) {
        m.object = static_cast<std::uint16_t>(number);
        m.object_kind = static_cast<std::uint8_t>(kind);
        EXPECT_EQ(manipulator_mesh(m, *demo, 0), nullptr) << number << " " << kind;
        InstanceList same = {{0, 0, 0, 0, 0, 0, 1, 1, 1}};
        run_manipulators(same, object, nullptr, scratch, false, *demo, 0);
        // One instance left means that the lookup counted as no object. An object taken for an
        // empty mesh would have emptied the list.
        EXPECT_EQ(same.size(), 1u);
    }
    m.object = model_number;
    m.object_kind = 0;
    // The object number still resolves, but only a placement manipulator may use it.
    m.type = MANIPULATOR_LINEAR;
    EXPECT_EQ(manipulator_mesh(m, *demo, 0), nullptr);
}

TEST_F(ObjectManipulators, GenmeshPlacementObjectIsBroughtUpToDateFirst) {
    // A spiral fan starts with every vertex at the origin; its update with
    // p0 = p1 = 0 puts vertex i at x = (i + 1) * 1.
    const std::uint16_t number = demo->genmeshes.add();
    Genmesh& g = *demo->genmeshes.at(number);
    g.type = 2;
    genmesh_create(g);
    // Element 3 is the x of vertex 1. It is 0 until the update runs, so the value 2 checked
    // further down, (1 + 1) * 1, proves that manipulator_mesh did the update itself.
    ASSERT_EQ(g.mesh.positions[3], 0.0f);

    Manipulator m;
    m.type = MANIPULATOR_PLACEMENT;
    m.object = number;
    m.object_kind = 1;
    const Mesh* mesh = manipulator_mesh(m, *demo, 0);
    ASSERT_EQ(mesh, &g.mesh);
    EXPECT_EQ(mesh->positions[3], 2.0f);  // vertex 1
}

TEST_F(ObjectManipulators, AtMostSevenRun) {
    object.manipulator_count = 200;  // a corrupt count
    for (Manipulator& m : object.manipulators) {
        m.type = MANIPULATOR_LINEAR;
        set_constant(m, 0, 2);
    }
    InstanceList list = {kSource};
    run_manipulators(list, object, nullptr, scratch, false, *demo, 0);
    // Every manipulator doubles the list, so its size counts the runs: seven give 2^7 = 128, and
    // an eighth would give 256.
    EXPECT_EQ(list.size(), 128u);
}

}  // namespace
}  // namespace qv
