/*
 * Computes animated pictures on the CPU and keeps them in GL textures. dynamic_texture_create sets
 * up the state, generates the picture for time 0 and makes the texture. After that
 * dynamic_texture_refresh passes a changed time on to dynamic_texture_update, which reads the
 * variables, generates again and replaces the pixels. Both paths go through
 * dynamic_texture_generate, which picks a generator by type and writes to memory or to a mapped
 * pixel buffer. The plasma generators share one cosine lookup, while the spreading generator
 * carries its picture from call to call in a DynamicTextureState. The texture functions need a
 * current GL context.
 */
#include "texture/dynamic_texture.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/rand31.h"
#include "core/cos_table.h"
#include "texture/image_math.h"
#include "texture/texture_upload.h"

namespace qv {

void DynamicTextureStateDeleter::operator()(DynamicTextureState* state) const { delete state; }

namespace {

// Plasma coefficient tables: entry 2c for channel c's first lookup, 2c + 1 for
// its second.
constexpr float kPlasmaA[6] = {0.10f, 0.12f, 0.09f, 0.07f, 0.13f, 0.135f};
constexpr float kPlasmaB[6] = {0.18f, 0.20f, 0.17f, 0.22f, 0.12f, 0.20f};
constexpr float kPlasmaC[6] = {0.12f, 0.15f, 0.13f, 0.14f, 0.10f, 0.08f};
// 4096 / (2 * pi): a full turn is 4096 table steps, so radians times this give a table index.
constexpr double kStepsPerRadian = 651.8986469;

// T(k) for k = i % 4096 (the sign of i), i.e. the table entry 4096 + k.
inline float cos_wrapped(const float* table, std::int32_t i) { return table[4096 + i % 4096]; }

// The lookups of the plasma types: t1[k] = T(k) + 1 for k in -4095..4095,
// stored at k + 4096, so pair(i, j) = trunc(t1[i] * t1[j] * 63).
struct PlasmaTables {
    // Borrowed from cos_table; this struct does not free it.
    const float* cos;
    float plus_one[8192];
    explicit PlasmaTables(const float* table) : cos(table) {
        // Wrapped positions run from 1 to 8191, so entry 0 is a filler that no lookup reaches.
        plus_one[0] = 0.0f;
        for (int k = 1; k < 8192; ++k) plus_one[k] = table[k] + 1.0f;
    }
};

// Built on first use from the shared cosine table.
const PlasmaTables& plasma_tables() {
    static const PlasmaTables tables(cos_table());
    return tables;
}

// A lookup index is coordinate * f + p, in table steps: fa and pa serve the first lookup, fb and
// pb the second.
struct ChannelCoefficients {
    float fa, pa, fb, pb;
};

// qm and um stretch or shrink the frequencies of the first and second lookups, and tf moves their
// phases. With qm = 0 channel 0 gets fa = 0.12 * 651.9, about 78.2 steps per unit. The casts fix
// where values round to float, so moving one can change pixels.
void plasma_coefficients(float qm, float um, float tf, ChannelCoefficients out[3]) {
    for (int c = 0; c < 3; ++c) {
        out[c].fa = static_cast<float>(static_cast<double>((kPlasmaA[2 * c] * qm + 1.0f) * kPlasmaC[2 * c]) *
                                       kStepsPerRadian);
        out[c].pa = static_cast<float>(static_cast<double>(kPlasmaB[2 * c] * tf) * kStepsPerRadian);
        out[c].fb = static_cast<float>(
            static_cast<double>((kPlasmaA[2 * c + 1] * um + 1.0f) * kPlasmaC[2 * c + 1]) * kStepsPerRadian);
        out[c].pb = static_cast<float>(static_cast<double>(kPlasmaB[2 * c + 1] * tf) * kStepsPerRadian);
    }
}

// 4096 + (i % 4096), the remainder taking the sign of i: the table position
// of T(wrap(i)).
inline std::int32_t wrap_position(std::int32_t i) { return 4096 + i % 4096; }

#ifdef QV_HAVE_SSE2_CVT
// Four wrap_position results at once. SSE2 has no integer remainder, so the code masks the
// magnitude and puts the sign back, as % does: -5000 becomes 5000, then 904, then -904, and
// finally position 3192. A plain mask on the negative number would give a different remainder.
inline __m128i wrap_position4(__m128i v) {
    const __m128i sign = _mm_srai_epi32(v, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
    __m128i r = _mm_and_si128(magnitude, _mm_set1_epi32(4095));
    r = _mm_sub_epi32(_mm_xor_si128(r, sign), sign);
    return _mm_add_epi32(r, _mm_set1_epi32(4096));
}
#endif

// Table positions of trunc(v[x] * f + p) for x < n.
void lookup_positions(const float* v, float f, float p, unsigned n, std::int32_t* out) {
    unsigned x = 0;
#ifdef QV_HAVE_SSE2_CVT
    const __m128 vf = _mm_set1_ps(f);
    const __m128 vp = _mm_set1_ps(p);
    // Takes whole groups of four; the loads and stores are unaligned because the rows come from
    // ordinary vectors.
    for (; x + 4 <= n; x += 4) {
        const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(v + x), vf), vp);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), wrap_position4(_mm_cvttps_epi32(t)));
    }
