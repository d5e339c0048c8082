// Generating a vertex and fragment shader from a material's settings.
//
// The texts reproduce the fixed-function model: base colour, up to two
// per-vertex diffuse lights, three texture stages with their coordinate
// generators and combine functions, and linear fog. Constants are written as
// "%f" literals; every value driven by a Variable becomes a float uniform
// "u1", "u2", ... named when it is declared, and its slot records the Variable.
#include <array>
#include <cstdarg>
#include <cstring>
#include <string>

#include "material/glsl_pieces.h"
#include "material/material.h"
#include "material/material_internal.h"
#include "package/text_builder.h"

namespace qv {
namespace {

constexpr std::uint32_t kInitialTextCapacity = 256;

// The values that may become uniforms, in declaration order.
enum ValueKey : int {
    // The keys index uniform_of, and grouped values are reached as base plus offset. Light 1 takes
    // 4-9, light 2 takes 10-15, the fog colour 16-18, then fog start 19 and fog end 20, which
    // makes KEY_COUNT 21.
    KEY_RED,
    KEY_GREEN,
    KEY_BLUE,
    KEY_ALPHA,
    KEY_LIGHT1,                  // 6 values: ambient rgb, diffuse rgb
    KEY_LIGHT2 = KEY_LIGHT1 + 6,  // 6 values
    KEY_FOGCOLOR = KEY_LIGHT2 + 6,  // 3 values: diffuse rgb
    KEY_FOGSTART = KEY_FOGCOLOR + 3,
    KEY_FOGEND,
    KEY_COUNT
};

// Holds the state shared by both shader texts. The text buffer is replaced between the two, while
// the counter and uniform_of carry on, so a uniform name stands for one value in the whole
// program. The fields before the text buffer are filled by position in generate_glsl, so their
// order must match the list there.
struct Generator {
    Material& m;
    const Light* light1;
    const Light* light2;
    const Light* fog_light;
    std::array<bool, kMaterialStages> present{};
    std::array<bool, kMaterialStages> cube{};
    ShaderProgram& out;

    GrowingText text{kInitialTextCapacity};
    int counter = 0;                           // dynamic values named so far
    std::array<int, KEY_COUNT> uniform_of{};   // 0: constant, else k of "uk"

    // The format attribute counts the hidden object argument as 1, so the format string is
    // argument 2 and the values start at 3.
    void append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        append_vformat(text, format, args);
        va_end(args);
    }

    // Copies the piece as it stands, with no formatting; a piece that holds a placeholder has to
    // go through append.
    void put(const char* piece) { text.append(piece, static_cast<std::uint32_t>(std::strlen(piece))); }

    // Declares the uniform for a dynamic value and records its Variable.
    void declare(int key, std::uint32_t variable) {
        if (counter >= kShaderUniformSlots) return;  // cannot happen: 21 values at most
        // Names count from 1 because 0 marks a constant in uniform_of, while slots count from 0.
        // If only green and fog end are dynamic, green becomes u1 in slot 0 and fog end u2 in slot
        // 1.
        ++counter;
        uniform_of[static_cast<std::size_t>(key)] = counter;
        out.slots[static_cast<std::size_t>(counter - 1)] = variable;
        append(kDeclareUniformFloat, uniform_name(key).c_str());
    }

    std::string uniform_name(int key) const {
        return "u" + std::to_string(uniform_of[static_cast<std::size_t>(key)]);
    }

    // One value piece: the uniform's name or the constant, then `end`.
    void value(int key, DynamicValue v, bool dynamic, const char* name_format,
               const char* constant_format) {
        // A name is written only if declare has already run for this key, so the text cannot refer
        // to an undeclared uniform. This is why each shader writes its declarations before the
        // body that uses them.
        if (dynamic && uniform_of[static_cast<std::size_t>(key)] != 0) {
            append(name_format, uniform_name(key).c_str());
        } else {
            append(constant_format, static_cast<double>(v.constant()));
        }
    }

    // Bit k of the light's mask belongs to values[k].
    static bool light_dynamic(const Light& l, int k) { return (l.dynamic_mask >> k) & 1u; }

    void light_value(int key, const Light& l, int k, const char* name_format,
                     const char* constant_format) {
        // The key passed in is the group's base, so k selects both the light value and its
        // uniform.
        value(key + k, l.values[static_cast<std::size_t>(k)], light_dynamic(l, k), name_format,
              constant_format);
    }

