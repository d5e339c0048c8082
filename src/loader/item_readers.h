#pragma once
// The readers the loader dispatches document items to, and the releases the
// teardown calls. Each reader appends one record (or, for tracks, the clips of
// one track) to its table and raises the reference counts of what it names.
#include <cstdio>

#include "display/gl_caps.h"
#include "loader/demo.h"
#include "package/xml.h"

namespace qv {

struct LoadOptions;

// What a reader may use while loading one item.
struct LoadContext {
    Demo& demo;
    std::FILE* package_file;  // may be null (documents read outside a package)
    const GlCaps& caps;
    const LoadOptions& options;
};

// src/loader
void read_variable(LoadContext& ctx, const XmlNode* item);
void read_light(LoadContext& ctx, const XmlNode* item);
void read_qvtexture(LoadContext& ctx, const XmlNode* item);
void read_model(LoadContext& ctx, const XmlNode* item);
void read_scene(LoadContext& ctx, const XmlNode* item);
void read_track(LoadContext& ctx, const XmlNode* item);

// src/texture
void read_layer(LoadContext& ctx, const XmlNode* item);
void read_procedural_texture(LoadContext& ctx, const XmlNode* item);
void read_effect2d(LoadContext& ctx, const XmlNode* item);
void read_bitmap(LoadContext& ctx, const XmlNode* item);
void read_cubemap(LoadContext& ctx, const XmlNode* item);
void read_font(LoadContext& ctx, const XmlNode* item);

// src/material
void read_material(LoadContext& ctx, const XmlNode* item);

// src/genmesh
void read_genmesh(LoadContext& ctx, const XmlNode* item);

// After the last item of a document: evaluates the procedural textures (src/texture).
void finish_textures(Demo& demo, const LoadOptions& options);

// Teardown, in the order the Demo is destroyed. Each releases the heap blocks
// and GL objects of its table's records; caps say which buffer objects exist.
void release_procedural_textures(Demo& demo);          // src/texture
void release_models(Demo& demo, const GlCaps& caps);   // src/loader
void release_effects(Demo& demo, const GlCaps& caps);  // src/texture
void release_bitmaps(Demo& demo);                      // src/texture
void release_cubemaps(Demo& demo);                     // src/texture
void release_materials(Demo& demo);                    // src/material
void release_genmeshes(Demo& demo);                    // src/genmesh

}  // namespace qv