#endif
    // Finishes what the vector loop left, or does the whole row without SSE2. For n = 6 it handles
    // entries 4 and 5. Both loops must give the same positions, or columns at the end of a row
    // would differ from the rest.
    for (; x < n; ++x) out[x] = wrap_position(trunc_i32(v[x] * f + p));
}

// Work rows of the plasma types.
struct PlasmaRows {
    // a and b hold the coordinates of one row, i and j the table positions made from them. The
    // vectors are allocated once per picture and reused for each row.
    std::vector<float> a, b;
    std::vector<std::int32_t> i, j;
    explicit PlasmaRows(unsigned n) : a(n), b(n), i(n), j(n) {}
};

// Channel c of one row from the plasma coordinates: pair(trunc(a * fa + pa),
// trunc(b * fb + pb)), written every `step` bytes.
void plasma_channel_row(const PlasmaTables& t, const ChannelCoefficients& k, PlasmaRows& rows, unsigned n,
                        std::uint8_t* out, unsigned step) {
    // Overwrites rows.i and rows.j but leaves rows.a and rows.b alone, so the channels of a row
    // can be computed one after another from the same coordinates.
    lookup_positions(rows.a.data(), k.fa, k.pa, n, rows.i.data());
    lookup_positions(rows.b.data(), k.fb, k.pb, n, rows.j.data());
    const float* p = t.plus_one;
    const std::int32_t* i = rows.i.data();
    const std::int32_t* j = rows.j.data();
    // The factors lie in 0..2, so the product is at most 2 * 2 * 63 = 252 and fits a byte.
    for (unsigned x = 0; x < n; ++x) out[x * step] = low8(trunc_i32(p[i[x]] * p[j[x]] * 63.0f));
}

void generate_ramps(unsigned n, unsigned bpp, const float* u, std::uint8_t* dst) {
    // The two values act through their sum. A negative sum becomes a large unsigned number, which
    // keeps the remainders below in 0..254.
    const std::uint32_t o = static_cast<std::uint32_t>(trunc_i32(u[0] + u[1]));
    for (std::uint32_t y = 0; y < n; ++y) {
        if (bpp == 8) {
            std::uint8_t* row = dst + static_cast<std::size_t>(y) * n;
            // With o = 250, x = 3 and y = 4 the sum is 257 and the pixel is 2.
            for (std::uint32_t x = 0; x < n; ++x) row[x] = static_cast<std::uint8_t>((o + x + y) % 255u);
        } else {
            std::uint8_t* row = dst + static_cast<std::size_t>(y) * n * 3;
            const std::uint8_t red = static_cast<std::uint8_t>((o + y) % 255u);
            for (std::uint32_t x = 0; x < n; ++x) {
                row[x * 3 + 0] = red;
                row[x * 3 + 1] = static_cast<std::uint8_t>((o + x) % 255u);
                row[x * 3 + 2] = static_cast<std::uint8_t>((o + x + y) % 255u);
            }
        }
    }
}

