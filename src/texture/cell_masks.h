#pragma once
// The weight masks of the cell layer, built and freed with the start-up tables.

namespace qv {

void build_cell_masks();
void free_cell_masks();

}  // namespace qv
