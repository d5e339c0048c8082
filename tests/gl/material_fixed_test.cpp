// Fixed-function material state read back with glGet after application:
// lights, fog, blending, culling, wireframe, texture units and combiners, and
// the two-pass plan on hardware without a three-operand combiner.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "display/gl_caps.h"
#include "gl/material_gl_context.h"
#include "material/material.h"
#include "display/matrix.h"
#include "unit/material_test_support.h"

namespace qv {
namespace {

using namespace materialtest;

// Gives each test a fresh demo with three lights and four textures to refer to by number, counted
// from 1. A test builds a material with parse, applies it with apply and reads the GL state back.
// GL state carries over from one apply to the next within a test, and many checks use this to see
// that old state is switched off.
class FixedMaterialTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        init_gl_state(false, false, ViewRect{0, 0, 64, 64});
        demo_ = create_demo();
        // The nine numbers are ambient colour, diffuse colour and position, three apiece, as the
        // read-back in LightsAreTakenInTheSceneFrame shows.
        add_light(*demo_, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 1, 2, 3});
        add_light(*demo_, {0.7f, 0.8f, 0.9f, 0.25f, 0.5f, 0.75f, -1, -2, -3});
        add_light(*demo_, {0, 0, 0, 0, 0, 0, 0, 0, 0});
        add_qvtexture(*demo_, 1, 1);  // 1-3: two-dimensional
        add_qvtexture(*demo_, 0, 1);
        add_qvtexture(*demo_, 2, 1);
        add_qvtexture(*demo_, 3, 1);  // 4: cube map
        // The hardware description is set by hand, so the path taken does not depend on the
        // machine; tests override single fields.
        caps_.texture_units = 4;
        caps_.nv_combine4 = 1;
        // Light positions are transformed by the modelview matrix, so it starts as identity.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Parses a material from the given children. caps_ is read here as well as in apply, and the
    // pass plan already exists on return, so a test that changes caps_ must do so before calling
    // parse.
    Material* parse(const std::vector<Child>& children) {
        const XmlTree root = material_element("m", children);
        return parse_material(material_tables(*demo_), element_of(root), false, true, caps_);
    }

    // yaw and pitch are the camera angles in degrees; the texture coordinates come from whatever
    // coords_ holds at the time of the call.
    void apply(const Material& m, float yaw = 0, float pitch = 0) {
        apply_fixed_material(m, material_tables(*demo_), yaw, pitch, 0, caps_, coords_);
    }

    static std::array<GLfloat, 4> light_get(GLenum light, GLenum pname) {
        std::array<GLfloat, 4> v{};
        glGetLightfv(light, pname, v.data());
        return v;
    }
    static std::array<GLfloat, 4> floats4(GLenum pname) {
        std::array<GLfloat, 4> v{};
        glGetFloatv(pname, v.data());
        return v;
    }
    // The texture matrix belongs to the active unit, so the unit is selected first and stays
    // selected afterwards. The values come back column by column.
    static std::array<GLfloat, 16> texture_matrix(int unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        std::array<GLfloat, 16> v{};
        glGetFloatv(GL_TEXTURE_MATRIX, v.data());
        return v;
    }
    // Selects the unit on both sides of GL: texture enables, environment and generators follow
    // glActiveTexture, while the coordinate array enable and pointer follow glClientActiveTexture.
    // Setting just one would read the array state of another unit.
    static void select(int unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    }

    std::unique_ptr<Demo> demo_;
    GlCaps caps_;
    TexCoordSources coords_;
};

using F4 = std::array<GLfloat, 4>;

