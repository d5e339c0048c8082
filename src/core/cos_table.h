#pragma once
// The cosine table the generators share: two turns of the cosine in steps of
// 1/4096 turn, 8192 single-precision entries. Built on first use and kept for
// the life of the program. Needs: nothing.
#include <cstdint>

namespace qv {

constexpr int kCosTableSize = 8192;

// Entry i is cos(i * 2 pi / 4096) computed in double and narrowed, entry 0
// exactly 1. Never null; safe to call from any thread.
const float* cos_table();

// Cosine of k/4096 turns for any k: entry 4096 + (k mod 4096), the remainder
// taking the sign of k.
inline float cos_step(std::int32_t k) { return cos_table()[4096 + k % 4096]; }

}  // namespace qv
