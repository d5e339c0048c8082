// Generated shader texts compared with texts written out by hand, piece by
// piece, and the uniform slots they record.
#include <gtest/gtest.h>

#include <string>

#include "display/gl_caps.h"
#include "material/material.h"
#include "unit/material_test_support.h"

namespace qv {
namespace {

using namespace materialtest;

// ---- Pieces, as the generator must write them -------------------------------
const std::string kHead =
    "attribute vec4 Position;\nuniform mat4 Projection;\nuniform mat4 Modelview;\n"
    "attribute vec3 Normal;\nuniform mat3 NormalMatrix;\n";
// Expected just in the lit shaders: the light terms multiply the light positions by it, and an
// unlit material gets no such declaration, even when a light exists in the Demo.
const std::string kViewmatrix = "uniform mat4 Viewmatrix;\n";
// Stands after the stages' varyings and before Color. Stages two and three share a single
// declaration when both need the matrix, and a sphere map without rotation does without it.
const std::string kTexMatrix = "uniform mat4 TextureMatrix;\n";
const std::string kColorVarying = "varying vec4 Color;\n";
const std::string kMain = "void main(void)\n{\n";
// Position in eye space. It must come first in the body, because the light terms, the reflection
// and the final gl_Position all read mp.
const std::string kMp = "  vec4 mp = Modelview * Position;\n";
// Written when lights or generated coordinates need a normal; otherwise the body has no n at all,
// although kHead still declares the attribute and the matrix. The normalized form below replaces
// it when the element has normalization 1.
const std::string kN = "  vec3 n = NormalMatrix * Normal;\n";
const std::string kNNormalized = "  vec3 n = normalize(NormalMatrix * Normal);\n";
// There is no newline after the closing brace. The tests compare whole strings, so one added by
// the generator would fail them.
const std::string kTail = "  gl_Position = Projection * mp;\n}";
// Reflects the direction from the eye to the vertex about the normal, so both mp and n have to be
// declared above it. Sphere and cube coordinates both start from r.
const std::string kReflect = "  vec3 ue = normalize(vec3(mp));\n  vec3 r = reflect(ue, n);\n";
// Classic sphere-map divisor. For r = (0, 0, 1), rz is 2 and m is 2 * sqrt(4) = 4, so r.x / m +
// 0.5 gives 0.5, the middle of the map.
const std::string kSphere =
    "  float rz = r.z + 1.0;\n  float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + rz * rz);\n";
// Reads fogstart and fogend, so their two declarations must precede it. With a start of 10 and an
// end of 20, a depth of 15 gives z = 0.5. Values outside 0 to 1 are left as they are here; the
// clamp sits in the final mix.
const std::string kFogFactor =
    "  float z = (gl_FragCoord.z / gl_FragCoord.w - fogstart) / (fogend - fogstart);\n";
// The last 1.0 is a placeholder: fogcolor.w is overwritten with the alpha of the unfogged colour
// before the mix.
const std::string kWhiteFog = "  vec4 fogcolor = vec4(1.0, 1.0, 1.0, 1.0);\n";
// Viewmatrix takes the light position into eye space, where mp already is. The normalize works on
// four components, so the w parts must cancel for ul1 to have unit length. The max turns a light
// behind the surface into 0, leaving its ambient part.
const std::string kLight1Terms =
    "  vec3 ul1 = vec3(normalize(Viewmatrix * LightPosition1 - mp));\n"
    "  float f1 = max(dot(n, ul1), 0.0);\n";
const std::string kLight2Terms =
    "  vec3 ul2 = vec3(normalize(Viewmatrix * LightPosition2 - mp));\n"
    "  float f2 = max(dot(n, ul2), 0.0);\n";
// With a single light the clamp is written straight into Color. For a base of 1, f1 of 0.5,
// diffuse of 0.8 and ambient of 0.1, a channel becomes 0.5. Alpha is taken from basecolor and is
// not lit.
const std::string kOnlyLight1 =
    "  Color = vec4(min(basecolor.x * (f1 * diffuse1.x + ambient1.x), 1.0), min(basecolor.y * "
    "(f1 * diffuse1.y + ambient1.y), 1.0), min(basecolor.z * (f1 * diffuse1.z + ambient1.z), "
    "1.0), basecolor.w);\n";
// With two lights each sum stays unclamped and the limit applies to the total: 0.7 and 0.6 add to
// 1.3 and are cut to 1.0. Clamping each light first would give other results where one alone
// exceeds 1.0 and the other is negative.
const std::string kBothLights =
    "  vec3 Color1 = vec3(basecolor.x * (f1 * diffuse1.x + ambient1.x), basecolor.y * (f1 * "
    "diffuse1.y + ambient1.y), basecolor.z * (f1 * diffuse1.z + ambient1.z));\n"
    "  vec3 Color2 = vec3(basecolor.x * (f2 * diffuse2.x + ambient2.x), basecolor.y * (f2 * "
    "diffuse2.y + ambient2.y), basecolor.z * (f2 * diffuse2.z + ambient2.z));\n"
    "  Color = vec4(min(Color1.x + Color2.x, 1.0), min(Color1.y + Color2.y, 1.0), min(Color1.z "
    "+ Color2.z, 1.0), basecolor.w);\n";
// The unlit form of white(), assigned directly to Color. A lit material puts the same four numbers
// in basecolor instead.
const std::string kWhite = "  Color = vec4(1.000000, 1.000000, 1.000000, 1.000000);\n";
// Varyings count from 1 and samplers from 0, so stage 1 reads Texture0. The number follows the
// stage, not the built-in texture chosen for it.
const std::string kStage1Fragment2D = "varying vec2 TexCoordOut1;\nuniform sampler2D Texture0;\n";
const std::string kStage2Fragment2D = "varying vec2 TexCoordOut2;\nuniform sampler2D Texture1;\n";
const std::string kStage3Fragment2D = "varying vec2 TexCoordOut3;\nuniform sampler2D Texture2;\n";

// Keeps the Demo together with the material parsed against its tables. The Demo lives on the heap,
// so returning this struct by value moves the owner without moving the tables. The accessors go
// through m->generated on each call and therefore also see a later regeneration; they need both
// pointers to be set.
struct Generated {
    std::unique_ptr<Demo> demo = create_demo();
    Material* m = nullptr;
    const std::string& vertex() const { return m->generated->vertex_text; }
    const std::string& fragment() const { return m->generated->fragment_text; }
    // Takes the number in the uniform's name: slot(1) reads slots[0], which belongs to u1. Zero is
    // not a valid k, since k - 1 would wrap to a huge index. An entry with no uniform reads 0.
    std::uint32_t slot(int k) const { return m->generated->slots[static_cast<std::size_t>(k - 1)]; }
};

// Builds the Demo's lights and built-in textures, then parses the element in
// the shader mode (no GL context here: only the texts are made).
template <typename Setup>
Generated generate(const std::vector<Child>& children, Setup setup) {
    Generated g;
    // Has to run before parsing, because the light and texture numbers in the element are resolved
    // against these tables. Lights added afterwards would leave the material unlit, as numbers
    // that do not resolve count as none.
    setup(*g.demo);
    const XmlTree root = material_element("m", children);
    g.m = parse_material(material_tables(*g.demo), element_of(root), true, true, GlCaps{});
    return g;
}
Generated generate(const std::vector<Child>& children) {
    return generate(children, [](Demo&) {});
}

// Three 2D textures (built-in textures 1-3) and a cube map (4).
void textures(Demo& d) {
    // The expected texts depend on this set: numbers 1 to 3 must give sampler2D with vec2
    // coordinates, and number 4 samplerCube with vec3.
    add_qvtexture(d, 1, 1);
    add_qvtexture(d, 0, 1);
    add_qvtexture(d, 2, 1);
    add_qvtexture(d, 3, 1);
}

// Four constants, so the colour takes no uniform and u1 is free for the first dynamic value of
// whatever the test adds.
std::vector<Child> white() { return colour("1", "1", "1", "1"); }

TEST(GlslGenerator, PlainConstantColour) {
    const Generated g = generate(colour("1", "0.5", "0", "1"));
    EXPECT_EQ(g.vertex(), kHead + kColorVarying + kMain + kMp +
                              "  Color = vec4(1.000000, 0.500000, 0.000000, 1.000000);\n" + kTail);
    EXPECT_EQ(g.fragment(), kColorVarying + kMain + "  gl_FragColor = Color;\n}");
    // Covers every slot a test could read by name here, so a constant colour that still recorded a
    // uniform would show up.
    for (int k = 1; k <= 24; ++k) EXPECT_EQ(g.slot(k), 0u);
}

// The constants pass through a 32-bit float before printing, which is why 1234.5678 comes out as
// 1234.567749. Six decimals then round 0.0000004 down to zero and -0.0000006 to -0.000001.
TEST(GlslGenerator, NegativeAndLargeConstantsUsePercentF) {
    const Generated g = generate(colour("-1", "1234.5678", "0.0000004", "-0.0000006"));
    EXPECT_EQ(g.vertex(), kHead + kColorVarying + kMain + kMp +
                              "  Color = vec4(-1.000000, 1234.567749, 0.000000, -0.000001);\n" + kTail);
}

TEST(GlslGenerator, DynamicColourAndFogEnd) {
    const Generated g = generate({constant("red", "0.25"), dynamic("green", "5"), constant("blue", "1"),
                                  dynamic("alpha", "6"), byte("fogtype", "1"),
                                  constant("fogstart", "10"), dynamic("fogend", "7")});
    // Numbering runs on across both shaders: green and alpha take u1 and u2 in the vertex text,
    // and fogend continues with u3 in the fragment text. Starting again at u1 there would make two
    // values share one slot entry.
    EXPECT_EQ(g.vertex(), kHead + kColorVarying + "uniform float u1;\nuniform float u2;\n" + kMain +
                              kMp + "  Color = vec4(0.250000, u1, 1.000000, u2);\n" + kTail);
    EXPECT_EQ(g.fragment(), kColorVarying + "uniform float u3;\n" + kMain + kWhiteFog +
                                "  float fogstart = 10.000000;\n  float fogend = u3;\n" + kFogFactor +
                                "  fogcolor.w = Color.w;\n"
                                "  gl_FragColor = mix(Color, fogcolor, clamp(z, 0.0, 1.0));\n}");
    // The slots hold the numbers given in the element, in the order of the uniforms: u1 reads 5,
    // u2 reads 6 and u3 reads 7. The 0 after them shows that nothing else was recorded.
    EXPECT_EQ(g.slot(1), 5u);
    EXPECT_EQ(g.slot(2), 6u);
    EXPECT_EQ(g.slot(3), 7u);
    EXPECT_EQ(g.slot(4), 0u);
}

TEST(GlslGenerator, FogColourFromALightWithDynamicStart) {
    const Generated g = generate(
        white() + std::vector<Child>{byte("fogtype", "7"), byte("fogcolor", "1"),
                                     dynamic("fogstart", "9"), constant("fogend", "100")},
        [](Demo& d) {
            // Dynamic ambient red (bit 0) is not part of the fog colour.
            add_light(d, {0, 0, 0, 0.1f, 0, 0.3f, 0, 0, 0}, (1u << 0) | (1u << 4), {11, 8});
        });
    // Fog type 7 yields the same kind of text as types 1 and 2 in the other tests. The colour's
    // uniform is numbered before the one for fogstart.
    EXPECT_EQ(g.fragment(), kColorVarying + "uniform float u1;\nuniform float u2;\n" + kMain +
                                "  vec4 fogcolor = vec4(0.100000, u1, 0.300000, 1.0);\n"
                                "  float fogstart = u2;\n  float fogend = 100.000000;\n" +
                                kFogFactor + "  fogcolor.w = Color.w;\n"
                                "  gl_FragColor = mix(Color, fogcolor, clamp(z, 0.0, 1.0));\n}");
    EXPECT_EQ(g.slot(1), 8u);
    EXPECT_EQ(g.slot(2), 9u);
    EXPECT_EQ(g.slot(3), 0u);
}

TEST(GlslGenerator, FogWithDynamicStartAndNoColourIsWhite) {
    const Generated g = generate(white() + std::vector<Child>{byte("fogtype", "2"),
                                                              dynamic("fogstart", "3"),
                                                              constant("fogend", "5")});
    EXPECT_EQ(g.fragment(), kColorVarying + "uniform float u1;\n" + kMain + kWhiteFog +
                                "  float fogstart = u1;\n  float fogend = 5.000000;\n" + kFogFactor +
                                "  fogcolor.w = Color.w;\n"
                                "  gl_FragColor = mix(Color, fogcolor, clamp(z, 0.0, 1.0));\n}");
    EXPECT_EQ(g.slot(1), 3u);
}

TEST(GlslGenerator, DynamicFogValuesWithoutFogAreNotDeclared) {
    const Generated g = generate(white() + std::vector<Child>{dynamic("fogstart", "3"), dynamic("fogend", "4")});
    EXPECT_EQ(g.fragment(), kColorVarying + kMain + "  gl_FragColor = Color;\n}");
    // Without fog the two values must not use up numbers either, so the first slot stays 0.
    EXPECT_EQ(g.slot(1), 0u);
}

TEST(GlslGenerator, OneLight) {
    const Generated g = generate(
        std::vector<Child>{dynamic("red", "2"), constant("green", "0.5"), constant("blue", "0"),
                           constant("alpha", "1"), byte("light1", "1"), byte("normalization", "1")},
        [](Demo& d) {
            // Ambient green dynamic (bit 1); the dynamic position (bit 6) never
            // becomes a uniform of its own.
            add_light(d, {0.1f, 0, 0.3f, 0.5f, 0.6f, 0.7f, 0, 0, 0}, (1u << 1) | (1u << 6), {4, 12});
        });
    // Uniforms are numbered in order of declaration: the base colour first, then the light's
    // values after its position. Red therefore becomes u1 with slot 2, and ambient green u2 with
    // slot 4.
    EXPECT_EQ(g.vertex(), kHead + kViewmatrix + kColorVarying + "uniform float u1;\n" +
                              "uniform vec4 LightPosition1;\n" + "uniform float u2;\n" + kMain + kMp +
                              kNNormalized + "  vec4 basecolor = vec4(u1, 0.500000, 0.000000, 1.000000);\n" +
                              "  vec3 ambient1 = vec3(0.100000, u2, 0.300000);\n" +
                              "  vec3 diffuse1 = vec3(0.500000, 0.600000, 0.700000);\n" + kLight1Terms +
                              kOnlyLight1 + kTail);
    EXPECT_EQ(g.fragment(), kColorVarying + kMain + "  gl_FragColor = Color;\n}");
    EXPECT_EQ(g.slot(1), 2u);
    EXPECT_EQ(g.slot(2), 4u);
    // The light's position slot, 12, would appear here if bit 6 were given a uniform.
    EXPECT_EQ(g.slot(3), 0u);
}

TEST(GlslGenerator, TwoLightsEachWithItsOwnUniforms) {
    const Generated g = generate(
        white() + std::vector<Child>{byte("light1", "1"), byte("light2", "2")}, [](Demo& d) {
            // Bit 3 is diffuse red, so u1 stands in place of 0.4. In the second light, bits 2 and
            // 5 are the blue of ambient and diffuse, which become u2 and u3.
            add_light(d, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0, 0, 0}, 1u << 3, {21});
            add_light(d, {0, 0, 0, 1, 1, 1, 0, 0, 0}, (1u << 2) | (1u << 5), {22, 23});
        });
    // Declarations are grouped by light, each position followed by that light's own floats. The
    // body likewise finishes the terms of light 1 before those of light 2, and the combined colour
    // comes last because it reads f1 and f2.
    EXPECT_EQ(g.vertex(), kHead + kViewmatrix + kColorVarying + "uniform vec4 LightPosition1;\n" +
                              "uniform float u1;\n" + "uniform vec4 LightPosition2;\n" +
                              "uniform float u2;\nuniform float u3;\n" + kMain + kMp + kN +
                              "  vec4 basecolor = vec4(1.000000, 1.000000, 1.000000, 1.000000);\n" +
                              "  vec3 ambient1 = vec3(0.100000, 0.200000, 0.300000);\n" +
                              "  vec3 diffuse1 = vec3(u1, 0.500000, 0.600000);\n" + kLight1Terms +
                              "  vec3 ambient2 = vec3(0.000000, 0.000000, u2);\n" +
                              "  vec3 diffuse2 = vec3(1.000000, 1.000000, u3);\n" + kLight2Terms +
                              kBothLights + kTail);
    EXPECT_EQ(g.slot(1), 21u);
    EXPECT_EQ(g.slot(2), 22u);
    EXPECT_EQ(g.slot(3), 23u);
}

TEST(GlslGenerator, SameLightTwiceGetsTwoNames) {
    const Generated g = generate(white() + std::vector<Child>{byte("light1", "1"), byte("light2", "1")},
                                 [](Demo& d) { add_light(d, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 1u, {6}); });
    // Names follow the use, not the light: one dynamic ambient red gives u1 and u2, and both
    // record slot 6. Sharing a name would break the rule that each use has its own entry.
    EXPECT_NE(g.vertex().find("  vec3 ambient1 = vec3(u1, 0.000000, 0.000000);\n"), std::string::npos);
    EXPECT_NE(g.vertex().find("  vec3 ambient2 = vec3(u2, 0.000000, 0.000000);\n"), std::string::npos);
    EXPECT_EQ(g.slot(1), 6u);
    EXPECT_EQ(g.slot(2), 6u);
}

// A second light counts only with a first, as in the fixed-function path: the
// material is generated exactly as one without lights (no uniforms for the
// light's dynamic values either), so both paths draw it unlit.
TEST(GlslGenerator, SecondLightAloneIsUnlit) {
    // The dynamic diffuse green with slot 3 is there on purpose: if the unused light leaked into
    // the output, slot(1) would read 3 rather than 0.
    const auto light = [](Demo& d) { add_light(d, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0, 0, 0}, 1u << 4, {3}); };
    const Generated g = generate(white() + std::vector<Child>{byte("light2", "1")}, light);
    const Generated unlit = generate(white(), light);
    EXPECT_EQ(g.vertex(), kHead + kColorVarying + kMain + kMp + kWhite + kTail);
    EXPECT_EQ(g.vertex(), unlit.vertex());
    EXPECT_EQ(g.fragment(), unlit.fragment());
    EXPECT_EQ(g.slot(1), 0u);
    // A first light that does not resolve leaves the second unused as well.
    const Generated missing_first =
        generate(white() + std::vector<Child>{byte("light1", "5"), byte("light2", "1")}, light);
    EXPECT_EQ(missing_first.vertex(), unlit.vertex());
}

