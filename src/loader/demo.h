#pragma once
// Everything one document describes once loaded: header values, the timeline
// of 24 tracks and one table per object type. Objects refer to each other by
// 1-based number; 0 and numbers beyond a table's count resolve to nothing.
// The records belong to the modules that read and draw them; the Demo gathers
// their tables and hands each module the ones it needs. Needs: nothing.
#include <array>
#include <cstdint>
#include <memory>

#include "core/fields.h"
#include "core/slot_table.h"
#include "core/variable.h"
#include "genmesh/genmesh.h"
#include "loader/font.h"
#include "loader/model.h"
#include "loader/scene.h"
#include "material/material.h"
#include "texture/images.h"
#include "texture/layer.h"
#include "texture/procedural.h"
#include "texture/texture_items.h"

namespace qv {

constexpr int kTrackCount = 24;
constexpr int kTrackIndexEntries = 720;  // one per 100 time units, below 72000

struct Track {
    std::array<std::int16_t, kTrackIndexEntries> index{};
    std::uint32_t end_time = 0;
    SmallSlotTable<Clip> clips;
};

struct Timeline {
    std::array<Track, kTrackCount> tracks;
};

struct Demo {
    TextField<32> music_file{};
    std::int32_t music_offset = 0;
    TextField<32> loading_screen_file{};
    TextField<64> title{};
    std::uint8_t enable_texture_combiners = 0;
    std::array<float, 5> free_move_offset{};
    std::unique_ptr<Timeline> timeline;
    SlotTable<Scene> scenes;
    SlotTable<Material> materials;
    SlotTable<Light> lights;
    SlotTable<Layer> layers;
    SlotTable<ProceduralTexture> procedural_textures;
    SlotTable<Variable> variables;
    SlotTable<Effect2D> effects;
    SlotTable<Model> models;
    SlotTable<Bitmap> bitmaps;
    SlotTable<Genmesh> genmeshes;
    SlotTable<QVTexture> qv_textures;
    SlotTable<Cubemap> cubemaps;
    SlotTable<Font> fonts;
};

// A new Demo with the creation values: music "no_music", loading screen
// "no_loading_screen", empty title, 24 empty tracks, 13 empty tables.
std::unique_ptr<Demo> create_demo();

// The tables a module reads, as views of the Demo's own.
TextureTables texture_tables(Demo& demo);
MaterialTables material_tables(Demo& demo);

}  // namespace qv