// Checks that positions pass through the modelview matrix in force when the material is applied,
// and how the two light slots of a material map to GL lights.
TEST_F(FixedMaterialTest, LightsAreTakenInTheSceneFrame) {
    Material* m = parse(colour("1", "1", "1", "1") + std::vector<Child>{byte("light1", "1"), byte("light2", "2")});
    glTranslatef(10.0f, 0.0f, 0.0f);  // the scene frame the renderer loads first
    apply(*m);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
    // GL transforms the position as it is set: x = 1 + 10 = 11 here, and -1 + 10 = 9 for the
    // second light. The extra parentheses keep the commas inside the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(light_get(GL_LIGHT1, GL_POSITION), (F4{11, 2, 3, 1}));
    EXPECT_EQ(light_get(GL_LIGHT1, GL_AMBIENT), (F4{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(light_get(GL_LIGHT1, GL_DIFFUSE), (F4{0.4f, 0.5f, 0.6f, 1}));
    EXPECT_EQ(light_get(GL_LIGHT2, GL_POSITION), (F4{9, -2, -3, 1}));
    EXPECT_EQ(light_get(GL_LIGHT2, GL_AMBIENT), (F4{0.7f, 0.8f, 0.9f, 1}));
    EXPECT_EQ(light_get(GL_LIGHT2, GL_DIFFUSE), (F4{0.25f, 0.5f, 0.75f, 1}));

    // One light: the second GL light goes off.
    Material* one = parse({byte("light1", "2")});
    apply(*one);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT2));

    // A second light without a first: no lighting at all.
    Material* second_only = parse({byte("light2", "3")});
    apply(*second_only);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    // A light number that does not resolve counts as none.
    Material* missing = parse({byte("light1", "9")});
    apply(*missing);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

// The low byte of fogtype switches fog on and picks the hint; fogcolor names a scene light whose
// diffuse colour becomes the fog colour, with white for 0 or for a light that is not there.
TEST_F(FixedMaterialTest, Fog) {
    struct Case {
        const char* fogtype;
        const char* fogcolor;
        GLint hint;  // expected; GL_DONT_CARE: left as it was
        F4 colour;
    };
    const Case cases[] = {
        {"1", "0", GL_FASTEST, {1, 1, 1, 1}},
        {"2", "2", GL_NICEST, {0.25f, 0.5f, 0.75f, 1}},
        {"7", "0", GL_DONT_CARE, {1, 1, 1, 1}},
        {"1", "8", GL_FASTEST, {1, 1, 1, 1}},  // colour Light missing: white
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fogtype);
        Material* m = parse({byte("fogtype", c.fogtype), byte("fogcolor", c.fogcolor), constant("fogstart", "2.5"),
                             constant("fogend", "40")});
        // Preset to values that differ from the expected ones, so that linear mode and the hints
        // cannot pass as leftovers of the previous case. Type 7 must leave this hint in place
        // while still enabling fog.
        glHint(GL_FOG_HINT, GL_DONT_CARE);
        glFogi(GL_FOG_MODE, GL_EXP);
        apply(*m);
        EXPECT_TRUE(glIsEnabled(GL_FOG));
        EXPECT_EQ(get_int(GL_FOG_MODE), GL_LINEAR);
        EXPECT_EQ(get_int(GL_FOG_HINT), c.hint);
        EXPECT_EQ(floats4(GL_FOG_COLOR), c.colour);
        GLfloat start = 0, end = 0;
        glGetFloatv(GL_FOG_START, &start);
        glGetFloatv(GL_FOG_END, &end);
        EXPECT_EQ(start, 2.5f);
        EXPECT_EQ(end, 40.0f);
    }
    apply(*parse({byte("fogtype", "0")}));
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    // 256 is 0x100, whose low byte is 0.
    apply(*parse({byte("fogtype", "256")}));  // low 8 bits: no fog
    EXPECT_FALSE(glIsEnabled(GL_FOG));
}

// Runs the blend codes twice, once with the subtract extension reported and once without.
TEST_F(FixedMaterialTest, BlendingWithAndWithoutTheSubtractExtension) {
    struct Case {
        const char* code;
        GLint src, dst, equation;
    };
    const Case cases[] = {
        {"0", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD},
        {"1", GL_ONE, GL_ONE, GL_FUNC_ADD},
        {"2", GL_ONE, GL_ZERO, GL_FUNC_ADD},
        {"3", GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD},
        {"4", GL_SRC_ALPHA, GL_ONE, GL_FUNC_REVERSE_SUBTRACT},
        {"5", GL_DST_COLOR, GL_SRC_COLOR, GL_MAX},  // unchanged
    };
    // This is the global flag GLEW tests for the extension. Overwriting it changes what the code
    // under test sees, not what the driver can do.
    const GLboolean had_subtract = __GLEW_EXT_blend_subtract;
    for (GLboolean subtract : {GL_TRUE, GL_FALSE}) {
        __GLEW_EXT_blend_subtract = subtract;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.code << " subtract " << int(subtract));
            Material* m = parse({byte("blend_function", c.code)});
            // None of codes 0 to 4 expects this pair of factors or GL_MAX, so state that was left
            // alone can be told from state that was set. Code 5 expects exactly these values back.
            glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
            glBlendEquation(GL_MAX);
            apply(*m);
            EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), c.src);
            EXPECT_EQ(get_int(GL_BLEND_DST_RGB), c.dst);
            // Without the extension only the factors are set.
            EXPECT_EQ(get_int(GL_BLEND_EQUATION_RGB), subtract ? c.equation : GL_MAX);
        }
    }
    // The flag outlives this test, so it must be put back. The checks above are EXPECT and not
    // ASSERT, which would return early and skip this line.
    __GLEW_EXT_blend_subtract = had_subtract;
}

