#pragma once
// Bitmaps, cube maps, fonts and Effect2D targets.

namespace qv {

struct Bitmap {};
struct Cubemap {};
struct Font {};
struct Effect2D {};

}  // namespace qv
