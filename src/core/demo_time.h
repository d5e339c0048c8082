#pragma once
// The demo clock. Needs: nothing.
#include <cstdint>

namespace qv {

// A moment of a document's clock, unsigned 32-bit: hundredths of a second
// since the demo started for the demo document; for the loading-screen
// document, the loading percentage 0..100. Frame composition, clips, scene
// objects, Variables, generated meshes and dynamic textures all take time in
// this unit; arithmetic on it wraps as unsigned arithmetic does.
using DemoTime = std::uint32_t;

}  // namespace qv
