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
    // Holds the ancestors whose bracket is still open. An explicit stack replaces recursion, and
    // parent links are not used, so a wrong parent link would not show in a picture.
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
        // Closes as many levels as end here: after the b of <a><b/></a> it writes two brackets and
        // gives "~[a[b]]". Testing for top first keeps back() off an empty stack, since every node
        // below top has its parent stacked.
        while (n != top && n->next_sibling == nullptr) {
            n = open.back();
            open.pop_back();
            out += ']';
        }
        // Siblings of the starting node are not visited, so a picture covers exactly one subtree.
        if (n == top) return out;
        out += ';';
        n = n->next_sibling;
    }
}

struct ParseCase {
    const char* what;
    const char* text;
    // Expected picture() of the root. The root has no name, so each of these strings starts with
    // "~".
    const char* tree;
};

TEST(XmlParser, StateTable) {
    // Several rows follow from one rule: a tag end counts even inside quotes. In <a x="1>2"></a>
    // the tag stops after 1, x is left without a value, and 2"> becomes text. In <a>t/>u</a><b/>
    // the "/>" ends a, u is loose data, the closing tag is stray, and b becomes a sibling. Leaf
    // text is a raw slice from a mark to the closing tag, which is why comments stay in it and an
    // instruction that moves the mark drops the text before it.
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
        // Even cut-off or empty text must give a root. The check has to stop the test, because
        // picture() dereferences the node.
        ASSERT_NE(root, nullptr) << c.what;
        EXPECT_EQ(picture(root.get()), c.tree) << c.what;
        // Asking for the side table never changes the tree.
        XmlSourceMap source;
        // Parses the same text again with a side table, so that both modes are held to one
        // expected tree.
        const XmlTree mapped = parse_xml(c.text, &source);
        EXPECT_EQ(picture(mapped.get()), c.tree) << c.what << " (with the source map)";
    }
}

// Where the parser found the text not well-formed: each case gives the issues
// in the order they are found, as kind and byte offset.
struct IssueCase {
    const char* what;
    const char* text;
    std::vector<std::pair<XmlIssueKind, std::uint32_t>> issues;
};

TEST(XmlSourceMap, IssuesOfMalformedTexts) {
    using K = XmlIssueKind;
    // Offsets count bytes from 0 and point at the construct concerned: in <a><b>t</c></a> the
    // wrong closing tag starts at 7. For a text that ends inside a value, the unterminated
    // construct comes first, at the end of the text, followed by the open elements from the
    // outermost inwards.
    const IssueCase cases[] = {
        {"well-formed", "<?xml version=\"1.0\"?>\n<!-- c --><a x=\"1\"><b/><c>t</c></a>\n", {}},
        {"unclosed element", "<a><b>t</b>", {{K::unclosed_element, 0}}},
        {"two unclosed elements", "<a><b>", {{K::unclosed_element, 0}, {K::unclosed_element, 3}}},
        {"mismatched closing tag", "<a><b>t</c></a>", {{K::mismatched_closing_tag, 7}}},
        {"stray closing tag", "<a/></b>", {{K::stray_closing_tag, 4}}},
        {"second top-level element", "<a/><b/>", {{K::content_outside_document, 4}}},
        {"text after the document", "<a/> tail", {{K::content_outside_document, 4}}},
        {"nameless element", "<>t</>", {{K::nameless_element, 0}}},
        {"blank before the name", "< a/>", {{K::nameless_element, 0}}},
        {"attribute without value", "<a b>t</a>", {{K::attribute_without_value, 3}}},
        {"blank before =", "<a x =\"1\"/>", {{K::blank_before_equals, 4}}},
        {"unquoted value", "<a x=1 y=\"2\"/>", {{K::unquoted_value, 5}}},
        {"> inside a value", "<a x=\"1>2\"></a>", {{K::tag_end_in_value, 7}}},
        {"/> inside a value", "<r><a x=\"p/>q</r>", {{K::slash_in_value, 10}, {K::text_beside_children, 12}}},
        {"text beside children", "<a>x<b/>y</a>", {{K::text_beside_children, 3}, {K::text_beside_children, 8}}},
        {"comments beside children are not text", "<a><!-- x --><b/><!-- y --></a>", {}},
        {"document ends in a value", "<a><b x=\"1",
         {{K::unterminated_construct, 10}, {K::unclosed_element, 0}, {K::unclosed_element, 3}}},
    };
    for (const IssueCase& c : cases) {
        XmlSourceMap source;
        // The returned tree is dropped at the end of this statement. Only the issues, which hold a
        // kind and an offset, are read afterwards; looking up elements would need nodes that are
        // gone.
        parse_xml(c.text, &source);
        std::vector<std::pair<XmlIssueKind, std::uint32_t>> got;
        for (const XmlIssue& i : source.issues) got.emplace_back(i.kind, i.offset);
        // Vector equality also fixes the order and the number of issues, so an extra report fails
        // as well as a missing one.
        EXPECT_EQ(got, c.issues) << c.what;
    }
}