TEST(GlslGenerator, NumbersThatDoNotResolveCountAsNone) {
    // Light 3 and built-in texture 9 do not exist.
    const Generated g = generate(white() + std::vector<Child>{byte("light1", "3"), byte("fogtype", "1"),
                                                              byte("fogcolor", "3"),
                                                              stage(1, "9", "0", "0", "0", "0")});
    EXPECT_EQ(g.vertex(), kHead + kColorVarying + kMain + kMp + kWhite + kTail);
    // An unresolved fog colour falls back to white but does not switch the fog off, whereas an
    // unresolved texture drops its whole stage.
    EXPECT_EQ(g.fragment().find(kWhiteFog) != std::string::npos, true);
    EXPECT_EQ(g.fragment().find("Texture0"), std::string::npos);
}

// The two tables end differently: stage one strings are complete statements, while stage two
// strings stop before the semicolon so that the stage three term can be joined on.
struct StageCase {
    const char* function;
    std::string expected;  // the fragment text from the first texunit line on
};

TEST(GlslGenerator, StageOneFunctions) {
    // Function 1 replaces the colour's alpha with 1.0: with a colour alpha of 0.5 and a texture
    // alpha of 0.8, function 0 gives 0.4 and function 1 gives 0.8. The unlisted number 9 yields
    // the same text as function 2.
    const StageCase cases[] = {
        {"0", "  vec4 texunit1 = Color * texture2D(Texture0, TexCoordOut1);\n"},
        {"1", "  vec4 texunit1 = vec4(Color.x, Color.y, Color.z, 1.0) * texture2D(Texture0, TexCoordOut1);\n"},
        {"2", "  vec4 texunit1 = texture2D(Texture0, TexCoordOut1);\n"},
        {"3", "  vec4 texunit1 = Color + texture2D(Texture0, TexCoordOut1);\n"},
        {"9", "  vec4 texunit1 = texture2D(Texture0, TexCoordOut1);\n"},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.function);
        const Generated g =
            generate(white() + std::vector<Child>{stage(1, "1", "0", "0", "0", c.function)}, textures);
        // The same for each function, since the function affects just the fragment text.
        EXPECT_EQ(g.vertex(), kHead + "varying vec2 TexCoordOut1;\nattribute vec2 TexCoordIn1;\n" +
                                  kColorVarying + kMain + kMp + kWhite +
                                  "  TexCoordOut1 = TexCoordIn1;\n" + kTail);
        EXPECT_EQ(g.fragment(), kStage1Fragment2D + kColorVarying + kMain + c.expected +
                                    "  gl_FragColor = texunit1;\n}");
    }
}

