// Reading "Material" and "Light" elements and releasing what materials own.
#include <cstring>
#include <string>

#include "material/material.h"
#include "material/material_internal.h"
#include "package/doc_read.h"

namespace qv {
namespace {

// Settings read from "value" as a byte (low 8 bits kept).
struct ByteSetting {
    const char* name;
    // The pointer to member lets read_child store all of these settings with one loop, so a new
    // byte setting needs its field in MaterialSettings and a row in the table below.
    std::uint8_t MaterialSettings::*field;
};
constexpr ByteSetting kByteSettings[] = {
    {"backface_culling", &MaterialSettings::backface_culling},
    {"depth_test", &MaterialSettings::depth_test},
    {"normalization", &MaterialSettings::normalization},
    {"wireframe", &MaterialSettings::wireframe},
    {"blend_function", &MaterialSettings::blend_function},
    {"fogtype", &MaterialSettings::fogtype},
    {"enable_glsl", &MaterialSettings::enable_glsl},
};

// Animatable settings: a constant when "type" is exactly "static", otherwise a
// Variable number.
struct AnimatableSetting {
    const char* name;
    DynamicValue MaterialSettings::*field;
    // The bit has to belong to the same setting as the field: it decides whether the stored
    // DynamicValue is later taken as a float or as a Variable number.
    std::uint8_t bit;
};
constexpr AnimatableSetting kAnimatableSettings[] = {
    {"red", &MaterialSettings::red, MAT_DYN_RED},
    {"green", &MaterialSettings::green, MAT_DYN_GREEN},
    {"blue", &MaterialSettings::blue, MAT_DYN_BLUE},
    {"alpha", &MaterialSettings::alpha, MAT_DYN_ALPHA},
    {"linewidth", &MaterialSettings::linewidth, MAT_DYN_LINEWIDTH},
    {"fogstart", &MaterialSettings::fogstart, MAT_DYN_FOGSTART},
    {"fogend", &MaterialSettings::fogend, MAT_DYN_FOGEND},
};

// Light numbers.
struct LightSetting {
    const char* name;
    std::uint32_t MaterialSettings::*field;
};
constexpr LightSetting kLightSettings[] = {
    {"light1", &MaterialSettings::light1},
    {"light2", &MaterialSettings::light2},
    {"fogcolor", &MaterialSettings::fogcolor},
};

// The position in this array is the stage index, so "texture1" fills element 0 of the per-stage
// arrays and "texture3" element 2.
constexpr const char* kTextureChildren[kMaterialStages] = {"texture1", "texture2", "texture3"};

// Values outside 0-255 wrap rather than clamp: 257 is stored as 1 and -1 as 255.
std::uint8_t attr_byte(const XmlNode* node, const char* name) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(attr_int(node, name)) & 0xFFu);
}

std::uint32_t attr_number(const XmlNode* node, const char* name) {
    return static_cast<std::uint32_t>(attr_int(node, name));
}

void read_animatable(const MaterialTables& tables, Material& m, const AnimatableSetting& s, const XmlNode* child) {
    const char* type = xml_attribute(child, "type");
    // The comparison is case-sensitive and a missing "type" also counts as not static, so such a
    // value is read as a Variable number.
    if (type != nullptr && std::strcmp(type, "static") == 0) {
        m.*s.field = DynamicValue::from_float(attr_float(child, "value"));
        // Clearing the bit matters when the same element occurs twice: a static value after an
        // animated one must not leave its float marked as a Variable number.
        m.dynamic_mask = static_cast<std::uint8_t>(m.dynamic_mask & ~s.bit);
    } else {
        const std::uint32_t variable = attr_number(child, "value");
        m.*s.field = DynamicValue::from_variable(variable);
        // Bits of different settings add up: with red (1) and alpha (8) both animated,
        // dynamic_mask ends as 9.
        m.dynamic_mask = static_cast<std::uint8_t>(m.dynamic_mask | s.bit);
        tables.variables.add_reference(variable);
    }
}

// The element text, "&lt;" and "&gt;" decoded.
std::string shader_text(const XmlNode* child) {
    const char* t = xml_text(child);
    // A std::string must not be built from a null pointer, so an element without text gives an
    // empty shader text.
    std::string text = t != nullptr ? t : "";
    unescape_in_place(text);
    return text;
}

// Attribute names count from 1 and slots from 0: "u1" goes to slots[0], "u24" to slots[23]. Only
// the user record is filled here; the slots of a generated program are written by generate_glsl.
void read_uniform_slots(const MaterialTables& tables, Material& m, const XmlNode* child) {
    for (int k = 0; k < kShaderUniformSlots; ++k) {
        const std::string attr = "u" + std::to_string(k + 1);
        const std::uint32_t variable = attr_number(child, attr.c_str());
        m.user.slots[static_cast<std::size_t>(k)] = variable;
        // Number 0 means that no Variable feeds the slot, so there is nothing to reference.
        if (variable != 0) tables.variables.add_reference(variable);
    }
}

