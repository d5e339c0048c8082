/*
 * Evaluates a graph of texture nodes, each computing an RGB byte image from up to two input nodes
 * and a layer image. procedural_apply runs one operator: simple ones go byte by byte through
 * per_byte, those that look at neighbouring pixels build their result in a scratch image first.
 * procedural_evaluate_all marks what lies downstream of pending nodes as waiting, then an
 * Evaluation computes the pending nodes and follows their output lists, taking a node once its
 * inputs are done. Node states carry the order between these steps, and output nodes are handed to
 * the upload callback as they finish.
 */
#include "texture/procedural.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cos_table.h"
#include "texture/image_math.h"
#include "texture/texture_upload.h"

namespace qv {
namespace {

// ---------------------------------------------------------------------------
// Per-byte operators. Each is written once as a scalar rule on (x, y) bytes
// and, with SSE2, once on four lanes at a time; both give the same bytes.

enum class Store { Clamp, Cap };

// The modes differ only below 0: 300 becomes 255 in both, while -3 becomes 0 with Clamp and 253,
// its low 8 bits, with Cap.
inline std::uint8_t store_scalar(Store mode, std::int32_t v) {
    return mode == Store::Clamp ? clamp255(v) : cap255(v);
}

struct LinearOp {  // trunc(x * p + y * q)
    float p, q;
    std::int32_t operator()(float x, float y) const { return trunc_i32(x * p + y * q); }
#ifdef QV_HAVE_SSE2_CVT
    __m128i operator()(__m128 x, __m128 y) const {
        // The same two products and one sum as in the scalar form, in float, with truncation
        // toward zero. Changing the arithmetic in one form alone would make the vector part and
        // the tail of an image differ.
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(p)), _mm_mul_ps(y, _mm_set1_ps(q))));
    }
#endif
};

struct ProductOp {  // trunc(x * y * p)
    float p;
    // Grouped as (x * y) * p in both forms; float rounding can differ with another grouping.
    std::int32_t operator()(float x, float y) const { return trunc_i32(x * y * p); }
#ifdef QV_HAVE_SSE2_CVT
    __m128i operator()(__m128 x, __m128 y) const {
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(x, y), _mm_set1_ps(p)));
    }
#endif
};

template <bool Max>
struct ExtremeOp {  // max or min of trunc(x * p) and trunc(y * q)
    float p, q;
    std::int32_t operator()(float x, float y) const {
        // Both sides are truncated before they are compared, so the choice is made between whole
        // numbers.
        const std::int32_t a = trunc_i32(x * p);
        const std::int32_t b = trunc_i32(y * q);
        return Max ? (a > b ? a : b) : (a < b ? a : b);
    }
#ifdef QV_HAVE_SSE2_CVT
    __m128i operator()(__m128 x, __m128 y) const {
        const __m128i a = _mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(p)));
        const __m128i b = _mm_cvttps_epi32(_mm_mul_ps(y, _mm_set1_ps(q)));
        // SSE2 has no 32-bit integer min or max, so a comparison mask selects a or b in each lane.
        // On a tie b is taken, which has the same value.
        const __m128i a_gt = _mm_cmpgt_epi32(a, b);
        const __m128i pick_a = Max ? a_gt : _mm_cmpgt_epi32(b, a);
        return _mm_or_si128(_mm_and_si128(pick_a, a), _mm_andnot_si128(pick_a, b));
    }
#endif
};

struct ScaleOp {  // trunc(x * p)
    // The second operand exists only to fit per_byte, whose caller passes the same image twice so
    // that the loads stay within valid memory.
    float p;
    std::int32_t operator()(float x, float) const { return trunc_i32(x * p); }
#ifdef QV_HAVE_SSE2_CVT
    __m128i operator()(__m128 x, __m128) const { return _mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(p))); }
#endif
};