    // Looks at present stages only. The predicate is a plain function pointer, so the lambdas
    // passed in cannot capture and get the material and stage as arguments.
    bool any_stage(bool (*pred)(const Material&, int)) const {
        for (int i = 0; i < kMaterialStages; ++i)
            if (present[static_cast<std::size_t>(i)] && pred(m, i)) return true;
        return false;
    }

    // Completes a vec4 whose opening piece the caller has just written; the alpha piece closes the
    // parenthesis and the statement.
    void colour_pieces() {
        const std::uint8_t mask = m.dynamic_mask;
        value(KEY_RED, m.red, mask & MAT_DYN_RED, kNameComma, kFloatComma);
        value(KEY_GREEN, m.green, mask & MAT_DYN_GREEN, kNameComma, kFloatComma);
        value(KEY_BLUE, m.blue, mask & MAT_DYN_BLUE, kNameComma, kFloatComma);
        value(KEY_ALPHA, m.alpha, mask & MAT_DYN_ALPHA, kNameClose, kFloatClose);
    }

    // Writes the ambient and diffuse vectors of one light and then its angle factor. The names
    // carry the index, so both lights can stand in one main, and the colour formulas written
    // afterwards read them.
    void light_terms(int key, const Light& l, int index) {
        put(index == 1 ? kAmbient1 : kAmbient2);
        light_value(key, l, 0, kNameComma, kFloatComma);
        light_value(key, l, 1, kNameComma, kFloatComma);
        light_value(key, l, 2, kNameClose, kFloatClose);
        put(index == 1 ? kDiffuse1 : kDiffuse2);
        light_value(key, l, 3, kNameComma, kFloatComma);
        light_value(key, l, 4, kNameComma, kFloatComma);
        light_value(key, l, 5, kNameClose, kFloatClose);
        put(index == 1 ? kLightFactor1 : kLightFactor2);
    }

    void declare_light(int key, const Light& l) {
        // Only the six colour values can become numbered uniforms here; the light's position
        // reaches the shader through its own LightPosition uniform.
        for (int k = 0; k < 6; ++k) {
            if (light_dynamic(l, k)) declare(key + k, l.values[static_cast<std::size_t>(k)].variable());
        }
    }

