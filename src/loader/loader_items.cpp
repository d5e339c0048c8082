// The item table, and the "Variable" and "Font" items.
#include <cstring>
#include <iterator>

#include "genmesh/genmesh.h"
#include "loader/item_readers.h"
#include "loader/loader.h"
#include "material/material.h"
#include "package/doc_read.h"
#include "texture/texture_items.h"

namespace qv {

// Each module reads its own items from the tables it needs.
const ItemType kItemTypes[13] = {
    {"Layer", [](LoadContext& c, const XmlNode* i) { read_layer(c.demo.layers, i); }},
    {"ProceduralTexture",
     [](LoadContext& c, const XmlNode* i) { read_procedural_texture(c.demo.procedural_textures, i, true); }},
    {"Model", read_model},
    {"Variable", read_variable},
    {"Light", [](LoadContext& c, const XmlNode* i) { read_light(c.demo.lights, c.demo.variables, i); }},
    {"Effect2D",
     [](LoadContext& c, const XmlNode* i) { read_effect2d(c.demo.effects, c.demo.variables, i, c.caps.pbo != 0); }},
    {"Bitmap",
     [](LoadContext& c, const XmlNode* i) {
         // The image readers get the package file too, because the image bytes are entries of
         // their own; it is null for documents read outside a package.
         read_bitmap(c.demo.bitmaps, i, c.package_file, c.caps.npot != 0, c.options.keep_pixels != 0);
     }},
    {"Cubemap",
     [](LoadContext& c, const XmlNode* i) {
         read_cubemap(c.demo.cubemaps, i, c.package_file, c.options.keep_pixels != 0);
     }},
    {"Font", read_font},
    {"QVTexture", [](LoadContext& c, const XmlNode* i) { read_qvtexture(c.demo.qv_textures, i); }},
    {"Material",
     [](LoadContext& c, const XmlNode* i) {
         parse_material(material_tables(c.demo), i, c.options.glsl_mode != 0, c.options.active_path_only != 0,
                        c.caps);
     }},
    {"Genmesh", [](LoadContext& c, const XmlNode* i) { read_genmesh(c.demo.genmeshes, c.demo.variables, i); }},
    {"Scene", read_scene},
};

// Names in the table win, compared exactly and with case. Only then does the prefix test send
// "Track", "Track1" or "Track12" to read_track. step_loader skips an item that gets nullptr.
ItemReader item_reader_for(const char* name) {
    if (name == nullptr) return nullptr;
    for (const ItemType& t : kItemTypes) {
        if (std::strcmp(name, t.name) == 0) return t.read;
    }
    if (std::strncmp(name, "Track", 5) == 0) return read_track;
    return nullptr;
}

// Adds a record and fills it in place; number 0 means there is no record, and the item is dropped.
// Each child is a segment and each of its children one parameter, in document order, whatever
// their element names.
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
    // cache_valid is false, so the cached time and value are just starting values, not a result
    // for that time.
    v.cached_time = 0xFFFFFFFFu;
    v.cached_value = 0.0f;
    v.cache_valid = false;
    // Segments past kVariableSegments are ignored, and so are parameters past kSegmentParams. k is
    // the slot being filled; segment_count goes up only after the slot is complete.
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

// A child's position picks its glyph: the first child fills slot 0, and children after the 87th
// are ignored. With fewer children the remaining slots are left as they were.
void read_font_fields(Font& font, SlotTable<Model>& models, SlotTable<Bitmap>& bitmaps, const XmlNode* item) {
    attr_field(font.name, item, "name");
    int i = 0;
    for (const XmlNode* child = item != nullptr ? item->first_child : nullptr; child != nullptr && i < kFontGlyphs;
         child = child->next_sibling, ++i) {
        font.models[i] = static_cast<std::uint16_t>(attr_int(child, "model"));
        // Models and bitmaps are counted as in use by this font; the material number is stored
        // without a count, as no material table is passed in. A missing attribute reads as 0 and
        // goes to add_reference as 0.
        models.add_reference(font.models[i]);
        font.materials[i] = static_cast<std::uint16_t>(attr_int(child, "material"));
        font.bitmaps[i] = static_cast<std::uint32_t>(attr_int(child, "bitmap"));
        bitmaps.add_reference(font.bitmaps[i]);
        font.offsets[i] = attr_float(child, "offset");
        font.widths[i] = attr_float(child, "width");
    }
}

void read_font(LoadContext& ctx, const XmlNode* item) {
    const std::uint16_t number = ctx.demo.fonts.add();
    if (number == 0) return;
    read_font_fields(*ctx.demo.fonts.at(number), ctx.demo.models, ctx.demo.bitmaps, item);
}

}  // namespace qv