TEST(GlslGenerator, StageTwoFunctionsWithAndWithoutStageThree) {
    // Function 2 expands both colours from 0..1 to -1..1 before the dot product: (0.5, 0.5, 1.0)
    // in both becomes (0, 0, 1) and gives x = 1. Function 3 blends per channel by Color, function
    // 4 by its alpha alone. Function 5 adds rgb with a zero alpha, so the alpha of texunit1
    // survives.
    const StageCase cases[] = {
        {"0", "  vec4 texunit2 = texunit1 + texture2D(Texture1, TexCoordOut2)"},
        {"1", "  vec4 texunit2 = texunit1 * texture2D(Texture1, TexCoordOut2)"},
        {"2",
         "  float x = dot((texunit1.rgb - 0.5) * 2.0, (texture2D(Texture1, TexCoordOut2).rgb - 0.5) * "
         "2.0);\n  x = clamp(x, 0.0, 1.0);\n  vec4 texunit2 = vec4(x, x, x, 0.0)"},
        {"3", "  vec4 texunit2 = Color * texture2D(Texture1, TexCoordOut2) + (1.0 - Color) * texunit1"},
        {"4", "  vec4 texunit2 = Color.a * texture2D(Texture1, TexCoordOut2) + (1.0 - Color.a) * texunit1"},
        {"5",
         "  vec4 texunit2 = texture2D(Texture1, TexCoordOut2);\n"
         "  texunit2 = texunit1 + vec4(texunit2.x, texunit2.y, texunit2.z, 0.0)"},
        {"6", ""},
    };
    const std::string texunit1 = "  vec4 texunit1 = Color * texture2D(Texture0, TexCoordOut1);\n";
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.function);
        const Generated two = generate(white() + std::vector<Child>{stage(1, "1", "0", "0", "0", "0"),
                                                                    stage(2, "2", "0", "0", "0", c.function)},
                                       textures);
        EXPECT_EQ(two.fragment(), kStage1Fragment2D + kStage2Fragment2D + kColorVarying + kMain +
                                      texunit1 + c.expected + ";\n  gl_FragColor = texunit2;\n}");

        // Stage 3 is added on top whatever its function says.
        const Generated three = generate(white() + std::vector<Child>{stage(1, "1", "0", "0", "0", "0"),
                                                                      stage(2, "2", "0", "0", "0", c.function),
                                                                      stage(3, "3", "0", "0", "0", "4")},
                                         textures);
        // Stage three gets no texunit3 of its own: its term extends the texunit2 statement, so the
        // output line is the same as with two stages.
        EXPECT_EQ(three.fragment(), kStage1Fragment2D + kStage2Fragment2D + kStage3Fragment2D +
                                        kColorVarying + kMain + texunit1 + c.expected +
                                        " + Color * texture2D(Texture2, TexCoordOut3);\n"
                                        "  gl_FragColor = texunit2;\n}");
        EXPECT_EQ(three.vertex(), kHead + "varying vec2 TexCoordOut1;\nattribute vec2 TexCoordIn1;\n" +
                                      "varying vec2 TexCoordOut2;\nattribute vec2 TexCoordIn2;\n" +
                                      "varying vec2 TexCoordOut3;\nattribute vec2 TexCoordIn3;\n" +
                                      kColorVarying + kMain + kMp + kWhite +
                                      "  TexCoordOut1 = TexCoordIn1;\n  TexCoordOut2 = TexCoordIn2;\n"
                                      "  TexCoordOut3 = TexCoordIn3;\n" + kTail);
    }
}

