// Loading and releasing generated meshes.
#include "genmesh/genmesh.h"
#include "loader/doc_read.h"
#include "loader/item_readers.h"

namespace qv {

// A "Genmesh" item: attributes "name" and "type", then the Variable numbers of
// its children named exactly "p", in order (at most 32; children with other
// names are passed over).
void read_genmesh(LoadContext& ctx, const XmlNode* item) {
    SlotTable<Genmesh>& table = ctx.demo.genmeshes;
    const std::uint16_t slot = table.add();
    if (slot == 0) return;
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
        ctx.demo.variables.add_reference(number);
    }
}

void release_genmeshes(Demo& demo) {
    for (std::size_t n = 1; n <= demo.genmeshes.count(); ++n) {
        genmesh_release(*demo.genmeshes.at(n));
    }
}

}  // namespace qv

#include "render/variable.h"

namespace qv {

void update_genmesh(SlotTable<Genmesh>& genmeshes, SlotTable<Variable>& variables,
                    std::uint16_t number, std::uint32_t time) {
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