#ifdef QV_HAVE_SSE2_CVT
inline __m128i store_lanes(Store mode, __m128i v) {
    if (mode == Store::Cap) {
        const __m128i limit = _mm_set1_epi32(255);
        const __m128i over = _mm_cmpgt_epi32(v, limit);
        // The limit must come before the mask: 300 masked first would become 44 instead of 255.
        v = _mm_or_si128(_mm_and_si128(over, limit), _mm_andnot_si128(over, v));
        v = _mm_and_si128(v, limit);  // negative values keep their low 8 bits
    }
    return v;  // Clamp: the saturating packs below clamp to 0..255
}
#endif

template <typename Op>
void per_byte(std::uint8_t* dst, const std::uint8_t* x, const std::uint8_t* y, std::size_t count,
              Store mode, const Op& op) {
    // Bytes are handled 16 at a time, and the scalar loop takes the rest, or everything without
    // SSE2. `dst` may be the same pointer as x or y because each block is loaded before it is
    // stored; buffers overlapping at another offset would not work.
    std::size_t i = 0;
#ifdef QV_HAVE_SSE2_CVT
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i xb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const __m128i yb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
        const __m128i xlo = _mm_unpacklo_epi8(xb, zero);
        const __m128i xhi = _mm_unpackhi_epi8(xb, zero);
        const __m128i ylo = _mm_unpacklo_epi8(yb, zero);
        const __m128i yhi = _mm_unpackhi_epi8(yb, zero);
        __m128i r[4];
        // Interleaving with zero widens bytes to 16 and then 32 bits without a sign. The four
        // vectors hold bytes 0..3, 4..7, 8..11 and 12..15, the order the packs below restore.
        const __m128i xs[4] = {_mm_unpacklo_epi16(xlo, zero), _mm_unpackhi_epi16(xlo, zero),
                               _mm_unpacklo_epi16(xhi, zero), _mm_unpackhi_epi16(xhi, zero)};
        const __m128i ys[4] = {_mm_unpacklo_epi16(ylo, zero), _mm_unpackhi_epi16(ylo, zero),
                               _mm_unpacklo_epi16(yhi, zero), _mm_unpackhi_epi16(yhi, zero)};
        for (int k = 0; k < 4; ++k) {
            r[k] = store_lanes(mode, op(_mm_cvtepi32_ps(xs[k]), _mm_cvtepi32_ps(ys[k])));
        }
        // Both packs saturate: 70000 becomes 32767 and then 255, and -70000 becomes -32768 and
        // then 0. This is the clamping that Clamp mode relies on; Cap values already lie in 0..255
        // and pass unchanged.
        const __m128i lo = _mm_packs_epi32(r[0], r[1]);
        const __m128i hi = _mm_packs_epi32(r[2], r[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < count; ++i) {
        dst[i] = store_scalar(mode, op(static_cast<float>(x[i]), static_cast<float>(y[i])));
    }
}

// ---------------------------------------------------------------------------
// Neighbourhood operators; `out` never overlaps `a`.

void op_offset(const float* p, const std::uint8_t* a, int n, std::uint8_t* out) {
    // Output pixel (x, y) comes from (x + dx, y + dy) with wrap-around, so positive parameters
    // move the picture up and left. p[0] is the vertical amount, p[1] the horizontal one.
    const std::int32_t dy = wrap_mod(trunc_i32(p[0]), n);
    const std::int32_t dx = wrap_mod(trunc_i32(p[1]), n);
    const std::size_t stride = static_cast<std::size_t>(n) * 3;
    const std::size_t head = static_cast<std::size_t>(n - dx) * 3;
    for (int y = 0; y < n; ++y) {
        const std::uint8_t* src = a + static_cast<std::size_t>((y + dy) % n) * stride;
        std::uint8_t* d = out + static_cast<std::size_t>(y) * stride;
        // Each row is copied in two pieces. With n = 256 and dx = 10, 738 bytes from pixel 10
        // onward come first, then the 30 bytes of pixels 0..9.
        std::memcpy(d, src + static_cast<std::size_t>(dx) * 3, head);
        std::memcpy(d + head, src, stride - head);
    }
}

// Displaces every pixel along two cosine waves and blends the four source pixels around the
// displaced point. p[0] and p[1] are the horizontal and vertical amplitudes as fractions of the
// image side, p[2] and p[3] the wave counts.
void op_wave(const float* p, const std::uint8_t* a, int n, std::uint8_t* out) {
    // The counts are cut to whole numbers. The absolute value is taken in 64 bits because that of
    // the smallest 32-bit integer does not fit in 32.
    const float fx = static_cast<float>(std::llabs(static_cast<long long>(trunc_i32(p[2]))));
    const float fy = static_cast<float>(std::llabs(static_cast<long long>(trunc_i32(p[3]))));
    const float fn = static_cast<float>(n);
    const float ax = p[0] * fn;
    const float ay = p[1] * fn;
    const float inv_n = 1.0f / fn;
    // Scaled so that n pixels advance the cosine argument by 4096 per wave: at n = 256 one wave
    // moves it by 16 per pixel.
    const float step_x = fx * 4096.0f * inv_n;
    const float step_y = fy * 4096.0f * inv_n;
    const std::size_t stride = static_cast<std::size_t>(n) * 3;
    const Wrapper wrap(n);

    std::vector<float> column_shift(static_cast<std::size_t>(n));
    for (int x = 0; x < n; ++x) {
        // The vertical shift depends only on x, and the horizontal one below only on y, so each
        // needs n cosines.
        column_shift[x] = cos_step(trunc_i32(static_cast<float>(x) * step_x)) * ay;
    }
    for (int y = 0; y < n; ++y) {
        const float shift_x = cos_step(trunc_i32(static_cast<float>(y) * step_y)) * ax;
        const float fyy = static_cast<float>(y);
        std::uint8_t* d = out + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < n; ++x) {
            float sx = static_cast<float>(x) + shift_x;
            if (sx < 0.0f) sx += fn;
            std::int32_t x0 = floor_i32(sx);
            // Replaces the whole part of the coordinate by its wrapped value and keeps the
            // fraction.
            sx = static_cast<float>(wrap(x0)) - static_cast<float>(x0) + sx;

            float sy = column_shift[x] + fyy;
            if (sy < 0.0f) sy += fn;
            std::int32_t y0 = floor_i32(sy);
            sy = static_cast<float>(wrap(y0)) - static_cast<float>(y0) + sy;

            x0 = floor_i32(sx);
            y0 = floor_i32(sy);
            const float u = sx - static_cast<float>(x0);
            const float v = sy - static_cast<float>(y0);
            x0 = wrap(x0);
            y0 = wrap(y0);
            // The neighbour is wrapped as well: to the right of the last column lies column 0.
            const std::int32_t x1 = wrap(x0 + 1);
            const std::int32_t y1 = wrap(y0 + 1);

            const float iu = 1.0f - u;
            const float iv = 1.0f - v;
            const float d00 = std::sqrt(v * v + u * u);
            const float d10 = std::sqrt(iu * iu + v * v);
            const float d01 = std::sqrt(u * u + iv * iv);
            const float d11 = std::sqrt(iu * iu + iv * iv);
            // Each weight is a corner's distance divided by the sum of the four, so they add up to
            // 1 but for rounding. That sum is at least d00 + d11, which is never below the square
            // root of 2, so the division stays finite. At u = v = 0.5 all four weights are 0.25.
            const float s = 1.0f / (d00 + d10 + d01 + d11);
            const float w00 = d00 * s;
            const float w10 = d10 * s;
            const float w01 = d01 * s;
            const float w11 = d11 * s;

            const std::uint8_t* r0 = a + static_cast<std::size_t>(y0) * stride;
            const std::uint8_t* r1 = a + static_cast<std::size_t>(y1) * stride;
            const std::uint8_t* p00 = r0 + x0 * 3;
            const std::uint8_t* p10 = r0 + x1 * 3;
            const std::uint8_t* p01 = r1 + x0 * 3;
            const std::uint8_t* p11 = r1 + x1 * 3;
            for (int k = 0; k < 3; ++k) {
                d[x * 3 + k] = low8(trunc_i32(static_cast<float>(p00[k]) * w00 + static_cast<float>(p10[k]) * w10 +
                                              static_cast<float>(p01[k]) * w01 + static_cast<float>(p11[k]) * w11));
            }
        }
    }
}

