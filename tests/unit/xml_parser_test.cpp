// The document parser: its state table as a table of small documents and the
// trees they must give, plus attribute lookup, unescaping and deep documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/xml.h"

namespace qv {
namespace {

// A compact picture of a tree: name (~ when absent), attributes in parentheses
// (value in double quotes, ~ when absent), text in single quotes, children in
// brackets separated by ';'.
std::string picture(const XmlNode* top) {
    std::string out;
    std::vector<const XmlNode*> open;
    const XmlNode* n = top;
    for (;;) {
        out += n->name ? *n->name : "~";
        if (!n->attributes.empty()) {
            out += '(';
            for (std::size_t i = 0; i < n->attributes.size(); ++i) {
                if (i > 0) out += ',';
                const XmlAttribute& a = n->attributes[i];
                out += a.name + "=" + (a.value ? "\"" + *a.value + "\"" : "~");
            }
            out += ')';
        }
        if (n->text) out += "'" + *n->text + "'";
        if (n->first_child != nullptr) {
            out += '[';
            open.push_back(n);
            n = n->first_child;
            continue;
        }
        while (n != top && n->next_sibling == nullptr) {
            n = open.back();
            open.pop_back();
            out += ']';
        }
        if (n == top) return out;
        out += ';';
        n = n->next_sibling;
    }
}

struct ParseCase {
    const char* what;
    const char* text;
    const char* tree;
};

TEST(XmlParser, StateTable) {
    const ParseCase cases[] = {
        {"empty text", "", "~"},
        {"only character data", "hello", "~"},
        {"self-closed element with two attributes", "<a x=\"1\" y=\"2\"/>", "~[a(x=\"1\",y=\"2\")]"},
        {"leaf text", "<a>hello</a>", "~[a'hello']"},
        {"blanks around a child are not text", "<a> <b/> </a>", "~[a[b]]"},
        {"texts verbatim, no trimming or decoding", "<a> &lt;x&amp;\r\n </a>",
         "~[a' &lt;x&amp;\r\n ']"},
        {"comment inside a leaf joins the text", "<a>x<!--c-->y</a>", "~[a'x<!--c-->y']"},
        {"lone > inside a comment", "<a><!-- > --></a>", "~[a'<!-- > -->']"},
        {"comment in an element with children", "<a><!--c--><b/></a>", "~[a[b]]"},
        {"comment at top level hides tags", "<!-- <a> --><b/>", "~[b]"},
        {"minimal comment", "<a><!---->t</a>", "~[a'<!---->t']"},
        {"blank before = belongs to the name", "<a x =\"1\"/>", "~[a(x =\"1\")]"},
        {"> in a quoted value ends the start tag", "<a x=\"1>2\"></a>", "~[a(x=~)'2\">']"},
        {"/> in a quoted value ends the element", "<r><a x=\"p/>q</r>", "~[r[a(x=~)]]"},
        {"/> in a comment ends the element", "<r><a><!-- x/> --></a></r><z/>", "~[r[a];z]"},
        {"/> in character data ends the element", "<a>t/>u</a><b/>", "~[a;b]"},
        {"XML declaration skipped", "<?xml version=\"1.0\"?><a/>", "~[a]"},
        {"processing instruction in a leaf moves the mark", "<a>x<?p?>y</a>", "~[a'y']"},
        {"DOCTYPE is character data of the root", "<!DOCTYPE a><a/>", "~[a]"},
        {"<! without -- is character data", "<a>x<!y</a>", "~[a'x<!y']"},
        {"closing tag names are not compared", "<a><b></c><d/></x>", "~[a[b;d]]"},
        {"nesting and siblings", "<a><b/><c>t</c></a><d/>", "~[a[b;c't'];d]"},
        {"data between and after siblings is discarded", "<a>x<b/>y<c/>z</a>", "~[a[b;c]]"},
        {"text after a self-closed sibling is discarded", "<a/>text<b/>", "~[a;b]"},
        {"values may hold <, = and single quotes", "<a v=\"<='\"/>", "~[a(v=\"<='\")]"},
        {"empty value", "<a v=\"\"/>", "~[a(v=\"\")]"},
        {"unquoted value is not read: next quote fills it", "<a x=1 y=\"2\"/>", "~[a(x=\"2\")]"},
        {"attribute without = makes no pair", "<a b>t</a>", "~[a't']"},
        {"> while awaiting the quote", "<a b=>t</a>", "~[a(b=~)'t']"},
        {"all six whitespace characters", "<a\tx=\"1\"\ny=\"2\"\vz=\"3\"\fw=\"4\"\r/>",
         "~[a(x=\"1\",y=\"2\",z=\"3\",w=\"4\")]"},
        {"tag filler before the name is ignored", "< -\"=a>t</a>", "~[a't']"},
        {"nameless element", "<>t</>", "~[~'t']"},
        {"slash inside a name", "<a/b>t</a/b>", "~[a/b't']"},
        {"< inside a name", "<a<b>t</a>", "~[a<b't']"},
        {"filler inside a tag", "<a - / x=\"1\"/>", "~[a(x=\"1\")]"},
        {"bytes at or above 0x80 are ordinary", "<\xe9 \xff=\"\x80\">\xa0</\xe9>",
         "~[\xe9(\xff=\"\x80\")'\xa0']"},
        {"stray closing tag at top level", "hi</x><a/>", "~[a]"},
        {"stray closing tags after an element", "<a/></x></y><b/>", "~[a;b]"},
        {"closing tag with nothing before it", "<a></a>", "~[a]"},
        {"unterminated start tag name", "<a><b", "~[a[~]]"},
        {"unterminated value", "<a><b x=\"1", "~[a[b(x=~)]]"},
        {"unterminated element keeps no text", "<a>text", "~[a]"},
        {"unterminated comment", "<a><!-- never", "~[a]"},
        {"unterminated closing tag", "<a>t</a", "~[a't']"},
    };
    for (const ParseCase& c : cases) {
        const XmlTree root = parse_xml(c.text);
        ASSERT_NE(root, nullptr) << c.what;
        EXPECT_EQ(picture(root.get()), c.tree) << c.what;
    }
}

TEST(XmlParser, ParentLinksAndRoot) {
    const XmlTree root = parse_xml("<a><b/><c><d/></c></a><e/>");
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_FALSE(root->name);
    EXPECT_FALSE(root->text);
    const XmlNode* a = root->first_child;
    const XmlNode* b = a->first_child;
    const XmlNode* c = b->next_sibling;
    const XmlNode* d = c->first_child;
    const XmlNode* e = a->next_sibling;
    EXPECT_EQ(a->parent, root.get());
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(c->parent, a);
    EXPECT_EQ(d->parent, c);
    EXPECT_EQ(e->parent, root.get());
    EXPECT_EQ(root->next_sibling, nullptr);
}

TEST(XmlParser, NullTextGivesBareRoot) {
    const XmlTree root = parse_xml(nullptr);
    EXPECT_EQ(picture(root.get()), "~");
}

TEST(XmlAttribute, FirstExactMatch) {
    const XmlTree root = parse_xml("<a x=\"1\" xy=\"2\" x=\"3\" n=\"4>\" s =\"5\"/>");
    const XmlNode* a = root->first_child;
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(xml_attribute(a, "x"), "1");
    EXPECT_STREQ(xml_attribute(a, "xy"), "2");
    EXPECT_EQ(xml_attribute(a, "X"), nullptr);
    EXPECT_EQ(xml_attribute(a, ""), nullptr);
    EXPECT_EQ(xml_attribute(a, "s"), nullptr);  // stored as "s "
    EXPECT_EQ(xml_attribute(a, "n"), nullptr);  // value never closed
    EXPECT_EQ(xml_attribute(root.get(), "x"), nullptr);
    EXPECT_EQ(xml_attribute(nullptr, "x"), nullptr);
    EXPECT_EQ(xml_attribute(a, nullptr), nullptr);
}

TEST(XmlAttribute, AbsentValueHidesLaterPairOfSameName) {
    // The first pair named x has no value: lookup answers none, not the second.
    XmlNode node;
    node.attributes.push_back({"x", std::nullopt});
    node.attributes.push_back({"x", std::string("2")});
    EXPECT_EQ(xml_attribute(&node, "x"), nullptr);
}

TEST(XmlUnescape, OnlyLtAndGt) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"a &lt; b &gt; c", "a < b > c"},
        {"&lt;&gt;&lt;", "<><"},
        {"&amp;lt;", "&amp;lt;"},
        {"&&lt;", "&<"},
        {"&lt", "&lt"},
        {"&gt", "&gt"},
        {"&LT;", "&LT;"},
        {"&quot;&apos;", "&quot;&apos;"},
        {"x&lt;", "x<"},
        {"&lt;&", "<&"},
    };
    for (const auto& [in, want] : cases) {
        std::string s = in;
        unescape_in_place(s);
        EXPECT_EQ(s, want) << in;
    }
}

TEST(XmlParser, DeepAndWideDocumentsNeedNoDeepStack) {
    constexpr int kDepth = 300000;
    std::string deep;
    deep.reserve(kDepth * 7 + 8);
    for (int i = 0; i < kDepth; ++i) deep += "<a>";
    deep += "x";
    for (int i = 0; i < kDepth; ++i) deep += "</a>";
    {
        const XmlTree root = parse_xml(deep.c_str());
        int depth = 0;
        const XmlNode* n = root.get();
        while (n->first_child != nullptr) {
            n = n->first_child;
            ++depth;
        }
        EXPECT_EQ(depth, kDepth);
        EXPECT_EQ(xml_text(n), std::string("x"));
    }
    // Unclosed nesting is freed as well.
    deep.resize(kDepth * 3);
    { const XmlTree root = parse_xml(deep.c_str()); }

    std::string wide;
    for (int i = 0; i < 200000; ++i) wide += "<b v=\"1\"/>";
    const XmlTree root = parse_xml(wide.c_str());
    int count = 0;
    for (const XmlNode* n = root->first_child; n != nullptr; n = n->next_sibling) ++count;
    EXPECT_EQ(count, 200000);
}

}  // namespace
}  // namespace qv
