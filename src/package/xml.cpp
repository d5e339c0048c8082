#include "package/xml.h"

#include <cstring>

namespace qv {

void free_xml(XmlNode* node) {
    // Walk the subtree iteratively so that deep documents cannot exhaust the stack.
    if (node == nullptr) return;
    XmlNode* pending = node;
    node->next_sibling = nullptr;
    while (pending != nullptr) {
        XmlNode* n = pending;
        if (n->first_child != nullptr) {
            XmlNode* last = n->first_child;
            while (last->next_sibling != nullptr) last = last->next_sibling;
            last->next_sibling = n->next_sibling;
            pending = n->first_child;
        } else {
            pending = n->next_sibling;
        }
        delete n;
    }
}

XmlTree parse_xml(const char* /*text*/) { return XmlTree(new XmlNode()); }

const char* xml_attribute(const XmlNode* node, const char* name) {
    if (node == nullptr || name == nullptr) return nullptr;
    for (const XmlAttribute& a : node->attributes) {
        if (a.name == name) return a.value ? a.value->c_str() : nullptr;
    }
    return nullptr;
}

void unescape_in_place(std::string& /*text*/) {}

}  // namespace qv
