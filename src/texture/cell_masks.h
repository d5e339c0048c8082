#pragma once
// The weight masks of the cell layer, built on first use. Needs: nothing.
#include <array>
#include <cstdint>
#include <memory>

namespace qv {

// The 256-entry remap applied to every mask weight after building.
extern const std::array<std::uint8_t, 256> kCellCurve;

enum CellMaskKind : int {
    CELL_MASK_CORNER = 0,
    CELL_MASK_EDGE = 1,
    CELL_MASK_DIAGONAL = 2,
    CELL_MASK_THREE_CORNER = 3,
};

constexpr int kCellMaskLevels = 7;  // levels 1..7, masks of 2^level squared

// For each level 1..7 four square masks of t x t weights (t = 2^level),
// row-major, already remapped through kCellCurve.
struct CellMaskSet {
    std::array<std::array<std::unique_ptr<std::uint8_t[]>, 4>, kCellMaskLevels> masks;

    // Mask `kind` of `level` (1..7), t x t bytes.
    const std::uint8_t* mask(int level, int kind) const { return masks[level - 1][kind].get(); }
};

// The shared set, built on the first call (safe from any thread).
const CellMaskSet& cell_masks();

// Computes one level's four masks into `out` (t x t bytes each, kind order
// corner, edge, diagonal, three-corner), remapped through the curve.
void compute_cell_masks(int level, std::uint8_t* const out[4]);

}  // namespace qv
