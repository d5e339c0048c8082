/*
 * Does the fixed-function matrix arithmetic on the CPU, in one shared set of slots; load_matrix
 * alone hands results to GL. Rotations, translations and scalings multiply on the right, so the
 * one applied last acts on a vertex first. They leave modelview as it was: after a change to model
 * or view, call compute_modelview, then compute_normal_matrix or load_matrix(4), which both read
 * its result.
 */
#include "display/matrix.h"

#include <GL/glew.h>

#include <cmath>

namespace qv {
namespace {

constexpr double kPi = 3.141592653589793;

// The identity is a constant, not module state: code that starts from it (the
// texture matrix of a material, the model matrix of an instance) must get an
// identity even when nothing has called matrix_init yet.
constexpr Mat4 kIdentity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                         0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// Slots start as all zeros, and matrix_init leaves texture and manipulator alone. Those two must
// be assigned through matrix() before they are rotated or moved, because a zero matrix stays zero
// under every product.
struct MatrixState {
    std::array<Mat4, 6> slots{};
    Mat3 normal{};
};

MatrixState& state() {
    static MatrixState s;
    return s;
}

float& at(Mat4& m, int r, int c) { return m[static_cast<std::size_t>(4 * c + r)]; }

// Modelview is refused because it is derived: the next compute_modelview would overwrite the
// rotation.
bool rotatable(int slot) { return slot >= 0 && slot <= 5 && slot != MATRIX_MODELVIEW; }

void sin_cos(float degrees, float& s, float& c) {
    const float rad = degrees_to_radians(degrees);
    s = std::sin(rad);
    c = std::cos(rad);
}

}  // namespace

float degrees_to_radians(float degrees) {
    // The factor is 1/180, so 180 degrees becomes 1 here and pi after the multiplication.
    const float d = degrees * 0.0055555557f;
    return static_cast<float>(static_cast<double>(d) * kPi);
}

void matrix_init() {
    MatrixState& s = state();
    s.slots[MATRIX_MODELVIEW] = kIdentity;
    s.slots[MATRIX_MODEL] = kIdentity;
    s.slots[MATRIX_VIEW] = kIdentity;
    s.slots[MATRIX_PROJECTION] = kIdentity;
}

void rotate_x(int slot, float degrees) {
    if (!rotatable(slot)) return;
    float sn, cs;
    sin_cos(degrees, sn, cs);
    Mat4& m = state().slots[static_cast<std::size_t>(slot)];
    for (int r = 0; r < 4; ++r) {
        // Both old columns are read before either is written, since each new one mixes the two. At
        // 90 degrees column 1 becomes the old column 2, and column 2 the negated old column 1.
        const float c1 = at(m, r, 1), c2 = at(m, r, 2);
        at(m, r, 1) = c1 * cs + c2 * sn;
        at(m, r, 2) = c2 * cs - c1 * sn;
    }
}

void rotate_y(int slot, float degrees) {
    if (!rotatable(slot)) return;
    float sn, cs;
    sin_cos(degrees, sn, cs);
    Mat4& m = state().slots[static_cast<std::size_t>(slot)];
    for (int r = 0; r < 4; ++r) {
        const float c0 = at(m, r, 0), c2 = at(m, r, 2);
        // The sine's signs are swapped compared with rotate_x and rotate_z, as a positive turn
        // about y carries z towards x.
        at(m, r, 0) = c0 * cs - c2 * sn;
        at(m, r, 2) = c0 * sn + c2 * cs;
    }
}

void rotate_z(int slot, float degrees) {
    if (!rotatable(slot)) return;
    float sn, cs;
    sin_cos(degrees, sn, cs);
    Mat4& m = state().slots[static_cast<std::size_t>(slot)];
    for (int r = 0; r < 4; ++r) {
        const float c0 = at(m, r, 0), c1 = at(m, r, 1);
        at(m, r, 0) = c0 * cs + c1 * sn;
        at(m, r, 1) = c1 * cs - c0 * sn;
    }
}

void translate(int slot, float x, float y, float z) {
    if (slot != MATRIX_MODEL && slot != MATRIX_TEXTURE && slot != MATRIX_VIEW &&
        slot != MATRIX_MANIPULATOR)
        return;
    Mat4& m = state().slots[static_cast<std::size_t>(slot)];
    // Row 3 is skipped: with a bottom row of 0 0 0 1, as an affine matrix has, a translation can't
    // change it.
    for (int r = 0; r < 3; ++r) {
        at(m, r, 3) = ((at(m, r, 2) * z + at(m, r, 3)) + at(m, r, 1) * y) + at(m, r, 0) * x;
    }
}

void scale(int slot, float x, float y, float z) {
    if (slot != MATRIX_MODEL && slot != MATRIX_MANIPULATOR) return;
    Mat4& m = state().slots[static_cast<std::size_t>(slot)];
    for (int r = 0; r < 4; ++r) {
        at(m, r, 0) = at(m, r, 0) * x;
        at(m, r, 1) = at(m, r, 1) * y;
        at(m, r, 2) = at(m, r, 2) * z;
    }
}

void perspective(float fov, float aspect, float n, float f) {
    // The factor is 1/360, so half * pi is half the field of view in radians: 90 degrees gives tan
    // = 1 and fl = 1. With n = 1 and f = 3, depth -1 maps to -1 and depth -3 to 3 / 3 = 1. Equal
    // planes would divide by zero.
    const float half = fov * 0.0027777778f;
    const float rad = static_cast<float>(static_cast<double>(half) * kPi);
    const float fl = 1.0f / std::tan(rad);
    const float q = 1.0f / (n - f);
    Mat4& m = state().slots[MATRIX_PROJECTION];
    m.fill(0.0f);
    at(m, 0, 0) = fl / aspect;
    at(m, 1, 1) = fl;
    at(m, 2, 2) = (n + f) * q;
    at(m, 3, 2) = -1.0f;
    at(m, 2, 3) = (2.0f * f) * n * q;
}

void orthographic(float l, float r, float b, float t, float n, float f) {
    // With l = 0 and r = 640 the scale is 2/640 and the offset -1, so x = 0 lands on -1 and x =
    // 640 on 1. Each pair of bounds must differ, or its reciprocal is infinite.
    const float iw = 1.0f / (r - l);
    const float ih = 1.0f / (t - b);
    const float id = 1.0f / (n - f);
    Mat4& m = state().slots[MATRIX_PROJECTION];
    m.fill(0.0f);
    at(m, 0, 0) = iw + iw;
    at(m, 1, 1) = ih + ih;
    at(m, 2, 2) = id + id;
    at(m, 0, 3) = -(r + l) * iw;
    at(m, 1, 3) = -(t + b) * ih;
    at(m, 2, 3) = (n + f) * id;
    at(m, 3, 3) = 1.0f;
}

void compute_modelview() {
    MatrixState& s = state();
    Mat4& view = s.slots[MATRIX_VIEW];
    Mat4& model = s.slots[MATRIX_MODEL];
    Mat4& out = s.slots[MATRIX_MODELVIEW];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            at(out, r, c) = at(view, r, 0) * at(model, 0, c) + at(view, r, 1) * at(model, 1, c) +
                            at(view, r, 2) * at(model, 2, c) + at(view, r, 3) * at(model, 3, c);
        }
    }
}

