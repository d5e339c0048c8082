#pragma once
// Drawing a clip into a texture: a Bitmap (2D targets, the 3 x 2 grid) or the
// six faces of a Cubemap. With framebuffer objects the texture is attached to
// the one shared framebuffer object; without, the picture is drawn into the
// lower-left corner of the back buffer and copied into the texture.
#include <cstdint>

#include "loader/demo.h"

namespace qv {

// Completes the active 2D target: unbinds the framebuffer, or copies the
// back-buffer rectangle into the texture.
void finish_target(Demo& demo);

// Makes Bitmap `number` the destination of a clip of kind 1, 2 or 5. Number 0
// keeps the current destination.
void begin_target(Demo& demo, std::uint8_t kind, std::uint16_t number);

// Recreates a Bitmap's texture at w x h, RGB, linear filtering.
void resize_target(unsigned w, unsigned h, Bitmap& bitmap);

// Cube-map clips: set-up before the clears, one face per pass, finish after.
// The finish returns to the destination that was current before the clip: the
// active 2D target, or the screen (its viewport and scissor test).
void cube_setup(Cubemap& cube);
void cube_face(Cubemap& cube, int pass, std::uint8_t clear_flags, float& pitch, float& yaw,
               float& roll);
void cube_finish(Demo& demo, Cubemap& cube);

// At the end of a frame: completes a 2D target that is still active (its
// picture goes into the texture as a screen clip would have finished it) and
// leaves the screen as the destination, with the view rectangle's viewport and
// the scissor test on, so that the next frame starts drawing on the screen.
void end_frame_destination(Demo& demo);

// Grid clips: the viewport and angles of view `pass` of the 3 x 2 grid.
void grid_view(const Bitmap& target, int pass, float& pitch, float& yaw, float& roll);

}  // namespace qv
