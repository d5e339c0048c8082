#pragma once
// Reading document values: decimal numbers from attributes and texts, bounded
// text fields. A missing attribute or text reads as empty, hence 0.
#include <cstdint>

#include "core/fields.h"
#include "package/xml.h"

namespace qv {

inline std::int32_t attr_int(const XmlNode* node, const char* name) {
    return parse_int(xml_attribute(node, name));
}
inline float attr_float(const XmlNode* node, const char* name) {
    return parse_float(xml_attribute(node, name));
}
inline std::int32_t text_int(const XmlNode* node) { return parse_int(xml_text(node)); }
inline float text_float(const XmlNode* node) { return parse_float(xml_text(node)); }

template <std::size_t N>
void attr_field(TextField<N>& field, const XmlNode* node, const char* name) {
    copy_field(field, xml_attribute(node, name));
}

// Whether the node's name is exactly `name`.
bool node_named(const XmlNode* node, const char* name);

// The n-th child (0-based), or nullptr.
const XmlNode* nth_child(const XmlNode* node, int n);

}  // namespace qv