void compute_normal_matrix() {
    MatrixState& s = state();
    Mat4& mv = s.slots[MATRIX_MODELVIEW];
    const float a00 = at(mv, 0, 0), a01 = at(mv, 0, 1), a02 = at(mv, 0, 2);
    const float a10 = at(mv, 1, 0), a11 = at(mv, 1, 1), a12 = at(mv, 1, 2);
    const float a20 = at(mv, 2, 0), a21 = at(mv, 2, 1), a22 = at(mv, 2, 2);
    // Cofactors.
    const float c00 = a11 * a22 - a12 * a21;
    const float c01 = a12 * a20 - a10 * a22;
    const float c02 = a10 * a21 - a11 * a20;
    const float c10 = a02 * a21 - a01 * a22;
    const float c11 = a00 * a22 - a02 * a20;
    const float c12 = a01 * a20 - a00 * a21;
    const float c20 = a01 * a12 - a02 * a11;
    const float c21 = a02 * a10 - a00 * a12;
    const float c22 = a00 * a11 - a01 * a10;
    const float det = a00 * c00 + a01 * c01 + a02 * c02;
    // A modelview that flattens an axis has det = 0 and yields no finite result. A uniform scale
    // of 2 has cofactors 4 and det 8, so the diagonal becomes 0.5.
    const float inv = 1.0f / det;
    // inverse(r, c) = cofactor(c, r) / det; stored row by row, which read as
    // column-major is the inverse transpose.
    Mat3& n = s.normal;
    n[0] = c00 * inv; n[1] = c10 * inv; n[2] = c20 * inv;
    n[3] = c01 * inv; n[4] = c11 * inv; n[5] = c21 * inv;
    n[6] = c02 * inv; n[7] = c12 * inv; n[8] = c22 * inv;
}

void load_matrix(int which) {
    MatrixState& s = state();
    // The numbers match MatrixSlot; the remaining slots have no GL matrix of their own and load
    // nothing.
    switch (which) {
        case 1:
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(s.slots[MATRIX_PROJECTION].data());
            glMatrixMode(GL_MODELVIEW);
            break;
        case 2:
            glMatrixMode(GL_TEXTURE);
            glLoadMatrixf(s.slots[MATRIX_TEXTURE].data());
            glMatrixMode(GL_MODELVIEW);
            break;
        case 4:
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(s.slots[MATRIX_MODELVIEW].data());
            break;
        default:
            break;
    }
}

Mat4& matrix(int slot) {
    // An invalid slot falls back to the model matrix, so writes through the returned reference
    // then change that one.
    if (slot < 0 || slot > 5) slot = MATRIX_MODEL;
    return state().slots[static_cast<std::size_t>(slot)];
}
const Mat4& identity_matrix() { return kIdentity; }
const Mat3& normal_matrix() { return state().normal; }

}  // namespace qv
