// Shader programs: compiling and linking with the fixed names, sharing one
// program among materials with identical generated texts, and applying a
// material in shader mode.
#include <GL/glew.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "display/gl_caps.h"
#include "material/material.h"
#include "material/material_internal.h"
#include "display/matrix.h"

namespace qv {

// Builds GL programs from a material's two texts and makes them current for drawing. link_program
// compiles, links, reports a failure and stores the name locations in the same ShaderProgram. For
// generated texts, find_shared_program runs beforehand and may name an earlier material to borrow
// from, which chosen_program follows when drawing. apply_shader_material then combines the chosen
// record's program and locations with the drawn material's own settings and slots. GL objects
// belong to the name wrappers, whose reset deletes the old object before taking over the new name.
void GlShaderName::reset(std::uint32_t name) {
    if (name_ != 0 && glDeleteShader != nullptr) glDeleteShader(name_);
    name_ = name;
}

// Takes ownership of the given name, so no other wrapper may hold it. Move assignment and the
// destructor also come through here, which is how a replaced program gets deleted.
void GlProgramName::reset(std::uint32_t name) {
    if (name_ != 0 && glDeleteProgram != nullptr) glDeleteProgram(name_);
    name_ = name;
}

// GLEW leaves a pointer null when the driver lacks the function. One missing entry is enough to
// make link_program and build_shader_texts return without touching GL.
bool shader_entry_points_loaded() {
    return glCreateShader != nullptr && glShaderSource != nullptr && glCompileShader != nullptr &&
           glCreateProgram != nullptr && glAttachShader != nullptr && glDetachShader != nullptr &&
           glLinkProgram != nullptr && glUseProgram != nullptr && glGetUniformLocation != nullptr &&
           glGetAttribLocation != nullptr && glDeleteShader != nullptr && glDeleteProgram != nullptr;
}

namespace {

void compile(GlShaderName& shader, GLenum type, const std::string& text) {
    // An existing shader object is reused and only its source is replaced, so compiling again
    // keeps the same GL name.
    if (shader.get() == 0) shader.reset(glCreateShader(type));
    const GLchar* source = text.data();
    // With an explicit length GL does not look for a terminating zero.
    const GLint length = static_cast<GLint>(text.size());
    glShaderSource(shader.get(), 1, &source, &length);
    glCompileShader(shader.get());
}

// The driver's message as one line: line breaks become blanks, trailing blanks go.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    constexpr std::size_t kMaxMessage = 400;
    // The cut comes after the trailing blanks are gone, so they do not use up the 400 characters.
    if (text.size() > kMaxMessage) text.resize(kMaxMessage);
    return text;
}

std::string shader_log(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    // The reported length includes the terminating zero. The extra zeroed byte keeps the buffer
    // terminated even if the driver writes no terminator.
    std::vector<GLchar> buffer(static_cast<std::size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, buffer.data());
    return std::string(buffer.data());
}

std::string program_log(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    std::vector<GLchar> buffer(static_cast<std::size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program, length, nullptr, buffer.data());
    return std::string(buffer.data());
}

// One line for the first failure of a program: the vertex shader, the
// fragment shader or the link, with the driver's message.
void report_failure(Material& m, const ShaderProgram& p) {
    // A material logs one failure at most. The flag is set only once a failure has been found, so
    // a successful link leaves a later one free to report.
    if (m.link_failure_logged) return;
    GLint ok = GL_TRUE;
    const char* what = nullptr;
    std::string message;
    glGetShaderiv(p.vertex_shader.get(), GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        what = "vertex shader did not compile";
        message = shader_log(p.vertex_shader.get());
    }
    if (what == nullptr) {
        glGetShaderiv(p.fragment_shader.get(), GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            what = "fragment shader did not compile";
            message = shader_log(p.fragment_shader.get());
        }
    }
    // The link status is asked for only when both shaders compiled. A broken shader makes the link
    // fail too, and its own message tells more than the link's.
    if (what == nullptr) {
        glGetProgramiv(p.program.get(), GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) {
            what = "program did not link";
            message = program_log(p.program.get());
        }
    }
    if (what == nullptr) return;
    m.link_failure_logged = true;
    const std::string name(field_view(m.name));
    log_line("Material \"%s\": %s: %s", name.c_str(), what, one_line(message).c_str());
}

const char* const kTexCoordNames[kMaterialStages] = {"TexCoordIn1", "TexCoordIn2", "TexCoordIn3"};
const char* const kSamplerNames[kMaterialStages] = {"Texture0", "Texture1", "Texture2"};

void look_up_locations(const Material& m, const MaterialTables& tables, ShaderProgram& p) {
    const GLuint prog = p.program.get();
    ProgramLocations& loc = p.locations;
    // Starts again from -1, so a repeated link keeps no location of the previous program; the
    // stages skipped below rely on this too.
    loc = ProgramLocations{};
    loc.modelmatrix = glGetUniformLocation(prog, "Modelmatrix");
    loc.viewmatrix = glGetUniformLocation(prog, "Viewmatrix");
    loc.projection = glGetUniformLocation(prog, "Projection");
    loc.modelview = glGetUniformLocation(prog, "Modelview");
    loc.position = glGetAttribLocation(prog, "Position");
    for (int i = 0; i < kMaterialStages; ++i) {
        const auto s = static_cast<std::size_t>(i);
        if (!stage_present(tables, m.texture[s])) continue;
        // Stages with generated coordinates keep -1, and apply_shader_material then sets up no
        // coordinate attribute for them.
        if (m.cgenmode[s] == CGEN_MESH) loc.texcoord[s] = glGetAttribLocation(prog, kTexCoordNames[i]);
        // Sampler names count from 0 but attribute names from 1: stage 1 uses "TexCoordIn2",
        // "Texture1" and texture unit 1. glUniform1i writes to the program in use, so the caller
        // must have bound it; GL ignores a location of -1.
        glUniform1i(glGetUniformLocation(prog, kSamplerNames[i]), i);
    }
    loc.normal_matrix = glGetUniformLocation(prog, "NormalMatrix");
    loc.normal = glGetAttribLocation(prog, "Normal");
    loc.texture_matrix = glGetUniformLocation(prog, "TextureMatrix");
    for (int k = 0; k < kShaderUniformSlots; ++k) {
        const std::string name = "u" + std::to_string(k + 1);
        loc.u[static_cast<std::size_t>(k)] = glGetUniformLocation(prog, name.c_str());
    }
    loc.light_position[0] = glGetUniformLocation(prog, "LightPosition1");
    loc.light_position[1] = glGetUniformLocation(prog, "LightPosition2");
}

}  // namespace

