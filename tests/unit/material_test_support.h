/*
 * Builds XML trees in memory and adds records straight to a Demo, so material tests need no
 * document file. Small helpers make Child values, colour and operator+ gather them into lists, and
 * material_element turns a list into a tree from which element_of takes the node to parse. The
 * tree must outlive that node pointer. Lights and textures skip the XML and go directly into the
 * Demo's tables.
 */
#pragma once
// Building "Material" elements and the Demo records they name, for the
// material tests.
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "loader/demo.h"
#include "package/xml.h"

namespace qv::materialtest {

struct Child {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    // Null leaves the node's text as it was made, while an empty string is stored as a text.
    const char* text = nullptr;
};

// A "Material" element named `name` with the given children, in order.
inline XmlTree material_element(const char* name, const std::vector<Child>& children) {
    // The handle holds only this root; the element and its children hang from it by raw pointers,
    // so each new node has to be linked in.
    XmlTree root(new XmlNode());
    auto* element = new XmlNode();
    element->name = "Material";
    element->parent = root.get();
    // A null name leaves the attribute out altogether, which is not the same as an empty name.
    if (name != nullptr) element->attributes.push_back({"name", std::string(name)});
    root->first_child = element;
    // Remembers the tail, so children are linked in list order without walking the chain.
    XmlNode* last = nullptr;
    for (const Child& c : children) {
        auto* n = new XmlNode();
        n->name = c.name;
        for (const auto& a : c.attributes) n->attributes.push_back({a.first, a.second});
        if (c.text != nullptr) n->text = std::string(c.text);
        n->parent = element;
        if (last == nullptr) {
            element->first_child = n;
        } else {
            last->next_sibling = n;
        }
        last = n;
    }
    return root;
}

// The pointer is borrowed and is valid only while root lives.
inline const XmlNode* element_of(const XmlTree& root) { return root->first_child; }

inline Child byte(const char* name, const char* value) { return {name, {{"value", value}}}; }
inline Child constant(const char* name, const char* value) {
    return {name, {{"type", "static"}, {"value", value}}};
}
inline Child dynamic(const char* name, const char* variable) {
    return {name, {{"type", "dynamic"}, {"value", variable}}};
}
inline Child stage(int i, const char* texture, const char* wrap, const char* cgen,
                   const char* rotation, const char* function) {
    return {"texture" + std::to_string(i),
            {{"value", texture},
             {"wrapmode", wrap},
             {"cgenmode", cgen},
             {"rotation", rotation},
             {"function", function}}};
}
// The four colour channels as constants.
inline std::vector<Child> colour(const char* r, const char* g, const char* b, const char* a) {
    return {constant("red", r), constant("green", g), constant("blue", b), constant("alpha", a)};
}
// The left list is taken by value, so a named list such as a shared base colour is unchanged and
// can be extended again.
inline std::vector<Child> operator+(std::vector<Child> a, const std::vector<Child>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Appends a Light with constant values (ambient rgb, diffuse rgb, position xyz).
inline std::uint16_t add_light(Demo& demo, std::initializer_list<float> values,
                               std::uint16_t dynamic_mask = 0,
                               std::initializer_list<std::uint32_t> variables = {}) {
    const std::uint16_t n = demo.lights.add();
    // Records count from 1, so the one just added sits at count().
    Light& l = *demo.lights.at(demo.lights.count());
    int k = 0;
    // There is no bounds check: pass at most as many values as the Light holds.
    for (float v : values) l.values[static_cast<std::size_t>(k++)] = DynamicValue::from_float(v);
    auto var = variables.begin();
    for (int bit = 0; bit < 9; ++bit) {
        // A set bit replaces the constant at that position and takes the next variable. Mask 5
        // with variables {4, 7} puts variable 4 in values[0] and 7 in values[2]; when the
        // variables run out, 0 is used.
        if ((dynamic_mask >> bit) & 1u) {
            l.values[static_cast<std::size_t>(bit)] =
                DynamicValue::from_variable(var != variables.end() ? *var++ : 0);
        }
    }
    l.dynamic_mask = dynamic_mask;
    return n;
}

inline std::uint16_t add_qvtexture(Demo& demo, std::uint8_t type, std::int32_t id) {
    const std::uint16_t n = demo.qv_textures.add();
    QVTexture& t = *demo.qv_textures.at(demo.qv_textures.count());
    t.type = type;
    t.id = id;
    return n;
}

}  // namespace qv::materialtest