// Turns column and row into two waves, cx and ry, mixes them into the coordinates a and b, and
// looks up each channel from those. For u[0] = 0 theta is 0, so hs and hn are 0 and a = 1.88 * cx:
// the picture varies by column alone, and column 0 is 252 in each channel.
void generate_plasma(unsigned n, unsigned bpp, const float* u, std::uint8_t* dst) {
    const PlasmaTables& t = plasma_tables();
    const float tf = 0.5f * u[0];
    const double g = static_cast<double>(tf);
    const float theta = static_cast<float>(g * 0.01);
    const double s = std::sin(static_cast<double>(theta));
    const double c = std::cos(static_cast<double>(theta));
    // Overall scale of the coordinates, swinging between 0.88 and 2.88.
    const double h = static_cast<double>(static_cast<float>(std::sin(g * 0.1) + 1.88));
    const float hc = static_cast<float>(h * c);
    const float hs = static_cast<float>(s * h);
    const float hn = static_cast<float>(h * (1.0 - c));
    const double l = static_cast<double>(static_cast<float>(std::cos(g * 0.11)));
    // Table steps per pixel along x. l lies in -1..1, so the factor runs from 0.4 to 1 and kx from
    // about 3.9 to 9.7; ky below runs from about 7.8 to 13.0.
    const float kx = static_cast<float>((l * 0.3 + 0.7) * 9.72684185518603);
    const float ky = static_cast<float>((0.2 * l + 0.8) * 12.96912246068074);
    // Both lie in -2..0, so they can only lower a frequency: with the coefficient 0.10 the factor
    // in plasma_coefficients stays in 0.8..1.
    const float qm = static_cast<float>(std::cos(g * 0.13 + 6.0)) - 1.0f;
    const float um = static_cast<float>(std::cos(g * 0.17 + 8.0)) - 1.0f;
    const float col_phase = static_cast<float>(g * 0.06);
    const float row_phase = static_cast<float>(g * 0.08);
    ChannelCoefficients k[3];
    plasma_coefficients(qm, um, tf, k);

    // a = hc * cx + hs * ry and b = hs * cx + hn * ry: each product depends on
    // the column or the row only.
    std::vector<float> col_a(n), col_b(n);
    // The column products are computed once here, leaving one addition per coordinate in the row
    // loop.
    for (unsigned x = 0; x < n; ++x) {
        const float cx = (1.0f - cos_wrapped(t.cos, trunc_i32(static_cast<float>(x) * kx))) * 63.0f + col_phase;
        col_a[x] = hc * cx;
        col_b[x] = hs * cx;
    }
    const unsigned channels = bpp == 8 ? 1 : 3;
    PlasmaRows rows(n);
    for (unsigned y = 0; y < n; ++y) {
        const float ry = (1.0f - cos_wrapped(t.cos, trunc_i32(static_cast<float>(y) * ky))) * 63.0f + row_phase;
        const float row_a = hs * ry;
        const float row_b = hn * ry;
        for (unsigned x = 0; x < n; ++x) {
            rows.a[x] = col_a[x] + row_a;
            rows.b[x] = col_b[x] + row_b;
        }
        std::uint8_t* row = dst + static_cast<std::size_t>(y) * n * channels;
        // Starts at byte c of the row and steps by the channel count, which interleaves the
        // channels. An 8-bit picture uses just the first channel's coefficients.
        for (unsigned c = 0; c < channels; ++c) plasma_channel_row(t, k[c], rows, n, row + c, channels);
    }
}

