#pragma once
// Small numeric helpers of the generators.
#include <cstdint>

namespace qv {

// Truncation toward zero that saturates at the 32-bit range; NaN gives 0.
std::int32_t trunc_to_i32(double x);

// Cosine of an angle in radians through the cosine table: the angle becomes
// n = trunc(x * 4096 / 2pi) steps of 1/4096 turn. The table must exist.
float table_cos(double x);
// Sine through the table: the table cosine of x - pi/2.
float table_sin(double x);

}  // namespace qv
