#pragma once
// Reading document values: decimal numbers from attributes and texts, bounded
// text fields, dynamic values. A missing attribute or text reads as empty,
// hence 0. Needs: nothing.
#include <cstdint>

#include "core/dynamic_value.h"
#include "core/fields.h"
#include "core/slot_table.h"
#include "core/variable.h"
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


// Reads a DynamicValue element: "type" exactly "dynamic" makes "value" a
// Variable number (its reference count is raised) and returns true; anything
// else reads "value" as a float constant and returns false. A null element
// gives the constant 0.
bool read_dynamic_value(const XmlNode* element, SlotTable<Variable>& variables,
                        DynamicValue& out);

}  // namespace qv
