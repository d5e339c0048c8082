// The material code's view of the rest of the Demo: Variables, Lights and the
// textures behind built-in texture numbers.
#include "material/material_internal.h"

namespace qv {

float material_value(Demo& demo, DynamicValue v, bool dynamic, std::uint32_t time) {
    if (!dynamic) return v.constant();
    Variable* variable = demo.variables.at(v.variable());
    if (variable == nullptr) return 0.0f;
    (void)time;
    return 0.0f;
}

float light_value(Demo& demo, const Light& light, int k, std::uint32_t time) {
    if (k < 0 || k > 8) return 0.0f;
    const bool dynamic = ((light.dynamic_mask >> k) & 1u) != 0;
    return material_value(demo, light.values[static_cast<std::size_t>(k)], dynamic, time);
}

StageTexture resolve_stage_texture(Demo& demo, std::uint32_t number, std::uint32_t time,
                                   bool use_pbo) {
    StageTexture result;
    const QVTexture* t = stage_qvtexture(demo, number);
    if (t == nullptr) return result;
    result.present = true;
    result.cube = t->type == kQVTextureCubemap;
    (void)time;
    (void)use_pbo;
    return result;
}

void reference_stage_texture(Demo& demo, std::uint32_t number) {
    const QVTexture* t = stage_qvtexture(demo, number);
    if (t == nullptr || t->id <= 0) return;
    const auto id = static_cast<std::size_t>(t->id);
    switch (t->type) {
        case 0: demo.procedural_textures.add_reference(id); break;
        case 1: demo.bitmaps.add_reference(id); break;
        case 2: demo.effects.add_reference(id); break;
        case 3: demo.cubemaps.add_reference(id); break;
        default: break;
    }
}

}  // namespace qv
