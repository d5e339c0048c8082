// Loading and releasing the texture records (layers, procedural textures,
// Effect2D targets, bitmaps, cube maps, fonts).
#include "loader/item_readers.h"

namespace qv {

void read_layer(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void read_procedural_texture(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void read_effect2d(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void read_bitmap(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void read_cubemap(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void read_font(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void finish_textures(Demo& /*demo*/, const LoadOptions& /*options*/) {}
void release_procedural_textures(Demo& /*demo*/) {}
void release_effects(Demo& /*demo*/, const GlCaps& /*caps*/) {}
void release_bitmaps(Demo& /*demo*/) {}
void release_cubemaps(Demo& /*demo*/) {}

}  // namespace qv
