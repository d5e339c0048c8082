#pragma once
// Fixed-size text fields and the decimal number conversions used for document values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv {

// A text field of N bytes. A text that fills the whole field has no terminator,
// so readers always bound their reads by N.
template <std::size_t N>
using TextField = std::array<char, N>;

// Copies src into the field, cut at N bytes; the rest of the field is zeroed.
// A null src reads as the empty text.
template <std::size_t N>
void copy_field(TextField<N>& field, const char* src) {
    std::size_t i = 0;
    if (src != nullptr) {
        for (; i < N && src[i] != '\0'; ++i) field[i] = src[i];
    }
    for (; i < N; ++i) field[i] = '\0';
}

template <std::size_t N>
std::string_view field_view(const TextField<N>& field) {
    std::size_t len = 0;
    while (len < N && field[len] != '\0') ++len;
    return std::string_view(field.data(), len);
}

// Decimal integer with strtol semantics (leading blanks and sign, stops at the
// first non-digit, no digits gives 0), saturating at the 32-bit range so that
// every build narrows overlong values the same way. Null reads as 0.
std::int32_t parse_int(const char* text);

// Decimal floating point with strtod semantics, converted to single precision.
// Null reads as 0.
float parse_float(const char* text);

}  // namespace qv