// Like generate_plasma, but the pixel position is mixed by an angle alpha before the waves are
// looked up, so a wave can depend on column and row together. That makes it need two more table
// lookups per pixel. For u[0] = 0, px = x and py = 0.
void generate_rotating_plasma(unsigned n, unsigned bpp, const float* u, std::uint8_t* dst) {
    const PlasmaTables& t = plasma_tables();
    const float tf = 0.5f * u[0];
    const double g = static_cast<double>(tf);
    const float v = static_cast<float>((std::sin(g * 0.1) + 1.88) * 20.0);
    const float w = v * 63.0f;
    const float d8 = static_cast<float>(static_cast<double>(v) * g * 0.08);
    const float d6 = static_cast<float>(static_cast<double>(v) * g * 0.06);
    const double l = std::cos(g * 0.11);
    // Table steps per unit of px, from 4.8 to 8.0 as l goes from -1 to 1; ky runs from 2.4 to 6.0.
    const float kx = static_cast<float>((0.0024543671875 * l + 0.00981746875) * kStepsPerRadian);
    const float ky = static_cast<float>((l * 0.0027611630859375 + 0.0064427138671875) * kStepsPerRadian);
    const float qm = static_cast<float>(std::cos(g * 0.13) + 6.0) - 1.0f;
    const float um = static_cast<float>(std::cos(g * 0.17) + 8.0) - 1.0f;
    const float alpha = static_cast<float>(g * 0.15);
    const float sa = std::sin(alpha);
    const float ca = std::cos(alpha);
    const float om = static_cast<float>(1.0 - std::cos(static_cast<double>(alpha)));
    ChannelCoefficients k[3];
    plasma_coefficients(qm, um, tf, k);

    std::vector<float> x_ca(n), x_sa(n);
    for (unsigned x = 0; x < n; ++x) {
        x_ca[x] = static_cast<float>(x) * ca;
        x_sa[x] = static_cast<float>(x) * sa;
    }
    const unsigned channels = bpp == 8 ? 1 : 3;
    PlasmaRows rows(n);
    std::vector<float> px(n), py(n);
    for (unsigned y = 0; y < n; ++y) {
        const float y_sa = static_cast<float>(y) * sa;
        const float y_om = static_cast<float>(y) * om;
        for (unsigned x = 0; x < n; ++x) {
            px[x] = x_ca[x] + y_sa;
            py[x] = x_sa[x] + y_om;
        }
        // rows.i and rows.j serve first as wave positions here. They must be used up in the next
        // loop, because plasma_channel_row overwrites them.
        lookup_positions(px.data(), kx, 0.0f, n, rows.i.data());
        lookup_positions(py.data(), ky, 0.0f, n, rows.j.data());
        for (unsigned x = 0; x < n; ++x) {
            rows.a[x] = (1.0f - t.cos[rows.i[x]]) * w + d8;
            rows.b[x] = (1.0f - t.cos[rows.j[x]]) * w + d6;
        }
        std::uint8_t* row = dst + static_cast<std::size_t>(y) * n * channels;
        for (unsigned c = 0; c < channels; ++c) plasma_channel_row(t, k[c], rows, n, row + c, channels);
    }
}

// The spreading type's random numbers: the C library's generator as the Linux
// build has it, the same on every platform (the Windows library's rand() is a
// different generator with a smaller range).
Rand31& random_generator() {
    // One sequence serves the set-up and the passes of the spreading textures, so the order of the
    // draws decides the pictures.
    static Rand31 generator;
    return generator;
}

// A uniform number in [0, 1) from the random generator.
double random_unit() { return static_cast<double>(random_generator().next()) / 2147483648.0; }