void op_blur(const std::uint8_t* a, int n, std::uint8_t* out) {
    // Every sum of nine bytes maps to its result through one table.
    static const std::vector<std::uint8_t> table = [] {
        // Sums run from 0 to 9 * 255 = 2295. The factor is slightly below 1/9, so exact multiples
        // of 9 truncate one lower: 9 gives 0 and 2295 gives 254, where integer division would give
        // 1 and 255.
        std::vector<std::uint8_t> t(9 * 255 + 1);
        for (std::size_t s = 0; s < t.size(); ++s) t[s] = low8(trunc_i32(static_cast<double>(s) * 0.111111111));
        return t;
    }();
    const std::size_t stride = static_cast<std::size_t>(n) * 3;
    // Horizontal sums of three for every row, then vertical sums of three.
    std::vector<std::uint16_t> rows(static_cast<std::size_t>(n) * stride);
    for (int y = 0; y < n; ++y) {
        const std::uint8_t* s = a + static_cast<std::size_t>(y) * stride;
        std::uint16_t* h = rows.data() + static_cast<std::size_t>(y) * stride;
        // Interior columns, then the two that wrap.
        for (std::size_t i = 3; i + 3 < stride; ++i) h[i] = static_cast<std::uint16_t>(s[i - 3] + s[i] + s[i + 3]);
        for (int x : {0, n - 1}) {
            const std::size_t l = static_cast<std::size_t>((x + n - 1) % n) * 3;
            const std::size_t r = static_cast<std::size_t>((x + 1) % n) * 3;
            const std::size_t c = static_cast<std::size_t>(x) * 3;
            for (int k = 0; k < 3; ++k) h[c + k] = static_cast<std::uint16_t>(s[l + k] + s[c + k] + s[r + k]);
        }
    }
    for (int y = 0; y < n; ++y) {
        const std::uint16_t* up = rows.data() + static_cast<std::size_t>((y + n - 1) % n) * stride;
        const std::uint16_t* mid = rows.data() + static_cast<std::size_t>(y) * stride;
        const std::uint16_t* down = rows.data() + static_cast<std::size_t>((y + 1) % n) * stride;
        std::uint8_t* d = out + static_cast<std::size_t>(y) * stride;
        // The total of three row sums is at most 2295, the last index of the table.
        for (std::size_t i = 0; i < stride; ++i) d[i] = table[up[i] + mid[i] + down[i]];
    }
}

