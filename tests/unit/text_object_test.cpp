// Text objects: the byte-to-glyph map, the two-byte accented letters and the
// cursor rules of the layout.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "render/text_objects.h"

namespace qv {
namespace {

TextField<kTextBytes> text_of(const std::string& bytes) {
    TextField<kTextBytes> t{};
    for (std::size_t i = 0; i < bytes.size() && i < kTextBytes; ++i) t[i] = bytes[i];
    return t;
}

std::vector<int> glyphs_of(const TextField<kTextBytes>& text) {
    std::vector<int> out;
    std::size_t pos = 0;
    for (int g = next_glyph(text, pos); g >= 0; g = next_glyph(text, pos)) out.push_back(g);
    return out;
}

TEST(GlyphMap, SingleBytes) {
    const std::pair<char, int> cases[] = {
        {'a', 0},  {'A', 1},  {'b', 4},  {'B', 5},  {'c', 6},  {'C', 7},  {'d', 8},  {'D', 9},
        {'e', 10}, {'E', 11}, {'f', 14}, {'F', 15}, {'g', 16}, {'G', 17}, {'h', 18}, {'H', 19},
        {'i', 20}, {'I', 21}, {'j', 24}, {'J', 25}, {'k', 26}, {'K', 27}, {'l', 28}, {'L', 29},
        {'m', 30}, {'M', 31}, {'n', 32}, {'N', 33}, {'o', 34}, {'O', 35}, {'p', 42}, {'P', 43},
        {'q', 44}, {'Q', 45}, {'r', 46}, {'R', 47}, {'s', 50}, {'S', 51}, {'t', 52}, {'T', 53},
        {'u', 54}, {'U', 55}, {'v', 62}, {'V', 63}, {'w', 64}, {'W', 65}, {'x', 66}, {'X', 67},
        {'y', 68}, {'Y', 69}, {'z', 70}, {'Z', 71}, {'?', 72}, {'!', 73}, {'0', 74}, {'1', 75},
        {'2', 76}, {'3', 77}, {'4', 78}, {'5', 79}, {'6', 80}, {'7', 81}, {'8', 82}, {'9', 83},
        {'&', 84}, {'/', 85}, {' ', 86},
    };
    std::vector<bool> mapped(256, false);
    for (const auto& [byte, glyph] : cases) {
        const auto b = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(glyph_of_byte(b), glyph) << byte;
        mapped[b] = true;
    }
    EXPECT_EQ(glyph_of_byte(0xC3), kGlyphEscape);
    EXPECT_EQ(glyph_of_byte(0xC5), kGlyphEscape);
    mapped[0xC3] = mapped[0xC5] = true;
    for (int b = 0; b < 256; ++b) {
        if (!mapped[static_cast<std::size_t>(b)]) {
            EXPECT_EQ(glyph_of_byte(static_cast<std::uint8_t>(b)), kGlyphSkip) << b;
        }
    }
}

TEST(GlyphMap, EveryAccentedLetterAsUtf8) {
    // The font's glyph order puts each accented letter after its base letter.
    const std::pair<const char*, int> cases[] = {
        {"\u00e1", 2},  {"\u00c1", 3},  {"\u00e9", 12}, {"\u00c9", 13}, {"\u00ed", 22},
        {"\u00cd", 23}, {"\u00f3", 36}, {"\u00d3", 37}, {"\u00f6", 38}, {"\u00d6", 39},
        {"\u0151", 40}, {"\u0150", 41}, {"\u0159", 48}, {"\u0158", 49}, {"\u00fa", 56},
        {"\u00da", 57}, {"\u00fc", 58}, {"\u00dc", 59}, {"\u0171", 60}, {"\u0170", 61},
    };
    for (const auto& [letter, glyph] : cases) {
        EXPECT_EQ(glyphs_of(text_of(letter)), std::vector<int>{glyph}) << letter;
    }
    // Both lead bytes share the second table.
    EXPECT_EQ(glyphs_of(text_of("\xC3\xA1")), std::vector<int>{2});
    EXPECT_EQ(glyphs_of(text_of("\xC5\xA1")), std::vector<int>{2});
    EXPECT_EQ(glyph_of_second_byte('a'), kGlyphSkip);
    EXPECT_EQ(glyph_of_second_byte(0xC3), kGlyphSkip);
    EXPECT_EQ(glyph_of_second_byte(0xA0), kGlyphSkip);
}

TEST(GlyphMap, UnmappedAndBrokenSequencesAreSkipped) {
    const struct {
        std::string bytes;
        std::vector<int> glyphs;
    } cases[] = {
        {"AB", {1, 5}},
        {"a\xE9z", {0, 70}},   // single-byte e-acute: not in the map
        {"a.b,c", {0, 4, 6}},  // unmapped punctuation
        {"ab\xC3", {0, 4}},    // lone lead byte at the end
        {"\xC3", {}},
        {"\xC3"
         "A"
         "B",
         {5}},                 // the byte after a lead byte is taken, mapped or not
        {"\xC3\xC3\xA1", {}},  // a lead byte after a lead byte is that second byte
        {"\xE2\x82\xAC"
         "1",
         {75}},  // a three-byte sequence of unmapped bytes
        {"\xA1"
         "a",
         {0}},  // a continuation byte on its own
    };
    for (const auto& c : cases) EXPECT_EQ(glyphs_of(text_of(c.bytes)), c.glyphs) << c.bytes;
}

TEST(GlyphMap, FullFieldWithoutTerminator) {
    const std::string full(32, 'a');
    EXPECT_EQ(glyphs_of(text_of(full)), std::vector<int>(32, 0));
    // A lead byte in the last byte of a full field reads nothing beyond it.
    std::string lead(31, 'b');
    lead += '\xC3';
    EXPECT_EQ(glyphs_of(text_of(lead)), std::vector<int>(31, 4));
    // The text ends at the first NUL; bytes after it are never read.
    TextField<kTextBytes> t = text_of("ab");
    t[3] = 'c';
    EXPECT_EQ(glyphs_of(t), (std::vector<int>{0, 4}));
}

// --------------------------------------------------------------- layout ---

struct Placed {
    int glyph;
    float cursor;
    bool operator==(const Placed&) const = default;
};

void PrintTo(const Placed& p, std::ostream* os) {
    *os << "glyph " << p.glyph << " at " << p.cursor;
}

class TextLayout : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t g = 0; g < kFontGlyphs; ++g) {
            font.models[g] = 1;
            font.materials[g] = 1;
            font.widths[g] = 1.0f;
        }
    }
    // Lays out the text; glyphs listed in `undrawable` report that they could not be drawn.
    std::vector<Placed> layout(const std::string& text, std::vector<int> undrawable = {}) {
        std::vector<Placed> out;
        end = layout_text(text_of(text), font, [&](int g, float c) {
            for (int u : undrawable) {
                if (u == g) return false;
            }
            out.push_back({g, c});
            return true;
        });
        return out;
    }
    Font font;
    float end = 0.0f;
};

