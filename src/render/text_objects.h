#pragma once
// Text objects: the bytes of a text become glyphs of a font, laid out along the
// object's x axis with a running cursor.
//
// Glyph numbers run in pairs, lower case first, through the alphabet with the
// accented letters after their base letters (reached as two-byte UTF-8
// sequences led by 0xC3 or 0xC5), then "?", "!", the digits, "&", "/" and space.
#include <cstddef>
#include <cstdint>

#include "core/fields.h"
#include "loader/font.h"

namespace qv {

// Results of the glyph map besides a glyph number 0 .. 86.
constexpr int kGlyphEscape = -1;  // a lead byte: the next byte decides
constexpr int kGlyphSkip = -2;    // the byte is ignored

constexpr std::size_t kTextBytes = 32;

// A single byte: glyph number, kGlyphEscape or kGlyphSkip.
int glyph_of_byte(std::uint8_t byte);
// The byte after a lead byte: glyph number or kGlyphSkip.
int glyph_of_second_byte(std::uint8_t byte);

// The next glyph of the text from byte position `pos` on, moving `pos` past the
// bytes it used; bytes that map to nothing are passed over. Returns -1 at the
// end of the text (the first NUL, or after the last byte of the field). A lead
// byte takes the byte after it even when that one maps to nothing; a lead byte
// followed by the end takes the end and gives -1.
int next_glyph(const TextField<kTextBytes>& text, std::size_t& pos);

// Walks the text with the font's offsets and widths, calling
// draw_glyph(glyph, cursor) for every glyph that has a model, with the cursor at
// which it sits (its offset already subtracted). draw_glyph returns whether it
// drew the glyph: a glyph it could not draw (its model or material does not
// resolve) does not advance the cursor. A glyph without a model advances the
// cursor by its width less its offset. Returns the final cursor.
template <typename DrawGlyph>
float layout_text(const TextField<kTextBytes>& text, const Font& font, DrawGlyph&& draw_glyph) {
    float c = 0.0f;
    std::size_t pos = 0;
    for (int g = next_glyph(text, pos); g >= 0; g = next_glyph(text, pos)) {
        const auto i = static_cast<std::size_t>(g);
        c = c - font.offsets[i];
        if (font.models[i] == 0) {
            c = c + font.widths[i];
            continue;
        }
        if (draw_glyph(g, c)) c = c + font.widths[i] + font.offsets[i];
    }
    return c;
}

}  // namespace qv
