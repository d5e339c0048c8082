#pragma once
// The 16:9 view rectangle, the start-up tables shared by the generators, and the
// GL default state.
#include <cstdint>

#include "app/run_options.h"

namespace qv {

ViewRect compute_view_rect(std::uint32_t width, std::uint32_t height, float aspect);

constexpr int kCosTableSize = 8192;

// Builds the cosine table (once), the texture format table and the cell masks.
void init_tables();
// Frees the cosine table and the cell masks.
void free_tables();

// Two turns of the cosine in steps of 1/4096 turn; nullptr before init_tables.
const float* cos_table();

// Cosine of k/4096 turns for any k: entry 4096 + (k mod 4096), the remainder
// taking the sign of k. The table must exist.
inline float cos_step(std::int32_t k) { return cos_table()[4096 + k % 4096]; }

// GL internal format for texture format code 0..7 (the table filled by init_tables).
std::uint32_t texture_format_table_entry(unsigned code);

// The framebuffer object shared by all render targets; 0 without framebuffer objects.
std::uint32_t shared_fbo();

// GL defaults every later drawing assumes. Needs the GL context.
void init_gl_state(bool fbo, bool glsl, const ViewRect& view);

}  // namespace qv
