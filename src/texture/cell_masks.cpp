/*
 * Builds four kinds of square weight masks, 2 to 128 pixels wide, and hands out one shared set.
 * With x = k / (t - 1) and y = j / (t - 1) running 0..1 across a mask, compute_cell_masks
 * evaluates a bilinear weight per pixel, scales it to 0..255 and sends it through kCellCurve.
 * cell_masks runs this for the seven levels on first use and keeps the result.
 */
#include "texture/cell_masks.h"

#include "texture/image_math.h"

namespace qv {

// The last entry is 253, so a full weight of 255 leaves the curve as 253.
const std::array<std::uint8_t, 256> kCellCurve = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   1,   1,   1,   1,
    1,   1,   2,   2,   2,   2,   2,   3,   3,   3,   3,   3,   4,   4,   4,   5,
    5,   5,   6,   6,   6,   7,   7,   7,   8,   8,   8,   9,   9,   10,  10,  11,
    11,  11,  12,  12,  13,  13,  14,  14,  15,  15,  16,  17,  17,  18,  18,  19,
    19,  20,  21,  21,  22,  23,  23,  24,  24,  25,  26,  27,  27,  28,  29,  29,
    30,  31,  32,  32,  33,  34,  35,  35,  36,  37,  38,  39,  40,  40,  41,  42,
    43,  44,  45,  46,  47,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,
    58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  74,
    75,  76,  77,  78,  79,  80,  81,  83,  84,  85,  86,  87,  88,  90,  91,  92,
    93,  94,  96,  97,  98,  99,  101, 102, 103, 104, 106, 107, 108, 109, 111, 112,
    113, 115, 116, 117, 119, 120, 121, 123, 124, 125, 127, 128, 129, 131, 132, 133,
    135, 136, 138, 139, 140, 142, 143, 145, 146, 147, 149, 150, 152, 153, 155, 156,
    157, 159, 160, 162, 163, 165, 166, 168, 169, 171, 172, 174, 175, 176, 178, 179,
    181, 182, 184, 185, 187, 188, 190, 192, 193, 195, 196, 198, 199, 201, 202, 204,
    205, 207, 208, 210, 211, 213, 214, 216, 218, 219, 221, 222, 224, 225, 227, 228,
    230, 232, 233, 235, 236, 238, 239, 241, 242, 244, 246, 247, 249, 250, 252, 253,
};

// The level must be at least 1: level 0 gives t = 1 and c = 0, and inv would divide by zero.
void compute_cell_masks(int level, std::uint8_t* const out[4]) {
    const int t = 1 << level;
    const float c = static_cast<float>(t - 1);
    const float inv = 1.0f / c;
    const float d = 255.0f * inv;
    const float edge_step = 255.0f * c * inv * inv;
    for (int j = 0; j < t; ++j) {
        const float fj = static_cast<float>(j);
        const float corner_row = (c - fj) * inv * d;
        const float edge_value = fj * edge_step;
        const float diag_j = fj * inv;
        const float rest_j = (c - fj) * inv;
        const float three_j = inv * fj;
        const float three_rest = (c - fj) * inv + inv * fj;
        for (int k = 0; k < t; ++k) {
            const float fk = static_cast<float>(k);
            const int at = j * t + k;
            // (1 - x)(1 - y): 255 before the curve at row 0, column 0, and 0 along the last row
            // and column.
            out[CELL_MASK_CORNER][at] = kCellCurve[low8(trunc_i32((c - fk) * corner_row))];
            // y alone, so the weight is constant along a row.
            out[CELL_MASK_EDGE][at] = kCellCurve[low8(trunc_i32(edge_value))];
            // (1 - x)y + x(1 - y): full at two opposite corners, 0 at the other two.
            out[CELL_MASK_DIAGONAL][at] =
                kCellCurve[low8(trunc_i32(((c - fk) * diag_j + fk * rest_j) * d))];
            // (1 - x)y + x, the complement of the corner weight: 0 at row 0, column 0 and full at
            // the other three corners.
            out[CELL_MASK_THREE_CORNER][at] =
                kCellCurve[low8(trunc_i32(((c - fk) * three_j + fk * three_rest) * d))];
        }
    }
}

const CellMaskSet& cell_masks() {
    static const CellMaskSet set = [] {
        CellMaskSet built;
        for (int level = 1; level <= kCellMaskLevels; ++level) {
            const int t = 1 << level;
            std::uint8_t* out[4];
            for (int kind = 0; kind < 4; ++kind) {
                built.masks[level - 1][kind] = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(t) * t);
                out[kind] = built.masks[level - 1][kind].get();
            }
            // The buffers belong to the set; out just lends their pointers for this call.
            compute_cell_masks(level, out);
        }
        return built;
    }();
    return set;
}

}  // namespace qv