    void vertex_shader() {
        const bool l1 = light1 != nullptr;
        const bool l2 = light2 != nullptr;  // only ever with the first

        put(kVertexHead);
        if (l1) put(kViewmatrix);
        for (int i = 0; i < kMaterialStages; ++i) {
            if (!present[static_cast<std::size_t>(i)]) continue;
            const std::uint8_t g = m.cgenmode[static_cast<std::size_t>(i)];
            // Reflection needs a three-component direction, the other generators two coordinates.
            // Names are numbered from 1, hence i + 1.
            append(g == CGEN_REFLECTION ? kVaryingVec3 : kVaryingVec2, i + 1);
            if (g == CGEN_MESH) append(kTexCoordIn, i + 1);
        }
        // Only rotated or reflecting stages read the texture matrix, and one uniform serves them
        // all.
        if (any_stage([](const Material& mm, int i) {
                return mm.rotation[static_cast<std::size_t>(i)] != 0 ||
                       mm.cgenmode[static_cast<std::size_t>(i)] == CGEN_REFLECTION;
            })) {
            put(kTextureMatrix);
        }
        put(kVaryingColor);

        const std::uint8_t mask = m.dynamic_mask;
        // Declarations have to be written before main opens. Their order fixes the numbering: base
        // colour first, then light 1, light 2 and, in the fragment shader, fog.
        if (mask & MAT_DYN_RED) declare(KEY_RED, m.red.variable());
        if (mask & MAT_DYN_GREEN) declare(KEY_GREEN, m.green.variable());
        if (mask & MAT_DYN_BLUE) declare(KEY_BLUE, m.blue.variable());
        if (mask & MAT_DYN_ALPHA) declare(KEY_ALPHA, m.alpha.variable());
        if (l1) {
            put(kLightPosition1);
            declare_light(KEY_LIGHT1, *light1);
        }
        if (l2) {
            put(kLightPosition2);
            declare_light(KEY_LIGHT2, *light2);
        }

        put(kMainOpen);
        put(kEyePosition);
        const bool generates = any_stage(
            [](const Material& mm, int i) { return mm.cgenmode[static_cast<std::size_t>(i)] != CGEN_MESH; });
        // The normal is used by the light factors and by the reflection vector, so it is written
        // before both and left out when neither is needed.
        if (generates || l1) put(m.normalization != 0 ? kNormalNormalized : kNormalPlain);

        // With a light the material colour goes into a local that the light formulas scale;
        // without one it is the final Color.
        put(l1 ? kBaseColorOpen : kColorOpen);
        colour_pieces();

        if (l1) light_terms(KEY_LIGHT1, *light1, 1);
        // With two lights the formula sums both before clamping, so light 1's own formula must not
        // be written as well; hence the exclusive test after this block.
        if (l2) {
            light_terms(KEY_LIGHT2, *light2, 2);
            put(kColorTwoLights);
        }
        if (l1 && !l2) put(kColorLight1Only);

        // The order of these three pieces matters: the reflection vector r comes first, the sphere
        // divisor m is computed from r, and the rotated form divides r by m.
        if (generates) put(kReflection);
        if (any_stage([](const Material& mm, int i) {
                return mm.cgenmode[static_cast<std::size_t>(i)] == CGEN_SPHERE_MAP;
            })) {
            put(kSphereScale);
        }
        if (any_stage([](const Material& mm, int i) {
                return mm.cgenmode[static_cast<std::size_t>(i)] == CGEN_SPHERE_MAP &&
                       mm.rotation[static_cast<std::size_t>(i)] != 0;
            })) {
            put(kSphereRotated);
        }

        for (int i = 0; i < kMaterialStages; ++i) {
            bool chain = true;  // stage i is reached only through the stages before it
            for (int j = 0; j <= i; ++j) chain = chain && present[static_cast<std::size_t>(j)];
            if (!chain) break;
            const std::uint8_t g = m.cgenmode[static_cast<std::size_t>(i)];
            const int s = i + 1;
            if (g == CGEN_SPHERE_MAP && m.rotation[static_cast<std::size_t>(i)] != 0) {
                // The number of stage arguments equals the number of %d in the piece: two for
                // sphere and mesh, three for reflection.
                append(kCoordSphereRotated, s, s);
            } else if (g == CGEN_SPHERE_MAP) {
                append(kCoordSphere, s, s);
            } else if (g == CGEN_REFLECTION) {
                append(kCoordReflection, s, s, s);
            } else if (g == CGEN_MESH) {
                append(kCoordMesh, s, s);
            }
        }
        put(kVertexTail);
    }

    const char* sampler(int i) const {
        return cube[static_cast<std::size_t>(i)] ? kSampleCube : kSample2D;
    }

    void fog_output(const char* value_name) {
        if (m.fogtype != 0) {
            // The fog colour takes over the fragment's alpha first, so the mix that follows
            // changes only the colour: mixing equal alphas returns the same alpha.
            append(kFogAlpha, value_name);
            append(kFogMix, value_name);
        } else {
            append(kPlainOutput, value_name);
        }
    }