// Tries the setting tables first, then the texture stages, then the shader elements, and stops at
// the first name that matches. Each element overwrites what an earlier one of the same name
// stored. Returns false for an unknown name, which parse_material ignores.
bool read_child(const MaterialTables& tables, Material& m, const XmlNode* child) {
    for (const ByteSetting& s : kByteSettings) {
        if (node_named(child, s.name)) {
            m.*s.field = attr_byte(child, "value");
            return true;
        }
    }
    for (const AnimatableSetting& s : kAnimatableSettings) {
        if (node_named(child, s.name)) {
            read_animatable(tables, m, s, child);
            return true;
        }
    }
    for (const LightSetting& s : kLightSettings) {
        if (node_named(child, s.name)) {
            m.*s.field = attr_number(child, "value");
            tables.lights.add_reference(m.*s.field);
            return true;
        }
    }
    for (int i = 0; i < kMaterialStages; ++i) {
        if (!node_named(child, kTextureChildren[i])) continue;
        const auto si = static_cast<std::size_t>(i);
        m.texture[si] = attr_number(child, "value");
        m.wrapmode[si] = attr_byte(child, "wrapmode");
        m.cgenmode[si] = attr_byte(child, "cgenmode");
        m.rotation[si] = attr_byte(child, "rotation");
        m.function[si] = attr_byte(child, "function");
        reference_texture(tables.textures, m.texture[si]);
        return true;
    }
    if (node_named(child, "vertex_shader")) {
        m.user.vertex_text = shader_text(child);
        return true;
    }
    if (node_named(child, "fragment_shader")) {
        m.user.fragment_text = shader_text(child);
        return true;
    }
    if (node_named(child, "glsl_uniforms")) {
        read_uniform_slots(tables, m, child);
        return true;
    }
    return false;
}

// The texts must be generated before find_shared_program can compare them, and shared_from must be
// known before linking. A material that finds an equal earlier one compiles nothing itself and
// keeps only its texts and uniform slots.
void build_shader_path(const MaterialTables& tables, Material& m) {
    if (m.enable_glsl != 0) {
        link_program(m, ProgramKind::user, tables);
        return;
    }
    generate_glsl(m, tables.lights, tables.textures.qv_textures);
    m.generated->shared_from = find_shared_program(m, tables);
    if (m.generated->shared_from == 0) link_program(m, ProgramKind::generated, tables);
}

}  // namespace

std::unique_ptr<Material> copy_material_settings(const MaterialSettings& m) {
    auto copy = std::make_unique<Material>();
    // Assigns the base part alone. A whole Material cannot be copied because it holds unique_ptr
    // members and GL names; in the copy these keep their empty defaults.
    static_cast<MaterialSettings&>(*copy) = m;
    return copy;
}

Material* parse_material(const MaterialTables& tables, const XmlNode* element, bool glsl_mode,
                         bool active_path_only, const GlCaps& caps) {
    if (tables.materials.add() == 0) return nullptr;
    // The record just added is the last one, and slot numbers start at 1, so count() is its
    // number.
    Material& m = *tables.materials.at(tables.materials.count());
    attr_field(m.name, element, "name");
    for (const XmlNode* child = element != nullptr ? element->first_child : nullptr;
         child != nullptr; child = child->next_sibling) {
        read_child(tables, m, child);
    }

    // Both builders read the finished settings, so they run after all children. With
    // active_path_only set, exactly one of the two conditions holds; with it off, both do,
    // whatever glsl_mode says.
    if (!glsl_mode || !active_path_only) build_fixed_passes(m, caps);
    if (glsl_mode || !active_path_only) build_shader_path(tables, m);
    return &m;
}

// Deletes GL objects, so the context must be current. The plain settings and the record's place in
// the table stay. A second call finds null pointers and names of 0 and deletes nothing. Materials
// that borrowed this one's generated program get nullptr from chosen_program afterwards.
void release_material(Material& m) {
    m.passes.reset();
    m.generated.reset();
    m.user.vertex_shader.reset();
    m.user.fragment_shader.reset();
    m.user.program.reset();
    m.user.vertex_text.clear();
    // clear() alone keeps the string's capacity; shrink_to_fit asks for that memory back.
    m.user.vertex_text.shrink_to_fit();
    m.user.fragment_text.clear();
    m.user.fragment_text.shrink_to_fit();
}

void release_materials(SlotTable<Material>& materials) {
    for (std::size_t n = 1; n <= materials.count(); ++n) release_material(*materials.at(n));
}

std::uint32_t read_light(SlotTable<Light>& lights, SlotTable<Variable>& variables, const XmlNode* item) {
    const std::uint16_t number = lights.add();
    if (number == 0) return 0;
    Light& light = *lights.at(number);
    attr_field(light.name, item, "name");
    light.dynamic_mask = 0;
    const XmlNode* group = item->first_child;
    // Groups and their values are recognised by position, not by element name. Missing ones leave
    // the defaults in place and extra ones are ignored.
    for (int g = 0; g < 3 && group != nullptr; ++g, group = group->next_sibling) {
        const XmlNode* value = group->first_child;
        for (int j = 0; j < 3 && value != nullptr; ++j, value = value->next_sibling) {
            // The second value of the third group has g = 2 and j = 1, so k = 7, which is position
            // y, and its mask bit is 0x80.
            const int k = 3 * g + j;
            if (read_dynamic_value(value, variables, light.values[k])) {
                light.dynamic_mask = static_cast<std::uint16_t>(light.dynamic_mask | (1u << k));
            }
        }
    }
    return number;
}

}  // namespace qv
