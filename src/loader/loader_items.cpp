// "Variable", "Light" and "QVTexture" items.
#include "loader/doc_read.h"
#include "loader/item_readers.h"

namespace qv {

void read_variable(LoadContext& ctx, const XmlNode* item) {
    const std::uint16_t number = ctx.demo.variables.add();
    if (number == 0) return;
    Variable& v = *ctx.demo.variables.at(number);
    attr_field(v.name, item, "name");
    v.type = static_cast<std::uint8_t>(attr_int(item, "type"));
    v.loop_type = static_cast<std::uint8_t>(attr_int(item, "loop_type"));
    v.loop_begin = attr_float(item, "loop_begin");
    v.loop_end = attr_float(item, "loop_end");
    v.segment_count = 0;
    v.cached_time = 0xFFFFFFFFu;
    v.cached_value = 0.0f;
    v.cache_valid = false;
    for (const XmlNode* seg = item->first_child; seg != nullptr && v.segment_count < kVariableSegments;
         seg = seg->next_sibling) {
        const int k = v.segment_count;
        v.segment_kind[k] = static_cast<std::uint8_t>(attr_int(seg, "type"));
        v.segment_length[k] = static_cast<std::uint32_t>(attr_int(seg, "length"));
        int j = 0;
        for (const XmlNode* p = seg->first_child; p != nullptr && j < kSegmentParams;
             p = p->next_sibling, ++j) {
            v.params[k][j] = text_float(p);
        }
        ++v.segment_count;
    }
}

void read_light(LoadContext& ctx, const XmlNode* item) {
    const std::uint16_t number = ctx.demo.lights.add();
    if (number == 0) return;
    Light& light = *ctx.demo.lights.at(number);
    attr_field(light.name, item, "name");
    light.dynamic_mask = 0;
    const XmlNode* group = item->first_child;
    for (int g = 0; g < 3 && group != nullptr; ++g, group = group->next_sibling) {
        const XmlNode* value = group->first_child;
        for (int j = 0; j < 3 && value != nullptr; ++j, value = value->next_sibling) {
            const int k = 3 * g + j;
            if (read_dynamic_value(value, ctx.demo.variables, light.values[k])) {
                light.dynamic_mask = static_cast<std::uint16_t>(light.dynamic_mask | (1u << k));
            }
        }
    }
}

void read_qvtexture(LoadContext& ctx, const XmlNode* item) {
    const std::uint16_t number = ctx.demo.qv_textures.add();
    if (number == 0) return;
    QVTexture& t = *ctx.demo.qv_textures.at(number);
    t.type = static_cast<std::uint8_t>(attr_int(item, "type"));
    t.id = attr_int(item, "id");
}

}  // namespace qv
