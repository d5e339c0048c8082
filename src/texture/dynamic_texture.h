#pragma once
// Dynamic textures: square textures whose pixels one of five generators
// computes from animated values, regenerated while the demo plays.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/slot_table.h"
#include "texture/images.h"
#include "core/variable.h"

namespace qv {

enum DynamicTextureType : std::uint8_t {
    DYN_RAMPS = 0,
    DYN_PLASMA = 1,
    DYN_SPREADING = 2,
    DYN_ROTATING_PLASMA = 3,
    DYN_COSINE_BANDS = 4,
};

// Generator state; only the spreading type keeps one: its private image and
// the step value of its last generation.
struct DynamicTextureState {
    std::vector<std::uint8_t> image;
    float last_step = 0.0f;
};

// Bytes of one image: width x height x bpp / 8.
std::size_t dynamic_texture_bytes(unsigned width, unsigned height, unsigned bpp);

// The state of a type (none except for type 2, whose creation seeds the
// random generator with 5 and scatters its starting dots).
DynamicTextureStatePtr dynamic_texture_init_state(std::uint8_t type, unsigned width, unsigned height,
                                                  unsigned bpp);

// Releases the state.
void dynamic_texture_free_state(std::uint8_t type, DynamicTextureStatePtr& state);

// Writes one image of width x height (square: n = width) into dst. `values`
// holds u0..u31. A type above 4, and type 4 at
// 8 bits, have no generator: they write a black image.
void dynamic_texture_generate(std::uint8_t type, unsigned width, unsigned height, unsigned bpp,
                              const float* values, DynamicTextureState* state, std::uint8_t* dst);

// How many values a type reads at update time: 2 for type 0, 1 for types 1-4.
int dynamic_texture_value_count(std::uint8_t type);

// Creates the state, generates the image of time 0 and creates the texture
// (and, with use_pbo, the pixel buffer it is uploaded through). Needs GL.
void dynamic_texture_create(Effect2D& effect, SlotTable<Variable>& variables, bool use_pbo);

// Regenerates texture `number` for `time` and replaces its contents. A number
// that names no record does nothing. Callers store `time` into last_time.
void dynamic_texture_update(std::uint32_t number, SlotTable<Effect2D>& effects,
                            SlotTable<Variable>& variables, DemoTime time, bool use_pbo);

// What a material does when it binds texture `number` at `time`: regenerates
// it unless `time` equals its last_time, then stores `time` as last_time.
// Returns whether it was regenerated (false also for a number naming nothing).
bool dynamic_texture_refresh(std::uint32_t number, SlotTable<Effect2D>& effects, SlotTable<Variable>& variables,
                             DemoTime time, bool use_pbo);

}  // namespace qv