// Weights of the emboss directions: rows above, same, below; columns left,
// centre, right.
constexpr int kEmboss[4][3][3] = {
    {{-2, -1, 0}, {-1, 1, 1}, {0, 1, 2}},
    {{0, -1, -2}, {1, 1, -1}, {2, 1, 0}},
    {{2, 1, 0}, {1, 1, -1}, {0, -1, -2}},
    {{0, 1, 2}, {-1, 1, 1}, {-2, -1, 0}},
};

void op_emboss(const float* p, const std::uint8_t* a, int n, std::uint8_t* out) {
    std::int32_t dir = trunc_i32(p[0]);
    // Directions outside 1..4 use the nearest valid one, which keeps the kernel index in range.
    if (dir < 1) dir = 1;
    if (dir > 4) dir = 4;
    const auto& w = kEmboss[dir - 1];
    const std::size_t stride = static_cast<std::size_t>(n) * 3;
    // Byte offsets of the left and right neighbours of every column.
    std::vector<std::size_t> left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n));
    for (int x = 0; x < n; ++x) {
        left[x] = static_cast<std::size_t>((x + n - 1) % n) * 3;
        right[x] = static_cast<std::size_t>((x + 1) % n) * 3;
    }
    for (int y = 0; y < n; ++y) {
        const std::uint8_t* up = a + static_cast<std::size_t>((y + n - 1) % n) * stride;
        const std::uint8_t* mid = a + static_cast<std::size_t>(y) * stride;
        const std::uint8_t* down = a + static_cast<std::size_t>((y + 1) % n) * stride;
        std::uint8_t* d = out + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < n; ++x) {
            const std::size_t l = left[x];
            const std::size_t c = static_cast<std::size_t>(x) * 3;
            const std::size_t r = right[x];
            for (int k = 0; k < 3; ++k) {
                // The weights of every direction add up to 1, so a flat area keeps its value and
                // only edges change. The total can range from -1020 to 1275, hence the clamp.
                const std::int32_t sum = w[0][1] * up[c + k] + w[2][1] * down[c + k] + w[1][1] * mid[c + k] +
                                         w[0][0] * up[l + k] + w[0][2] * up[r + k] + w[1][0] * mid[l + k] +
                                         w[1][2] * mid[r + k] + w[2][0] * down[l + k] + w[2][2] * down[r + k];
                d[c + k] = clamp255(sum);
            }
        }
    }
}

}  // namespace