TEST_F(TextLayout, GlyphsFollowEachOtherByTheirWidths) {
    EXPECT_EQ(layout("AB"), (std::vector<Placed>{{1, 0.0f}, {5, 1.0f}}));
    EXPECT_EQ(end, 2.0f);
}

TEST_F(TextLayout, OffsetsShiftTheGlyphButNotTheAdvance) {
    font.offsets[1] = 0.25f;  // A
    font.widths[5] = 2.0f;    // B
    font.offsets[5] = 0.5f;
    // A at 0 - 0.25; cursor -0.25 + 1 + 0.25 = 1; B at 1 - 0.5; cursor 0.5 + 2 + 0.5.
    EXPECT_EQ(layout("AB"), (std::vector<Placed>{{1, -0.25f}, {5, 0.5f}}));
    EXPECT_EQ(end, 3.0f);
}

TEST_F(TextLayout, GlyphWithoutModelAdvancesByWidthLessOffset) {
    font.models[86] = 0;  // space
    font.offsets[86] = 0.2f;
    EXPECT_EQ(layout("a b"), (std::vector<Placed>{{0, 0.0f}, {4, (1.0f - 0.2f) + 1.0f}}));
}

TEST_F(TextLayout, UndrawableGlyphLeavesTheCursorShiftedByItsOffset) {
    font.offsets[6] = 0.5f;  // c
    EXPECT_EQ(layout("acb", {6}), (std::vector<Placed>{{0, 0.0f}, {4, 0.5f}}));
    EXPECT_EQ(end, 1.5f);
}

TEST_F(TextLayout, SkippedBytesDoNotMoveTheCursor) {
    EXPECT_EQ(layout("a\xE9.\xC3"
                     "Ab"),
              (std::vector<Placed>{{0, 0.0f}, {4, 1.0f}}));
    EXPECT_EQ(layout("\xC3\xA1"
                     "a"),
              (std::vector<Placed>{{2, 0.0f}, {0, 1.0f}}));
    EXPECT_EQ(layout(""), std::vector<Placed>{});
    EXPECT_EQ(end, 0.0f);
}

}  // namespace
}  // namespace qv
