/*
 * Supplies the GLSL fragments that the generator joins into a vertex and a fragment shader. Many
 * are only parts of a statement: an opening piece such as "vec4(" is followed by value pieces, the
 * last of which closes it. The pieces also depend on each other through the local names they
 * declare, such as mp, n, r and texunit1, so one that declares a name must be written before those
 * that use it. Names and types of the varyings have to agree between the two shaders.
 */
#pragma once
// The text pieces the shader generator assembles. Pieces with a %d take the
// 1-based stage number (and, for samplers, the 0-based unit); %s takes a
// uniform name, a sampling function or a value name; %f a constant.

namespace qv {

// ---- Value pieces -----------------------------------------------------------
inline constexpr const char* kNameComma = "%s, ";
// The %f form always prints a decimal point, so a constant 1 becomes 1.000000, a float literal in
// GLSL.
inline constexpr const char* kFloatComma = "%f, ";
inline constexpr const char* kNameClose = "%s);\n";
inline constexpr const char* kFloatClose = "%f);\n";
// Closes a vec4 that got only three values, with 1.0 as the fourth; used for the fog colour.
inline constexpr const char* kNameCloseOne = "%s, 1.0);\n";
inline constexpr const char* kFloatCloseOne = "%f, 1.0);\n";
inline constexpr const char* kNameEnd = "%s;\n";
inline constexpr const char* kFloatEnd = "%f;\n";

inline constexpr const char* kDeclareUniformFloat = "uniform float %s;\n";
inline constexpr const char* kMainOpen = "void main(void)\n{\n";
inline constexpr const char* kVaryingColor = "varying vec4 Color;\n";

// ---- Vertex shader ------------------------------------------------------------
inline constexpr const char* kVertexHead =
    "attribute vec4 Position;\n"
    "uniform mat4 Projection;\n"
    "uniform mat4 Modelview;\n"
    "attribute vec3 Normal;\n"
    "uniform mat3 NormalMatrix;\n";
inline constexpr const char* kViewmatrix = "uniform mat4 Viewmatrix;\n";
inline constexpr const char* kVaryingVec3 = "varying vec3 TexCoordOut%d;\n";
inline constexpr const char* kVaryingVec2 = "varying vec2 TexCoordOut%d;\n";
inline constexpr const char* kTexCoordIn = "attribute vec2 TexCoordIn%d;\n";
inline constexpr const char* kTextureMatrix = "uniform mat4 TextureMatrix;\n";
inline constexpr const char* kLightPosition1 = "uniform vec4 LightPosition1;\n";
inline constexpr const char* kLightPosition2 = "uniform vec4 LightPosition2;\n";

// The position in eye space; the light factors, the reflection vector and gl_Position all reuse
// it.
inline constexpr const char* kEyePosition = "  vec4 mp = Modelview * Position;\n";
inline constexpr const char* kNormalNormalized = "  vec3 n = normalize(NormalMatrix * Normal);\n";
inline constexpr const char* kNormalPlain = "  vec3 n = NormalMatrix * Normal;\n";
inline constexpr const char* kBaseColorOpen = "  vec4 basecolor = vec4(";
inline constexpr const char* kColorOpen = "  Color = vec4(";

inline constexpr const char* kAmbient1 = "  vec3 ambient1 = vec3(";
inline constexpr const char* kDiffuse1 = "  vec3 diffuse1 = vec3(";
// The light position is brought into eye space to match mp. The lower bound of 0 stops a surface
// facing away from subtracting light: a dot product of -0.3 gives 0 and leaves only the ambient
// part.
inline constexpr const char* kLightFactor1 =
    "  vec3 ul1 = vec3(normalize(Viewmatrix * LightPosition1 - mp));\n"
    "  float f1 = max(dot(n, ul1), 0.0);\n";
inline constexpr const char* kAmbient2 = "  vec3 ambient2 = vec3(";
inline constexpr const char* kDiffuse2 = "  vec3 diffuse2 = vec3(";
inline constexpr const char* kLightFactor2 =
    "  vec3 ul2 = vec3(normalize(Viewmatrix * LightPosition2 - mp));\n"
    "  float f2 = max(dot(n, ul2), 0.0);\n";
// Each light scales the base colour by factor * diffuse + ambient, and only the sum is clamped.
// Contributions of 0.5 and 0.7 give 1.2, cut to 1.0. Alpha comes unlit from the base colour.
inline constexpr const char* kColorTwoLights =
    "  vec3 Color1 = vec3(basecolor.x * (f1 * diffuse1.x + ambient1.x), basecolor.y * (f1 * "
    "diffuse1.y + ambient1.y), basecolor.z * (f1 * diffuse1.z + ambient1.z));\n"
    "  vec3 Color2 = vec3(basecolor.x * (f2 * diffuse2.x + ambient2.x), basecolor.y * (f2 * "
    "diffuse2.y + ambient2.y), basecolor.z * (f2 * diffuse2.z + ambient2.z));\n"
    "  Color = vec4(min(Color1.x + Color2.x, 1.0), min(Color1.y + Color2.y, 1.0), min(Color1.z + "
    "Color2.z, 1.0), basecolor.w);\n";
inline constexpr const char* kColorLight1Only =
    "  Color = vec4(min(basecolor.x * (f1 * diffuse1.x + ambient1.x), 1.0), min(basecolor.y * (f1 "
    "* diffuse1.y + ambient1.y), 1.0), min(basecolor.z * (f1 * diffuse1.z + ambient1.z), 1.0), "
    "basecolor.w);\n";

// The eye sits at the origin of eye space, so the normalised position is the viewing direction
// that gets mirrored at n.
inline constexpr const char* kReflection =
    "  vec3 ue = normalize(vec3(mp));\n"
    "  vec3 r = reflect(ue, n);\n";
// The usual sphere map divisor. For r = (0, 0, 1), rz is 2 and m is 4, which maps to the centre
// (0.5, 0.5); for r = (1, 0, 0), m is about 2.83 and s about 0.85.
inline constexpr const char* kSphereScale =
    "  float rz = r.z + 1.0;\n"
    "  float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + rz * rz);\n";
inline constexpr const char* kSphereRotated =
    "  vec2 rr;\n"
    "  rr.x = r.x / m;\n"
    "  rr.y = r.y / m;\n";

// The offset of 0.5 is added after the rotation, so the map turns about its centre. GLSL indexes
// the column first, so these sums multiply by the transpose of the matrix's upper part; the
// reflection piece does the same.
inline constexpr const char* kCoordSphereRotated =
    "  TexCoordOut%d.s = TextureMatrix[0][0] * rr.x + TextureMatrix[0][1] * rr.y + 0.5;\n"
    "  TexCoordOut%d.t = TextureMatrix[1][0] * rr.x + TextureMatrix[1][1] * rr.y + 0.5;\n";
inline constexpr const char* kCoordSphere =
    "  TexCoordOut%d.s = r.x / m + 0.5;\n"
    "  TexCoordOut%d.t = r.y / m + 0.5;\n";
inline constexpr const char* kCoordReflection =
    "  TexCoordOut%d.x = TextureMatrix[0][0] * r.x + TextureMatrix[0][1] * r.y + TextureMatrix[0][2] "
    "* r.z;\n"
    "  TexCoordOut%d.y = TextureMatrix[1][0] * r.x + TextureMatrix[1][1] * r.y + TextureMatrix[1][2] "
    "* r.z;\n"
    "  TexCoordOut%d.z = TextureMatrix[2][0] * r.x + TextureMatrix[2][1] * r.y + TextureMatrix[2][2] "
    "* r.z;\n";
inline constexpr const char* kCoordMesh = "  TexCoordOut%d = TexCoordIn%d;\n";

inline constexpr const char* kVertexTail =
    "  gl_Position = Projection * mp;\n"
    "}";

// ---- Fragment shader ----------------------------------------------------------
inline constexpr const char* kFragmentStageCube =
    "varying vec3 TexCoordOut%d;\n"
    "uniform samplerCube Texture%d;\n";
inline constexpr const char* kFragmentStage2D =
    "varying vec2 TexCoordOut%d;\n"
    "uniform sampler2D Texture%d;\n";

inline constexpr const char* kFogColorOpen = "  vec4 fogcolor = vec4(";
inline constexpr const char* kFogColorWhite = "  vec4 fogcolor = vec4(1.0, 1.0, 1.0, 1.0);\n";
inline constexpr const char* kFogStart = "  float fogstart = ";
inline constexpr const char* kFogEnd = "  float fogend = ";
// gl_FragCoord.w holds 1 / clip w, so the division multiplies depth by clip w. Depth 0.5 and w
// 0.05 give 10; with start 5 and end 25 the factor is 5 / 20 = 0.25. Here 0 means no fog and 1
// full fog.
inline constexpr const char* kFogFactor =
    "  float z = (gl_FragCoord.z / gl_FragCoord.w - fogstart) / (fogend - fogstart);\n";

inline constexpr const char* kSample2D = "texture2D";
inline constexpr const char* kSampleCube = "textureCube";

inline constexpr const char* kTexunit1Open = "  vec4 texunit1 = ";
// The alpha of 1.0 lets the texture's own alpha through unchanged.
inline constexpr const char* kStage1Function1 = "vec4(Color.x, Color.y, Color.z, 1.0) * ";
inline constexpr const char* kStage1Function3 = "Color + ";
inline constexpr const char* kStage1Function0 = "Color * ";
inline constexpr const char* kTexunit1Sample = "%s(Texture0, TexCoordOut1);\n";

inline constexpr const char* kStage2Function0 = "  vec4 texunit2 = texunit1 + %s(Texture1, TexCoordOut2)";
inline constexpr const char* kStage2Function1 = "  vec4 texunit2 = texunit1 * %s(Texture1, TexCoordOut2)";
// Maps both colours from 0..1 to -1..1 before the dot product, so (0.5, 0.5, 1.0) stands for the
// vector (0, 0, 1), and two such texels give 1.
inline constexpr const char* kStage2Function2 =
    "  float x = dot((texunit1.rgb - 0.5) * 2.0, (%s(Texture1, TexCoordOut2).rgb - 0.5) * 2.0);\n"
    "  x = clamp(x, 0.0, 1.0);\n"
    "  vec4 texunit2 = vec4(x, x, x, 0.0)";
// Blends per channel with the vertex colour as weight, whereas function 4 uses its alpha for all
// channels.
inline constexpr const char* kStage2Function3 =
    "  vec4 texunit2 = Color * %s(Texture1, TexCoordOut2) + (1.0 - Color) * texunit1";
inline constexpr const char* kStage2Function4 =
    "  vec4 texunit2 = Color.a * %s(Texture1, TexCoordOut2) + (1.0 - Color.a) * texunit1";
// The zero alpha in the added vector keeps the first stage's alpha.
inline constexpr const char* kStage2Function5 =
    "  vec4 texunit2 = %s(Texture1, TexCoordOut2);\n"
    "  texunit2 = texunit1 + vec4(texunit2.x, texunit2.y, texunit2.z, 0.0)";
// Continues the open stage 2 statement and ends it, so kStatementEnd must not follow.
inline constexpr const char* kStage3Add = " + Color * %s(Texture2, TexCoordOut3);\n";
inline constexpr const char* kStatementEnd = ";\n";

inline constexpr const char* kFogAlpha = "  fogcolor.w = %s.w;\n";
// The clamp keeps fragments nearer than the fog start unfogged and those beyond its end fully in
// the fog colour.
inline constexpr const char* kFogMix = "  gl_FragColor = mix(%s, fogcolor, clamp(z, 0.0, 1.0));\n";
inline constexpr const char* kPlainOutput = "  gl_FragColor = %s;\n";
inline constexpr const char* kFragmentTail = "}";

}  // namespace qv