// Runs one operator on the inputs a and b and the layer image l, each count bytes long. The
// neighbourhood operators write to `scratch` and copy afterwards, because they read pixels around
// the one being written; scratch must not overlap a. An unused input is not read.
void procedural_apply(std::uint8_t type, const float* p, const std::uint8_t* a, const std::uint8_t* b,
                      const std::uint8_t* l, int n, std::uint8_t* dst, std::uint8_t* scratch) {
    const std::size_t count = static_cast<std::size_t>(n) * n * 3;
    switch (type) {
        case PROC_LAYER_ADD: per_byte(dst, a, l, count, Store::Clamp, LinearOp{p[0], p[1]}); break;
        case PROC_LAYER_MULTIPLY: per_byte(dst, l, a, count, Store::Cap, ProductOp{p[0]}); break;
        // The layer is the first operand here, so the factors are swapped to match: p[1] scales
        // the layer and p[0] the input.
        case PROC_LAYER_MAX: per_byte(dst, l, a, count, Store::Cap, ExtremeOp<true>{p[1], p[0]}); break;
        case PROC_LAYER_MIN: per_byte(dst, l, a, count, Store::Cap, ExtremeOp<false>{p[1], p[0]}); break;
        case PROC_INVERT: {
            std::size_t i = 0;
#ifdef QV_HAVE_SSE2_CVT
            const __m128i ones = _mm_set1_epi8(-1);
            for (; i + 16 <= count; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
                // Flipping all bits of a byte equals 255 minus it, so this matches the scalar
                // tail.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(v, ones));
            }
#endif
            for (; i < count; ++i) dst[i] = static_cast<std::uint8_t>(255 - a[i]);
            break;
        }
        case PROC_SCALE: per_byte(dst, a, a, count, Store::Cap, ScaleOp{p[0]}); break;
        case PROC_OFFSET:
            op_offset(p, a, n, scratch);
            std::memcpy(dst, scratch, count);
            break;
        case PROC_WAVE:
            op_wave(p, a, n, scratch);
            std::memcpy(dst, scratch, count);
            break;
        case PROC_BLUR:
            op_blur(a, n, scratch);
            std::memcpy(dst, scratch, count);
            break;
        case PROC_EMBOSS:
            op_emboss(p, a, n, scratch);
            std::memcpy(dst, scratch, count);
            break;
        case PROC_ADD: per_byte(dst, a, b, count, Store::Clamp, LinearOp{p[0], p[1]}); break;
        // Uses Clamp where the layer product uses Cap: with a negative factor this one gives 0,
        // while the other keeps low bits.
        case PROC_MULTIPLY: per_byte(dst, a, b, count, Store::Clamp, ProductOp{p[0]}); break;
        case PROC_MAX: per_byte(dst, a, b, count, Store::Cap, ExtremeOp<true>{p[0], p[1]}); break;
        case PROC_MIN: per_byte(dst, a, b, count, Store::Cap, ExtremeOp<false>{p[0], p[1]}); break;
        case PROC_OUTPUT:
            // Copying a buffer onto itself with memcpy is undefined, so equal pointers are
            // skipped.
            if (dst != a) std::memcpy(dst, a, count);
            break;
        default: break;  // no operator: the result keeps its contents
    }
}