// One pass of the spreading type: bright pixels copy themselves to their
// four neighbours. Rows and columns drawn lie in 1..n - 2.
void spread(unsigned n, std::size_t ch, std::uint8_t* img) {
    // A smaller image has no inner pixel, and n - 3 would wrap around in unsigned arithmetic.
    if (n < 3) return;
    const std::size_t repeats = static_cast<std::size_t>(n) * n / 8;
    const double span = static_cast<double>(n - 3);
    const std::size_t stride = static_cast<std::size_t>(n) * ch;
    for (std::size_t i = 0; i < repeats; ++i) {
        // For n = 256 the draws give 1..253, so neighbours lie in 0..254 and need no bounds check.
        // Row and column are drawn in separate statements, which fixes which number goes to which.
        const std::size_t row = static_cast<std::size_t>(trunc_i32(random_unit() * span + 1.0));
        const std::size_t col = static_cast<std::size_t>(trunc_i32(random_unit() * span + 1.0));
        std::uint8_t* p = img + row * stride + col * ch;
        const bool bright = ch == 3 ? p[0] + p[1] + p[2] > 32 : p[0] > 64;
        if (!bright) continue;
        std::uint8_t* const targets[4] = {p + ch, p + stride, p - ch, p - stride};
        // Works in place: a pixel lit here can be drawn as a source later in the same pass, so a
        // colour may travel several pixels in one pass.
        for (std::uint8_t* q : targets) std::memcpy(q, p, ch);
    }
}

void generate_spreading(unsigned n, unsigned bpp, const float* u, DynamicTextureState* state,
                        std::uint8_t* dst) {
    const std::size_t size = dynamic_texture_bytes(n, n, bpp);
    // Without a state that fits an n x n picture the result is black.
    if (state == nullptr || state->image.size() != size) {
        std::memset(dst, 0, size);
        return;
    }
    std::uint8_t* img = state->image.data();
    const std::int32_t step = trunc_i32(u[0]);
    // A pass runs when the whole part of the value changes, in either direction, and a jump from 3
    // to 7 still gives one pass. last_step starts at 0, so a first value of 0.9 shows the starting
    // picture unchanged.
    if (step != trunc_i32(state->last_step)) {
        state->last_step = static_cast<float>(step);
        spread(n, bpp == 8 ? 1 : 3, img);
    }
    // The picture lives in the state and is only copied out, because dst may be a buffer mapped
    // for writing, which must not be read.
    std::memcpy(dst, img, size);
}

void generate_cosine_bands(unsigned n, const float* u, std::uint8_t* dst) {
    const float* table = cos_table();
    const std::uint32_t o = static_cast<std::uint32_t>(trunc_i32(u[0]));
    // 4096 divides 2^32, so unsigned overflow and negative steps keep the right phase: -1 masks to
    // 4095, one step short of a full turn.
    auto t = [table](std::uint32_t i) { return table[4096 + (i & 4095u)]; };
    std::vector<float> col_red(n), col_green(n);
    for (std::uint32_t x = 0; x < n; ++x) {
        col_red[x] = t(o + 10u * x);
        col_green[x] = t(10u * o + 10u * x + 10000u);
    }
    for (std::uint32_t y = 0; y < n; ++y) {
        const float row_red = t(10u * (y + o));
        const float row_green = t(y + o + 1000u);
        std::uint8_t* row = dst + static_cast<std::size_t>(y) * n * 3;
        for (std::uint32_t x = 0; x < n; ++x) {
            // Two cosines add up to -2..2, so the product can reach -510..510, beyond a byte,
            // before low8 is applied.
            row[x * 3 + 0] = low8(trunc_i32((col_red[x] + row_red) * 255.0f));
            row[x * 3 + 1] = low8(trunc_i32((col_green[x] + row_green) * 255.0f));
            row[x * 3 + 2] = 255;
        }
    }
}

}  // namespace

std::size_t dynamic_texture_bytes(unsigned width, unsigned height, unsigned bpp) {
    return static_cast<std::size_t>(width) * height * (bpp == 8 ? 1 : 3);
}

