// The growing text (append_format).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "package/text_builder.h"
#include "package/xml.h"

namespace qv {
namespace {

TEST(AppendFormat, CapacityDoublesWhileLengthPlusPiecePlusThreeExceedsIt) {
    GrowingText t(4);
    append_format(t, "%s", "abc");  // 0 + 3 + 3 > 4
    EXPECT_EQ(t.capacity(), 8u);
    EXPECT_EQ(t.length(), 3u);
    EXPECT_STREQ(t.c_str(), "abc");

    append_format(t, "%d", 12);  // 3 + 2 + 3 = 8: fits exactly
    EXPECT_EQ(t.capacity(), 8u);
    append_format(t, "x");  // 5 + 1 + 3 = 9 > 8
    EXPECT_EQ(t.capacity(), 16u);
    // One doubling would not be enough here, so the growth has to repeat until the piece fits.
    append_format(t, "%s", std::string(40, 'y').c_str());  // 6 + 40 + 3 = 49: 16 -> 32 -> 64
    EXPECT_EQ(t.capacity(), 64u);
    EXPECT_EQ(t.length(), 46u);
    EXPECT_EQ(t.view(), "abc12x" + std::string(40, 'y'));
    EXPECT_EQ(t.c_str()[t.length()], '\0');
}

TEST(AppendFormat, EmptyPiecesAndZeroInitialCapacity) {
    // Doubling 0 gives 0, so growth from this capacity needs a nonzero start before it can double.
    // Before the first append c_str() must already give a readable empty string.
    GrowingText t(0);
    EXPECT_STREQ(t.c_str(), "");
    append_format(t, "%s", "");
    EXPECT_EQ(t.length(), 0u);
    append_format(t, "%c%c", 'o', 'k');
    EXPECT_STREQ(t.c_str(), "ok");
}

TEST(AppendFormat, ExpansionsAroundTheScratchSize) {
    // 4095 characters fit the 4096-byte scratch with the NUL; 4096 and more are
    // formatted again into a block of their own. Every size must arrive whole.
    for (const int size : {4094, 4095, 4096, 4097, 10000, 100000}) {
        GrowingText t(16);
        append_format(t, "<");
        // The width comes from the size argument and 7 is padded with zeros: size 4094 gives 4093
        // zeros and then the 7. The marks on both sides show a piece that is cut short or
        // overwrites its neighbour.
        append_format(t, "%0*d", size, 7);
        append_format(t, ">");
        ASSERT_EQ(t.length(), static_cast<std::uint32_t>(size + 2)) << size;
        const std::string_view v = t.view();
        EXPECT_EQ(v.front(), '<');
        EXPECT_EQ(v.substr(1, static_cast<std::size_t>(size) - 1), std::string(size - 1, '0')) << size;
        EXPECT_EQ(v.substr(static_cast<std::size_t>(size), 2), "7>") << size;
        // strlen stops at the first NUL, so equal lengths mean that none landed inside the text.
        EXPECT_EQ(std::strlen(t.c_str()), t.length());
    }
}

TEST(AppendFormat, ManyAppendsKeepEverything) {
    // The text reaches 108890 characters, so starting from 1 makes the buffer grow many times with
    // content to carry over.
    GrowingText t(1);
    std::string want;
    for (int i = 0; i < 20000; ++i) {
        append_format(t, "%d,", i);
        want += std::to_string(i) + ",";
    }
    EXPECT_EQ(t.view(), want);
    EXPECT_GE(t.capacity(), t.length() + 3);
}

}  // namespace
}  // namespace qv
