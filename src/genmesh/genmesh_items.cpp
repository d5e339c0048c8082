// Loading and releasing generated meshes.
#include "loader/item_readers.h"

namespace qv {

void read_genmesh(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void release_genmeshes(Demo& /*demo*/) {}

}  // namespace qv
