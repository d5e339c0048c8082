#include "texture/cell_masks.h"

namespace qv {

void build_cell_masks() {}
void free_cell_masks() {}

}  // namespace qv