// Switches everything on with one material, then applies an empty one to see that it is all
// switched off again.
TEST_F(FixedMaterialTest, CullingDepthNormalisationWireframeAndColour) {
    Material* on = parse({byte("backface_culling", "1"), byte("depth_test", "1"), byte("normalization", "1"),
                          byte("wireframe", "1"), constant("linewidth", "4"), constant("red", "0.25"),
                          constant("green", "0.5"), constant("blue", "0.75"), constant("alpha", "0.125")});
    apply(*on);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    // GL returns two polygon modes, one for front and one for back faces.
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_LINE);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 4.0f);
    // These components are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(floats4(GL_CURRENT_COLOR), (F4{0.25f, 0.5f, 0.75f, 0.125f}));

    // A material without children: everything off, filled, colour (0, 0, 0, 0),
    // the line width left as it was.
    Material* off = parse({});
    apply(*off);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    glGetFloatv(GL_LINE_WIDTH, &width);
    // The empty material draws filled and leaves the width of 4 from the material before.
    EXPECT_EQ(width, 4.0f);
    EXPECT_EQ(floats4(GL_CURRENT_COLOR), (F4{0, 0, 0, 0}));
    for (int unit = 0; unit < 3; ++unit) {
        select(unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP)) << unit;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << unit;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// One expected texture environment value: the parameter to query and what it must hold.
struct Env {
    GLenum pname;
    GLint value;
};

// Checks environment values of one unit and leaves that unit active. The environment is not client
// state, so glActiveTexture is enough. Parameter names are printed in hex, as GL headers list
// them.
void expect_env(int unit, const std::vector<Env>& expected) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    for (const Env& e : expected) EXPECT_EQ(env_int(e.pname), e.value) << "unit " << unit << " pname 0x" << std::hex << e.pname;
}

