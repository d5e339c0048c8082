/*
 * Draws the objects of a scene one after another, using the view and projection matrices that the
 * caller has already set. draw_scene works out each object's own time, skips hidden ones and finds
 * the mesh and material; a text object does this for each glyph. draw_object_mesh then turns the
 * transform into a list of instances, lets the manipulators change it or fill a deformed copy of
 * the vertices, and hands both to draw_shader or draw_fixed. The model and model-view matrices are
 * shared slots, rewritten for every instance.
 */
#include "render/draw_scene.h"

#include <GL/glew.h>

#include <cmath>

#include "genmesh/genmesh.h"
#include "material/material.h"
#include "render/manipulators.h"
#include "display/matrix.h"
#include "render/text_objects.h"
#include "core/variable.h"

namespace qv {

// The result is truncated towards zero and negative times wrap: clip time 100 with offset -150
// gives -50, which becomes 4294967246.
DemoTime object_time(DemoTime clip_time, float time_offset) {
    const float t = static_cast<float>(clip_time) + time_offset;
    // NaN is the only value unequal to itself. It would fail both range checks below and reach the
    // integer conversion, which is undefined for it.
    if (!(t == t)) return 0;  // NaN offset
    // Keep the conversion defined for any offset: the clock is 32 bits wide.
    if (t >= 4294967296.0f) return 0xFFFFFFFFu;
    // The limit returns the same value that -2147483648 would wrap to, so the result does not jump
    // there.
    if (t <= -2147483648.0f) return 0x80000000u;
    // The step through a signed 64-bit integer is needed because converting a negative float
    // straight to an unsigned type is undefined.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(t));
}

// An instance holds nine values: position in 0 to 2, rotation in 3 to 5, scale in 6 to 8. The text
// cursor shifts x only, before any rotation, so glyphs line up along the x axis of the object's
// parent frame.
void instance_model_matrix(const Instance& v, float cursor, bool face_camera, float camera_yaw,
                           float camera_pitch, float camera_roll) {
    matrix(MATRIX_MODEL) = identity_matrix();
    translate(MATRIX_MODEL, v[0] + cursor, v[1], v[2]);
    // compose_frame builds the view by rotating z, x, y; here the negated angles go in as y, x, z.
    // The two rotations cancel, leaving the object parallel to the screen, and its own rotation is
    // applied on top.
    if (face_camera) {
        rotate_y(MATRIX_MODEL, -camera_yaw);
        rotate_x(MATRIX_MODEL, -camera_pitch);
        rotate_z(MATRIX_MODEL, -camera_roll);
    }
    rotate_x(MATRIX_MODEL, v[3]);
    rotate_y(MATRIX_MODEL, v[4]);
    rotate_z(MATRIX_MODEL, v[5]);
    scale(MATRIX_MODEL, v[6], v[7], v[8]);
}

// Each triangle becomes three separate lines: 0, 1, 2 turns into 0-1, 1-2, 2-0. An edge shared by
// two triangles is therefore listed twice. Leftover indices are ignored, so an index count of 7
// gives two triangles and 12 line indices.
void build_line_indices(Mesh& mesh) {
    mesh.line_indices.clear();
    if (mesh.indices == nullptr) return;
    const std::uint32_t triangles = mesh.index_count / 3;
    mesh.line_indices.reserve(static_cast<std::size_t>(triangles) * 6);
    for (std::uint32_t i = 0; i < triangles; ++i) {
        const std::uint16_t a = mesh.indices[3 * i], b = mesh.indices[3 * i + 1],
                            c = mesh.indices[3 * i + 2];
        mesh.line_indices.insert(mesh.line_indices.end(), {a, b, b, c, c, a});
    }
}

namespace {

// The order yaw, roll, pitch matters because draw_scene fills this by position, while
// instance_model_matrix takes yaw, pitch, roll.
struct Camera {
    float yaw, roll, pitch;
};

// Which coordinate set feeds each texture unit, by the number of sets present.
std::array<int, 3> unit_sets(std::uint8_t set_count) {
    if (set_count == 2) return {0, 1, 0};
    if (set_count >= 3) return {0, 1, 2};
    // With one set all units share it. With none, the zeros are turned away by the check in
    // coord_sources, since 0 >= 0.
    return {0, 0, 0};
}

// Fills either buffer names or array pointers, never both, so the caller must pass the same choice
// on to the material through GlCaps::vbo. With two sets, units 0 and 2 read set 0 and unit 1 reads
// set 1.
TexCoordSources coord_sources(const Mesh& mesh, bool buffers) {
    TexCoordSources s;
    const std::array<int, 3> sets = unit_sets(mesh.texcoord_sets);
    for (std::size_t u = 0; u < 3; ++u) {
        const int set = sets[u];
        // A mesh without coordinate sets gives its units none: they sample at (0, 0).
        if (set >= mesh.texcoord_sets) continue;
        if (buffers) {
            s.buffers[u] = mesh.buffers[MESH_BUFFER_TEXCOORD0 + set];
        } else {
            s.arrays[u] = mesh.texcoords[set];
        }
    }
    return s;
}

// Positions and normals come from the deformed copy while one is filled.
struct VertexSource {
    const float* positions;
    const float* normals;
    GLuint position_buffer;
    GLuint normal_buffer;
};

// Returns both the pointers and the buffer names; the draw functions use one kind, depending on
// from_buffers. The pointers into the scratch hold only until it is released or refilled.
VertexSource vertex_source(const Mesh& mesh, const DeformScratch& scratch) {
    if (scratch.filled) {
        return {scratch.positions.data(), scratch.normals.data(), scratch.position_buffer,
                scratch.normal_buffer};
    }
    return {mesh.positions, mesh.normals, mesh.buffers[MESH_BUFFER_POSITIONS],
            mesh.buffers[MESH_BUFFER_NORMALS]};
}

// A glyph's bitmap takes the place of the material's first texture.
void bind_glyph_bitmap(const Bitmap* bitmap) {
    // Without a glyph bitmap the material's own texture stays bound. This has to run after the
    // material is applied, or the material could bind its texture over the glyph's.
    if (bitmap == nullptr) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, bitmap->texture);
}

// What one draw of a mesh uses besides the mesh and the material: the deformed
// copy, the text cursor and the glyph's bitmap (null: none).
struct DrawExtras {
    // Held by reference, so a DrawExtras must not outlive the scratch; draw_object_mesh builds one
    // per draw.
    const DeformScratch& scratch;
    float cursor;
    const Bitmap* glyph_bitmap;
};

void draw_fixed(const Mesh& mesh, bool from_buffers, const Material& material, Demo& demo,
                const InstanceList& instances, const Camera& cam, bool face_camera,
                DemoTime t, const GlCaps& caps, const DrawExtras& extras) {
    const VertexSource source = vertex_source(mesh, extras.scratch);
    // A private copy of the capabilities, so that buffers can be switched off for this mesh
    // without affecting the caller's.
    GlCaps used = caps;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    const void* index_source = mesh.indices;
    if (from_buffers) {
        glBindBuffer(GL_ARRAY_BUFFER, source.position_buffer);
        // While a buffer is bound, the pointer argument is a byte offset into it, so null means
        // the buffer's start. The same holds for the normals and the indices below.
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, source.normal_buffer);
        glNormalPointer(GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.buffers[MESH_BUFFER_INDICES]);
        index_source = nullptr;
    } else {
        // With a buffer still bound, GL would take the client pointers below for offsets. Without
        // buffer support none can be bound, and the call is skipped.
        if (caps.vbo) {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
        glVertexPointer(3, GL_FLOAT, 0, source.positions);
        glNormalPointer(GL_FLOAT, 0, source.normals);
        // Tells the material code to read its coordinates from client arrays, the only kind
        // coord_sources fills in this case.
        used.vbo = 0;
    }
    const TexCoordSources coords = coord_sources(mesh, from_buffers);

    std::array<const Material*, 2> passes{};
    const int pass_count = fixed_pass_materials(material, passes);
    // Light positions are taken in the scene's frame.
    matrix(MATRIX_MODEL) = identity_matrix();
    compute_modelview();
    load_matrix(4);
    for (int p = 0; p < pass_count; ++p) {
        apply_fixed_material(*passes[static_cast<std::size_t>(p)], material_tables(demo), cam.yaw, cam.pitch, t,
                             used, coords);
        bind_glyph_bitmap(extras.glyph_bitmap);
        for (const Instance& inst : instances) {
            instance_model_matrix(inst, extras.cursor, face_camera, cam.yaw, cam.pitch, cam.roll);
            // Must follow each new model matrix, since the fixed pipeline sees only the combined
            // model-view that is loaded next.
            compute_modelview();
            load_matrix(4);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.index_count), GL_UNSIGNED_SHORT,
                           index_source);
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void upload_matrix4(GLint location, const Mat4& m) {
    // GL reports -1 for a uniform the program does not use. GL_FALSE passes the 16 floats
    // untransposed, so they are read in column order.
    if (location != -1) glUniformMatrix4fv(location, 1, GL_FALSE, m.data());
}

// The texture-coordinate arrays the material application enabled.
void disable_texcoord_arrays(const ProgramLocations& loc) {
    for (std::int32_t tc : loc.texcoord) {
        if (tc != -1) glDisableVertexAttribArray(static_cast<GLuint>(tc));
    }
}

void draw_shader(Mesh& mesh, bool from_buffers, const Material& material, Demo& demo,
                 const InstanceList& instances, const Camera& cam, bool face_camera,
                 DemoTime t, const GlCaps& caps, const DrawExtras& extras) {
    const VertexSource source = vertex_source(mesh, extras.scratch);
    const bool wireframe = material.wireframe != 0;
    // The line list is built on first use and then kept with the mesh, so a change to the mesh's
    // indices calls for a rebuild.
    if (wireframe && mesh.line_indices.empty()) build_line_indices(mesh);
    GlCaps used = caps;
    if (!from_buffers) used.vbo = 0;
    const TexCoordSources coords = coord_sources(mesh, from_buffers);
    const ShaderProgram* program =
        apply_shader_material(material, material_tables(demo), cam.yaw, cam.pitch, t, used, coords);
    if (program == nullptr) return;
    const ProgramLocations& loc = program->locations;
    // A program without the position attribute has nothing sound to draw; the
    // coordinate arrays enabled for it would otherwise stay on with pointers
    // into this mesh.
    if (loc.position == -1) {
        disable_texcoord_arrays(loc);
        return;
    }

    const void* index_source = mesh.indices;
    const auto position = static_cast<GLuint>(loc.position);
    glEnableVertexAttribArray(position);
    if (loc.normal != -1) glEnableVertexAttribArray(static_cast<GLuint>(loc.normal));
    if (from_buffers) {
        glBindBuffer(GL_ARRAY_BUFFER, source.position_buffer);
        glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, source.normal_buffer);
        if (loc.normal != -1)
            glVertexAttribPointer(static_cast<GLuint>(loc.normal), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        // The line list exists only in client memory, so wireframe needs the index buffer unbound
        // even when the vertices come from buffers. Otherwise its pointer would be read as an
        // offset.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, wireframe ? 0 : mesh.buffers[MESH_BUFFER_INDICES]);
        if (!wireframe) index_source = nullptr;
    } else {
        if (caps.vbo) {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
        glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 0, source.positions);
        if (loc.normal != -1)
            glVertexAttribPointer(static_cast<GLuint>(loc.normal), 3, GL_FLOAT, GL_FALSE, 0,
                                  source.normals);
    }
    bind_glyph_bitmap(extras.glyph_bitmap);

    for (const Instance& inst : instances) {
        instance_model_matrix(inst, extras.cursor, face_camera, cam.yaw, cam.pitch, cam.roll);
        upload_matrix4(loc.modelmatrix, matrix(MATRIX_MODEL));
        upload_matrix4(loc.viewmatrix, matrix(MATRIX_VIEW));
        upload_matrix4(loc.projection, matrix(MATRIX_PROJECTION));
        compute_modelview();
        upload_matrix4(loc.modelview, matrix(MATRIX_MODELVIEW));
        // The normal matrix is worked out only for programs that use it, and after the model-view
        // of this instance is ready.
        if (loc.normal_matrix != -1) {
            compute_normal_matrix();
            glUniformMatrix3fv(loc.normal_matrix, 1, GL_FALSE, normal_matrix().data());
        }
        if (wireframe) {
            glDrawElements(GL_LINES, static_cast<GLsizei>(mesh.line_indices.size()),
                           GL_UNSIGNED_SHORT, mesh.line_indices.data());
        } else {
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.index_count), GL_UNSIGNED_SHORT,
                           index_source);
        }
    }
    // Enabled arrays are global state: left on, they would keep pointing at this mesh while
    // another program with other locations draws.
    glDisableVertexAttribArray(position);
    if (loc.normal != -1) glDisableVertexAttribArray(static_cast<GLuint>(loc.normal));
    disable_texcoord_arrays(loc);
}

