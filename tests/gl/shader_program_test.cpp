// Generated and user programs on the software renderer: every generated
// variant compiles and links, failures are logged once, programs are shared,
// and application sets the program, blending and per-material uniforms.
#include <gtest/gtest.h>

#include <array>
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

// Each test gets its own demo with three lights and four built-in textures. Materials refer to
// them by one-based number in the order SetUp adds them, so adding one in between shifts the
// numbers that the tests below spell out.
class ShaderProgramTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        init_gl_state(false, true, ViewRect{0, 0, 64, 64});  // the shader mode's defaults
        demo_ = create_demo();
        // Lights: 1 constant, 2 with dynamic values, 3 at another position.
        add_light(*demo_, {0.1f, 0.2f, 0.3f, 0.7f, 0.8f, 0.9f, 1, 2, 3});
        add_light(*demo_, {0.1f, 0.2f, 0.3f, 0.7f, 0.8f, 0.9f, 1, 2, 3}, 0x1FF,
                  {1, 2, 3, 4, 5, 6, 7, 8, 9});
        // Differs from light 1 only in its last three values, 4, 5, 6 instead of 1, 2, 3. The
        // sharing test needs such a pair: equal shader text, different position.
        add_light(*demo_, {0.1f, 0.2f, 0.3f, 0.7f, 0.8f, 0.9f, 4, 5, 6});
        // Built-in textures: 1-3 two-dimensional, 4 a cube map.
        add_qvtexture(*demo_, 1, 1);
        add_qvtexture(*demo_, 0, 1);
        add_qvtexture(*demo_, 2, 1);
        add_qvtexture(*demo_, 3, 1);
        caps_.texture_units = 4;
    }

    // Bypasses the parser: the caller fills in the fields and must then generate and link the
    // program. Numbers start at 1, so the material just added sits at count().
    Material& add_material(const char* name) {
        demo_->materials.add();
        Material& m = *demo_->materials.at(demo_->materials.count());
        copy_field(m.name, name);
        m.red = m.green = m.blue = m.alpha = DynamicValue::from_float(1.0f);
        return m;
    }

    // Goes through the parser, which also generates and links the program, so the caller can look
    // at the result at once. The XML tree is local and gone on return.
    Material* parse(const std::vector<Child>& children, const char* name = "m") {
        const XmlTree root = material_element(name, children);
        return parse_material(material_tables(*demo_), element_of(root), true, true, caps_);
    }

    // Asks GL instead of the log. ok starts as GL_FALSE because a failed query, for instance on
    // program name 0, leaves the variable untouched.
    static bool linked(const ShaderProgram& p) {
        GLint ok = GL_FALSE;
        glGetProgramiv(p.program.get(), GL_LINK_STATUS, &ok);
        return ok == GL_TRUE;
    }

    std::unique_ptr<Demo> demo_;
    GlCaps caps_;
};

// Index i of each array belongs to stage i + 1; texture 0 leaves that stage unused.
struct StageSetup {
    std::array<std::uint32_t, 3> texture;
    std::array<std::uint8_t, 3> cgen;
    std::array<std::uint8_t, 3> rotation;
    std::array<std::uint8_t, 3> function;
};

