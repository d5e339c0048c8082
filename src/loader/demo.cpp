/*
 * Creates a Demo with its starting values and bundles its tables for the texture and material
 * modules.
 */
#include "loader/demo.h"

namespace qv {

std::unique_ptr<Demo> create_demo() {
    auto demo = std::make_unique<Demo>();
    copy_field(demo->music_file, "no_music");
    demo->music_offset = 0;
    copy_field(demo->loading_screen_file, "no_loading_screen");
    demo->timeline = std::make_unique<Timeline>();
    return demo;
}

TextureTables texture_tables(Demo& demo) {
    return TextureTables{demo.layers,  demo.procedural_textures, demo.effects,  demo.bitmaps,
                         demo.qv_textures, demo.cubemaps,        demo.variables};
}

// Nests the texture bundle, so materials resolve textures and Variables in the same Demo's tables.
MaterialTables material_tables(Demo& demo) {
    return MaterialTables{demo.materials, demo.lights, demo.variables, texture_tables(demo)};
}

}  // namespace qv