DynamicTextureStatePtr dynamic_texture_init_state(std::uint8_t type, unsigned width, unsigned height,
                                                  unsigned bpp) {
    // The other types compute their picture from the values alone and need no state.
    if (type != DYN_SPREADING) return nullptr;
    DynamicTextureStatePtr state(new DynamicTextureState);
    const std::size_t size = dynamic_texture_bytes(width, height, bpp);
    state->image.assign(size, 0);
    state->last_step = 0.0f;
    // A fixed seed gives the same starting picture on each run. It also restarts the sequence that
    // existing spreading textures draw from.
    random_generator().reseed(5);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    const double fcount = static_cast<double>(count);
    // One pixel in 400 is lit: 163 for 256 x 256, none below 400 pixels. A position drawn twice
    // keeps the later colour.
    for (std::size_t i = 0; i < count / 400; ++i) {
        const std::size_t at = static_cast<std::size_t>(trunc_i32(fcount * random_unit()));
        if (bpp == 8) {
            // Gives 64..255, and spread copies 8-bit pixels above 64, so nearly all of these can
            // grow.
            state->image[at] = low8(trunc_i32(192.0 * random_unit() + 64.0));
        } else {
            for (int c = 0; c < 3; ++c) state->image[at * 3 + c] = low8(trunc_i32(256.0 * random_unit()));
        }
    }
    return state;
}

void dynamic_texture_free_state(std::uint8_t /*type*/, DynamicTextureStatePtr& state) { state.reset(); }

// Tells dynamic_texture_update how many entries of param_vars to read for this type.
int dynamic_texture_value_count(std::uint8_t type) {
    if (type == DYN_RAMPS) return 2;
    return type <= DYN_COSINE_BANDS ? 1 : 0;
}

// Generators work on a width x width picture, so dst must have room for that many pixels; the
// height is not used. values needs two entries for DYN_RAMPS and one for the other types.
void dynamic_texture_generate(std::uint8_t type, unsigned width, unsigned /*height*/, unsigned bpp,
                              const float* values, DynamicTextureState* state, std::uint8_t* dst) {
    const unsigned n = width;
    switch (type) {
        case DYN_RAMPS: generate_ramps(n, bpp, values, dst); return;
        case DYN_PLASMA: generate_plasma(n, bpp, values, dst); return;
        case DYN_SPREADING: generate_spreading(n, bpp, values, state, dst); return;
        case DYN_ROTATING_PLASMA: generate_rotating_plasma(n, bpp, values, dst); return;
        case DYN_COSINE_BANDS:
            // generate_cosine_bands writes three bytes per pixel, so an 8-bit texture of this type
            // goes to the black fill below.
            if (bpp != 8) {
                generate_cosine_bands(n, values, dst);
                return;
            }
            break;
        default: break;
    }
    std::memset(dst, 0, dynamic_texture_bytes(n, n, bpp));
}

}  // namespace qv

// ---------------------------------------------------------------------------
// Textures.