// Steps 5 to 7 of one object, or of one glyph of a text: the instance list from
// the object's transform through its manipulators on this mesh, the draw, and
// the release of the list and the deformed copy.
void draw_object_mesh(Mesh& mesh, bool from_buffers, const Material& material, SceneObject& o,
                      Demo& demo, const Camera& cam, DemoTime t, const GlCaps& caps,
                      bool glsl, DeformScratch& scratch, float cursor, const Bitmap* glyph_bitmap) {
    // Starts with a single instance, the object's own transform evaluated at its time; the
    // manipulators work on the list from there.
    InstanceList instances(1);
    for (std::size_t k = 0; k < 9; ++k) {
        instances[0][k] = dynamic_value_at(o.transform[k], o.transform_dynamic(static_cast<int>(k)),
                                           demo.variables, t);
    }
    // Has to come before the draw, because vertex_source checks scratch.filled to choose between
    // the mesh and its deformed copy.
    run_manipulators(instances, o, &mesh, scratch, from_buffers, demo, t);
    const DrawExtras extras{scratch, cursor, glyph_bitmap};
    if (glsl) {
        draw_shader(mesh, from_buffers, material, demo, instances, cam, o.face_camera(), t, caps,
                    extras);
    } else {
        draw_fixed(mesh, from_buffers, material, demo, instances, cam, o.face_camera(), t, caps,
                   extras);
    }
    // The draw reads the copy, so it is released only afterwards. It must be released before the
    // next object or glyph, which shares this scratch and would otherwise be drawn with these
    // vertices.
    release_deform_scratch(scratch);
}