    void fragment_shader() {
        for (int i = 0; i < kMaterialStages; ++i) {
            if (!present[static_cast<std::size_t>(i)]) continue;
            // The varying uses the 1-based stage number and the sampler the 0-based unit, so stage
            // 1 reads TexCoordOut1 and Texture0.
            append(cube[static_cast<std::size_t>(i)] ? kFragmentStageCube : kFragmentStage2D, i + 1, i);
        }
        put(kVaryingColor);
        const bool fog = m.fogtype != 0;
        const std::uint8_t mask = m.dynamic_mask;
        if (fog) {
            // Fog values are used only in this shader, so their uniforms are declared here,
            // numbered on from those of the vertex shader.
            if (fog_light != nullptr) {
                for (int k = 3; k < 6; ++k) {
                    if (light_dynamic(*fog_light, k))
                        declare(KEY_FOGCOLOR + (k - 3), fog_light->values[static_cast<std::size_t>(k)].variable());
                }
            }
            if (mask & MAT_DYN_FOGSTART) declare(KEY_FOGSTART, m.fogstart.variable());
            if (mask & MAT_DYN_FOGEND) declare(KEY_FOGEND, m.fogend.variable());
        }
        put(kMainOpen);
        if (fog) {
            if (fog_light != nullptr) {
                put(kFogColorOpen);
                // Diffuse values start at index 3 while the fog keys start at their own base, so
                // the base is lowered by 3: KEY_FOGCOLOR - 3 + 3 lands on 16, the key declared for
                // red above.
                light_value(KEY_FOGCOLOR - 3, *fog_light, 3, kNameComma, kFloatComma);
                light_value(KEY_FOGCOLOR - 3, *fog_light, 4, kNameComma, kFloatComma);
                light_value(KEY_FOGCOLOR - 3, *fog_light, 5, kNameCloseOne, kFloatCloseOne);
            } else {
                put(kFogColorWhite);
            }
            put(kFogStart);
            value(KEY_FOGSTART, m.fogstart, mask & MAT_DYN_FOGSTART, kNameEnd, kFloatEnd);
            put(kFogEnd);
            value(KEY_FOGEND, m.fogend, mask & MAT_DYN_FOGEND, kNameEnd, kFloatEnd);
            put(kFogFactor);
        }

        if (present[0]) {
            put(kTexunit1Open);
            // The piece chosen here is a prefix to the texture sample. Function 2 adds none, so
            // the texture replaces the colour, as in combiner_unit0.
            switch (m.function[0]) {
                case 1: put(kStage1Function1); break;
                case 3: put(kStage1Function3); break;
                case 0: put(kStage1Function0); break;
                default: break;
            }
            append(kTexunit1Sample, sampler(0));
            if (present[1]) {
                // These pieces leave their statement open, so that the third texture can be added
                // to the same expression; otherwise kStatementEnd closes it. The nested tests also
                // keep a stage from being used without the ones before it.
                switch (m.function[1]) {
                    case 0: append(kStage2Function0, sampler(1)); break;
                    case 1: append(kStage2Function1, sampler(1)); break;
                    case 2: append(kStage2Function2, sampler(1)); break;
                    case 3: append(kStage2Function3, sampler(1)); break;
                    case 4: append(kStage2Function4, sampler(1)); break;
                    case 5: append(kStage2Function5, sampler(1)); break;
                    default: break;
                }
                if (present[2]) {
                    append(kStage3Add, sampler(2));
                } else {
                    put(kStatementEnd);
                }
                // The output takes the result of the last stage reached: texunit2, texunit1 or the
                // plain vertex colour.
                fog_output("texunit2");
            } else {
                fog_output("texunit1");
            }
        } else {
            fog_output("Color");
        }
        put(kFragmentTail);
    }
};

}  // namespace

// Rebuilds both shader texts and the slot list in place, reusing an existing ShaderProgram. It
// only produces text; nothing is compiled here.
void generate_glsl(Material& m, const SlotTable<Light>& lights,
                   const SlotTable<QVTexture>& qv_textures) {
    if (!m.generated) m.generated = std::make_unique<ShaderProgram>();
    ShaderProgram& out = *m.generated;
    out.vertex_text.clear();
    out.fragment_text.clear();
    // Clearing the slots keeps Variables of an earlier generation from staying behind when fewer
    // values are dynamic now.
    out.slots.fill(0);

    // The second light counts only with the first, as in the fixed-function
    // path: a material with light 2 alone is drawn unlit, whichever path draws it.
    const Light* light1 = lights.at(m.light1);
    Generator g{m,
                light1,
                light1 != nullptr ? lights.at(m.light2) : nullptr,
                m.fogcolor != 0 ? lights.at(m.fogcolor) : nullptr,
                {},
                {},
                out};
    for (int i = 0; i < kMaterialStages; ++i) {
        const QVTexture* t = qv_textures.at(m.texture[static_cast<std::size_t>(i)]);
        // A stage counts as present only if its number finds a texture entry, so an unknown number
        // is treated like an empty stage.
        g.present[static_cast<std::size_t>(i)] = t != nullptr;
        g.cube[static_cast<std::size_t>(i)] = t != nullptr && t->type == QVTEXTURE_CUBEMAP;
    }
    g.vertex_shader();
    out.vertex_text = g.text.str();
    // The vertex text has been stored, so the buffer can start afresh. The uniform counter is
    // deliberately not reset: restarting at u1 would make the fragment shader share names and
    // slots with vertex values.
    g.text = GrowingText(kInitialTextCapacity);
    g.fragment_shader();
    out.fragment_text = g.text.str();
}

}  // namespace qv
