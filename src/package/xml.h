#pragma once
// The document parser: one forgiving left-to-right pass building a tree of
// elements, attributes and leaf texts. Texts are kept verbatim. Needs: nothing.
//
// On request the parser also fills a side table, the XmlSourceMap: where each
// element, attribute and text stands in the text, and the places where the
// text is not well-formed XML (the parser reads on regardless). The tree and
// the parse itself are the same with or without it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

struct XmlAttribute {
    std::string name;
    std::optional<std::string> value;  // absent when the closing quote never came
};

struct XmlNode {
    std::optional<std::string> name;  // absent for the root and unfinished names
    std::vector<XmlAttribute> attributes;
    std::optional<std::string> text;  // leaf elements only; absent when empty
    XmlNode* next_sibling = nullptr;
    XmlNode* first_child = nullptr;
    XmlNode* parent = nullptr;
};

// Frees a node and everything below it without recursion.
void free_xml(XmlNode* node);

struct XmlNodeDeleter {
    void operator()(XmlNode* node) const { free_xml(node); }
};
using XmlTree = std::unique_ptr<XmlNode, XmlNodeDeleter>;

// Byte offsets into the parsed text, [begin, end).
struct XmlSpan {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

struct XmlElementSource {
    XmlSpan tag;   // the start tag, from its "<" up to and including its ">" or "/>"
    XmlSpan name;  // empty at the tag's start when the element has no name
    // Parallel to the node's attributes; a value without its closing quote
    // spans what was read of it.
    std::vector<XmlSpan> attribute_names;
    std::vector<XmlSpan> attribute_values;
    XmlSpan text;       // the leaf text, when the node has one
    XmlSpan content;    // from the end of the start tag to the start of the closing tag
    bool closed = false;  // by "/>" or by a closing tag
};

// A place where the text is not well-formed. What the parser made of it is
// in `what`, in words for the author.
enum class XmlIssueKind : std::uint8_t {
    unclosed_element,        // no closing tag before the text ends
    mismatched_closing_tag,  // "</b>" closing an element named a
    stray_closing_tag,       // a closing tag with no element open
    content_outside_document,  // another element, or text, beside the document element
    nameless_element,        // "<>" or "< a" with the name missing
    attribute_without_value, // a name not followed by =
    blank_before_equals,     // "name =": the blank becomes part of the name
    unquoted_value,          // = not followed by a double quote
    tag_end_in_value,        // ">" inside a value ends the start tag there
    slash_in_value,          // "/>" inside a value or a comment ends the element
    text_beside_children,    // character data next to child elements is dropped
    unterminated_construct,  // the text ends inside a tag, a value or a comment
};

struct XmlIssue {
    XmlIssueKind kind;
    std::uint32_t offset = 0;  // where it shows
    std::string what;
};

struct XmlSourceMap {
    std::unordered_map<const XmlNode*, XmlElementSource> elements;
    std::vector<XmlIssue> issues;

    const XmlElementSource* find(const XmlNode* node) const {
        const auto it = elements.find(node);
        return it == elements.end() ? nullptr : &it->second;
    }
};

// Parses a NUL-terminated text; never fails. Returns the synthetic root. With
// `source`, also fills the side table (cleared first).
XmlTree parse_xml(const char* text, XmlSourceMap* source = nullptr);

// 1-based line and column (in bytes) of a byte offset into a text.
struct TextPosition {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};

// Finds line and column of offsets in one text, after a single pass over it.
class LineIndex {
public:
    explicit LineIndex(const char* text);
    TextPosition position(std::uint32_t offset) const;

private:
    std::vector<std::uint32_t> line_starts_;
};

// The value of the first attribute named exactly `name`, or nullptr (also when
// that attribute has no value).
const char* xml_attribute(const XmlNode* node, const char* name);

// The node's name, or nullptr when absent.
inline const char* xml_name(const XmlNode* node) {
    return node != nullptr && node->name ? node->name->c_str() : nullptr;
}
// The node's text, or nullptr when absent.
inline const char* xml_text(const XmlNode* node) {
    return node != nullptr && node->text ? node->text->c_str() : nullptr;
}

// Replaces "&lt;" by "<" and "&gt;" by ">"; other "&" sequences stay.
void unescape_in_place(std::string& text);

}  // namespace qv