TEST(XmlSourceMap, SpansOfNamesValuesAndTexts) {
    const std::string text = "<doc>\n  <item name=\"one\" v=\"2\">text</item>\n  <leaf/>\n</doc>";
    XmlSourceMap source;
    // Element sources are looked up by node address, so root has to stay alive for as long as
    // source.find is used.
    const XmlTree root = parse_xml(text.c_str(), &source);
    // Spans are half-open byte ranges, hence end - begin as the length.
    auto at = [&text](XmlSpan s) { return text.substr(s.begin, s.end - s.begin); };
    const XmlNode* doc = root->first_child;
    const XmlNode* item = doc->first_child;
    const XmlNode* leaf = item->next_sibling;
    const XmlElementSource* d = source.find(doc);
    const XmlElementSource* i = source.find(item);
    const XmlElementSource* l = source.find(leaf);
    // All three lookups are checked together before any of the pointers is followed.
    ASSERT_TRUE(d != nullptr && i != nullptr && l != nullptr);
    EXPECT_EQ(at(d->name), "doc");
    EXPECT_TRUE(d->closed);
    // The tag span covers the start tag with both angle brackets but not the content. For a
    // self-closed element that is the whole element, and it counts as closed.
    EXPECT_EQ(at(i->tag), "<item name=\"one\" v=\"2\">");
    ASSERT_EQ(i->attribute_names.size(), 2u);
    EXPECT_EQ(at(i->attribute_names[1]), "v");
    // Value spans leave out the quotes.
    EXPECT_EQ(at(i->attribute_values[0]), "one");
    EXPECT_EQ(at(i->text), "text");
    EXPECT_EQ(at(l->tag), "<leaf/>");
    EXPECT_TRUE(l->closed);
    // The root is made by the parser and has no place in the text, so it has no entry.
    EXPECT_EQ(source.find(root.get()), nullptr);

    const LineIndex lines(text.c_str());
    const TextPosition p = lines.position(i->attribute_values[1].begin);
    EXPECT_EQ(p.line, 2u);
    EXPECT_EQ(p.column, 23u);
    EXPECT_EQ(lines.position(0).line, 1u);
    EXPECT_EQ(lines.position(l->tag.begin).column, 3u);
}

TEST(XmlParser, ParentLinksAndRoot) {
    // Covers what picture() cannot show, the parent links. Top-level elements have the root as
    // their parent, and siblings share one parent instead of pointing at each other.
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
    // A null text gives the same bare root as an empty one, so callers get a tree to walk in both
    // cases.
    EXPECT_EQ(picture(root.get()), "~");
}

TEST(XmlAttribute, FirstExactMatch) {
    // x appears twice to show that the first pair wins, and xy shows that a common prefix is not a
    // match. The > after 4 already ends the start tag, so n is left without a value, and the rest
    // of the text, s included, is character data.
    const XmlTree root = parse_xml("<a x=\"1\" xy=\"2\" x=\"3\" n=\"4>\" s =\"5\"/>");
    const XmlNode* a = root->first_child;
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(xml_attribute(a, "x"), "1");
    EXPECT_STREQ(xml_attribute(a, "xy"), "2");
    // Names are compared with their case, and an empty name matches nothing here.
    EXPECT_EQ(xml_attribute(a, "X"), nullptr);
    EXPECT_EQ(xml_attribute(a, ""), nullptr);
    EXPECT_EQ(xml_attribute(a, "s"), nullptr);  // stored as "s "
    EXPECT_EQ(xml_attribute(a, "n"), nullptr);  // value never closed
    EXPECT_EQ(xml_attribute(root.get(), "x"), nullptr);
    // A null node or a null name answers null, so a lookup can follow a search for a child that
    // may be absent.
    EXPECT_EQ(xml_attribute(nullptr, "x"), nullptr);
    EXPECT_EQ(xml_attribute(a, nullptr), nullptr);
}

TEST(XmlAttribute, AbsentValueHidesLaterPairOfSameName) {
    // The first pair named x has no value: lookup answers none, not the second.
    XmlNode node;
    // Building the node by hand tests the lookup alone, whatever pairs the parser would make.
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
    // Only the complete four-character forms are replaced. In "&&lt;" the first & is kept and the
    // second still starts a match, so the scan must not skip past it. "&amp;lt;" stays as it is
    // because no "&lt;" occurs in it, and a form cut off at the end of the string is left alone.
    for (const auto& [in, want] : cases) {
        std::string s = in;
        unescape_in_place(s);
        EXPECT_EQ(s, want) << in;
    }
}

TEST(XmlParser, DeepAndWideDocumentsNeedNoDeepStack) {
    constexpr int kDepth = 300000;
    std::string deep;
    // Each level takes 7 bytes, 3 for the opening tag and 4 for the closing one; the 8 extra bytes
    // leave room for the text.
    deep.reserve(kDepth * 7 + 8);
    for (int i = 0; i < kDepth; ++i) deep += "<a>";
    deep += "x";
    for (int i = 0; i < kDepth; ++i) deep += "</a>";
    {
        // The scope frees this tree before the string is cut down. Freeing is part of the test:
        // parsing or destroying 300000 levels with one call per level could exhaust the stack.
        const XmlTree root = parse_xml(deep.c_str());
        int depth = 0;
        const XmlNode* n = root.get();
        while (n->first_child != nullptr) {
            n = n->first_child;
            ++depth;
        }
        EXPECT_EQ(depth, kDepth);
        // The text belongs to the innermost element, which shows that the walk ended at the true
        // leaf.
        EXPECT_EQ(xml_text(n), std::string("x"));
    }
    // Unclosed nesting is freed as well.
    deep.resize(kDepth * 3);
    { const XmlTree root = parse_xml(deep.c_str()); }

    std::string wide;
    // The same danger lies sideways: releasing 200000 siblings by recursion along next_sibling
    // would nest just as deeply. This tree is freed when the test ends.
    for (int i = 0; i < 200000; ++i) wide += "<b v=\"1\"/>";
    const XmlTree root = parse_xml(wide.c_str());
    int count = 0;
    for (const XmlNode* n = root->first_child; n != nullptr; n = n->next_sibling) ++count;
    EXPECT_EQ(count, 200000);
}

}  // namespace
}  // namespace qv
