#pragma once
#include <cstdint>

#include "app/run_options.h"
#include "display/gl_caps.h"
#include "loader/demo.h"

namespace qv {

// Draws the demo at `time`; returns how many tracks drew a scene (0 ends playback).
int compose_frame(Demo& demo, std::uint32_t time, std::uint32_t width, std::uint32_t height,
                  const ViewRect& view, const GlCaps& caps, bool glsl);

}  // namespace qv
