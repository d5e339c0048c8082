// Loading and releasing materials.
#include "loader/item_readers.h"

namespace qv {

void read_material(LoadContext& /*ctx*/, const XmlNode* /*item*/) {}
void release_materials(Demo& /*demo*/) {}

}  // namespace qv
