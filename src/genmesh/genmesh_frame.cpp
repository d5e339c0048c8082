// The per-frame update of generated meshes: parameter Variables evaluated at
// the object time, then the generator.
#include "genmesh/genmesh.h"
#include "render/variable.h"

namespace qv {

void update_genmesh(SlotTable<Genmesh>& genmeshes, SlotTable<Variable>& variables,
                    std::uint16_t number, std::uint32_t time) {
    Genmesh* g = genmeshes.at(number);
    if (g == nullptr) return;
    GenmeshParams params{};
    const int count = genmesh_parameter_count(g->type);
    for (int k = 0; k < count; ++k) {
        // Number 0 and numbers that do not resolve read as 0.
        params[k] = variable_value_at(variables, g->parameters[k], time);
    }
    genmesh_update(*g, params);
}

}  // namespace qv
