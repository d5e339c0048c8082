// Fixed-function material state: the pass plan and the GL state of one pass.
#include <GL/glew.h>

#include "display/gl_caps.h"
#include "material/material.h"
#include "material/material_internal.h"
#include "display/matrix.h"

namespace qv {

// The parameters are stored in the texture object bound to GL_TEXTURE_2D on the active unit, so
// the bind must come first. A mode other than 0 or 1 leaves the object's wrapping as it was.
void apply_wrap_mode(std::uint8_t mode) {
    if (mode == 0) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    } else if (mode == 1) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

// Decides whether the material can be drawn in one go or needs a second pass for its third
// texture. The pass materials are snapshots taken here, so a later change to m reaches them only
// when this runs again. A rebuild also replaces or frees the earlier copies, so pointers handed
// out by fixed_pass_materials must not be kept across it.
void build_fixed_passes(Material& m, const GlCaps& caps) {
    if (!m.passes) m.passes = std::make_unique<FixedPasses>();
    FixedPasses& p = *m.passes;
    // Both conditions matter: a third unit alone is not enough, because combiner_unit2 can express
    // "previous + texture * colour" only through one of these two extensions.
    const bool three_in_one = caps.texture_units > 2 && (caps.nv_combine4 != 0 || caps.ati_combine3 != 0);
    if (three_in_one || m.texture[2] == 0) {
        p.single = true;
        p.count = 0;
        p.base.reset();
        p.third.reset();
        return;
    }
    p.single = false;
    p.base = copy_material_settings(m);
    // Without its third texture the base copy ends at the second unit, and all its other settings,
    // including the blend function, stay those of m.
    p.base->texture[2] = 0;

    p.third = copy_material_settings(m);
    Material& t = *p.third;
    // The third stage moves down to stage 0, since the unit loop in apply_fixed_material needs an
    // unbroken run of textures from unit 0. Wrap mode, coordinate generator and rotation have to
    // move with it, or the texture would be mapped with the first stage's settings.
    t.texture[0] = m.texture[2];
    t.wrapmode[0] = m.wrapmode[2];
    t.cgenmode[0] = m.cgenmode[2];
    t.rotation[0] = m.rotation[2];
    // Function 0 on the first unit gives texture times primary colour, the same product
    // combiner_unit2 adds in the single-pass case.
    t.function[0] = 0;
    t.texture[1] = 0;
    t.texture[2] = 0;
    // This pass is drawn over the base pass, so it takes its own blend function in place of the
    // material's.
    t.blend_function = 1;
    p.count = 2;
}

// Fills out with the materials to apply in drawing order and returns how many are valid. If no
// plan was built, or the plan is a single pass, m itself is the only entry and out[1] is null. The
// pointers are borrowed from m and its pass plan.
int fixed_pass_materials(const Material& m, std::array<const Material*, 2>& out) {
    if (m.passes && !m.passes->single && m.passes->base && m.passes->third) {
        out[0] = m.passes->base.get();
        out[1] = m.passes->third.get();
        return 2;
    }
    out[0] = &m;
    out[1] = nullptr;
    return 1;
}

namespace {

void enable_if(GLenum cap, bool on) {
    if (on) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
}

// A light's values are indexed 0-2 for ambient, 3-5 for diffuse and 6-8 for position. The fourth
// component stays 1 throughout, which makes the light positional and the two colours opaque. GL
// transforms the position by the modelview matrix current at this call, so that matrix must be in
// place beforehand.
void set_light(const MaterialTables& tables, GLenum gl_light, const Light& l, DemoTime time) {
    float v[4];
    v[0] = light_value(tables, l, 6, time);
    v[1] = light_value(tables, l, 7, time);
    v[2] = light_value(tables, l, 8, time);
    v[3] = 1.0f;
    glLightfv(gl_light, GL_POSITION, v);
    v[0] = light_value(tables, l, 0, time);
    v[1] = light_value(tables, l, 1, time);
    v[2] = light_value(tables, l, 2, time);
    glLightfv(gl_light, GL_AMBIENT, v);
    v[0] = light_value(tables, l, 3, time);
    v[1] = light_value(tables, l, 4, time);
    v[2] = light_value(tables, l, 5, time);
    glLightfv(gl_light, GL_DIFFUSE, v);
}

// GL keeps separate selectors for texture state and for the client-side coordinate arrays. Both
// have to move together, or glTexCoordPointer and the array enables would act on a different unit
// from the binds.
void select_unit(int unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
}

// Acts on the unit chosen by the last select_unit. Generators and combiner settings may stay as
// they are, since a unit with no enabled texture target passes the colour through.
void disable_unit() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void env(GLenum pname, GLenum value) { glTexEnvi(GL_TEXTURE_ENV, pname, static_cast<GLint>(value)); }

// Combines the primary colour with the first texture: 0 multiplies, 1 multiplies the colour but
// takes alpha from the texture, 2 shows the texture alone and 3 adds. With colour 0.5 and texel
// 0.5, function 0 gives 0.25 and function 3 gives 1.0. Other values leave the unit's environment
// unchanged.
void combiner_unit0(std::uint8_t function) {
    switch (function) {
        case 0:
        case 1:
        case 3: {
            env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
            env(GL_COMBINE_RGB, function == 3 ? GL_ADD : GL_MODULATE);
            env(GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
            env(GL_OPERAND0_RGB, GL_SRC_COLOR);
            env(GL_SOURCE1_RGB, GL_TEXTURE);
            env(GL_OPERAND1_RGB, GL_SRC_COLOR);
            if (function == 1) {
                env(GL_COMBINE_ALPHA, GL_REPLACE);
                env(GL_SOURCE0_ALPHA, GL_TEXTURE);
                env(GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
            } else {
                env(GL_COMBINE_ALPHA, function == 3 ? GL_ADD : GL_MODULATE);
                env(GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
                env(GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
                env(GL_SOURCE1_ALPHA, GL_TEXTURE);
                env(GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
            }
            break;
        }
        case 2:
            env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
            env(GL_COMBINE_RGB, GL_REPLACE);
            env(GL_SOURCE0_RGB, GL_TEXTURE);
            env(GL_OPERAND0_RGB, GL_SRC_COLOR);
            env(GL_COMBINE_ALPHA, GL_REPLACE);
            env(GL_SOURCE0_ALPHA, GL_TEXTURE);
            env(GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
            break;
        default:
            break;
    }
}

void combiner_unit1(std::uint8_t function) {
    // Keeps the table index in range; a larger value leaves the unit's environment as it was.
    if (function > 5) return;
    static constexpr GLenum kRgb[6] = {GL_ADD, GL_MODULATE, GL_DOT3_RGB, GL_INTERPOLATE, GL_INTERPOLATE, GL_ADD};
    env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
    env(GL_COMBINE_RGB, kRgb[function]);
    // Modulate takes the previous result first; the others the texture first.
    env(GL_SOURCE0_RGB, function == 1 ? GL_PREVIOUS : GL_TEXTURE);
    env(GL_OPERAND0_RGB, GL_SRC_COLOR);
    env(GL_SOURCE1_RGB, function == 1 ? GL_TEXTURE : GL_PREVIOUS);
    env(GL_OPERAND1_RGB, GL_SRC_COLOR);
    // Interpolation computes source0 * source2 + source1 * (1 - source2), so the primary colour
    // (3) or its alpha (4) weights the texture against the previous result. Texture 1.0, previous
    // 0.2 and weight 0.25 give 0.25 + 0.15 = 0.4.
    if (function == 3 || function == 4) {
        env(GL_SOURCE2_RGB, GL_PRIMARY_COLOR);
        env(GL_OPERAND2_RGB, function == 3 ? GL_SRC_COLOR : GL_SRC_ALPHA);
    }
    env(GL_COMBINE_ALPHA, GL_REPLACE);
    env(GL_SOURCE0_ALPHA, function == 5 ? GL_PREVIOUS : GL_TEXTURE);
    env(GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
}

void combiner_unit2(std::uint8_t function, const GlCaps& caps) {
    if (function != 0) return;
    // In this mode GL_ADD means source0 * source1 + source2 * source3, here texture * colour +
    // previous * 1. The fourth factor is the alpha of the constant colour, which is why that
    // colour is set to white below.
    if (caps.nv_combine4 != 0) {
        env(GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV);
        env(GL_COMBINE_RGB, GL_ADD);
        env(GL_SOURCE0_RGB, GL_TEXTURE);
        env(GL_OPERAND0_RGB, GL_SRC_COLOR);
        env(GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
        env(GL_OPERAND1_RGB, GL_SRC_COLOR);
        env(GL_SOURCE2_RGB, GL_PREVIOUS);
        env(GL_OPERAND2_RGB, GL_SRC_COLOR);
        env(GL_SOURCE3_RGB_NV, GL_CONSTANT);
        env(GL_OPERAND3_RGB_NV, GL_SRC_ALPHA);
        const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
    } else if (caps.ati_combine3 != 0) {
        env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
        // This mode computes source0 * source2 + source1, so texture and primary colour sit in
        // slots 0 and 2 and the previous result in slot 1. The outcome is the same sum as in the
        // branch above.
        env(GL_COMBINE_RGB, GL_MODULATE_ADD_ATI);
        env(GL_SOURCE0_RGB, GL_TEXTURE);
        env(GL_OPERAND0_RGB, GL_SRC_COLOR);
        env(GL_SOURCE1_RGB, GL_PREVIOUS);
        env(GL_OPERAND1_RGB, GL_SRC_COLOR);
        env(GL_SOURCE2_RGB, GL_PRIMARY_COLOR);
        env(GL_OPERAND2_RGB, GL_SRC_COLOR);
    }
    // Without either extension a third texture is drawn as a second pass and
    // never reaches this unit.
}

// Sets binding, wrapping, coordinate source and texture matrix for one unit. The caller must have
// selected that unit with select_unit, and the combiner is set separately afterwards.
void configure_unit(const Material& m, int stage, const StageTexture& tex, float camera_yaw,
                    float camera_pitch, const GlCaps& caps, const TexCoordSources& coords) {
    const auto s = static_cast<std::size_t>(stage);
    // The 2D target can stay enabled for a cube map, because GL gives the cube target precedence
    // when both are on. The reverse needs the explicit disable below, or a cube map left on by an
    // earlier material would hide the 2D texture.
    glEnable(GL_TEXTURE_2D);
    if (tex.cube) {
        glEnable(GL_TEXTURE_CUBE_MAP);
        glBindTexture(GL_TEXTURE_CUBE_MAP, tex.name);
    } else {
        glDisable(GL_TEXTURE_CUBE_MAP);
        glBindTexture(GL_TEXTURE_2D, tex.name);
    }

    apply_wrap_mode(m.wrapmode[s]);

    switch (m.cgenmode[s]) {
        case CGEN_MESH: {
            const bool from_buffer = caps.vbo != 0;
            const bool has_coords = from_buffer ? coords.buffers[s] != 0 : coords.arrays[s] != nullptr;
            if (has_coords) {
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            } else {
                // A mesh without coordinates samples at (0, 0).
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
            if (!has_coords) {
                // With the array off GL uses the unit's current coordinate, which is set here so
                // that no value from earlier drawing shows through.
                glMultiTexCoord4f(static_cast<GLenum>(GL_TEXTURE0 + stage), 0.0f, 0.0f, 0.0f, 1.0f);
            } else if (from_buffer) {
                glBindBuffer(GL_ARRAY_BUFFER, coords.buffers[s]);
                // With a buffer bound the null pointer means offset 0 in that buffer. In the other
                // branch GL reads the client array at draw time, so the array must live until
                // then.
                glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
            } else {
                glTexCoordPointer(2, GL_FLOAT, 0, coords.arrays[s]);
            }
            break;
        }
        case CGEN_SPHERE_MAP:
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            // Sphere mapping yields only s and t; an R generator left on by a reflection stage has
            // to be switched off.
            glDisable(GL_TEXTURE_GEN_R);
            break;
        case CGEN_REFLECTION:
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
            glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
            glEnable(GL_TEXTURE_GEN_R);
            break;
        default:
            break;
    }

    Mat4& tm = matrix(MATRIX_TEXTURE);
    // The reference writes straight into the shared texture matrix. Starting from identity keeps
    // the rotation of the previous unit or material out of this one.
    tm = identity_matrix();
    if (m.rotation[s] != 0) {
        // The two half-unit shifts make the turn go around the texture's centre (0.5, 0.5) rather
        // than its corner. The rotation flag is tested before the cube type, so a cube stage with
        // the flag set gets this form and not the yaw and pitch pair.
        translate(MATRIX_TEXTURE, 0.5f, 0.5f, 0.0f);
        rotate_z(MATRIX_TEXTURE, -camera_yaw);
        translate(MATRIX_TEXTURE, -0.5f, -0.5f, 0.0f);
    } else if (tex.cube) {
        rotate_y(MATRIX_TEXTURE, -camera_yaw);
        rotate_x(MATRIX_TEXTURE, -camera_pitch);
    }
    load_matrix(2);
}

}  // namespace

void apply_fixed_material(const Material& m, const MaterialTables& tables, float camera_yaw, float camera_pitch,
                          DemoTime time, const GlCaps& caps, const TexCoordSources& coords) {
    // 1. Textures (Effect2D targets are brought up to date here).
    StageTexture tex[kMaterialStages];
    // A stage without a texture number keeps its default StageTexture, and the unit loop at the
    // end relies on its present flag.
    for (int i = 0; i < kMaterialStages; ++i) {
        const std::uint32_t number = m.texture[static_cast<std::size_t>(i)];
        if (number != 0) tex[i] = resolve_texture(tables.textures, number, time, caps.pbo != 0);
    }

    // 2. Culling, depth test, normalisation.
    enable_if(GL_CULL_FACE, m.backface_culling != 0);
    enable_if(GL_DEPTH_TEST, m.depth_test != 0);
    enable_if(GL_NORMALIZE, m.normalization != 0);

    // 3. Wireframe.
    if (m.wireframe != 0) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        // The masked bit tells whether the field is driven by a Variable or is a constant. The
        // same pattern serves the colour and fog values below.
        glLineWidth(dynamic_value_at(m.linewidth, m.dynamic_mask & MAT_DYN_LINEWIDTH, tables.variables, time));
    } else {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    // 4. Colour.
    const float r = dynamic_value_at(m.red, m.dynamic_mask & MAT_DYN_RED, tables.variables, time);
    const float g = dynamic_value_at(m.green, m.dynamic_mask & MAT_DYN_GREEN, tables.variables, time);
    const float b = dynamic_value_at(m.blue, m.dynamic_mask & MAT_DYN_BLUE, tables.variables, time);
    const float a = dynamic_value_at(m.alpha, m.dynamic_mask & MAT_DYN_ALPHA, tables.variables, time);
    glColor4f(r, g, b, a);

    // 5. Blending.
    apply_blend_function(m.blend_function, BlendEquationCall::where_advertised_ext_first);

    // 6. Lights.
    const Light* l1 = tables.lights.at(m.light1);
    // The second light is looked up only inside the lit branch, so a material with light 2 alone
    // is drawn unlit.
    if (l1 == nullptr) {
        glDisable(GL_LIGHTING);
    } else {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT1);
        set_light(tables, GL_LIGHT1, *l1, time);
        const Light* l2 = tables.lights.at(m.light2);
        if (l2 != nullptr) {
            glEnable(GL_LIGHT2);
            set_light(tables, GL_LIGHT2, *l2, time);
        } else {
            glDisable(GL_LIGHT2);
        }
    }

    // 7. Fog.
    if (m.fogtype == 0) {
        glDisable(GL_FOG);
    } else {
        glEnable(GL_FOG);
        glFogf(GL_FOG_MODE, static_cast<GLfloat>(GL_LINEAR));
        if (m.fogtype == 1) glHint(GL_FOG_HINT, GL_FASTEST);
        if (m.fogtype == 2) glHint(GL_FOG_HINT, GL_NICEST);
        GLfloat colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // The fog takes the diffuse values of a light entry as its colour and stays white if there
        // is no such entry. Start and end are linear distances: with start 10 and end 50, a
        // fragment at 20 keeps (50 - 20) / 40 = 0.75 of its own colour.
        if (const Light* fl = tables.lights.at(m.fogcolor)) {
            colour[0] = light_value(tables, *fl, 3, time);
            colour[1] = light_value(tables, *fl, 4, time);
            colour[2] = light_value(tables, *fl, 5, time);
        }
        glFogfv(GL_FOG_COLOR, colour);
        glFogf(GL_FOG_START, dynamic_value_at(m.fogstart, m.dynamic_mask & MAT_DYN_FOGSTART, tables.variables, time));
        glFogf(GL_FOG_END, dynamic_value_at(m.fogend, m.dynamic_mask & MAT_DYN_FOGEND, tables.variables, time));
    }

    // 8-10. Texture units: each stage needs the ones before it.
    const int units = caps.texture_units > 2 ? 3 : 2;
    bool chain = true;
    for (int unit = 0; unit < units; ++unit) {
        // Once a stage is missing, the later ones are off too: textures in stages 0 and 2 alone
        // light up unit 0 only. The loop still visits the remaining units to switch off what an
        // earlier material enabled there.
        chain = chain && tex[unit].present;
        select_unit(unit);
        if (!chain) {
            disable_unit();
            continue;
        }
        configure_unit(m, unit, tex[unit], camera_yaw, camera_pitch, caps, coords);
        const std::uint8_t function = m.function[static_cast<std::size_t>(unit)];
        if (unit == 0) combiner_unit0(function);
        if (unit == 1) combiner_unit1(function);
        if (unit == 2) combiner_unit2(function, caps);
    }
}

}  // namespace qv