// Checks how each function code of stage 1 sets up unit 0. GL_PRIMARY_COLOR is the material's lit
// or plain colour, so modulate multiplies it with the texture and replace ignores it.
TEST_F(FixedMaterialTest, StageOneCombiners) {
    // Codes 0 and 1 share this colour part and differ in alpha: 0 multiplies the two alphas, 1
    // takes the texture's alone.
    const std::vector<Env> rgb_modulate = {{GL_TEXTURE_ENV_MODE, GL_COMBINE}, {GL_COMBINE_RGB, GL_MODULATE},
                                           {GL_SOURCE0_RGB, GL_PRIMARY_COLOR}, {GL_OPERAND0_RGB, GL_SRC_COLOR},
                                           {GL_SOURCE1_RGB, GL_TEXTURE},       {GL_OPERAND1_RGB, GL_SRC_COLOR}};
    struct Case {
        const char* function;
        std::vector<Env> env;
    };
    const Case cases[] = {
        {"0", {{GL_COMBINE_ALPHA, GL_MODULATE}, {GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR},
               {GL_OPERAND0_ALPHA, GL_SRC_ALPHA}, {GL_SOURCE1_ALPHA, GL_TEXTURE}, {GL_OPERAND1_ALPHA, GL_SRC_ALPHA}}},
        {"1", {{GL_COMBINE_ALPHA, GL_REPLACE}, {GL_SOURCE0_ALPHA, GL_TEXTURE}, {GL_OPERAND0_ALPHA, GL_SRC_ALPHA}}},
        {"2", {{GL_TEXTURE_ENV_MODE, GL_COMBINE}, {GL_COMBINE_RGB, GL_REPLACE}, {GL_SOURCE0_RGB, GL_TEXTURE},
               {GL_OPERAND0_RGB, GL_SRC_COLOR}, {GL_COMBINE_ALPHA, GL_REPLACE}, {GL_SOURCE0_ALPHA, GL_TEXTURE}}},
        {"3", {{GL_TEXTURE_ENV_MODE, GL_COMBINE}, {GL_COMBINE_RGB, GL_ADD}, {GL_SOURCE0_RGB, GL_PRIMARY_COLOR},
               {GL_SOURCE1_RGB, GL_TEXTURE}, {GL_COMBINE_ALPHA, GL_ADD}, {GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR},
               {GL_SOURCE1_ALPHA, GL_TEXTURE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        select(0);
        // GL_DECAL is not expected by any listed code, so a mode that was never set shows up.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        Material* m = parse({stage(1, "1", "0", "1", "0", c.function)});
        apply(*m);
        if (c.function[0] == '0' || c.function[0] == '1') expect_env(0, rgb_modulate);
        expect_env(0, c.env);
        select(0);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        // Stage 1 alone must not switch on the second unit.
        select(1);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    }
    // Codes not listed leave the environment as it was.
    select(0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    apply(*parse({stage(1, "1", "0", "1", "0", "4")}));
    expect_env(0, {{GL_TEXTURE_ENV_MODE, GL_DECAL}});
}

// Checks how stage 2 on unit 1 is joined with the result of stage 1, which GL_PREVIOUS stands for.
TEST_F(FixedMaterialTest, StageTwoCombiners) {
    struct Case {
        const char* function;
        std::vector<Env> env;
    };
    // Codes 3 and 4 blend as texture * w + previous * (1 - w), with w the primary colour in 3 and
    // its alpha in 4; w = 0.25 gives a quarter texture and three quarters previous. Codes 0 and 5
    // both add the colours but take alpha from the texture and from the previous stage.
    const Case cases[] = {
        {"0", {{GL_COMBINE_RGB, GL_ADD}, {GL_SOURCE0_RGB, GL_TEXTURE}, {GL_SOURCE1_RGB, GL_PREVIOUS},
               {GL_SOURCE0_ALPHA, GL_TEXTURE}}},
        {"1", {{GL_COMBINE_RGB, GL_MODULATE}, {GL_SOURCE0_RGB, GL_PREVIOUS}, {GL_SOURCE1_RGB, GL_TEXTURE},
               {GL_SOURCE0_ALPHA, GL_TEXTURE}}},
        {"2", {{GL_COMBINE_RGB, GL_DOT3_RGB}, {GL_SOURCE0_RGB, GL_TEXTURE}, {GL_SOURCE1_RGB, GL_PREVIOUS},
               {GL_SOURCE0_ALPHA, GL_TEXTURE}}},
        {"3", {{GL_COMBINE_RGB, GL_INTERPOLATE}, {GL_SOURCE0_RGB, GL_TEXTURE}, {GL_SOURCE1_RGB, GL_PREVIOUS},
               {GL_SOURCE2_RGB, GL_PRIMARY_COLOR}, {GL_OPERAND2_RGB, GL_SRC_COLOR}, {GL_SOURCE0_ALPHA, GL_TEXTURE}}},
        {"4", {{GL_COMBINE_RGB, GL_INTERPOLATE}, {GL_SOURCE0_RGB, GL_TEXTURE}, {GL_SOURCE1_RGB, GL_PREVIOUS},
               {GL_SOURCE2_RGB, GL_PRIMARY_COLOR}, {GL_OPERAND2_RGB, GL_SRC_ALPHA}, {GL_SOURCE0_ALPHA, GL_TEXTURE}}},
        {"5", {{GL_COMBINE_RGB, GL_ADD}, {GL_SOURCE0_RGB, GL_TEXTURE}, {GL_SOURCE1_RGB, GL_PREVIOUS},
               {GL_SOURCE0_ALPHA, GL_PREVIOUS}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        Material* m = parse({stage(1, "1", "0", "0", "0", "2"), stage(2, "2", "0", "0", "0", c.function)});
        apply(*m);
        // Common to the six codes: both colour operands are used unmodified, and alpha is passed
        // on from a single source.
        expect_env(1, {{GL_TEXTURE_ENV_MODE, GL_COMBINE},
                       {GL_OPERAND0_RGB, GL_SRC_COLOR},
                       {GL_OPERAND1_RGB, GL_SRC_COLOR},
                       {GL_COMBINE_ALPHA, GL_REPLACE},
                       {GL_OPERAND0_ALPHA, GL_SRC_ALPHA}});
        expect_env(1, c.env);
        select(1);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        select(2);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    }
    // Stage 2 without stage 1 uses no unit at all.
    apply(*parse({stage(2, "2", "0", "0", "0", "0")}));
    for (int unit = 0; unit < 3; ++unit) {
        select(unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
    }
}

// With either extension the three stages fit in one pass, and both combiners compute the same
// thing: texture * primary colour + previous.
TEST_F(FixedMaterialTest, StageThreeCombinerPerHardware) {
    const std::vector<Child> three = {stage(1, "1", "0", "0", "0", "0"), stage(2, "2", "0", "0", "0", "1"),
                                      stage(3, "3", "0", "0", "0", "0")};
    // caps_ steers the code under test but adds nothing to the driver, which must know the enums
    // of both extensions itself for the values to be read back.
    caps_.nv_combine4 = 1;
    caps_.ati_combine3 = 1;  // the four-operand combiner is preferred
    Material* nv = parse(three);
    ASSERT_TRUE(nv->passes->single);
    apply(*nv);
    // Checked first because expect_env changes the active unit. apply ends on the last unit it has
    // handled.
    EXPECT_EQ(get_int(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    // GL_ADD with four operands gives 0 * 1 + 2 * 3, by source number: texture * primary colour +
    // previous * constant alpha. The constant must therefore be 1 for the previous stage to come
    // through undimmed.
    expect_env(2, {{GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV},
                   {GL_COMBINE_RGB, GL_ADD},
                   {GL_SOURCE0_RGB, GL_TEXTURE},
                   {GL_OPERAND0_RGB, GL_SRC_COLOR},
                   {GL_SOURCE1_RGB, GL_PRIMARY_COLOR},
                   {GL_SOURCE2_RGB, GL_PREVIOUS},
                   {GL_SOURCE3_RGB_NV, GL_CONSTANT},
                   {GL_OPERAND3_RGB_NV, GL_SRC_ALPHA}});
    glActiveTexture(GL_TEXTURE2);
    F4 env_colour{};
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env_colour.data());
    EXPECT_EQ(env_colour, (F4{1, 1, 1, 1}));
    select(2);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    // The material is parsed again because the plan is made from caps_ at that point.
    caps_.nv_combine4 = 0;
    Material* ati = parse(three);
    ASSERT_TRUE(ati->passes->single);
    apply(*ati);
    // This mode computes source 0 * source 2 + source 1, hence the different order of the sources.
    expect_env(2, {{GL_TEXTURE_ENV_MODE, GL_COMBINE},
                   {GL_COMBINE_RGB, GL_MODULATE_ADD_ATI},
                   {GL_SOURCE0_RGB, GL_TEXTURE},
                   {GL_SOURCE1_RGB, GL_PREVIOUS},
                   {GL_SOURCE2_RGB, GL_PRIMARY_COLOR}});
}

// Without a suitable combiner the third stage is drawn as a second pass over the first, and
// blending does the addition the combiner would have done. The four units in caps_ do not change
// this.
TEST_F(FixedMaterialTest, TwoPassesWithoutEitherCombinerExtension) {
    caps_.nv_combine4 = 0;
    caps_.ati_combine3 = 0;
    Material* m = parse({constant("red", "1"), byte("blend_function", "0"), stage(1, "1", "0", "0", "0", "2"),
                         stage(2, "2", "1", "0", "0", "1"), stage(3, "3", "1", "1", "1", "0")});
    std::array<const Material*, 2> passes{};
    ASSERT_EQ(fixed_pass_materials(*m, passes), 2);

    // Coordinates are supplied for all three stages, so an array found disabled below is off for
    // another reason than missing data.
    static const float coords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    coords_.arrays = {coords, coords, coords};

    // Pass 1: stages 1 and 2; unit 2 off.
    apply(*passes[0]);
    expect_env(0, {{GL_COMBINE_RGB, GL_REPLACE}});
    expect_env(1, {{GL_COMBINE_RGB, GL_MODULATE}});
    select(1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    select(2);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Pass 1 keeps the material's own blend function 0.
    EXPECT_EQ(get_int(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);

    // Pass 2: stage 3 on unit 0 with its own coordinates, modulated, added on top.
    apply(*passes[1], 90.0f, 0.0f);
    expect_env(0, {{GL_TEXTURE_ENV_MODE, GL_COMBINE}, {GL_COMBINE_RGB, GL_MODULATE}, {GL_COMBINE_ALPHA, GL_MODULATE}});
    select(0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));  // sphere map of stage 3
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    GLint wrap = 0;
    // The wrap mode belongs to the texture bound to the active unit, here that of stage 3 on unit
    // 0.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    select(1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    // Both factors are one, so texture * colour is added to the frame, in place of the material's
    // own blend function.
    EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(get_int(GL_BLEND_DST_RGB), GL_ONE);
    EXPECT_EQ(floats4(GL_CURRENT_COLOR)[0], 1.0f);
}

// With two texture units reported, unit 2 must not be touched: selecting a unit the hardware lacks
// is a GL error.
TEST_F(FixedMaterialTest, TwoUnitsLeaveTheThirdAlone) {
    caps_.texture_units = 2;
    caps_.nv_combine4 = 0;
    select(2);
    // A mark on unit 2: it would be gone if apply had switched that unit off.
    glEnable(GL_TEXTURE_2D);
    Material* m = parse({stage(1, "1", "0", "0", "0", "0")});
    apply(*m);
    // apply ends on the second unit although the material uses just the first, since the unused
    // one has to be switched off too.
    EXPECT_EQ(get_int(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    select(2);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glDisable(GL_TEXTURE_2D);
}

// Follows unit 0 through mesh, sphere map and reflection coordinates, in an order where each step
// starts from the state left by the one before.
TEST_F(FixedMaterialTest, CoordinatesAndTextureMatrix) {
    // Static because GL keeps the pointer of a client array and not a copy of the data.
    static const float coords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    coords_.arrays = {coords, nullptr, nullptr};

    // Mesh coordinates from a client array; generators off; identity matrix.
    Material* mesh = parse({stage(1, "1", "0", "0", "0", "0")});
    select(0);
    // Switched on beforehand to see that mesh coordinates turn the generator off.
    glEnable(GL_TEXTURE_GEN_S);
    // The camera angles are not zero, yet the matrix must be exactly identity: mesh coordinates do
    // not turn with the camera.
    apply(*mesh, 45.0f, 10.0f);
    select(0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
    void* pointer = nullptr;
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, static_cast<const void*>(coords));
    const std::array<GLfloat, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(texture_matrix(0), identity);
    // Loading a texture matrix needs another matrix mode; the modelview mode must be back
    // afterwards, or later transforms would go to the wrong matrix.
    EXPECT_EQ(get_int(GL_MATRIX_MODE), GL_MODELVIEW);

    // A mesh without coordinates: no array, constant coordinate (0, 0).
    coords_.arrays = {nullptr, nullptr, nullptr};
    // A stale coordinate that must be overwritten. Setting two components makes GL fill in r = 0
    // and q = 1.
    glMultiTexCoord4f(GL_TEXTURE0, 5, 5, 5, 5);
    apply(*mesh);
    select(0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(floats4(GL_CURRENT_TEXTURE_COORDS), (F4{0, 0, 0, 1}));

    // Sphere map turned with the camera: yaw 90 turns it by -90 degrees about its centre.
    Material* sphere = parse({stage(1, "1", "0", "1", "1", "0")});
    apply(*sphere, 90.0f, 0.0f);
    select(0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
    GLint mode = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    // (s, t) -> (t, 1 - s): column-major with the translation (0, 1).
    const float turned[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    const auto t = texture_matrix(0);
    // The centre (0.5, 0.5) maps to itself and (1, 0.5) goes to (0.5, 0). The tolerance is there
    // because the cosine of 90 degrees need not come out as exactly zero.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(t[static_cast<std::size_t>(i)], turned[i], 1e-6f) << i;

    // A cube map with reflection coordinates: turned by the inverse yaw, then pitch.
    Material* cube = parse({stage(1, "4", "0", "2", "0", "0")});
    apply(*cube, 90.0f, 90.0f);
    select(0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    // A cube map is looked up by a direction, so r must be generated too; the sphere map above
    // needs only s and t.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_R));
    glGetTexGeniv(GL_R, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_REFLECTION_MAP);
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_REFLECTION_MAP);
    // Ry(-90) x Rx(-90).
    const float ry_rx[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    const auto c = texture_matrix(0);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(c[static_cast<std::size_t>(i)], ry_rx[i], 1e-6f) << i;

    // A 2D stage afterwards switches the cube-map target off again.
    apply(*mesh);
    select(0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With caps_.vbo set, the coordinates are taken from buffer objects instead of client arrays.
TEST_F(FixedMaterialTest, CoordinatesFromBufferObjects) {
    static const float coords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof coords, coords, GL_STATIC_DRAW);
    // Unbound before the material is applied, so the binding found below must have been made by
    // apply.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    caps_.vbo = 1;
    coords_.buffers = {buffer, buffer, buffer};
    Material* m = parse({stage(1, "1", "0", "0", "0", "0"), stage(2, "2", "0", "0", "0", "0")});
    apply(*m);
    for (int unit = 0; unit < 2; ++unit) {
        select(unit);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        // GL records the bound buffer for each unit when the array pointer is set, and select
        // makes the query read the right unit.
        EXPECT_EQ(get_int(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
    }
    // Arrays are disabled before the buffer is deleted, so that no enabled array is left reading
    // from it.
    select(0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    select(1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace qv
