/*
 * Compares a node's name exactly and steps along the sibling list to a child, giving false or
 * nullptr when nothing fits.
 */
#include "loader/doc_read.h"

#include <cstring>

namespace qv {

bool node_named(const XmlNode* node, const char* name) {
    const char* n = xml_name(node);
    return n != nullptr && std::strcmp(n, name) == 0;
}

const XmlNode* nth_child(const XmlNode* node, int n) {
    if (node == nullptr) return nullptr;
    const XmlNode* c = node->first_child;
    for (int i = 0; c != nullptr && i < n; ++i) c = c->next_sibling;
    return c;
}

}  // namespace qv
