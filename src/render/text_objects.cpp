#include "render/text_objects.h"

namespace qv {

namespace {

// Lower-case glyph of each letter a .. z; the upper-case glyph follows it.
constexpr int kLetterGlyph[26] = {0,  4,  6,  8,  10, 14, 16, 18, 20, 24, 26, 28, 30,
                                  32, 34, 42, 44, 46, 50, 52, 54, 62, 64, 66, 68, 70};

}  // namespace

int glyph_of_byte(std::uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') return kLetterGlyph[byte - 'a'];
    if (byte >= 'A' && byte <= 'Z') return kLetterGlyph[byte - 'A'] + 1;
    if (byte >= '0' && byte <= '9') return 74 + (byte - '0');
    switch (byte) {
        case ' ': return 86;
        case '!': return 73;
        case '&': return 84;
        case '/': return 85;
        case '?': return 72;
        case 0xC3:
        case 0xC5: return kGlyphEscape;
        default: return kGlyphSkip;
    }
}

int glyph_of_second_byte(std::uint8_t byte) {
    switch (byte) {
        case 0xA1: return 2;   // á
        case 0x81: return 3;   // Á
        case 0xA9: return 12;  // é
        case 0x89: return 13;  // É
        case 0xAD: return 22;  // í
        case 0x8D: return 23;  // Í
        case 0xB3: return 36;  // ó
        case 0x93: return 37;  // Ó
        case 0xB6: return 38;  // ö
        case 0x96: return 39;  // Ö
        case 0x91: return 40;  // ő
        case 0x90: return 41;  // Ő
        case 0x99: return 48;  // ř
        case 0x98: return 49;  // Ř
        case 0xBA: return 56;  // ú
        case 0x9A: return 57;  // Ú
        case 0xBC: return 58;  // ü
        case 0x9C: return 59;  // Ü
        case 0xB1: return 60;  // ű
        case 0xB0: return 61;  // Ű
        default: return kGlyphSkip;
    }
}

int next_glyph(const TextField<kTextBytes>& text, std::size_t& pos) {
    while (pos < kTextBytes && text[pos] != '\0') {
        int g = glyph_of_byte(static_cast<std::uint8_t>(text[pos]));
        ++pos;
        if (g == kGlyphEscape) {
            // The end of the text after a lead byte ends the text: nothing beyond
            // the terminator is read.
            if (pos >= kTextBytes || text[pos] == '\0') return -1;
            g = glyph_of_second_byte(static_cast<std::uint8_t>(text[pos]));
            ++pos;
        }
        if (g >= 0) return g;
    }
    return -1;
}

}  // namespace qv