// Sends a node's image to its GL texture, and needs a current GL context. The node's texture is
// left bound to GL_TEXTURE_2D. A node without pixels is ignored.
void procedural_upload_output(ProceduralTexture& node, int n) {
    if (node.pixels == nullptr) return;
    const std::uint32_t format = texture_format_gl(node.texture_format);
    glBindTexture(GL_TEXTURE_2D, node.texture);
    upload_texture_2d(static_cast<unsigned>(n), static_cast<unsigned>(n), 3, format, node.pixels.get());
    // Only filter setting 2 gets mipmaps, built from the same pixels as the base image.
    if (node.texture_filter == 2) {
        texture_build_mipmaps(static_cast<unsigned>(n), static_cast<unsigned>(n), node.pixels.get(), 3, format);
    }
}

// Marks everything reachable through the output lists as waiting. The start node itself is not
// marked unless a cycle leads back to it, so the caller sets its state. An explicit stack replaces
// recursion, so long chains do not use up the call stack.
void procedural_mark_waiting(ProceduralTable& table, std::uint32_t node) {
    std::vector<std::uint32_t> stack{node};
    while (!stack.empty()) {
        const ProceduralTexture* x = table.at(stack.back());
        stack.pop_back();
        if (x == nullptr) continue;
        for (int i = 0; i < x->output_count; ++i) {
            ProceduralTexture* y = table.at(x->outputs[i]);
            // A node that already waits is not followed again. As the state is set before the
            // push, each node is pushed at most once here, and cycles end.
            if (y == nullptr || y->state == PROC_WAITING) continue;
            y->state = PROC_WAITING;
            stack.push_back(x->outputs[i]);
        }
    }
}

namespace {

// The state of one evaluation pass. The work buffers start empty, are filled on first need and are
// then shared by the nodes evaluated after that.
struct Evaluation {
    ProceduralTable& table;
    LayerTable& layers;
    int n;
    ProceduralUpload upload;
    std::size_t size;
    std::vector<std::uint8_t> zeros;    // the image of a missing input
    std::vector<std::uint8_t> scratch;  // work image of the neighbourhood operators
    std::vector<std::uint8_t> own;      // a copy of the node's image when it reads itself

    const std::uint8_t* zero_image() {
        if (zeros.empty()) zeros.assign(size, 0);
        return zeros.data();
    }

    const std::uint8_t* input(std::uint32_t number, const ProceduralTexture& self) {
        const ProceduralTexture* src = table.at(number);
        // A missing node, or one without an image yet, reads as black.
        if (src == nullptr || src->pixels == nullptr) return zero_image();
        if (src == &self) {
            // The operator would overwrite the pixels it still reads, so it gets a copy of the
            // node's previous image.
            own.assign(self.pixels.get(), self.pixels.get() + size);
            return own.data();
        }
        return src->pixels.get();
    }

