#pragma once
// The 16:9 view rectangle and the GL default state. Needs: a GL context for
// init_gl_state.
#include <cstdint>

#include "display/run_options.h"

namespace qv {

ViewRect compute_view_rect(std::uint32_t width, std::uint32_t height, float aspect);

// The framebuffer object shared by all render targets; 0 without framebuffer objects.
std::uint32_t shared_fbo();

// GL defaults every later drawing assumes. Needs the GL context.
void init_gl_state(bool fbo, bool glsl, const ViewRect& view);

}  // namespace qv