TEST(GlslGenerator, TexturedWithFog) {
    const Generated one = generate(white() + std::vector<Child>{stage(1, "1", "0", "0", "0", "2"),
                                                                byte("fogtype", "1"), constant("fogstart", "1"),
                                                                constant("fogend", "2")},
                                   textures);
    // The fog values are computed ahead of the texture units, and the same block serves one stage
    // or two. What differs is the last unit, whose alpha goes into fogcolor.w; mixing two equal
    // alphas leaves that alpha unchanged by fog.
    const std::string fog = kWhiteFog + "  float fogstart = 1.000000;\n  float fogend = 2.000000;\n" + kFogFactor;
    EXPECT_EQ(one.fragment(), kStage1Fragment2D + kColorVarying + kMain + fog +
                                  "  vec4 texunit1 = texture2D(Texture0, TexCoordOut1);\n"
                                  "  fogcolor.w = texunit1.w;\n"
                                  "  gl_FragColor = mix(texunit1, fogcolor, clamp(z, 0.0, 1.0));\n}");
    const Generated two = generate(white() + std::vector<Child>{stage(1, "1", "0", "0", "0", "2"),
                                                                stage(2, "2", "0", "0", "0", "1"),
                                                                byte("fogtype", "1"), constant("fogstart", "1"),
                                                                constant("fogend", "2")},
                                   textures);
    EXPECT_EQ(two.fragment(), kStage1Fragment2D + kStage2Fragment2D + kColorVarying + kMain + fog +
                                  "  vec4 texunit1 = texture2D(Texture0, TexCoordOut1);\n"
                                  "  vec4 texunit2 = texunit1 * texture2D(Texture1, TexCoordOut2);\n"
                                  "  fogcolor.w = texunit2.w;\n"
                                  "  gl_FragColor = mix(texunit2, fogcolor, clamp(z, 0.0, 1.0));\n}");
}

