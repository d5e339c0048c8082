#pragma once
// Number conventions shared by the image generators: float and double to
// integer by truncation toward zero (values outside the 32-bit range and NaN
// give the most negative integer, as the SSE conversion does), bytes kept as
// the low 8 bits, and the generators' linear congruential random sequence.
#include <cstdint>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QV_HAVE_SSE2_CVT 1
#endif

namespace qv {

inline std::int32_t trunc_i32(float v) {
#ifdef QV_HAVE_SSE2_CVT
    return _mm_cvttss_si32(_mm_set_ss(v));
#else
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
#endif
}

inline std::int32_t trunc_i32(double v) {
#ifdef QV_HAVE_SSE2_CVT
    return _mm_cvttsd_si32(_mm_set_sd(v));
#else
    if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
#endif
}

// trunc(floor(v)): the largest integer not above v, with the same result as
// trunc for values outside the 32-bit range and NaN.
inline std::int32_t floor_i32(float v) {
    std::int32_t t = trunc_i32(v);
    if (t != std::numeric_limits<std::int32_t>::min() && static_cast<float>(t) > v) --t;
    return t;
}

// Truncation through a 64-bit integer (out of range and NaN: the most negative).
inline std::int64_t trunc_i64(float v) {
    if (!(v >= -9223372036854775808.0f && v < 9223372036854775808.0f)) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(v);
}

// The seed of the random layers: trunc through 64 bits, low 32 bits kept.
inline std::uint32_t seed_from(float v) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(trunc_i64(v)));
}

inline std::uint8_t low8(std::int32_t v) { return static_cast<std::uint8_t>(v); }

// Values above 255 become 255; negative values keep their low 8 bits.
inline std::uint8_t cap255(std::int32_t v) { return static_cast<std::uint8_t>(v > 255 ? 255 : v); }

// Clamped to 0..255.
inline std::uint8_t clamp255(std::int32_t v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Remainder with a non-negative result: v mod n in 0..n-1 (n > 0).
inline std::int32_t wrap_mod(std::int32_t v, std::int32_t n) {
    const std::int32_t r = v % n;
    return r < 0 ? r + n : r;
}

// Non-negative remainder by a fixed n, a mask when n is a power of two.
struct Wrapper {
    std::int32_t n;
    std::int32_t mask;  // n - 1 for a power of two, else -1
    explicit Wrapper(std::int32_t size) : n(size), mask(size > 0 && (size & (size - 1)) == 0 ? size - 1 : -1) {}
    std::int32_t operator()(std::int32_t v) const { return mask >= 0 ? (v & mask) : wrap_mod(v, n); }
};

// s <- s * 1103515245 + 12345; yields ((s >> 16) & 0x7FFF) / 32768.
struct LayerRandom {
    std::uint32_t s;
    float next() {
        s = s * 1103515245u + 12345u;
        return static_cast<float>((s >> 16) & 0x7FFFu) * (1.0f / 32768.0f);
    }
};

}  // namespace qv
