#pragma once
// Frame composition: one frame of a Demo for one value of its clock.
#include <cstdint>

#include "app/run_options.h"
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

// The clip of a track active at time t, found through the track's per-second
// index: `position` is 1-based (0: none); `start` is where the clip begins.
struct ActiveClip {
    std::size_t position = 0;
    std::uint32_t start = 0;
};
ActiveClip find_active_clip(const Track& track, std::uint32_t t);

// Draws the demo at `time`; returns how many tracks drew a scene (0 ends
// playback). Times at or beyond the span of the index (72000) draw nothing.
int compose_frame(Demo& demo, std::uint32_t time, std::uint32_t width, std::uint32_t height,
                  const ViewRect& view, const GlCaps& caps, bool glsl);

}  // namespace qv
