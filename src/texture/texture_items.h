#pragma once
// The texture items of a document: reading "Layer", "ProceduralTexture",
// "Effect2D", "Bitmap", "Cubemap" and "QVTexture" items into their tables,
// finishing the procedural graph, the textures behind a material's stage
// numbers, and the teardown. Needs: a GL context for everything that creates
// or deletes textures (without one, the GL calls do nothing and the computed
// pixels are still there).
#include <cstdint>
#include <cstdio>

#include "core/demo_time.h"
#include "core/slot_table.h"
#include "core/variable.h"
#include "package/xml.h"
#include "texture/images.h"
#include "texture/layer.h"
#include "texture/procedural.h"

namespace qv {

// The tables a document's texture numbers resolve through.
struct TextureTables {
    SlotTable<Layer>& layers;
    SlotTable<ProceduralTexture>& procedural_textures;
    SlotTable<Effect2D>& effects;
    SlotTable<Bitmap>& bitmaps;
    SlotTable<QVTexture>& qv_textures;
    SlotTable<Cubemap>& cubemaps;
    SlotTable<Variable>& variables;  // the Effect2D parameters
};

// ---- Reading items ---------------------------------------------------------
// Each reader appends one record and returns its number (0 when the table is
// full) and raises the reference counts of what the item names.

// A "Layer": its parameters, then its pixels generated at once.
std::uint32_t read_layer(SlotTable<Layer>& layers, const XmlNode* item);

// A "ProceduralTexture" node, evaluated later by finish_textures; with
// create_texture an output node also gets its GL texture.
std::uint32_t read_procedural_texture(SlotTable<ProceduralTexture>& nodes, const XmlNode* item,
                                      bool create_texture);

// An "Effect2D": its fields, its generator state, its texture (and pixel
// buffer with use_pbo) and the first image.
std::uint32_t read_effect2d(SlotTable<Effect2D>& effects, SlotTable<Variable>& variables,
                            const XmlNode* item, bool use_pbo);

// A "Bitmap": the image entry "filename" decoded from the package (resampled
// to powers of two without npot) and uploaded. The pixels stay in the record
// with keep_pixels.
std::uint32_t read_bitmap(SlotTable<Bitmap>& bitmaps, const XmlNode* item, std::FILE* package_file,
                          bool npot, bool keep_pixels);

// A "Cubemap": six image entries that must agree in size and channels.
std::uint32_t read_cubemap(SlotTable<Cubemap>& cubemaps, const XmlNode* item, std::FILE* package_file,
                           bool keep_pixels);

// A "QVTexture": a kind and a record number.
std::uint32_t read_qvtexture(SlotTable<QVTexture>& qv_textures, const XmlNode* item);

// After the last item: evaluates the procedural graph (uploading its output
// textures) and, without keep_pixels, frees the layer and node pixels.
void finish_textures(SlotTable<ProceduralTexture>& nodes, SlotTable<Layer>& layers, bool keep_pixels);

// ---- Drawing -----------------------------------------------------------------

// The GL texture behind a material stage's built-in texture number.
struct StageTexture {
    bool present = false;  // the built-in texture number resolves
    bool cube = false;     // bound as GL_TEXTURE_CUBE_MAP
    std::uint32_t name = 0;
};

// Resolves a stage's texture for drawing at `time`. An Effect2D target whose
// last generation time differs is regenerated first (through a pixel buffer
// when use_pbo). An id naming nothing binds no texture (name 0).
StageTexture resolve_texture(const TextureTables& tables, std::uint32_t number, DemoTime time,
                             bool use_pbo);

// Raises the reference count of the record a built-in texture names.
void reference_texture(const TextureTables& tables, std::uint32_t number);

// ---- Teardown ----------------------------------------------------------------
// Each releases the heap blocks and GL objects of its table's records.
void release_procedural_textures(SlotTable<ProceduralTexture>& nodes);
void release_effects(SlotTable<Effect2D>& effects, bool pbo_in_use);
void release_bitmaps(SlotTable<Bitmap>& bitmaps);
void release_cubemaps(SlotTable<Cubemap>& cubemaps);

}  // namespace qv