// Positions are required in memory even when the draw itself reads from buffers.
bool drawable(const Mesh& mesh) { return mesh.index_count != 0 && mesh.positions != nullptr; }

}  // namespace

void draw_scene(Scene& scene, Demo& demo, float camera_yaw, float camera_roll, float camera_pitch,
                DemoTime clip_time, const GlCaps& caps, bool glsl) {
    const Camera cam{camera_yaw, camera_roll, camera_pitch};
    DeformScratch scratch;
    // Objects are numbered from 1; in the references below, 0 stands for none.
    for (std::size_t n = 1; n <= scene.objects.count(); ++n) {
        SceneObject& o = *scene.objects.at(n);
        const DemoTime t = object_time(clip_time, o.time_offset);
        // Visibility is a variable's number, read at the object's own time. Number 0 means always
        // shown; otherwise a value of 0.99 hides the object and 1.0 shows it.
        if (o.visibility != 0 && variable_value_at(demo.variables, o.visibility, t) < 1.0f) continue;

        if (o.kind == OBJECT_TEXT) {
            const Font* font = o.font != 0 ? demo.fonts.at(o.font) : nullptr;
            if (font == nullptr) continue;
            // Each glyph is drawn from inside the layout callback, with the cursor as its x shift.
            // Model, material and bitmap come from the font, while transform and manipulators are
            // the text object's and are run anew for each glyph.
            layout_text(o.text, *font, [&](int g, float cursor) {
                const auto i = static_cast<std::size_t>(g);
                Model* model = demo.models.at(font->models[i]);
                const Material* material =
                    font->materials[i] != 0 ? demo.materials.at(font->materials[i]) : nullptr;
                if (model == nullptr || material == nullptr) return false;
                const Bitmap* bitmap =
                    font->bitmaps[i] != 0 ? demo.bitmaps.at(font->bitmaps[i]) : nullptr;
                Mesh& mesh = model->mesh;
                if (drawable(mesh)) {
                    const bool from_buffers =
                        caps.vbo != 0 && mesh.buffers[MESH_BUFFER_POSITIONS] != 0;
                    draw_object_mesh(mesh, from_buffers, *material, o, demo, cam, t, caps, glsl,
                                     scratch, cursor, bitmap);
                }
                // A glyph whose mesh has nothing to draw still reports true; false is returned
                // only when its model or material is missing.
                return true;
            });
            continue;
        }

        const Material* material = o.material != 0 ? demo.materials.at(o.material) : nullptr;
        Mesh* mesh = nullptr;
        bool from_buffers = false;
        if (o.kind == OBJECT_MODEL) {
            if (material == nullptr) continue;
            Model* model = o.object != 0 ? demo.models.at(o.object) : nullptr;
            if (model == nullptr) continue;
            mesh = &model->mesh;
            // Buffer name 0 means no buffer, so such a mesh is drawn from its arrays even where
            // buffers are supported.
            from_buffers = caps.vbo != 0 && mesh->buffers[MESH_BUFFER_POSITIONS] != 0;
        } else if (o.kind == OBJECT_GENMESH) {
            Genmesh* g = o.object != 0 ? demo.genmeshes.at(o.object) : nullptr;
            if (g == nullptr || material == nullptr) continue;
            // Brings the mesh to time t before it is tested and drawn. from_buffers stays false on
            // this path, so the draw reads the mesh's arrays directly.
            update_genmesh(demo.genmeshes, demo.variables, o.object, t);
            mesh = &g->mesh;
        } else {
            continue;  // other kinds draw nothing
        }
        if (!drawable(*mesh)) continue;
        draw_object_mesh(*mesh, from_buffers, *material, o, demo, cam, t, caps, glsl, scratch, 0.0f,
                         nullptr);
    }
}

}  // namespace qv