TEST(GlslGenerator, SphereMapWithAndWithoutRotation) {
    // The fourth argument of stage selects the coordinates, "1" for a sphere map here, and the
    // fifth adds the rotation. Computed coordinates need no TexCoordIn1 attribute, so none is
    // declared.
    const Generated plain = generate(white() + std::vector<Child>{stage(1, "1", "0", "1", "0", "0")}, textures);
    EXPECT_EQ(plain.vertex(), kHead + "varying vec2 TexCoordOut1;\n" + kColorVarying + kMain + kMp + kN +
                                  kWhite + kReflect + kSphere +
                                  "  TexCoordOut1.s = r.x / m + 0.5;\n  TexCoordOut1.t = r.y / m + 0.5;\n" +
                                  kTail);
    EXPECT_EQ(plain.fragment(), kStage1Fragment2D + kColorVarying + kMain +
                                    "  vec4 texunit1 = Color * texture2D(Texture0, TexCoordOut1);\n"
                                    "  gl_FragColor = texunit1;\n}");

    const Generated turned = generate(
        white() + std::vector<Child>{stage(1, "1", "0", "1", "1", "0"), byte("normalization", "1")}, textures);
    // The matrix acts on rr before 0.5 is added, so the map turns about its centre: rr = (0, 0)
    // still lands on (0.5, 0.5). GLSL indexes the column first, so these sums multiply by the
    // transpose of the upper 2x2 part.
    EXPECT_EQ(turned.vertex(),
              kHead + "varying vec2 TexCoordOut1;\n" + kTexMatrix + kColorVarying + kMain + kMp + kNNormalized +
                  kWhite + kReflect + kSphere + "  vec2 rr;\n  rr.x = r.x / m;\n  rr.y = r.y / m;\n" +
                  "  TexCoordOut1.s = TextureMatrix[0][0] * rr.x + TextureMatrix[0][1] * rr.y + 0.5;\n"
                  "  TexCoordOut1.t = TextureMatrix[1][0] * rr.x + TextureMatrix[1][1] * rr.y + 0.5;\n" +
                  kTail);
}

