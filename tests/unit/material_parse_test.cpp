// Reading "Material" elements: the two number rules, shader texts, defaults,
// references, and which rendering path gets built.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/gl_caps.h"
#include "material/material.h"
#include "unit/material_test_support.h"

namespace qv {
namespace {

using namespace materialtest;

// Builds "Material" elements, passes them to parse_material with the tables of a Demo, and checks
// the fields, dynamic bits and reference counts that result. Most tests go through parse, which
// makes a fresh Demo each time and returns it together with the material, because the material
// lives in that Demo's table and must not outlive it. Tests that need lights, textures, a full
// table or several materials build the Demo themselves. The last test starts from document text,
// so that the XML reader and the parser are exercised together.
struct Parsed {
    std::unique_ptr<Demo> demo = create_demo();
    Material* m = nullptr;
};

// Fixed capabilities keep the outcome independent of the graphics hardware the tests run on.
GlCaps four_units_nv() {
    GlCaps caps;
    caps.texture_units = 4;
    caps.nv_combine4 = 1;
    return caps;
}

// The glsl flag selects the rendering mode, and the true after it asks for the path of that mode
// alone. A null name builds an element without a name. The tree is a local, so the material must
// not keep pointers into it.
Parsed parse(const std::vector<Child>& children, bool glsl = false, const char* name = "mat") {
    Parsed p;
    const XmlTree root = material_element(name, children);
    p.m = parse_material(material_tables(*p.demo), element_of(root), glsl, true, four_units_nv());
    return p;
}

TEST(MaterialParse, AnimatableRuleIsTheReverseOfTheGeneralOne) {
    struct Case {
        const char* type;  // nullptr: attribute missing
        const char* value;
        bool dynamic;
        float constant;
        std::uint32_t variable;
    };
    // Only the exact word "static" makes a constant; every other type makes the value a Variable
    // number. Constants take the leading number and ignore the rest, so " -2.25xyz" is -2.25 and
    // empty text is 0. Variable numbers are read as whole numbers, so "3.7" is 3, and -1 wraps to
    // 0xFFFFFFFF when stored unsigned.
    const Case cases[] = {
        {"static", "0.5", false, 0.5f, 0},
        {"static", " -2.25xyz", false, -2.25f, 0},
        {"static", "", false, 0.0f, 0},
        {"dynamic", "3", true, 0, 3},
        {"animated", "3.7", true, 0, 3},  // any other word: a Variable number
        {"Static", "4", true, 0, 4},      // compared byte for byte
        {"static ", "4", true, 0, 4},
        {nullptr, "0.5", true, 0, 0},     // missing type: dynamic, Variable 0
        {"dynamic", "-1", true, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type ? c.type : "(none)") + " / " + c.value);
        Child child{"red", {{"value", c.value}}};
        // A null type must leave the attribute out altogether, which is a different case from an
        // empty one.
        if (c.type != nullptr) child.attributes.insert(child.attributes.begin(), {"type", c.type});
        const Parsed p = parse({child});
        ASSERT_NE(p.m, nullptr);
        EXPECT_EQ((p.m->dynamic_mask & MAT_DYN_RED) != 0, c.dynamic);
        // The bit tells how the stored value is to be read, so just the matching accessor is
        // compared.
        if (c.dynamic) {
            EXPECT_EQ(p.m->red.variable(), c.variable);
        } else {
            EXPECT_EQ(p.m->red.constant(), c.constant);
        }
    }
}

TEST(MaterialParse, EachAnimatableSettingHasItsOwnFieldAndBit) {
    // Each setting gets a different Variable number, so a value stored in a neighbouring field
    // cannot go unnoticed.
    const Parsed p = parse({dynamic("red", "1"), dynamic("green", "2"), dynamic("blue", "3"),
                            dynamic("alpha", "4"), dynamic("linewidth", "5"),
                            dynamic("fogstart", "6"), dynamic("fogend", "7")});
    const Material& m = *p.m;
    // Seven settings, seven bits: 0x7F also shows that no bit beyond them is set.
    EXPECT_EQ(m.dynamic_mask, 0x7F);
    EXPECT_EQ(m.red.variable(), 1u);
    EXPECT_EQ(m.green.variable(), 2u);
    EXPECT_EQ(m.blue.variable(), 3u);
    EXPECT_EQ(m.alpha.variable(), 4u);
    EXPECT_EQ(m.linewidth.variable(), 5u);
    EXPECT_EQ(m.fogstart.variable(), 6u);
    EXPECT_EQ(m.fogend.variable(), 7u);
    for (std::uint32_t v = 1; v <= 7; ++v) EXPECT_EQ(p.demo->variables.references(v), 1) << v;

    // A later static child clears the bit again and leaves the other settings alone.
    const Parsed q = parse({dynamic("green", "2"), dynamic("alpha", "4"), constant("green", "0.25")});
    // Whole-mask equality covers both halves: the green bit is gone and the alpha bit is still
    // there.
    EXPECT_EQ(q.m->dynamic_mask, MAT_DYN_ALPHA);
    EXPECT_EQ(q.m->green.constant(), 0.25f);
}

TEST(MaterialParse, ByteSettingsKeepTheLowEightBits) {
    struct Case {
        const char* value;
        std::uint8_t expected;
    };
    // The number is read first and then cut to eight bits: 257 is 256 + 1 and gives 1, 256 gives
    // 0, and -1 gives 255. Trailing letters are ignored, and empty text counts as 0.
    const Case cases[] = {{"1", 1}, {"257", 1}, {"256", 0}, {"-1", 255}, {"4x", 4}, {"", 0}, {" 7", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // One material carries the value in eleven places, so each row checks every byte setting
        // at once. Stage 2 lands at index 1 of the arrays, since stages count from 1.
        const Parsed p = parse({byte("backface_culling", c.value), byte("depth_test", c.value),
                                byte("normalization", c.value), byte("wireframe", c.value),
                                byte("blend_function", c.value), byte("fogtype", c.value),
                                byte("enable_glsl", c.value),
                                stage(2, "0", c.value, c.value, c.value, c.value)});
        const Material& m = *p.m;
        EXPECT_EQ(m.backface_culling, c.expected);
        EXPECT_EQ(m.depth_test, c.expected);
        EXPECT_EQ(m.normalization, c.expected);
        EXPECT_EQ(m.wireframe, c.expected);
        EXPECT_EQ(m.blend_function, c.expected);
        EXPECT_EQ(m.fogtype, c.expected);
        EXPECT_EQ(m.enable_glsl, c.expected);
        EXPECT_EQ(m.wrapmode[1], c.expected);
        EXPECT_EQ(m.cgenmode[1], c.expected);
        EXPECT_EQ(m.rotation[1], c.expected);
        EXPECT_EQ(m.function[1], c.expected);
    }
}

TEST(MaterialParse, ShaderTextsDecodeOnlyLessAndGreaterThan) {
    struct Case {
        const char* text;
        std::string expected;
    };
    // An ampersand that starts neither sequence is copied and the scan goes on at the very next
    // character, so "&&lt;" gives "&<". The semicolon and lower case are required. A cut-off "&l"
    // at the end is copied without reading further, and "&amp;" is left as it is.
    const Case cases[] = {
        {"if (a &lt; b &amp;&amp; c &gt; d) x;", "if (a < b &amp;&amp; c > d) x;"},
        {"&lt;&gt;&lt;", "<><"},
        {"&&lt;", "&<"},
        {"&lt &gt", "&lt &gt"},
        {"&LT; a & b", "&LT; a & b"},
        {"&l", "&l"},
        {"tail &", "tail &"},
        {"&amp;lt;", "&amp;lt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Parsed p = parse({Child{"vertex_shader", {}, c.text}, Child{"fragment_shader", {}, c.text}});
        EXPECT_EQ(p.m->user.vertex_text, c.expected);
        EXPECT_EQ(p.m->user.fragment_text, c.expected);
        EXPECT_EQ(p.m->user.vertex_text.size(), c.expected.size());
    }
    // No text or no child: empty texts.
    const Parsed p = parse({Child{"vertex_shader", {}, nullptr}});
    // The child is there but has no text, while the fragment shader has no child at all; both end
    // up empty.
    EXPECT_TRUE(p.m->user.vertex_text.empty());
    EXPECT_TRUE(p.m->user.fragment_text.empty());
}

TEST(MaterialParse, MaterialWithoutChildrenIsAllZero) {
    const Parsed p = parse({}, false, nullptr);
    const Material& m = *p.m;
    EXPECT_EQ(field_view(m.name), "");
    EXPECT_EQ(m.backface_culling, 0);
    EXPECT_EQ(m.depth_test, 0);
    EXPECT_EQ(m.normalization, 0);
    EXPECT_EQ(m.wireframe, 0);
    EXPECT_EQ(m.blend_function, 0);
    EXPECT_EQ(m.fogtype, 0);
    // With no bits set, the zeros checked next are constants and not references to a Variable 0.
    EXPECT_EQ(m.dynamic_mask, 0);
    for (const DynamicValue* v : {&m.red, &m.green, &m.blue, &m.alpha, &m.linewidth, &m.fogstart, &m.fogend})
        EXPECT_EQ(v->constant(), 0.0f);
    EXPECT_EQ(m.light1, 0u);
    EXPECT_EQ(m.light2, 0u);
    EXPECT_EQ(m.fogcolor, 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.texture[static_cast<std::size_t>(i)], 0u);
        EXPECT_EQ(m.wrapmode[static_cast<std::size_t>(i)], 0);
        EXPECT_EQ(m.cgenmode[static_cast<std::size_t>(i)], 0);
        EXPECT_EQ(m.rotation[static_cast<std::size_t>(i)], 0);
        EXPECT_EQ(m.function[static_cast<std::size_t>(i)], 0);
    }
    EXPECT_TRUE(m.user.vertex_text.empty());
    for (std::uint32_t s : m.user.slots) EXPECT_EQ(s, 0u);
    EXPECT_EQ(m.enable_glsl, 0);
    // Even an empty material gets its rendering path built. The mode here is not GLSL, so the
    // passes exist and the generated shader does not.
    ASSERT_TRUE(m.passes);
    EXPECT_TRUE(m.passes->single);
    EXPECT_FALSE(m.generated);
}

TEST(MaterialParse, NamesAreComparedWholeAndUnknownChildrenIgnored) {
    // Five near misses come first: wrong case, an extra ending and a bare prefix. The correct
    // depth_test after them must still be read, so an unknown child does not stop the loop.
    const Parsed p = parse({byte("Backface_culling", "1"), byte("backface_culling2", "1"),
                            byte("depth", "1"), constant("Red", "1"), constant("redd", "1"),
                            byte("depth_test", "1"), Child{"unknown", {{"value", "9"}}}});
    EXPECT_EQ(p.m->backface_culling, 0);
    EXPECT_EQ(p.m->depth_test, 1);
    EXPECT_EQ(p.m->red.constant(), 0.0f);
}

TEST(MaterialParse, NameIsBoundedToItsField) {
    const std::string long_name(40, 'x');
    const Parsed p = parse({}, false, long_name.c_str());
    // Forty characters fill all 32 bytes and leave no room for a terminator, so the string is
    // built with an explicit length.
    EXPECT_EQ(std::string(p.m->name.data(), 32), long_name.substr(0, 32));
}

TEST(MaterialParse, ReferencesOfLightsTexturesAndUniforms) {
    auto demo = create_demo();
    // The lights and textures are added before parsing so that the numbers in the element have
    // something to refer to.
    add_light(*demo, {0, 0, 0, 1, 1, 1, 0, 0, 0});
    add_light(*demo, {0, 0, 0, 1, 1, 1, 0, 0, 0});
    add_qvtexture(*demo, 1, 5);   // bitmap 5
    add_qvtexture(*demo, 3, 2);   // cube map 2
    add_qvtexture(*demo, 2, -4);  // a negative id names nothing
    const XmlTree root = material_element(
        "m", {byte("light1", "2"), byte("light2", "2"), byte("fogcolor", "1"),
              stage(1, "1", "0", "0", "0", "0"), stage(2, "2", "1", "2", "0", "1"),
              stage(3, "3", "0", "0", "0", "0"),
              Child{"glsl_uniforms", {{"u1", "3"}, {"u24", "9"}, {"u7", "0"}, {"u25", "4"}}}});
    const Material* m = parse_material(material_tables(*demo), element_of(root), false, true, four_units_nv());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->light1, 2u);
    EXPECT_EQ(m->light2, 2u);
    EXPECT_EQ(m->fogcolor, 1u);
    // Both light settings name light 2, so it is counted twice. Light 1 owes its single reference
    // to fogcolor, which names a light and not a colour.
    EXPECT_EQ(demo->lights.references(2), 2);
    EXPECT_EQ(demo->lights.references(1), 1);
    // The texture the built-in texture names is counted, not the built-in texture.
    EXPECT_EQ(demo->bitmaps.references(5), 1);
    EXPECT_EQ(demo->cubemaps.references(2), 1);
    EXPECT_EQ(demo->qv_textures.references(1), 0);
    EXPECT_EQ(m->texture[1], 2u);
    EXPECT_EQ(m->wrapmode[1], 1);
    EXPECT_EQ(m->cgenmode[1], 2);
    EXPECT_EQ(m->function[1], 1);
    // Uniform names count from u1 and slots from 0, so u1 is slot 0 and u24 is the last one, slot
    // 23.
    EXPECT_EQ(m->user.slots[0], 3u);
    EXPECT_EQ(m->user.slots[23], 9u);
    // A value of 0 leaves the slot at zero, meaning no Variable.
    EXPECT_EQ(m->user.slots[6], 0u);
    EXPECT_EQ(demo->variables.references(3), 1);
    EXPECT_EQ(demo->variables.references(9), 1);
    EXPECT_EQ(demo->variables.references(4), 0);  // "u25" is not a slot
}

TEST(MaterialParse, FullTableSkipsTheElement) {
    auto demo = create_demo();
    const XmlTree root = material_element("m", {});
    // Uses up all 4096 places, so the parser cannot get a new material. It has to return null and
    // leave the count as it was.
    for (int i = 0; i < 4096; ++i) demo->materials.add();
    EXPECT_EQ(parse_material(material_tables(*demo), element_of(root), false, true, GlCaps{}), nullptr);
    EXPECT_EQ(demo->materials.count(), 4096u);
}

TEST(MaterialParse, BuildsOnlyThePathOfTheMode) {
    auto demo = create_demo();
    const XmlTree plain = material_element("plain", colour("1", "1", "1", "1"));
    const XmlTree own = material_element(
        "own", {byte("enable_glsl", "1"), Child{"vertex_shader", {}, "void main(){}"}});

    Material* fixed = parse_material(material_tables(*demo), element_of(plain), false, true, GlCaps{});
    EXPECT_TRUE(fixed->passes);
    EXPECT_FALSE(fixed->generated);

    Material* generated = parse_material(material_tables(*demo), element_of(plain), true, true, GlCaps{});
    // In GLSL mode a material without its own shaders gets generated ones and no fixed passes. The
    // ASSERT on the next line has to come before the text is read through the pointer.
    EXPECT_FALSE(generated->passes);
    ASSERT_TRUE(generated->generated);
    EXPECT_FALSE(generated->generated->vertex_text.empty());

    Material* user = parse_material(material_tables(*demo), element_of(own), true, true, GlCaps{});
    // The material brings its own shader and enables it, so neither fixed passes nor generated
    // shaders are built, and its text is kept as written.
    EXPECT_FALSE(user->passes);
    EXPECT_FALSE(user->generated);
    EXPECT_EQ(user->user.vertex_text, "void main(){}");

    // Without active_path_only both paths are prepared.
    Material* both = parse_material(material_tables(*demo), element_of(plain), false, false, GlCaps{});
    EXPECT_TRUE(both->passes);
    EXPECT_TRUE(both->generated);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(MaterialParse, FromDocumentText) {
    const XmlTree root = parse_xml(
        "<Material name=\"glass\">\n"
        "  <red type=\"static\" value=\"0.5\"/>\n"
        "  <green type=\"dynamic\" value=\"3\"/>\n"
        "  <wrapmode value=\"1\"/>\n"
        "  <texture1 value=\"2\" wrapmode=\"257\" cgenmode=\"1\" rotation=\"1\" function=\"3\"/>\n"
        "  <vertex_shader>if (a &lt; b &amp;&amp; c &gt; d) x;</vertex_shader>\n"
        "  <enable_glsl value=\"1\"/>\n"
        "</Material>\n");
    // parse_xml returns a node above the document's outermost element, so the Material is its
    // first child. The element points into the tree, which must stay alive until parsing is done.
    const XmlNode* element = root->first_child;
    ASSERT_NE(element, nullptr);
    auto demo = create_demo();
    const Material* m = parse_material(material_tables(*demo), element, false, true, GlCaps{});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(field_view(m->name), "glass");
    EXPECT_EQ(m->red.constant(), 0.5f);
    EXPECT_EQ(m->dynamic_mask, MAT_DYN_GREEN);
    EXPECT_EQ(m->green.variable(), 3u);
    // The number is stored as written, although this test adds no texture 2 to the Demo.
    EXPECT_EQ(m->texture[0], 2u);
    // The attribute 257 is cut to its low byte, 1, just as for the other byte settings.
    EXPECT_EQ(m->wrapmode[0], 1);
    EXPECT_EQ(m->cgenmode[0], 1);
    EXPECT_EQ(m->rotation[0], 1);
    EXPECT_EQ(m->function[0], 3);
    // Going through the XML reader must not decode "&amp;" either; only the two angle brackets
    // come out changed.
    EXPECT_EQ(m->user.vertex_text, "if (a < b &amp;&amp; c > d) x;");
    EXPECT_EQ(m->enable_glsl, 1);
}

}  // namespace
}  // namespace qv
