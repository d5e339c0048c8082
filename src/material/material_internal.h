#pragma once
// What the material code reads from the rest of a document: lights and the
// textures behind the built-in texture numbers. Needs: nothing.
#include <cstdint>

#include "material/material.h"

namespace qv {

// Light value k (0-2 ambient rgb, 3-5 diffuse rgb, 6-8 position xyz) at `time`.
float light_value(const MaterialTables& tables, const Light& light, int k, DemoTime time);

// A stage counts only when its built-in texture number resolves.
inline bool stage_present(const MaterialTables& tables, std::uint32_t number) {
    return tables.textures.qv_textures.at(number) != nullptr;
}

// Sets the wrap mode of the bound 2D texture: 0 repeats, 1 clamps to the
// edge; any other value leaves it as it is.
void apply_wrap_mode(std::uint8_t mode);

// How a blend function's equation reaches GL: the fixed-function path sets it
// only where the driver advertises EXT_blend_subtract, through the extension's
// entry point first; the shader path always sets it, through the core entry
// point first.
enum class BlendEquationCall { where_advertised_ext_first, always_core_first };

// Sets the blend equation and factors of blend function 0..4 (alpha, add,
// replace, premultiplied alpha, reverse subtract); other values set nothing.
void apply_blend_function(std::uint8_t function, BlendEquationCall call);

// Whether the GL 2.0 shader entry points are loaded.
bool shader_entry_points_loaded();

}  // namespace qv
