#pragma once
// The document parser: one forgiving left-to-right pass building a tree of
// elements, attributes and leaf texts. Texts are kept verbatim.
#include <memory>
#include <optional>
#include <string>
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

// Parses a NUL-terminated text; never fails. Returns the synthetic root.
XmlTree parse_xml(const char* text);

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
