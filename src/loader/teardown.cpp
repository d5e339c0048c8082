// Destroying a document: its parse tree, then its Demo with every record, the
// heap blocks the records own and the GL objects created for them.
#include "genmesh/genmesh.h"
#include "loader/item_readers.h"
#include "loader/loader.h"
#include "material/material.h"
#include "texture/texture_items.h"

namespace qv {

void destroy_document(DemoLoader& loader, const GlCaps& caps) {
    loader.root.reset();
    loader.walk = DocumentWalk{};
    loader.total = 0;
    loader.done = 0;
    if (!loader.demo) return;
    Demo& demo = *loader.demo;
    release_procedural_textures(demo.procedural_textures);
    release_models(demo.models, caps.vbo != 0);
    release_effects(demo.effects, caps.pbo != 0);
    release_bitmaps(demo.bitmaps);
    release_cubemaps(demo.cubemaps);
    release_materials(demo.materials);
    release_genmeshes(demo.genmeshes);
    // The timeline with its clip tables, the scenes' object tables, the 13
    // object tables and the Demo itself.
    loader.demo.reset();
}

}  // namespace qv
