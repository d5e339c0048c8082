/*
 * Checks the matrix slots against results worked out by hand. The slots are shared state that each
 * call changes in place, so the fixture runs matrix_init before each of its tests, and a test that
 * needs a second clean start calls it again. The modelview slot is filled from the model and view
 * slots by compute_modelview, and compute_normal_matrix is run after it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "display/matrix.h"

namespace qv {
namespace {

// Matrices are stored column by column: row 0 of column 3, the x translation, is element 12.
float el(int slot, int r, int c) { return matrix(slot)[static_cast<std::size_t>(4 * c + r)]; }

// Each inner row of cols is one column of the matrix, so the tables in the tests look transposed
// beside the usual notation.
void expect_columns(int slot, const float (&cols)[4][4], float tol = 1e-6f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(el(slot, r, c), cols[c][r], tol) << r << "," << c;
}

// Material application starts the texture matrix from identity_matrix() whether
// or not the start-up code has run matrix_init (tests and tools draw without it).
TEST(Matrix, IdentityDoesNotWaitForInit) {
    const float one[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(identity_matrix()[static_cast<std::size_t>(4 * c + r)], one[c][r]) << r << "," << c;
    // This test does not use the fixture, so the slot may hold anything and is set here before it
    // is rotated.
    matrix(MATRIX_TEXTURE) = identity_matrix();
    rotate_z(MATRIX_TEXTURE, 90.0f);
    const float z[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    expect_columns(MATRIX_TEXTURE, z);
}

class MatrixTest : public ::testing::Test {
protected:
    void SetUp() override { matrix_init(); }
};

TEST_F(MatrixTest, InitGivesIdentity) {
    for (int slot : {MATRIX_MODEL, MATRIX_PROJECTION, MATRIX_VIEW, MATRIX_MODELVIEW})
        EXPECT_EQ(matrix(slot), identity_matrix());
}

TEST_F(MatrixTest, RotationsActLikeGlRotate) {
    rotate_z(MATRIX_VIEW, 90.0f);
    const float z[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    expect_columns(MATRIX_VIEW, z);

    // Rotations add up in a slot, so it has to be reset before the next axis is tried.
    matrix_init();
    rotate_x(MATRIX_MODEL, 90.0f);
    const float x[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}};
    expect_columns(MATRIX_MODEL, x);

    matrix_init();
    rotate_y(MATRIX_MODEL, 90.0f);
    const float y[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    expect_columns(MATRIX_MODEL, y);
}

TEST_F(MatrixTest, ExactAngleArithmetic) {
    rotate_z(MATRIX_MODEL, 30.0f);
    // Repeats the expected arithmetic step by step: the product with 1/180 is rounded to float,
    // multiplied by pi in double, then rounded again. The comparisons below are exact, so another
    // order or precision could differ in the last bit.
    const float rad = static_cast<float>(static_cast<double>(30.0f * 0.0055555557f) * 3.141592653589793);
    EXPECT_EQ(el(MATRIX_MODEL, 0, 0), std::cos(rad));
    EXPECT_EQ(el(MATRIX_MODEL, 1, 0), std::sin(rad));
}

TEST_F(MatrixTest, ModelviewSlotIgnoresRotateAndTranslate) {
    // This must be a copy; a reference would compare the slot with itself.
    const Mat4 before = matrix(MATRIX_MODELVIEW);
    rotate_x(MATRIX_MODELVIEW, 30.0f);
    translate(MATRIX_MODELVIEW, 1, 2, 3);
    // Unlike rotate_z, scale leaves the view slot alone.
    scale(MATRIX_VIEW, 2, 2, 2);
    EXPECT_EQ(matrix(MATRIX_MODELVIEW), before);
    EXPECT_EQ(matrix(MATRIX_VIEW), identity_matrix());
}

TEST_F(MatrixTest, TranslateAndScaleOrder) {
    scale(MATRIX_MODEL, 2.0f, 3.0f, 4.0f);
    translate(MATRIX_MODEL, 1.0f, 1.0f, 1.0f);
    // Column 3 = ((c2*z + c3) + c1*y) + c0*x: the translation is scaled.
    EXPECT_EQ(el(MATRIX_MODEL, 0, 3), 2.0f);
    EXPECT_EQ(el(MATRIX_MODEL, 1, 3), 3.0f);
    EXPECT_EQ(el(MATRIX_MODEL, 2, 3), 4.0f);
    EXPECT_EQ(el(MATRIX_MODEL, 3, 3), 1.0f);
}

TEST_F(MatrixTest, Perspective) {
    perspective(90.0f, 1.0f, 0.1f, 100.0f);
    EXPECT_NEAR(el(MATRIX_PROJECTION, 0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(el(MATRIX_PROJECTION, 1, 1), 1.0f, 1e-6f);
    // With near 0.1 and far 100 this is -(far + near) / (far - near), and the next value is -2 *
    // far * near / (far - near).
    EXPECT_NEAR(el(MATRIX_PROJECTION, 2, 2), -100.1f / 99.9f, 1e-5f);
    EXPECT_NEAR(el(MATRIX_PROJECTION, 2, 3), -20.0f / 99.9f, 1e-6f);
    EXPECT_EQ(el(MATRIX_PROJECTION, 3, 2), -1.0f);
    EXPECT_EQ(el(MATRIX_PROJECTION, 3, 3), 0.0f);
}

TEST_F(MatrixTest, OrthographicMapsUnitSquareToClipSpace) {
    // Bottom is 1 and top is 0, so y runs downwards: y = 0 maps to 1 and y = 1 to -1.
    orthographic(0, 1, 1, 0, -1, 1);
    const Mat4& m = matrix(MATRIX_PROJECTION);
    auto map = [&](float x, float y, float& ox, float& oy) {
        ox = m[0] * x + m[4] * y + m[12];
        oy = m[1] * x + m[5] * y + m[13];
    };
    float ox, oy;
    map(0, 0, ox, oy);
    EXPECT_EQ(ox, -1.0f);
    EXPECT_EQ(oy, 1.0f);
    map(1, 1, ox, oy);
    EXPECT_EQ(ox, 1.0f);
    EXPECT_EQ(oy, -1.0f);
}

TEST_F(MatrixTest, ModelviewAndNormalMatrix) {
    translate(MATRIX_VIEW, 0, 0, -5);
    rotate_y(MATRIX_MODEL, 40.0f);
    rotate_x(MATRIX_MODEL, 10.0f);
    compute_modelview();
    const Mat4& mv = matrix(MATRIX_MODELVIEW);
    // The depth stays -5 only if the view is multiplied from the left; with the model first, its
    // rotations would turn the translation.
    EXPECT_NEAR(mv[14], -5.0f, 1e-6f);
    compute_normal_matrix();
    // A pure rotation: the normal matrix is its upper-left 3 x 3.
    const Mat3& n = normal_matrix();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(n[static_cast<std::size_t>(3 * c + r)], mv[static_cast<std::size_t>(4 * c + r)], 1e-6f);

    // Clears the translation and rotations above, which would otherwise mix with the scale.
    matrix_init();
    scale(MATRIX_MODEL, 2.0f, 4.0f, 0.5f);
    compute_modelview();
    compute_normal_matrix();
    // Normals need the inverse transpose, so scales of 2, 4 and 0.5 become 0.5, 0.25 and 2 on the
    // diagonal.
    EXPECT_FLOAT_EQ(normal_matrix()[0], 0.5f);
    EXPECT_FLOAT_EQ(normal_matrix()[4], 0.25f);
    EXPECT_FLOAT_EQ(normal_matrix()[8], 2.0f);
}

}  // namespace
}  // namespace qv
