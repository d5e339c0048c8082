#pragma once
// A small 5 x 7 pixel font for the preview's overlay: digits, capital letters
// (small letters are drawn as capitals) and a little punctuation, as rows of
// bits for glBitmap. Needs: nothing.
#include <array>
#include <cstdint>

namespace qv {

constexpr int kOverlayGlyphWidth = 5;
constexpr int kOverlayGlyphHeight = 7;

// The rows of a character, top row first; bit 7 of a row is its leftmost
// pixel. Characters the font lacks are blank.
std::array<std::uint8_t, kOverlayGlyphHeight> overlay_glyph(char c);

}  // namespace qv