TEST(GlslGenerator, CubeMapReflection) {
    const Generated g = generate(white() + std::vector<Child>{stage(1, "4", "0", "2", "0", "0")}, textures);
    // Unlike the sphere map, the cube map applies TextureMatrix even with the rotation argument at
    // "0". It uses r directly as a direction, so neither m nor the 0.5 offset appears.
    EXPECT_EQ(g.vertex(),
              kHead + "varying vec3 TexCoordOut1;\n" + kTexMatrix + kColorVarying + kMain + kMp + kN + kWhite +
                  kReflect +
                  "  TexCoordOut1.x = TextureMatrix[0][0] * r.x + TextureMatrix[0][1] * r.y + "
                  "TextureMatrix[0][2] * r.z;\n"
                  "  TexCoordOut1.y = TextureMatrix[1][0] * r.x + TextureMatrix[1][1] * r.y + "
                  "TextureMatrix[1][2] * r.z;\n"
                  "  TexCoordOut1.z = TextureMatrix[2][0] * r.x + TextureMatrix[2][1] * r.y + "
                  "TextureMatrix[2][2] * r.z;\n" +
                  kTail);
    EXPECT_EQ(g.fragment(), "varying vec3 TexCoordOut1;\nuniform samplerCube Texture0;\n" + kColorVarying +
                                kMain + "  vec4 texunit1 = Color * textureCube(Texture0, TexCoordOut1);\n"
                                "  gl_FragColor = texunit1;\n}");
}

