// Loading, per-frame updating and releasing generated meshes.
#include "core/variable.h"
#include "genmesh/genmesh.h"
#include "package/doc_read.h"

namespace qv {

// A "Genmesh" item: attributes "name" and "type", then the Variable numbers of
// its children named exactly "p", in order (at most 32; children with other
// names are passed over).
std::uint32_t read_genmesh(SlotTable<Genmesh>& table, SlotTable<Variable>& variables, const XmlNode* item) {
    const std::uint16_t slot = table.add();
    if (slot == 0) return 0;
    Genmesh& g = *table.at(table.count());
    attr_field(g.name, item, "name");
    g.type = static_cast<std::uint8_t>(attr_int(item, "type"));
    genmesh_create(g);

    int n = 0;
    for (const XmlNode* child = item != nullptr ? item->first_child : nullptr;
         child != nullptr && n < kGenmeshParameterSlots; child = child->next_sibling) {
        if (!node_named(child, "p")) continue;
        const auto number = static_cast<std::uint16_t>(text_int(child));
        g.parameters[n++] = number;
        variables.add_reference(number);
    }
    return slot;
}

void release_genmeshes(SlotTable<Genmesh>& genmeshes) {
    for (std::size_t n = 1; n <= genmeshes.count(); ++n) genmesh_release(*genmeshes.at(n));
}

// The per-frame update: the type's parameter Variables evaluated at the object
// time (0 and numbers that do not resolve read as 0.0), then the generator.
void update_genmesh(SlotTable<Genmesh>& genmeshes, SlotTable<Variable>& variables, std::uint16_t number,
                    DemoTime time) {
    Genmesh* g = number != 0 ? genmeshes.at(number) : nullptr;
    if (g == nullptr) return;
    GenmeshParams params{};
    const int count = genmesh_parameter_count(g->type);
    for (int i = 0; i < count && i < static_cast<int>(params.size()); ++i) {
        params[static_cast<std::size_t>(i)] =
            variable_value_at(variables, g->parameters[static_cast<std::size_t>(i)], time);
    }
    genmesh_update(*g, params);
}

}  // namespace qv
