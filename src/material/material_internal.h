#pragma once
// What the material code reads from the rest of the Demo: animated values,
// lights and the GL textures behind the built-in texture numbers.
#include <cstdint>

#include "loader/demo.h"

namespace qv {

// The value of a setting at `time`: the constant, or the Variable's value
// (0 when the number does not resolve).
float material_value(Demo& demo, DynamicValue v, bool dynamic, std::uint32_t time);

// Light value k (0-2 ambient rgb, 3-5 diffuse rgb, 6-8 position xyz) at `time`.
float light_value(Demo& demo, const Light& light, int k, std::uint32_t time);

// The built-in texture record of a stage's number, or nullptr.
inline const QVTexture* stage_qvtexture(const Demo& demo, std::uint32_t number) {
    return demo.qv_textures.at(number);
}

// A stage counts only when its built-in texture number resolves.
inline bool stage_present(const Demo& demo, std::uint32_t number) {
    return stage_qvtexture(demo, number) != nullptr;
}

constexpr std::uint8_t kQVTextureCubemap = 3;

struct StageTexture {
    bool present = false;  // the built-in texture number resolves
    bool cube = false;     // bound as GL_TEXTURE_CUBE_MAP
    std::uint32_t name = 0;
};

// Resolves a stage's texture for drawing at `time`. An Effect2D target whose
// last generation time differs is regenerated first (through a pixel buffer
// when use_pbo).
StageTexture resolve_stage_texture(Demo& demo, std::uint32_t number, std::uint32_t time,
                                   bool use_pbo);

// Raises the reference count of the texture a built-in texture names.
void reference_stage_texture(Demo& demo, std::uint32_t number);

// Sets the wrap mode of the bound 2D texture: 0 repeats, 1 clamps to the
// edge; any other value leaves it as it is.
void apply_wrap_mode(std::uint8_t mode);

// Whether the GL 2.0 shader entry points are loaded.
bool shader_entry_points_loaded();

}  // namespace qv
