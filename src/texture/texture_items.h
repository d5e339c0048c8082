#pragma once
// The record readers behind the loader's texture items, usable without a GL
// context (the procedural output textures are then not created).
#include <cstdint>

#include "loader/demo.h"
#include "package/xml.h"

namespace qv {

// Appends a Layer read from a "Layer" item and generates its pixels. Returns
// its number, or 0 when the table is full.
std::uint32_t read_layer_record(Demo& demo, const XmlNode* item);

// Appends a ProceduralTexture node read from a "ProceduralTexture" item; with
// create_texture an output node also gets its GL texture (needs GL). Returns
// its number, or 0 when the table is full.
std::uint32_t read_procedural_record(Demo& demo, const XmlNode* item, bool create_texture);

// Frees the pixels of every Layer and ProceduralTexture of the Demo.
void free_texture_pixels(Demo& demo);

}  // namespace qv
