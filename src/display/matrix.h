#pragma once
// The program's fixed set of 4 x 4 single-precision matrices, column-major
// (element (row r, column c) at index 4c + r). Operations post-multiply in place,
// the way the fixed-function matrix stack does.
#include <array>

namespace qv {

enum MatrixSlot : int {
    MATRIX_MODEL = 0,
    MATRIX_PROJECTION = 1,
    MATRIX_TEXTURE = 2,
    MATRIX_VIEW = 3,
    MATRIX_MODELVIEW = 4,
    MATRIX_MANIPULATOR = 5,
};

using Mat4 = std::array<float, 16>;
using Mat3 = std::array<float, 9>;

// Identity, copied into modelview, model, view and projection.
void matrix_init();

void rotate_x(int slot, float degrees);
void rotate_y(int slot, float degrees);
void rotate_z(int slot, float degrees);
// Slots 0, 2, 3 and 5; others do nothing.
void translate(int slot, float x, float y, float z);
// Slots 0 and 5; others do nothing.
void scale(int slot, float x, float y, float z);

void perspective(float fov_degrees, float aspect, float near_plane, float far_plane);
void orthographic(float left, float right, float bottom, float top, float near_plane,
                  float far_plane);

// modelview = view x model.
void compute_modelview();
// Inverse transpose of modelview's upper-left 3 x 3.
void compute_normal_matrix();

// 1: projection, 2: texture, 4: modelview into GL; GL is left in modelview mode.
void load_matrix(int which);

// Read and write access for the shader path and the CPU transforms.
Mat4& matrix(int slot);
const Mat4& identity_matrix();
const Mat3& normal_matrix();

// Degrees to radians as the matrix code does it: (deg * 0.0055555557f) widened,
// times pi in double, narrowed.
float degrees_to_radians(float degrees);

}  // namespace qv