TEST(GlslGenerator, SphereMapOnStageTwoAndCubeOnStageThree) {
    const Generated g = generate(white() + std::vector<Child>{stage(1, "1", "0", "0", "0", "0"),
                                                              stage(2, "2", "0", "1", "1", "1"),
                                                              stage(3, "4", "0", "2", "0", "0")},
                                 textures);
    // The shared values r, m and rr are each written once, ahead of all coordinate assignments,
    // and the assignments then follow in stage order. Stage 1 still copies its attribute, as it
    // has no generated coordinates.
    EXPECT_EQ(g.vertex(),
              kHead + "varying vec2 TexCoordOut1;\nattribute vec2 TexCoordIn1;\n" +
                  "varying vec2 TexCoordOut2;\n" + "varying vec3 TexCoordOut3;\n" + kTexMatrix + kColorVarying +
                  kMain + kMp + kN + kWhite + kReflect + kSphere + "  vec2 rr;\n  rr.x = r.x / m;\n  rr.y = r.y / m;\n" +
                  "  TexCoordOut1 = TexCoordIn1;\n" +
                  "  TexCoordOut2.s = TextureMatrix[0][0] * rr.x + TextureMatrix[0][1] * rr.y + 0.5;\n"
                  "  TexCoordOut2.t = TextureMatrix[1][0] * rr.x + TextureMatrix[1][1] * rr.y + 0.5;\n" +
                  "  TexCoordOut3.x = TextureMatrix[0][0] * r.x + TextureMatrix[0][1] * r.y + "
                  "TextureMatrix[0][2] * r.z;\n"
                  "  TexCoordOut3.y = TextureMatrix[1][0] * r.x + TextureMatrix[1][1] * r.y + "
                  "TextureMatrix[1][2] * r.z;\n"
                  "  TexCoordOut3.z = TextureMatrix[2][0] * r.x + TextureMatrix[2][1] * r.y + "
                  "TextureMatrix[2][2] * r.z;\n" +
                  kTail);
    EXPECT_EQ(g.fragment(), kStage1Fragment2D + kStage2Fragment2D +
                                "varying vec3 TexCoordOut3;\nuniform samplerCube Texture2;\n" + kColorVarying +
                                kMain + "  vec4 texunit1 = Color * texture2D(Texture0, TexCoordOut1);\n" +
                                "  vec4 texunit2 = texunit1 * texture2D(Texture1, TexCoordOut2)" +
                                " + Color * textureCube(Texture2, TexCoordOut3);\n  gl_FragColor = texunit2;\n}");
}