// Can be called again for the same record: shader and program objects are reused and the locations
// looked up afresh. Does nothing without the entry points, or when a generated program is asked
// for before generate_glsl has created its record.
void link_program(Material& m, ProgramKind which, const MaterialTables& tables) {
    if (!shader_entry_points_loaded()) return;
    ShaderProgram* p = which == ProgramKind::user ? &m.user : m.generated.get();
    if (p == nullptr) return;

    compile(p->vertex_shader, GL_VERTEX_SHADER, p->vertex_text);
    compile(p->fragment_shader, GL_FRAGMENT_SHADER, p->fragment_text);
    if (p->program.get() != 0) {
        // Attaching a shader that is already attached is a GL error, so a reused program lets go
        // of both first.
        glDetachShader(p->program.get(), p->vertex_shader.get());
        glDetachShader(p->program.get(), p->fragment_shader.get());
    } else {
        p->program.reset(glCreateProgram());
    }
    glAttachShader(p->program.get(), p->vertex_shader.get());
    glAttachShader(p->program.get(), p->fragment_shader.get());
    glLinkProgram(p->program.get());
    report_failure(m, *p);
    // The program has to be in use before look_up_locations assigns the sampler units.
    glUseProgram(p->program.get());
    look_up_locations(m, tables, *p);
}

