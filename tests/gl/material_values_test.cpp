// Animated values evaluated at the object time, in both drawing modes, also
// for materials that share one program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/gl_caps.h"
#include "display/gl_setup.h"
#include "gl/material_gl_context.h"
#include "material/material.h"
#include "unit/material_test_support.h"

namespace qv {
namespace {

using namespace materialtest;

// Parses materials whose values are driven by Variables, applies them at chosen times and compares
// what GL then holds with the value worked out by hand. A test first adds Variables to the demo,
// then names them by number in the material's elements, because parsing needs that number. Fixed
// drawing is checked through the current colour, fog, light and line width, shader drawing through
// the uniforms of the program. Each test has its own demo, while the GL context and its state
// carry over within the suite.
class MaterialValuesTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        init_gl_state(false, false, ViewRect{0, 0, 64, 64});
        demo_ = create_demo();
        caps_.texture_units = 4;
        caps_.nv_combine4 = 1;
    }

    void TearDown() override {
        // GL only flags a program for deletion while it is current, so it is unbound before the
        // materials are released.
        glUseProgram(0);
        for (std::size_t n = 1; n <= demo_->materials.count(); ++n) release_material(*demo_->materials.at(n));
        GlContextTest::TearDown();
    }

    Material* parse(const std::vector<Child>& children, bool glsl) {
        const XmlTree root = material_element("m", children);
        return parse_material(material_tables(*demo_), element_of(root), glsl, true, caps_);
    }

    std::unique_ptr<Demo> demo_;
    GlCaps caps_;
};

TEST_F(MaterialValuesTest, AnimatedValuesAtTheObjectTime) {
    const std::uint16_t v = add_variable(*demo_, 0.25f, 0.01f);  // 0.25 + t / 100
    const std::string n = std::to_string(v);
    add_light(*demo_, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 1u << 6, {v});  // position x animated
    Material* m = parse({dynamic("red", n.c_str()), constant("green", "1"), constant("blue", "0"),
                         constant("alpha", "1"), byte("light1", "1"), byte("fogtype", "1"),
                         dynamic("fogend", n.c_str()), byte("wireframe", "1"), dynamic("linewidth", n.c_str())},
                        false);
    // GL transforms a light position by the modelview matrix in force when it is set and returns
    // it in eye coordinates. The identity matrix keeps the x read back equal to the Variable's
    // value.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // At time 50 the Variable gives 0.25 + 50 * 0.01 = 0.75, expected in all four places it
    // drives.
    apply_fixed_material(*m, material_tables(*demo_), 0, 0, 50, caps_, TexCoordSources{});
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[0], 0.75f);
    GLfloat end = 0;
    glGetFloatv(GL_FOG_END, &end);
    EXPECT_FLOAT_EQ(end, 0.75f);
    GLfloat p[4];
    glGetLightfv(GL_LIGHT1, GL_POSITION, p);
    EXPECT_FLOAT_EQ(p[0], 0.75f);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 0.75f);

    // The same material at another time.
    apply_fixed_material(*m, material_tables(*demo_), 0, 0, 150, caps_, TexCoordSources{});
    glGetFloatv(GL_CURRENT_COLOR, c);
    // 0.25 + 150 * 0.01 = 1.75. GL does not clamp the current colour when it is set, so a value
    // above 1 can be read back.
    EXPECT_FLOAT_EQ(c[0], 1.75f);
    glGetLightfv(GL_LIGHT1, GL_POSITION, p);
    EXPECT_FLOAT_EQ(p[0], 1.75f);
}

// The four materials differ only in the Variable behind green, so the later three share the
// program of material 1. A uniform's value belongs to the program, not the material, so every
// apply has to write its own value over the one left by the previous draw.
TEST_F(MaterialValuesTest, SharedProgramGetsEachMaterialsOwnVariables) {
    const std::uint16_t v1 = add_variable(*demo_, 0.125f);
    const std::uint16_t v2 = add_variable(*demo_, 0.5f);
    const std::uint16_t v3 = add_variable(*demo_, 0.875f);
    auto make = [&](std::uint16_t v) {
        const std::string n = std::to_string(v);
        return parse({constant("red", "1"), dynamic("green", n.c_str()), constant("blue", "0"),
                      constant("alpha", "1")},
                     true);
    };
    Material* a = make(v1);
    Material* b = make(v2);
    Material* c = make(v3);
    Material* d = make(0);  // dynamic, but driven by no Variable
    EXPECT_EQ(b->generated->shared_from, 1);
    EXPECT_EQ(c->generated->shared_from, 1);
    EXPECT_EQ(d->generated->shared_from, 1);
    const GLuint program = a->generated->program.get();
    // Green is the only dynamic value, so it takes the first uniform slot.
    const GLint u1 = a->generated->locations.u[0];
    ASSERT_NE(u1, -1);
    struct Draw {
        Material* m;
        float expected;
    };
    // A sharing material draws before the owner, and b comes back at the end to replace d's 0. For
    // d itself, 0 must overwrite the 0.875 left by c.
    for (const Draw& draw : {Draw{b, 0.5f}, Draw{a, 0.125f}, Draw{c, 0.875f}, Draw{d, 0.0f}, Draw{b, 0.5f}}) {
        apply_shader_material(*draw.m, material_tables(*demo_), 0, 0, 10, caps_, TexCoordSources{});
        EXPECT_EQ(get_int(GL_CURRENT_PROGRAM), static_cast<GLint>(program));
        // No draw expects -1, so a query that writes nothing cannot pass.
        GLfloat value = -1;
        glGetUniformfv(program, u1, &value);
        EXPECT_EQ(value, draw.expected);
    }
    glUseProgram(0);
}

TEST_F(MaterialValuesTest, UserProgramUniformSlots) {
    const std::uint16_t v = add_variable(*demo_, 2.0f, 0.5f);
    // Both uniforms feed gl_Position because the linker may drop unused ones, whose location would
    // then be -1. Slot u[0] belongs to u1 and u[1] to u2.
    const char* vertex =
        "attribute vec4 Position;\nuniform float u1;\nuniform float u2;\n"
        "void main(void)\n{\n  gl_Position = Position * (u1 + u2);\n}";
    const char* fragment = "void main(void)\n{\n  gl_FragColor = vec4(1.0);\n}";
    const std::string slot = std::to_string(v);
    Material* m = parse({byte("enable_glsl", "1"), Child{"vertex_shader", {}, vertex},
                         Child{"fragment_shader", {}, fragment},
                         Child{"glsl_uniforms", {{"u2", slot.c_str()}}}},
                        true);
    const GLuint program = m->user.program.get();
    ASSERT_NE(m->user.locations.u[0], -1);
    ASSERT_NE(m->user.locations.u[1], -1);
    // glUniform1f writes to the current program, so the program must be in use before u1 gets its
    // 7.
    glUseProgram(program);
    glUniform1f(m->user.locations.u[0], 7.0f);
    apply_shader_material(*m, material_tables(*demo_), 0, 0, 4, caps_, TexCoordSources{});
    GLfloat value = 0;
    glGetUniformfv(program, m->user.locations.u[1], &value);
    // 2 + 4 * 0.5 = 4 at time 4. Only u2 is listed in glsl_uniforms, so u1 has no Variable.
    EXPECT_EQ(value, 4.0f);
    // A slot without a Variable leaves the user's uniform alone.
    glGetUniformfv(program, m->user.locations.u[0], &value);
    EXPECT_EQ(value, 7.0f);
    glUseProgram(0);
}

}  // namespace
}  // namespace qv
