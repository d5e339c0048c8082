#pragma once
// Frame composition: one frame of a Demo for one value of its clock.
#include <cstdint>

#include "display/run_options.h"
#include "display/gl_caps.h"
#include "loader/demo.h"

namespace qv {

// Render-destination state of the frame being composed, shared with the
// render targets. Set afresh at the start of every frame.
struct CompositionState {
    std::uint16_t screen_width = 0;
    std::uint16_t screen_height = 0;
    std::uint16_t half_width = 0;
    std::uint16_t half_height = 0;
    bool glsl = false;
    bool use_fbo = false;
    bool npot = false;
    bool target_active = false;
    std::uint32_t current_target = 0;  // Bitmap number of the active 2D target
    ViewRect view;
};

CompositionState& composition_state();

// Draws the demo at `time`; returns how many tracks drew a scene (0 ends
// playback). Times at or beyond the span of the index (72000) draw nothing.
int compose_frame(Demo& demo, DemoTime time, std::uint32_t width, std::uint32_t height,
                  const ViewRect& view, const GlCaps& caps, bool glsl);

}  // namespace qv