std::uint16_t find_shared_program(const Material& m, const MaterialTables& tables) {
    if (!m.generated) return 0;
    const ShaderProgram& mine = *m.generated;
    const std::size_t count = tables.materials.count();
    for (std::size_t n = 1; n <= count; ++n) {
        const Material* other = tables.materials.at(n);
        // Borrowers are passed over, so shared_from always names a material that is not itself
        // borrowing, and one step leads to the program. If material 2 owns a program and 5 borrows
        // it, a matching material 7 gets 2, not 5.
        if (other == &m || !other->generated || other->generated->shared_from != 0) continue;
        const ShaderProgram& theirs = *other->generated;
        // Comparing the lengths first rejects texts of different size without reading their
        // characters.
        if (theirs.fragment_text.size() == mine.fragment_text.size() &&
            theirs.vertex_text.size() == mine.vertex_text.size() &&
            theirs.vertex_text == mine.vertex_text && theirs.fragment_text == mine.fragment_text) {
            return static_cast<std::uint16_t>(n);
        }
    }
    return 0;
}

const ShaderProgram* chosen_program(const Material& m, const MaterialTables& tables) {
    // enable_glsl alone decides this: the user record is returned even if its program name is
    // still 0.
    if (m.enable_glsl != 0) return &m.user;
    if (!m.generated) return nullptr;
    if (m.generated->shared_from != 0) {
        const Material* owner = tables.materials.at(m.generated->shared_from);
        // The owner's generated block may have been released since the link was made; the borrower
        // then has nothing to draw with.
        return owner != nullptr && owner->generated ? owner->generated.get() : nullptr;
    }
    return m.generated.get();
}

// The returned record may belong to another material when the program is shared, so attribute and
// matrix locations must be taken from it and not from m. Culling, depth test, line width and
// blending are already changed by the time nullptr can be returned.
const ShaderProgram* apply_shader_material(const Material& m, const MaterialTables& tables, float camera_yaw,
                                           float camera_pitch, DemoTime time,
                                           const GlCaps& caps, const TexCoordSources& coords) {
    // 1. Textures; dynamic ones are regenerated without pixel buffers here.
    StageTexture tex[kMaterialStages];
    for (int i = 0; i < kMaterialStages; ++i) {
        const std::uint32_t number = m.texture[static_cast<std::size_t>(i)];
        if (number != 0) tex[i] = resolve_texture(tables.textures, number, time, false);
    }

    // 2. Culling and depth test.
    if (m.backface_culling != 0) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (m.depth_test != 0) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }

    // 3. Line width for wireframe drawing.
    if (m.wireframe != 0) {
        glLineWidth(dynamic_value_at(m.linewidth, m.dynamic_mask & MAT_DYN_LINEWIDTH, tables.variables, time));
    }

    // 4. Blending, the equation always set.
    apply_blend_function(m.blend_function, BlendEquationCall::always_core_first);

    // 5. The program.
    const ShaderProgram* p = chosen_program(m, tables);
    if (p == nullptr || glUseProgram == nullptr) return nullptr;
    // The glUniform calls below act on the program in use, so it must be bound before any of them.
    glUseProgram(p->program.get());
    const ProgramLocations& loc = p->locations;

    // 6. Texture stages, each on its own.
    for (int i = 0; i < kMaterialStages; ++i) {
        const auto s = static_cast<std::size_t>(i);
        if (!tex[i].present) continue;
        // Unit i matches the sampler value that look_up_locations stored for stage i.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        glBindTexture(tex[i].cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, tex[i].name);
        apply_wrap_mode(m.wrapmode[s]);
        if (m.cgenmode[s] == CGEN_MESH && loc.texcoord[s] != -1) {
            const auto attribute = static_cast<GLuint>(loc.texcoord[s]);
            const bool from_buffer = caps.vbo != 0;
            const bool has_coords = from_buffer ? coords.buffers[s] != 0 : coords.arrays[s] != nullptr;
            if (!has_coords) {
                // A mesh without coordinates samples at (0, 0).
                glDisableVertexAttribArray(attribute);
                // While its array is disabled, an attribute has this one constant value for all
                // vertices.
                glVertexAttrib2f(attribute, 0.0f, 0.0f);
            } else {
                glEnableVertexAttribArray(attribute);
                if (from_buffer) {
                    glBindBuffer(GL_ARRAY_BUFFER, coords.buffers[s]);
                    // With a buffer bound, the last argument is an offset into it, so nullptr
                    // means its start.
                    glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
                } else {
                    // A buffer left bound would make GL read the client pointer as an offset, so
                    // it is unbound first.
                    glBindBuffer(GL_ARRAY_BUFFER, 0);
                    glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 0, coords.arrays[s]);
                }
            }
        }
        // A stage with rotation set turns by the yaw about Z, even when its texture is a cube map.
        // Only cube maps without it follow both camera angles.
        if (m.rotation[s] != 0) {
            matrix(MATRIX_TEXTURE) = identity_matrix();
            rotate_z(MATRIX_TEXTURE, camera_yaw);
        } else if (tex[i].cube) {
            matrix(MATRIX_TEXTURE) = identity_matrix();
            rotate_x(MATRIX_TEXTURE, camera_pitch);
            rotate_y(MATRIX_TEXTURE, camera_yaw);
        }
        // The program has a single TextureMatrix, so when several stages are present the last
        // upload is the one the draw uses.
        if (loc.texture_matrix != -1) {
            glUniformMatrix4fv(loc.texture_matrix, 1, GL_FALSE, matrix(MATRIX_TEXTURE).data());
        }
    }

    // 7. Animated uniforms, fed by this material's own slots. A generated
    // uniform always stands for a dynamic value, so one whose Variable is
    // missing is given 0 rather than a value left by another material.
    const bool generated = m.enable_glsl == 0;
    // m.generated cannot be null here, since chosen_program would have returned nullptr. Slots
    // come from m even when the program is borrowed: two materials can share a text that uses u1
    // and still feed it from different Variables.
    const ShaderProgram& own = generated ? *m.generated : m.user;
    for (int k = 0; k < kShaderUniformSlots; ++k) {
        const auto s = static_cast<std::size_t>(k);
        if (loc.u[s] == -1) continue;
        const std::uint32_t variable = own.slots[s];
        // In a user program a slot of 0 leaves the uniform at the value the program already holds,
        // for instance an initialiser in the shader text.
        if (variable == 0 && !generated) continue;
        glUniform1f(loc.u[s], dynamic_value_at(DynamicValue::from_variable(variable), true, tables.variables, time));
    }

    // 8. Light positions.
    const std::uint32_t lights[2] = {m.light1, m.light2};
    for (int j = 0; j < 2; ++j) {
        if (loc.light_position[static_cast<std::size_t>(j)] == -1) continue;
        const Light* l = tables.lights.at(lights[j]);
        if (l == nullptr) continue;
        // Values 6 to 8 are the position; the fourth component of 1 makes it a point rather than a
        // direction.
        glUniform4f(loc.light_position[static_cast<std::size_t>(j)], light_value(tables, *l, 6, time),
                    light_value(tables, *l, 7, time), light_value(tables, *l, 8, time), 1.0f);
    }
    return p;
}