// Coordinate generators that agree with the texture: cube maps use 2, 2D
// textures 0 or 1 (with or without rotation).
std::vector<StageSetup> stage_setups() {
    // The order matters, because the variant test picks some setups by index. The list has 1 + 30
    // + 18 + 2 = 51 entries.
    std::vector<StageSetup> out;
    out.push_back({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    struct Gen {
        std::uint32_t texture;
        std::uint8_t cgen, rotation;
    };
    // Six generators with five functions each give 30 setups, at indices 1 to 30. Texture 1
    // appears with generators 0 and 1, cube map 4 only with 2, each with and without rotation.
    const Gen gens[] = {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}, {4, 2, 0}, {4, 2, 1}};
    for (const Gen& g : gens)
        for (std::uint8_t f = 0; f <= 4; ++f)  // 4: not a stage-1 code, writes no prefix
            out.push_back({{g.texture, 0, 0}, {g.cgen, 0, 0}, {g.rotation, 0, 0}, {f, 0, 0}});
    // Stops at 5 because function 6 on stage 2 does not compile, as the failure test shows. Each
    // round adds two 2D stages, then three stages starting with the cube map, then three with the
    // cube map in the middle.
    for (std::uint8_t f = 0; f <= 5; ++f) {
        out.push_back({{1, 2, 0}, {0, 1, 0}, {0, 1, 0}, {1, f, 0}});
        out.push_back({{4, 2, 3}, {2, 0, 1}, {0, 0, 0}, {0, f, 0}});
        out.push_back({{1, 4, 3}, {1, 2, 0}, {1, 0, 0}, {3, f, 0}});
    }
    out.push_back({{0, 2, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}});  // stage 2 alone
    out.push_back({{1, 0, 4}, {0, 0, 2}, {0, 0, 0}, {0, 0, 0}});  // stage 3 without stage 2
    return out;
}

TEST_F(ShaderProgramTest, EveryGeneratedVariantCompilesAndLinks) {
    int count = 0;
    auto check = [&](Material& m, const std::string& what) {
        generate_glsl(m, demo_->lights, demo_->qv_textures);
        link_program(m, ProgramKind::generated, material_tables(*demo_));
        ++count;
        EXPECT_TRUE(linked(*m.generated)) << what << "\n"
                                          << m.generated->vertex_text << "\n---\n"
                                          << m.generated->fragment_text;
        // GL reports -1 for a name that is not active in the linked program. Position and the two
        // matrices have to be active in every variant, whatever lights, fog or stages it has.
        EXPECT_NE(m.generated->locations.position, -1) << what;
        EXPECT_NE(m.generated->locations.projection, -1) << what;
        EXPECT_NE(m.generated->locations.modelview, -1) << what;
    };

    // Lighting, fog and colour settings against a few stage setups.
    const std::vector<StageSetup> stages = stage_setups();
    const std::uint32_t light_pairs[][2] = {{0, 0}, {1, 0}, {0, 2}, {2, 1}, {2, 2}};
    for (const auto& lights : light_pairs) {
        for (std::uint8_t fog : {0, 1, 2}) {
            for (std::uint8_t dyn : {0, 1}) {
                // Index 0 has no texture; 4 is texture 1 with generator 0 and function 3; 13 is
                // texture 1 with generator 1 and function 2; size - 5 = 46 is the pair of 2D
                // stages with function 5 on stage 2. Changing the list in stage_setups moves these
                // picks.
                for (std::size_t s : {std::size_t{0}, std::size_t{4}, std::size_t{13}, stages.size() - 5}) {
                    Material& m = add_material("variant");
                    m.light1 = lights[0];
                    m.light2 = lights[1];
                    m.fogtype = fog;
                    m.fogcolor = fog == 1 ? 2 : 0;
                    // Normalization follows the same flag as the dynamic values, which keeps the
                    // loops at 5 x 3 x 2 x 4 = 120 variants instead of 240.
                    m.normalization = dyn;
                    if (dyn) {
                        m.dynamic_mask = MAT_DYN_RED | MAT_DYN_ALPHA | MAT_DYN_FOGSTART | MAT_DYN_FOGEND;
                        m.red = m.alpha = m.fogstart = m.fogend = DynamicValue::from_variable(1);
                    }
                    m.texture = stages[s].texture;
                    m.cgenmode = stages[s].cgen;
                    m.rotation = stages[s].rotation;
                    m.function = stages[s].function;
                    check(m, "lights " + std::to_string(lights[0]) + "," + std::to_string(lights[1]) +
                                 " fog " + std::to_string(fog) + " dyn " + std::to_string(dyn) + " stages " +
                                 std::to_string(s));
                }
            }
        }
    }
    // Every stage setup, lit by two lights with fog.
    for (std::size_t s = 0; s < stages.size(); ++s) {
        Material& m = add_material("stages");
        m.light1 = 1;
        m.light2 = 2;
        // Fog type 3 is left out of the loops above, which stop at 2.
        m.fogtype = 3;
        m.texture = stages[s].texture;
        m.cgenmode = stages[s].cgen;
        m.rotation = stages[s].rotation;
        m.function = stages[s].function;
        check(m, "stages " + std::to_string(s));
    }
    // 120 variants and 51 setups make 171; the bound catches loops that run far too few cases.
    EXPECT_GT(count, 100);
    EXPECT_TRUE(lines_.empty()) << lines_.front();
}

TEST_F(ShaderProgramTest, FailuresAreLoggedOnceWithTheMaterialName) {
    // Stage 2 function 6 declares no texunit2.
    Material* bad = parse(colour("1", "1", "1", "1") + std::vector<Child>{stage(1, "1", "0", "0", "0", "0"),
                                                                          stage(2, "2", "0", "0", "0", "6")},
                          "bad function");
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(linked(*bad->generated));
    ASSERT_EQ(lines_.size(), 1u);
    // rfind with start 0 can match at index 0 only, so a result of 0 means the line begins with
    // this text.
    EXPECT_EQ(lines_[0].rfind("Material \"bad function\": fragment shader did not compile: ", 0), 0u)
        << lines_[0];
    EXPECT_EQ(lines_[0].find('\n'), std::string::npos);
    EXPECT_GT(lines_[0].size(), std::string("Material \"bad function\": fragment shader did not compile: ").size());

    // Linking the same program again logs nothing more.
    link_program(*bad, ProgramKind::generated, material_tables(*demo_));
    EXPECT_EQ(lines_.size(), 1u);

    // A 2D texture with reflection coordinates: the varyings disagree at link time.
    Material* mismatch =
        parse(colour("1", "1", "1", "1") + std::vector<Child>{stage(1, "1", "0", "2", "0", "0")}, "mismatch");
    EXPECT_FALSE(linked(*mismatch->generated));
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[1].rfind("Material \"mismatch\": program did not link: ", 0), 0u) << lines_[1];

    // The failed program is still what the material draws with.
    glUseProgram(0);
    EXPECT_EQ(apply_shader_material(*mismatch, material_tables(*demo_), 0, 0, 0, caps_, TexCoordSources{}),
              mismatch->generated.get());
    // GL refuses to use a program that did not link and raises an error, so this loop empties the
    // error flags instead of expecting none.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The position is a uniform and not part of the shader text, so lights 1 and 3 lead to the same
// program. Material a is parsed first and owns it; b and c keep only the owner's number, 1, and
// hold no program of their own.
TEST_F(ShaderProgramTest, IdenticalTextsShareOneProgramWithOwnLightPositions) {
    const auto base = colour("1", "1", "1", "1");
    Material* a = parse(base + std::vector<Child>{byte("light1", "1")}, "a");
    Material* b = parse(base + std::vector<Child>{byte("light1", "3")}, "b");  // other position only
    Material* c = parse(base + std::vector<Child>{byte("light1", "1")}, "c");
    ASSERT_NE(a->generated->program.get(), 0u);
    EXPECT_EQ(b->generated->shared_from, 1);
    EXPECT_EQ(c->generated->shared_from, 1);
    EXPECT_EQ(b->generated->program.get(), 0u);
    EXPECT_EQ(c->generated->program.get(), 0u);
    EXPECT_EQ(b->generated->vertex_shader.get(), 0u);

    const GLint where = a->generated->locations.light_position[0];
    ASSERT_NE(where, -1);
    GLfloat p[4];
    // Uniform values belong to the program, so each application has to upload the position of its
    // own light. Returning to a after b shows that b's 4, 5, 6 does not stay behind: p reads 1, 2,
    // 3 again.
    for (const auto& [m, x] : {std::pair{a, 1.0f}, std::pair{b, 4.0f}, std::pair{a, 1.0f}}) {
        // Unbinds the program so that the one found bound afterwards was bound by this
        // application, not by the previous round.
        glUseProgram(0);
        EXPECT_EQ(apply_shader_material(*m, material_tables(*demo_), 0, 0, 0, caps_, TexCoordSources{}), a->generated.get());
        EXPECT_EQ(get_int(GL_CURRENT_PROGRAM), static_cast<GLint>(a->generated->program.get()));
        glGetUniformfv(a->generated->program.get(), where, p);
        EXPECT_EQ(p[0], x);
        EXPECT_EQ(p[1], x + 1);
        EXPECT_EQ(p[2], x + 2);
        EXPECT_EQ(p[3], 1.0f);
    }
}

TEST_F(ShaderProgramTest, ApplicationSetsCullingDepthBlendingAndLineWidth) {
    struct Case {
        const char* blend;
        GLint src, dst, equation;
    };
    const Case cases[] = {
        {"0", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD},
        {"1", GL_ONE, GL_ONE, GL_FUNC_ADD},
        {"2", GL_ONE, GL_ZERO, GL_FUNC_ADD},
        {"3", GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD},
        {"4", GL_SRC_ALPHA, GL_ONE, GL_FUNC_REVERSE_SUBTRACT},
    };
    // The equation is set whether or not the subtract extension is reported.
    const GLboolean had_subtract = __GLEW_EXT_blend_subtract;
    // This flag is a GLEW global shared by the whole process, so it is switched off for the loop
    // and put back after it. The loop uses no ASSERT, which would return early and skip the
    // restore.
    __GLEW_EXT_blend_subtract = GL_FALSE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        Material* m = parse(colour("1", "1", "1", "1") +
                            std::vector<Child>{byte("blend_function", c.blend), byte("backface_culling", "1"),
                                               byte("wireframe", "1"), constant("linewidth", "3")});
        // Starts from values that no case expects: other factors, GL_MAX, culling off and depth
        // test on. A call that application leaves out then shows up as a leftover.
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        glBlendEquation(GL_MAX);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        apply_shader_material(*m, material_tables(*demo_), 0, 0, 0, caps_, TexCoordSources{});
        EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), c.src);
        EXPECT_EQ(get_int(GL_BLEND_DST_RGB), c.dst);
        EXPECT_EQ(get_int(GL_BLEND_EQUATION_RGB), c.equation);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        GLfloat width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, 3.0f);
    }
    __GLEW_EXT_blend_subtract = had_subtract;

    // Codes above 4 leave blending alone.
    Material* other = parse(colour("1", "1", "1", "1") + std::vector<Child>{byte("blend_function", "5")});
    // The same leftovers serve the opposite purpose here: they must survive the application of
    // code 5.
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    glBlendEquation(GL_MAX);
    apply_shader_material(*other, material_tables(*demo_), 0, 0, 0, caps_, TexCoordSources{});
    EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), GL_DST_COLOR);
    EXPECT_EQ(get_int(GL_BLEND_EQUATION_RGB), GL_MAX);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderProgramTest, TextureMatrixFollowsTheLastStage) {
    // Stage 1 sphere-mapped with rotation, stage 2 a cube map: the cube-map
    // matrix is uploaded last and both stages read it.
    Material* m = parse(colour("1", "1", "1", "1") + std::vector<Child>{stage(1, "1", "0", "1", "1", "0"),
                                                                        stage(2, "4", "0", "2", "0", "1")});
    ASSERT_TRUE(linked(*m->generated));
    const GLint where = m->generated->locations.texture_matrix;
    ASSERT_NE(where, -1);
    // The yaw is 90 and the pitch 0. GL returns matrices column by column, so the first four
    // numbers, 0, 0, -1, 0, say that the x axis turns to -z.
    apply_shader_material(*m, material_tables(*demo_), 90.0f, 0.0f, 0, caps_, TexCoordSources{});
    GLfloat t[16];
    glGetUniformfv(m->generated->program.get(), where, t);
    // Identity, rotate about X by 0, then about Y by 90 degrees.
    const float expected[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(t[i], expected[i], 1e-6f) << i;

    // Only the rotated sphere map: identity turned about Z by the yaw.
    Material* turned = parse(colour("1", "1", "1", "1") + std::vector<Child>{stage(1, "1", "0", "1", "1", "0")});
    // The pitch of 30 must leave no trace, since a sphere map turns by the yaw alone. The x axis
    // goes to y and the y axis to -x.
    apply_shader_material(*turned, material_tables(*demo_), 90.0f, 30.0f, 0, caps_, TexCoordSources{});
    glGetUniformfv(turned->generated->program.get(), turned->generated->locations.texture_matrix, t);
    const float about_z[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(t[i], about_z[i], 1e-6f) << i;
}

TEST_F(ShaderProgramTest, TextureCoordinateAttributes) {
    Material* m = parse(colour("1", "1", "1", "1") + std::vector<Child>{stage(1, "1", "0", "0", "0", "0"),
                                                                        stage(2, "2", "1", "0", "0", "1")});
    const ProgramLocations& loc = m->generated->locations;
    ASSERT_NE(loc.texcoord[0], -1);
    ASSERT_NE(loc.texcoord[1], -1);
    EXPECT_EQ(loc.texcoord[2], -1);

    // Client arrays for unit 0; unit 1 has no coordinates and reads (0, 0).
    static const float coords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    TexCoordSources sources;
    // The third array has no attribute to go to. Passing location -1 on to GL as an index would
    // raise an error, which the last check of this test would see.
    sources.arrays = {coords, nullptr, coords};
    // With a buffer bound, GL would take the pointer for an offset into it instead of an address
    // in client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    apply_shader_material(*m, material_tables(*demo_), 0, 0, 0, caps_, sources);
    GLint enabled = 0;
    glGetVertexAttribiv(static_cast<GLuint>(loc.texcoord[0]), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 1);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(static_cast<GLuint>(loc.texcoord[0]), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, static_cast<const void*>(coords));
    glGetVertexAttribiv(static_cast<GLuint>(loc.texcoord[1]), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    GLfloat current[4] = {9, 9, 9, 9};
    glGetVertexAttribfv(static_cast<GLuint>(loc.texcoord[1]), GL_CURRENT_VERTEX_ATTRIB, current);
    EXPECT_EQ(current[0], 0.0f);
    EXPECT_EQ(current[1], 0.0f);

    // With buffer objects the unit's buffer is bound and the pointer is offset 0.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof coords, coords, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GlCaps vbo = caps_;
    vbo.vbo = 1;
    sources = TexCoordSources{};
    sources.buffers = {buffer, buffer, 0};
    apply_shader_material(*m, material_tables(*demo_), 0, 0, 0, vbo, sources);
    GLint bound = 0;
    // GL records the buffer when the attribute pointer is set, so this still shows the right one
    // after the binding has changed.
    glGetVertexAttribiv(static_cast<GLuint>(loc.texcoord[1]), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(buffer));
    glGetVertexAttribiv(static_cast<GLuint>(loc.texcoord[1]), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 1);
    glGetVertexAttribPointerv(static_cast<GLuint>(loc.texcoord[1]), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, nullptr);
    // The arrays must be off before their buffer is deleted, or a later draw could read from an
    // enabled array without its storage. Location -1 is skipped because it is no valid index.
    for (GLint l : loc.texcoord)
        if (l != -1) glDisableVertexAttribArray(static_cast<GLuint>(l));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderProgramTest, UserProgramWithItsOwnNames) {
    // Uses "u3" and "Texture0" but neither "TextureMatrix" nor "u5": those are skipped.
    const char* vertex =
        "attribute vec4 Position;\nuniform mat4 Projection;\nuniform mat4 Modelview;\n"
        "uniform float u3;\nvarying float shade;\n"
        "void main(void)\n{\n  shade = u3 &lt; 0.5 ? 0.0 : 1.0;\n  gl_Position = Projection * Modelview * Position;\n}";
    const char* fragment =
        "uniform sampler2D Texture0;\nvarying float shade;\n"
        "void main(void)\n{\n  gl_FragColor = vec4(shade) * texture2D(Texture0, vec2(0.5, 0.5));\n}";
    // The shader sources travel as XML text, which is why the comparison in the vertex shader is
    // written with an entity. The uniform list asks for u3 and u5, and the rotated stage for a
    // texture matrix, though the shader declares only u3.
    Material* m = parse({byte("enable_glsl", "1"), stage(1, "1", "0", "1", "1", "0"),
                         Child{"vertex_shader", {}, vertex}, Child{"fragment_shader", {}, fragment},
                         Child{"glsl_uniforms", {{"u3", "1"}, {"u5", "2"}}}},
                        "user");
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->generated);
    EXPECT_TRUE(linked(m->user));
    EXPECT_TRUE(lines_.empty());
    const ProgramLocations& loc = m->user.locations;
    // The array counts from 0, so u[2] is u3 and u[4] is u5.
    EXPECT_NE(loc.u[2], -1);
    EXPECT_EQ(loc.u[4], -1);
    EXPECT_EQ(loc.texture_matrix, -1);
    EXPECT_EQ(loc.normal, -1);
    GLint sampler = -1;
    glGetUniformiv(m->user.program.get(), glGetUniformLocation(m->user.program.get(), "Texture0"), &sampler);
    EXPECT_EQ(sampler, 0);

    glUseProgram(0);
    EXPECT_EQ(apply_shader_material(*m, material_tables(*demo_), 45.0f, 0, 0, caps_, TexCoordSources{}), &m->user);
    EXPECT_EQ(get_int(GL_CURRENT_PROGRAM), static_cast<GLint>(m->user.program.get()));
    // GL ignores a uniform upload to location -1, but an attribute index of -1 would be an error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderProgramTest, ReleaseDeletesTheProgramObjects) {
    Material* m = parse(colour("1", "1", "1", "1"));
    const GLuint program = m->generated->program.get();
    const GLuint vertex = m->generated->vertex_shader.get();
    ASSERT_TRUE(glIsProgram(program));
    // GL only marks a program for deletion while it is in use, and glIsProgram would still answer
    // true.
    glUseProgram(0);
    release_material(*m);
    EXPECT_FALSE(glIsProgram(program));
    // A shader also lives on while it is attached to an existing program, so this holds only once
    // the program is gone too.
    EXPECT_FALSE(glIsShader(vertex));
    EXPECT_FALSE(m->generated);
}

}  // namespace
}  // namespace qv
