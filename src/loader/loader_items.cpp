// Readers of the item types without a module of their own, and model release.
#include "loader/item_readers.h"

namespace qv {

void read_variable(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void read_light(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void read_qvtexture(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void read_model(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void read_scene(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void read_track(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void release_models(Demo& /*demo*/, const GlCaps& /*caps*/) {}

}  // namespace qv