namespace qv {
namespace {

// Generates into the pixel buffer bound to GL_PIXEL_UNPACK_BUFFER, re-specified
// first so that the driver need not wait for the previous upload.
void generate_into_unpack_buffer(const Effect2D& e, const float* values, std::size_t size) {
    glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
    void* mapped = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
    // The mapping is for writing only, which suits the generators, since they do not read dst
    // back.
    if (mapped != nullptr) {
        dynamic_texture_generate(e.type, e.width, e.height, e.bpp, values, e.gen_state.get(),
                                 static_cast<std::uint8_t*>(mapped));
        // Must come before the upload: GL may not read from a buffer that is still mapped.
        glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
        return;
    }
    // A buffer that cannot be mapped is filled from memory instead.
    std::vector<std::uint8_t> image(size);
    dynamic_texture_generate(e.type, e.width, e.height, e.bpp, values, e.gen_state.get(), image.data());
    glBufferSubData(GL_PIXEL_UNPACK_BUFFER, 0, static_cast<GLsizeiptr>(size), image.data());
}

}  // namespace

void dynamic_texture_create(Effect2D& e, SlotTable<Variable>& variables, bool use_pbo) {
    // Comes before the first generate call, which would give black for the spreading type without
    // a state.
    e.gen_state = dynamic_texture_init_state(e.type, e.width, e.height, e.bpp);
    float values[kEffectParams] = {};
    // Stops at the first zero entry, so {5, 0, 7} reads variable 5 alone. Values not read stay 0.
    for (int k = 0; k < kEffectParams && e.param_vars[k] != 0; ++k) {
        values[k] = variable_value_at(variables, e.param_vars[k], 0);
    }
    const std::size_t size = dynamic_texture_bytes(e.width, e.height, e.bpp);
    const unsigned channels = e.bpp == 8 ? 1 : 3;
    const std::uint32_t internal_format = texture_format_gl(e.texture_format);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    e.texture = texture;
    if (!use_pbo) {
        std::vector<std::uint8_t> image(size);
        dynamic_texture_generate(e.type, e.width, e.height, e.bpp, values, e.gen_state.get(), image.data());
        glBindTexture(GL_TEXTURE_2D, texture);
        upload_texture_2d(e.width, e.height, channels, internal_format, image.data());
    } else {
        GLuint pbo = 0;
        glGenBuffers(1, &pbo);
        e.pbo = pbo;
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
        generate_into_unpack_buffer(e, values, size);
        glBindTexture(GL_TEXTURE_2D, texture);
        // With a buffer bound to GL_PIXEL_UNPACK_BUFFER the pointer counts as an offset, so
        // nullptr means the start of that buffer.
        upload_texture_2d(e.width, e.height, channels, internal_format, nullptr);
    }
    apply_texture_filters(GL_TEXTURE_2D, dynamic_texture_filters());
    // Left bound, the buffer would make later uploads treat their memory pointers as offsets into
    // it.
    if (use_pbo) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

void dynamic_texture_update(std::uint32_t number, SlotTable<Effect2D>& effects, SlotTable<Variable>& variables,
                            DemoTime time, bool use_pbo) {
    Effect2D* e = effects.at(number);
    if (e == nullptr) return;
    float values[kEffectParams] = {};
    const std::uint32_t at = static_cast<std::uint32_t>(trunc_i32(static_cast<float>(time)));
    const int count = dynamic_texture_value_count(e->type);
    // Unlike dynamic_texture_create, this skips a zero entry and goes on to the next one, leaving
    // that value at 0.
    for (int k = 0; k < count; ++k) {
        if (e->param_vars[k] != 0) values[k] = variable_value_at(variables, e->param_vars[k], at);
    }
    const std::size_t size = dynamic_texture_bytes(e->width, e->height, e->bpp);
    const GLenum format = e->bpp == 8 ? GL_LUMINANCE : GL_RGB;
    const int alignment = upload_alignment(e->width, e->bpp == 8 ? 1 : 3);
    // Rows are written without padding, while GL assumes by default that rows start on multiples
    // of 4 bytes. An RGB row 2 pixels wide has 6 bytes, and GL would step 8.
    if (alignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // An effect created without a pixel buffer has pbo 0 and takes the memory path even when
    // use_pbo is set.
    if (use_pbo && e->pbo != 0) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, e->pbo);
        generate_into_unpack_buffer(*e, values, size);
        glBindTexture(GL_TEXTURE_2D, e->texture);
        // Replaces the pixels in the existing storage, so size and bpp must still be those the
        // texture was created with.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, e->width, e->height, format, GL_UNSIGNED_BYTE, nullptr);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    } else {
        std::vector<std::uint8_t> image(size);
        dynamic_texture_generate(e->type, e->width, e->height, e->bpp, values, e->gen_state.get(), image.data());
        glBindTexture(GL_TEXTURE_2D, e->texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, e->width, e->height, format, GL_UNSIGNED_BYTE, image.data());
    }
    // Puts back the GL default that the check above relies on.
    if (alignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Returns true when the texture was generated again. Repeated calls with the same time cost
// nothing, so several users of one texture in a frame share a single update.
bool dynamic_texture_refresh(std::uint32_t number, SlotTable<Effect2D>& effects, SlotTable<Variable>& variables,
                             DemoTime time, bool use_pbo) {
    Effect2D* e = effects.at(number);
    if (e == nullptr || e->last_time == time) return false;
    dynamic_texture_update(number, effects, variables, time, use_pbo);
    // Recorded here and not in dynamic_texture_update, so a direct call to that function does not
    // stop the next refresh.
    e->last_time = time;
    return true;
}

}  // namespace qv