// Works on temporary GL objects that are deleted on return, so no material is changed and the
// program in use stays bound. Each log is fetched on success too, because drivers may put warnings
// there.
ShaderBuild build_shader_texts(const std::string& vertex, const std::string& fragment) {
    ShaderBuild result;
    if (!shader_entry_points_loaded()) return result;
    GlShaderName vs, fs;
    compile(vs, GL_VERTEX_SHADER, vertex);
    compile(fs, GL_FRAGMENT_SHADER, fragment);
    GLint ok = GL_FALSE;
    glGetShaderiv(vs.get(), GL_COMPILE_STATUS, &ok);
    result.vertex_ok = ok == GL_TRUE;
    result.vertex_log = shader_log(vs.get());
    glGetShaderiv(fs.get(), GL_COMPILE_STATUS, &ok);
    result.fragment_ok = ok == GL_TRUE;
    result.fragment_log = shader_log(fs.get());
    // If either shader fails, no link is tried: linked stays false and link_log empty.
    if (result.vertex_ok && result.fragment_ok) {
        GlProgramName program;
        program.reset(glCreateProgram());
        glAttachShader(program.get(), vs.get());
        glAttachShader(program.get(), fs.get());
        glLinkProgram(program.get());
        glGetProgramiv(program.get(), GL_LINK_STATUS, &ok);
        result.linked = ok == GL_TRUE;
        result.link_log = program_log(program.get());
    }
    return result;
}

}  // namespace qv
