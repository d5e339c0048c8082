/*
 * Fills an n x n image of red, green, blue bytes from a layer type and an array of float
 * parameters. layer_generate picks one of six generators; each gives the parameter indices its own
 * meaning and writes 3 bytes per pixel, so the buffer must hold n * n * 3 bytes. Colours are
 * worked out in floating point, cut by trunc_i32 and narrowed by low8. The sine, cell and brick
 * generators prepare columns, lookup tables or whole rows first and then mostly add, look up or
 * copy. The cell generator also reads the shared mask set, which has to exist before the call.
 */
#include "texture/layer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "texture/cell_masks.h"
#include "texture/image_math.h"

namespace qv {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Converts the colour p[0..2] once and repeats it. The fraction is dropped, not rounded: 0.5 * 255
// = 127.5 is stored as 127.
void generate_solid(const float* p, int n, std::uint8_t* out) {
    const std::uint8_t rgb[3] = {low8(trunc_i32(p[0] * 255.0f)), low8(trunc_i32(p[1] * 255.0f)),
                                 low8(trunc_i32(p[2] * 255.0f))};
    const std::size_t count = static_cast<std::size_t>(n) * n;
    for (std::size_t i = 0; i < count; ++i) {
        out[i * 3 + 0] = rgb[0];
        out[i * 3 + 1] = rgb[1];
        out[i * 3 + 2] = rgb[2];
    }
}

// Adds a horizontal and a vertical sine and tints the sum with p[0..2]. p[3] and p[4] are the
// cycles across the width and down the height, so whole numbers make the image tile. The sum
// separates into a column part and a row part, which needs 2n sines instead of n * n.
void generate_sine(const float* p, int n, std::uint8_t* out) {
    const float w = static_cast<float>(kTwoPi / n);
    const float fx = p[3] * w;
    const float fy = w * p[4];
    std::vector<double> col(static_cast<std::size_t>(n));
    // The phase is multiplied in float and only then widened for the double sine; doing the
    // product in double would change some output bytes.
    for (int x = 0; x < n; ++x) col[x] = std::sin(static_cast<double>(static_cast<float>(x) * fx));
    for (int y = 0; y < n; ++y) {
        const double b = std::sin(static_cast<double>(static_cast<float>(y) * fy));
        std::uint8_t* row = out + static_cast<std::size_t>(y) * n * 3;
        for (int x = 0; x < n; ++x) {
            // The sum of two sines lies in -2..2, which this maps to 0..254 with 0 at 127. It is
            // truncated before the tint, so every channel scales the same whole number.
            const float v = static_cast<float>(trunc_i32((col[x] + b) * 63.5 + 127.0));
            row[x * 3 + 0] = low8(trunc_i32(v * p[0]));
            row[x * 3 + 1] = low8(trunc_i32(v * p[1]));
            row[x * 3 + 2] = low8(trunc_i32(v * p[2]));
        }
    }
}

// Blends from the colour p[0..2] at the centre to p[3..5] outside. p[6] scales the distance and
// p[7] is the radius, after scaling, that stays fully in the inner colour.
void generate_radial(const float* p, int n, std::uint8_t* out) {
    std::int32_t offset = trunc_i32(p[7]);
    if (offset < 0) offset = 0;
    // At n = 256 half is 128, so the limit of 127 keeps span at 1 or more and the division by it
    // below finite.
    if (offset > 127) offset = 127;
    const std::int32_t half = n / 2;
    const double scale = static_cast<double>(p[6]);
    const double off = static_cast<double>(offset);
    const float span = static_cast<float>(half - offset);
    const float fhalf = static_cast<float>(half);
    for (int y = 0; y < n; ++y) {
        const std::int32_t dy = half - y;
        std::uint8_t* row = out + static_cast<std::size_t>(y) * n * 3;
        for (int x = 0; x < n; ++x) {
            const std::int32_t dx = half - x;
            float d = static_cast<float>(scale * std::sqrt(static_cast<double>(dx * dx + dy * dy)) - off);
            if (d < 0.0f) d = 0.0f;
            // Stretches the distance beyond the offset so that the blend fills the remaining span.
            // With n = 256, scale 1 and offset 0, a pixel 64 from the centre has t = 64, outer =
            // 128 and inner = 127.
            const float t = d / span * fhalf;
            float outer = 255.0f;
            float inner = 0.0f;
            // The ramp ends at t = 127 with weights 254 and 1; beyond it the defaults above give
            // the pure outer colour. The two weights add up to 255 in both cases.
            if (t <= 127.0f) {
                outer = 2.0f * t;
                inner = 255.0f - outer;
            }
            row[x * 3 + 0] = low8(trunc_i32(outer * p[3] + inner * p[0]));
            row[x * 3 + 1] = low8(trunc_i32(outer * p[4] + inner * p[1]));
            row[x * 3 + 2] = low8(trunc_i32(outer * p[5] + inner * p[2]));
        }
    }
}

// How each corner code reads its mask: which mask, and the index of cell
// pixel (tx, ty) as base + ty * step_y + tx * step_x.
struct CellRead {
    // The base and steps are stored as coefficients of the cell side t, so one table serves all
    // levels. For code 1 and t = 4 the base is 3 * 4 + 3 = 15 and the steps are -4 and -1: the
    // mask is read from its last byte backwards, a half turn.
    int kind;
    int base_rows, base_cols;  // base = base_rows * (t - 1) * t + base_cols * (t - 1)
    int sy_t, sy_1;            // step_y = sy_t * t + sy_1
    int sx_t, sx_1;            // step_x = sx_t * t + sx_1
};

// Codes 1..14 (index code - 1).
constexpr CellRead kCellReads[14] = {
    {CELL_MASK_CORNER, 1, 1, -1, 0, 0, -1},        // 1  [t-1-ty][t-1-tx]
    {CELL_MASK_CORNER, 1, 0, -1, 0, 0, 1},         // 2  [t-1-ty][tx]
    {CELL_MASK_EDGE, 0, 0, 1, 0, 0, 1},            // 3  [ty][tx]
    {CELL_MASK_CORNER, 0, 1, 1, 0, 0, -1},         // 4  [ty][t-1-tx]
    {CELL_MASK_EDGE, 0, 0, 0, 1, 1, 0},            // 5  [tx][ty]
    {CELL_MASK_DIAGONAL, 0, 0, 1, 0, 0, 1},        // 6  [ty][tx]
    {CELL_MASK_THREE_CORNER, 0, 0, 1, 0, 0, 1},    // 7  [ty][tx]
    {CELL_MASK_CORNER, 0, 0, 1, 0, 0, 1},          // 8  [ty][tx]
    {CELL_MASK_DIAGONAL, 0, 1, 1, 0, 0, -1},       // 9  [ty][t-1-tx]
    {CELL_MASK_EDGE, 1, 0, 0, 1, -1, 0},           // 10 [t-1-tx][ty]
    {CELL_MASK_THREE_CORNER, 0, 1, 1, 0, 0, -1},   // 11 [ty][t-1-tx]
    {CELL_MASK_EDGE, 1, 0, -1, 0, 0, 1},           // 12 [t-1-ty][tx]
    {CELL_MASK_THREE_CORNER, 1, 0, -1, 0, 0, 1},   // 13 [t-1-ty][tx]
    {CELL_MASK_THREE_CORNER, 1, 1, -1, 0, 0, -1},  // 14 [t-1-ty][t-1-tx]
};

// Draws a random on/off value for each grid corner and fills each cell according to its four
// corners, using a few mask shapes in mirrored or transposed form. p[0..2] is the colour, p[3] the
// cell size as a power of two, p[4] the seed and p[5] the coverage.
void generate_cells(const float* p, int n, std::uint8_t* out) {
    const CellMaskSet* set = &cell_masks();
    const float rounded = std::nearbyint(p[3]);
    // Level 1 stands for anything that rounds below 1 and for NaN, which fails both comparisons.
    // Levels 1..7 give cells 2..128 pixels wide.
    int level = 1;
    if (rounded > 7.0f) {
        level = 7;
    } else if (rounded >= 1.0f) {
        level = static_cast<int>(rounded);
    }
    const int t = 1 << level;
    const int cells = n / t;
    float coverage = p[5];
    // Written as a negated test so that NaN also becomes 0.
    if (!(coverage > 0.0f)) coverage = 0.0f;
    if (coverage > 1.0f) coverage = 1.0f;
    const float bias = coverage * 2.0f - 1.0f;
    LayerRandom rng{seed_from(p[4])};

    const int g = cells + 1;
    std::vector<std::uint8_t> grid(static_cast<std::size_t>(g) * g);
    // Coverage 0.5 gives bias 0, so a corner is set when its draw exceeds 0.5; more coverage
    // lowers that threshold. Corners of the last row and column take a draw too although they are
    // overwritten next, and leaving those draws out would shift the sequence for the following
    // rows.
    for (std::uint8_t& corner : grid) corner = rng.next() + bias > 0.5f ? 1 : 0;
    grid[static_cast<std::size_t>(g) * g - 1] = grid[0];
    for (int i = 0; i <= cells; ++i) {
        // The last column and row repeat the first ones, so cells at opposite borders agree on
        // their shared corners and the image tiles.
        grid[static_cast<std::size_t>(i) * g + cells] = grid[static_cast<std::size_t>(i) * g];
        grid[static_cast<std::size_t>(cells) * g + i] = grid[i];
    }

    // Channel values by mask weight, and of a full cell.
    std::uint8_t lut[3][256];
    std::uint8_t full[3];
    for (int k = 0; k < 3; ++k) {
        for (int m = 0; m < 256; ++m) lut[k][m] = low8(trunc_i32(static_cast<float>(m) * p[k]));
        full[k] = low8(trunc_i32(p[k] * 255.0f));
    }

    const std::size_t stride = static_cast<std::size_t>(n) * 3;
    for (int gy = 0; gy < cells; ++gy) {
        for (int gx = 0; gx < cells; ++gx) {
            const std::size_t top = static_cast<std::size_t>(gy) * g + gx;
            // The corners form a 4-bit code: top left 8, top right 4, bottom left 2, bottom right
            // 1. With just the two bottom corners set the code is 3.
            const int code = grid[top] * 8 + grid[top + 1] * 4 + grid[top + g] * 2 + grid[top + g + 1];
            std::uint8_t* cell = out + static_cast<std::size_t>(gy) * t * stride +
                                 static_cast<std::size_t>(gx) * t * 3;
            // Codes 0 and 15 have no entry in kCellReads and must be handled before the index code
            // - 1 is formed. They are plain black or the full colour.
            if (code == 0 || code == 15) {
                const std::uint8_t c0 = code == 0 ? 0 : full[0];
                const std::uint8_t c1 = code == 0 ? 0 : full[1];
                const std::uint8_t c2 = code == 0 ? 0 : full[2];
                for (int ty = 0; ty < t; ++ty) {
                    std::uint8_t* px = cell + ty * stride;
                    for (int tx = 0; tx < t; ++tx) {
                        px[tx * 3 + 0] = c0;
                        px[tx * 3 + 1] = c1;
                        px[tx * 3 + 2] = c2;
                    }
                }
                continue;
            }
            const CellRead& r = kCellReads[code - 1];
            const std::uint8_t* mask = set->mask(level, r.kind);
            const int base = r.base_rows * (t - 1) * t + r.base_cols * (t - 1);
            const int step_y = r.sy_t * t + r.sy_1;
            const int step_x = r.sx_t * t + r.sx_1;
            for (int ty = 0; ty < t; ++ty) {
                std::uint8_t* px = cell + ty * stride;
                // `at` starts at the mask byte for the row's first pixel and moves by step_x, so
                // mirrored and transposed reads share this loop.
                int at = base + ty * step_y;
                for (int tx = 0; tx < t; ++tx, at += step_x) {
                    const std::uint8_t m = mask[at];
                    px[tx * 3 + 0] = lut[0][m];
                    px[tx * 3 + 1] = lut[1][m];
                    px[tx * 3 + 2] = lut[2][m];
                }
            }
        }
    }
}

// f reduced by repeated subtraction of `size` while f > size. The loop is
// bounded: it stops when a subtraction no longer changes f (a size below half a
// unit of f) and after 65536 steps, which covers every size of at least 1/256
// pixel on a 256-pixel image exactly.
float reduce(float f, float size, int* count) {
    int steps = 0;
    // The strict comparison leaves f == size unreduced. With size 64, position 64 stays 64 with
    // count 0, and position 65 becomes 1 with count 1.
    while (f > size && steps < 65536) {
        const float next = f - size;
        if (next == f) break;
        f = next;
        ++steps;
    }
    if (count != nullptr) *count = steps;
    return f;
}

// Prepares three finished rows (all mortar, plain bricks, shifted bricks) and copies one of them
// for each y. p[0..2] is the brick colour, p[3..5] the mortar, p[6] and p[7] the rows and columns,
// p[8] and p[9] the mortar thickness, p[10] the shift.
void generate_bricks(const float* p, int n, std::uint8_t* out) {
    std::uint8_t brick[3];
    std::uint8_t mortar[3];
    for (int k = 0; k < 3; ++k) {
        brick[k] = low8(trunc_i32(255.0f * p[k]));
        mortar[k] = low8(trunc_i32(255.0f * p[3 + k]));
    }
    std::int32_t rows = trunc_i32(p[6]);
    std::int32_t cols = trunc_i32(p[7]);
    // Counts below 1 have no usable brick size; they behave as 0 (one brick
    // spanning the image), which also keeps the reductions below finite.
    if (rows < 0) rows = 0;
    if (cols < 0) cols = 0;
    const float hm = static_cast<float>(trunc_i32(p[8]));
    const float vm = static_cast<float>(trunc_i32(p[9]));
    // A count of 0 makes the size infinite: reduce then takes no step, and the far-edge mortar
    // test cannot hold.
    const float py = static_cast<float>(n) / static_cast<float>(rows);
    const float px = static_cast<float>(n) / static_cast<float>(cols);
    const std::int32_t shift = wrap_mod(trunc_i32(p[10]), n);

    const std::size_t stride = static_cast<std::size_t>(n) * 3;
    std::vector<std::uint8_t> mortar_row(stride);
    std::vector<std::uint8_t> plain_row(stride);
    std::vector<std::uint8_t> shifted_row(stride);
    for (int x = 0; x < n; ++x) {
        std::memcpy(&mortar_row[x * 3], mortar, 3);
        const float f = reduce(static_cast<float>(x), px, nullptr);
        // Mortar lies on both sides of a joint. With px = 64 and vm = 2 the first brick has it at
        // x = 0, 1, 63 and 64.
        const bool is_mortar = vm > f || vm > px - f;
        std::memcpy(&plain_row[x * 3], is_mortar ? mortar : brick, 3);
    }
    for (int x = 0; x < n; ++x) {
        std::memcpy(&shifted_row[x * 3], &plain_row[((x + shift) % n) * 3], 3);
    }
    for (int y = 0; y < n; ++y) {
        int k = 0;
        const float f = reduce(static_cast<float>(y), py, &k);
        // Horizontal mortar wins over the brick pattern; otherwise odd brick rows take the shifted
        // row.
        const std::uint8_t* src = (hm > f || hm > py - f) ? mortar_row.data()
                                  : (k & 1)               ? shifted_row.data()
                                                          : plain_row.data();
        std::memcpy(out + static_cast<std::size_t>(y) * stride, src, stride);
    }
}

// One draw per pixel scales all three channels, so the noise varies the brightness of the colour
// p[0..2] and not its hue. p[3] is the seed.
void generate_noise(const float* p, int n, std::uint8_t* out) {
    LayerRandom rng{seed_from(p[3])};
    const float c0 = p[0] * 255.0f;
    const float c1 = p[1] * 255.0f;
    const float c2 = p[2] * 255.0f;
    const std::size_t count = static_cast<std::size_t>(n) * n;
    for (std::size_t i = 0; i < count; ++i) {
        const float r = rng.next();
        out[i * 3 + 0] = low8(trunc_i32(r * c0));
        out[i * 3 + 1] = low8(trunc_i32(r * c1));
        out[i * 3 + 2] = low8(trunc_i32(r * c2));
    }
}

}  // namespace

// A null buffer or a size of 0 or less is ignored, and an unknown type leaves the pixels as they
// were. `params` is not tested and must reach the highest index the chosen type reads.
void layer_generate(std::uint32_t type, const float* params, int n, std::uint8_t* pixels) {
    if (pixels == nullptr || n <= 0) return;
    switch (type) {
        case LAYER_SOLID: generate_solid(params, n, pixels); break;
        case LAYER_SINE: generate_sine(params, n, pixels); break;
        case LAYER_RADIAL: generate_radial(params, n, pixels); break;
        case LAYER_CELLS: generate_cells(params, n, pixels); break;
        case LAYER_BRICKS: generate_bricks(params, n, pixels); break;
        case LAYER_NOISE: generate_noise(params, n, pixels); break;
        default: break;
    }
}

}  // namespace qv
