// The growing text (append_format) and the node-tree writer (xml_to_text).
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
    append_format(t, "%s", std::string(40, 'y').c_str());  // 6 + 40 + 3 = 49: 16 -> 32 -> 64
    EXPECT_EQ(t.capacity(), 64u);
    EXPECT_EQ(t.length(), 46u);
    EXPECT_EQ(t.view(), "abc12x" + std::string(40, 'y'));
    EXPECT_EQ(t.c_str()[t.length()], '\0');
}

TEST(AppendFormat, EmptyPiecesAndZeroInitialCapacity) {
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
        append_format(t, "%0*d", size, 7);
        append_format(t, ">");
        ASSERT_EQ(t.length(), static_cast<std::uint32_t>(size + 2)) << size;
        const std::string_view v = t.view();
        EXPECT_EQ(v.front(), '<');
        EXPECT_EQ(v.substr(1, static_cast<std::size_t>(size) - 1), std::string(size - 1, '0')) << size;
        EXPECT_EQ(v.substr(static_cast<std::size_t>(size), 2), "7>") << size;
        EXPECT_EQ(std::strlen(t.c_str()), t.length());
    }
}

TEST(AppendFormat, ManyAppendsKeepEverything) {
    GrowingText t(1);
    std::string want;
    for (int i = 0; i < 20000; ++i) {
        append_format(t, "%d,", i);
        want += std::to_string(i) + ",";
    }
    EXPECT_EQ(t.view(), want);
    EXPECT_GE(t.capacity(), t.length() + 3);
}

TEST(XmlToText, OneLineLeaf) {
    XmlNode a;
    a.name = "a";
    a.attributes.push_back({"x", std::string("1")});
    EXPECT_EQ(xml_to_text(&a), "<a x=\"1\"/>\n");
}

TEST(XmlToText, IndentedChildrenAndTexts) {
    const XmlTree root = parse_xml("<a k=\"v\"><b x=\"1\">t</b><c><d/><e>u v</e></c></a>");
    const std::string want =
        "<a k=\"v\">\n"
        "  <b x=\"1\">t</b>\n"
        "  <c>\n"
        "    <d/>\n"
        "    <e>u v</e>\n"
        "  </c>\n"
        "</a>\n";
    EXPECT_EQ(xml_to_text(root->first_child), want);
    // The root has no name; the top-level elements are its children, one level in.
    const std::string under_root =
        "<>\n"
        "  <a k=\"v\">\n"
        "    <b x=\"1\">t</b>\n"
        "    <c>\n"
        "      <d/>\n"
        "      <e>u v</e>\n"
        "    </c>\n"
        "  </a>\n"
        "</>\n";
    EXPECT_EQ(xml_to_text(root.get()), under_root);
}

TEST(XmlToText, RootAndAbsentParts) {
    const XmlTree root = parse_xml("<a><b x=\"1>\"></b></a><c y =\"2\">&lt;t&gt;</c>");
    const std::string want =
        "<>\n"
        "  <a>\n"
        "    <b x=\"\">\"></b>\n"
        "  </a>\n"
        "  <c y =\"2\">&lt;t&gt;</c>\n"
        "</>\n";
    EXPECT_EQ(xml_to_text(root.get()), want);
}

TEST(XmlToText, TextWinsOverChildrenAndSiblingsOfTheTopAreLeftOut) {
    XmlNode a;
    a.name = "a";
    a.text = "t";
    auto* child = new XmlNode();
    child->name = "lost";
    a.first_child = child;
    XmlNode sibling;
    sibling.name = "s";
    a.next_sibling = &sibling;
    EXPECT_EQ(xml_to_text(&a), "<a>t</a>\n");
    a.text.reset();
    EXPECT_EQ(xml_to_text(&a), "<a>\n  <lost/>\n</a>\n");
    a.next_sibling = nullptr;
    a.first_child = nullptr;
    free_xml(child);
    EXPECT_EQ(xml_to_text(nullptr), "");
}

TEST(XmlToText, WrittenTreeParsesBackToTheSameTree) {
    const char* doc =
        "<Demo title=\"t\"><Layers><Layer type=\"3\" v=\"a'b\"/><Layer>12 34</Layer></Layers>"
        "<Scene><Object n=\"\"><M>x</M></Object></Scene></Demo>";
    const XmlTree first = parse_xml(doc);
    const std::string text = xml_to_text(first->first_child);
    const XmlTree second = parse_xml(text.c_str());
    EXPECT_EQ(xml_to_text(second->first_child), text);
}

TEST(XmlToText, IndentationGrowsWithDepth) {
    constexpr int kDepth = 1000;
    std::string doc;
    for (int i = 0; i < kDepth; ++i) doc += "<n>";
    const XmlTree root = parse_xml(doc.c_str());
    const std::string text = xml_to_text(root->first_child);
    // Level i: 2i blanks + "<n>\n" on the way down, the same plus "/" on the way
    // up, except the innermost element, which is "<n/>\n".
    std::size_t want = 0;
    for (std::size_t i = 0; i + 1 < kDepth; ++i) want += 2 * i * 2 + 4 + 5;
    want += 2 * (kDepth - 1) + 5;
    EXPECT_EQ(text.size(), want);
}

}  // namespace
}  // namespace qv
