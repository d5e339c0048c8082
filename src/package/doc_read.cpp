/*
 * Matches node names and reads values that are either a constant or a reference to a numbered
 * variable.
 */
#include "package/doc_read.h"

#include <cstring>

namespace qv {

bool node_named(const XmlNode* node, const char* name) {
    const char* n = xml_name(node);
    return n != nullptr && std::strcmp(n, name) == 0;
}

bool read_dynamic_value(const XmlNode* element, SlotTable<Variable>& variables,
                        DynamicValue& out) {
    const char* type = xml_attribute(element, "type");
    if (type != nullptr && std::strcmp(type, "dynamic") == 0) {
        const std::int32_t number = attr_int(element, "value");
        out = DynamicValue::from_variable(static_cast<std::uint32_t>(number));
        // Each read of a dynamic element adds one reference, so reading the same element twice
        // counts twice.
        variables.add_reference(static_cast<std::uint32_t>(number));
        return true;
    }
    out = DynamicValue::from_float(attr_float(element, "value"));
    return false;
}

}  // namespace qv
