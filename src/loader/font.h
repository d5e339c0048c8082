#pragma once
// Fonts: for each of the 87 glyphs (in the glyph order of render/text_objects.h)
// a model, a material and a bitmap, with the glyph's offset and width along
// the text's x axis. Needs: nothing.
#include <array>
#include <cstdint>

#include "core/fields.h"

namespace qv {

constexpr int kFontGlyphs = 87;

struct Font {
    TextField<32> name{};
    std::array<std::uint16_t, kFontGlyphs> models{};
    std::array<std::uint16_t, kFontGlyphs> materials{};
    std::array<std::uint32_t, kFontGlyphs> bitmaps{};
    std::array<float, kFontGlyphs> offsets{};
    std::array<float, kFontGlyphs> widths{};
};

}  // namespace qv
