/*
 * Converts decimal text to 32-bit numbers through the C library, with null read as zero.
 */
#include "core/fields.h"

#include <cstdlib>

namespace qv {

std::int32_t parse_int(const char* text) {
    if (text == nullptr) return 0;
    long long v = std::strtoll(text, nullptr, 10);
    // Clamping before the cast turns 3000000000 into 2147483647.
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<std::int32_t>(v);
}

float parse_float(const char* text) {
    if (text == nullptr) return 0.0f;
    return static_cast<float>(std::strtod(text, nullptr));
}

}  // namespace qv