    void evaluate_one(ProceduralTexture& node) {
        // Allocated before the inputs are looked up, and zero-filled, so a node that reads itself
        // sees black the first time.
        if (node.pixels == nullptr) node.pixels = std::make_unique<std::uint8_t[]>(size);
        const std::uint8_t* a = input(node.input_a, node);
        const std::uint8_t* b = input(node.input_b, node);
        const Layer* layer = layers.at(node.layer_id);
        const std::uint8_t* l = layer != nullptr && layer->pixels != nullptr ? layer->pixels.get() : zero_image();
        if (scratch.empty()) scratch.resize(size);
        procedural_apply(node.type, node.params.data(), a, b, l, n, node.pixels.get(), scratch.data());
        // Marked done before the callback runs; the nodes fed by this one become ready through
        // this state.
        node.state = PROC_DONE;
        if (node.type == PROC_OUTPUT && upload != nullptr) upload(node, n);
    }

    bool input_done(std::uint32_t number) const {
        const ProceduralTexture* src = table.at(number);
        // An absent input counts as done; otherwise a node with an unused input could never become
        // ready.
        return src == nullptr || src->state == PROC_DONE;
    }

    // Evaluates `start`, then depth-first every node it makes ready, in the
    // order of the output lists.
    void evaluate_from(std::uint32_t start) {
        // The start node is computed without testing its inputs; only the nodes reached from it
        // must have theirs done.
        ProceduralTexture* first = table.at(start);
        if (first == nullptr || first->state == PROC_DONE) return;
        evaluate_one(*first);
        // A node and the position in its output list where the walk resumes after a branch is
        // finished.
        struct Frame {
            std::uint32_t node;
            int next;
        };
        std::vector<Frame> stack{{start, 0}};
        while (!stack.empty()) {
            Frame& f = stack.back();
            const ProceduralTexture* x = table.at(f.node);
            if (f.next >= x->output_count) {
                stack.pop_back();
                continue;
            }
            // `next` advances before the push below, which may move the stack's storage and leave
            // f dangling.
            const std::uint32_t y_number = x->outputs[f.next++];
            ProceduralTexture* y = table.at(y_number);
            if (y == nullptr || y->state == PROC_DONE) continue;
            // A node with one input still open is passed over here and met again when that input
            // finishes, provided that input lists it among its outputs.
            if (!input_done(y->input_a) || !input_done(y->input_b)) continue;
            y->state = PROC_PENDING;
            evaluate_one(*y);
            stack.push_back({y_number, 0});
        }
    }
};

}  // namespace

// Brings the graph up to date: pending nodes are computed, and what depends on them is computed
// again. Node numbers start at 1. The upload callback may be null.
void procedural_evaluate_all(ProceduralTable& table, LayerTable& layers, int n, ProceduralUpload upload) {
    const std::size_t count = table.count();
    for (std::size_t i = 1; i <= count; ++i) {
        ProceduralTexture* node = table.at(i);
        // For a chain 1, 2, 3 that is all pending, node 1 turns 2 and 3 to waiting and they are
        // skipped here. Only node 1 is then started below, and the others follow through its
        // outputs in dependency order.
        if (node->state != PROC_PENDING) continue;
        for (int k = 0; k < node->output_count; ++k) {
            ProceduralTexture* y = table.at(node->outputs[k]);
            if (y == nullptr || y->state == PROC_WAITING) continue;
            // Set here because procedural_mark_waiting leaves its start node alone.
            y->state = PROC_WAITING;
            procedural_mark_waiting(table, node->outputs[k]);
        }
    }
    // The values follow the order of the struct's fields; the three buffers start empty.
    Evaluation ev{table, layers, n, upload, static_cast<std::size_t>(n) * n * 3, {}, {}, {}};
    bool found = true;
    // Each pending node found is done when evaluate_from returns, so the scans end with one that
    // finds none.
    while (found) {
        found = false;
        for (std::size_t i = 1; i <= count; ++i) {
            ProceduralTexture* node = table.at(i);
            if (node->state != PROC_PENDING) continue;
            found = true;
            ev.evaluate_from(static_cast<std::uint32_t>(i));
        }
    }
}

}  // namespace qv