TEST(GlslGenerator, StageTwoWithoutStageOneIsDeclaredButNotSampled) {
    const Generated g = generate(white() + std::vector<Child>{stage(2, "2", "0", "0", "0", "1")}, textures);
    // Stage two keeps its own names, TexCoordOut2 and Texture1, and does not move down to the free
    // first stage.
    EXPECT_EQ(g.vertex(), kHead + "varying vec2 TexCoordOut2;\nattribute vec2 TexCoordIn2;\n" + kColorVarying +
                              kMain + kMp + kWhite + kTail);
    EXPECT_EQ(g.fragment(), kStage2Fragment2D + kColorVarying + kMain + "  gl_FragColor = Color;\n}");
}

TEST(GlslGenerator, LightsAndGeneratedCoordinatesShareTheNormal) {
    const Generated g = generate(white() + std::vector<Child>{byte("light1", "1"), stage(1, "1", "0", "1", "0", "0")},
                                 [](Demo& d) {
                                     textures(d);
                                     add_light(d, {0, 0, 0, 1, 1, 1, 0, 0, 0});
                                 });
    const std::string& v = g.vertex();
    // Equal positions would also result if the line were absent, both being npos. The next check
    // rules that out, since npos is the largest value and cannot be less than another position.
    EXPECT_EQ(v.find(kN), v.rfind(kN));  // declared once
    EXPECT_LT(v.find(kN), v.find("  vec4 basecolor"));
    // Lighting finishes before the reflection begins, with both reading the same n.
    EXPECT_LT(v.find(kOnlyLight1), v.find(kReflect));
}

TEST(GlslGenerator, RegeneratingReplacesTextsAndSlots) {
    Generated g = generate({dynamic("red", "4")});
    // Stops the test if the first generation did not record slot 4, because the later check for 0
    // would then prove nothing.
    ASSERT_EQ(g.slot(1), 4u);
    // Turns red into a constant by clearing the mask and storing a plain float. Generating again
    // on the same material must then start numbering afresh and leave no trace of u1. The channels
    // the element did not name print as 0.000000.
    g.m->dynamic_mask = 0;
    g.m->red = DynamicValue::from_float(1.0f);
    generate_glsl(*g.m, g.demo->lights, g.demo->qv_textures);
    EXPECT_EQ(g.slot(1), 0u);
    EXPECT_EQ(g.vertex(), kHead + kColorVarying + kMain + kMp +
                              "  Color = vec4(1.000000, 0.000000, 0.000000, 0.000000);\n" + kTail);
}

}  // namespace
}  // namespace qv
