// Destroying a document: its parse tree, then its Demo with every record, the
// heap blocks the records own and the GL objects created for them.
#include "loader/item_readers.h"
#include "loader/loader.h"

namespace qv {

void destroy_document(DemoLoader& loader, const GlCaps& caps) {
    loader.root.reset();
    loader.section = nullptr;
    loader.item = nullptr;
    loader.total = 0;
    loader.done = 0;
    if (!loader.demo) return;
    Demo& demo = *loader.demo;
    release_procedural_textures(demo);
    release_models(demo, caps);
    release_effects(demo, caps);
    release_bitmaps(demo);
    release_cubemaps(demo);
    release_materials(demo);
    release_genmeshes(demo);
    // The timeline with its clip tables, the scenes' object tables, the 13
    // object tables and the Demo itself.
    loader.demo.reset();
}

}  // namespace qv
