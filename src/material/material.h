#pragma once
// Materials: how a mesh is drawn. A material holds render-state flags, a base
// colour, up to two lights, linear fog and up to three texture stages; in the
// shader mode it is drawn with a GLSL program, either its own ("vertex_shader",
// "fragment_shader") or one generated from its settings.
//
// Drawing a material (the scene renderer's side):
//
//  Fixed-function mode
//   - the passes: fixed_pass_materials() gives one material (the material
//     itself) or two (the base copy, then the third-texture copy drawn on top
//     with additive blending);
//   - before the first pass load the modelview of the scene frame into GL (the
//     light positions are taken in that frame), enable the vertex and normal
//     client arrays and fill a TexCoordSources with the mesh's coordinate sets
//     for units 0-2;
//   - per pass: apply_fixed_material(), then draw every instance.
//
//  Shader mode
//   - fill a TexCoordSources (client arrays; buffer names when caps.vbo);
//   - apply_shader_material() binds the program and returns its record: the
//     renderer then enables and points the attributes `locations.position`
//     and `locations.normal` (3 floats each), uploads per instance the
//     matrices whose uniform locations are not -1 (model, view, projection,
//     modelview, the 3 x 3 normal matrix; column-major, not transposed) and
//     draws; afterwards it disables the position, normal and each
//     texcoord[i] attribute whose location is not -1.
//   A location of -1 means the program does not use that name.
//
// The GL calls need the context current; parsing and text generation do not.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/demo_time.h"
#include "core/dynamic_value.h"
#include "core/fields.h"
#include "core/slot_table.h"
#include "core/variable.h"
#include "texture/texture_items.h"

namespace qv {

struct GlCaps;
struct XmlNode;

// A "Light" item: colours and position, each a constant or a Variable.
struct Light {
    TextField<32> name{};
    std::array<DynamicValue, 9> values{};  // ambient rgb, diffuse rgb, position xyz
    std::uint16_t dynamic_mask = 0;        // bit k: value k is a Variable number
};

// Reads a "Light" item: three groups (ambient, diffuse, position) of three
// dynamic values each. Returns its number, 0 when the table is full.
std::uint32_t read_light(SlotTable<Light>& lights, SlotTable<Variable>& variables, const XmlNode* item);

constexpr int kMaterialStages = 3;
constexpr int kShaderUniformSlots = 24;

// Bits of Material::dynamic_mask: which animatable settings name a Variable.
enum MaterialDynamicBit : std::uint8_t {
    MAT_DYN_RED = 1u << 0,
    MAT_DYN_GREEN = 1u << 1,
    MAT_DYN_BLUE = 1u << 2,
    MAT_DYN_ALPHA = 1u << 3,
    MAT_DYN_LINEWIDTH = 1u << 4,
    MAT_DYN_FOGSTART = 1u << 5,
    MAT_DYN_FOGEND = 1u << 6,
};

// Texture-coordinate generators of a stage ("cgenmode").
enum CoordGenMode : std::uint8_t {
    CGEN_MESH = 0,
    CGEN_SPHERE_MAP = 1,
    CGEN_REFLECTION = 2,
};

// Uniform and attribute locations of a linked program; -1 = absent.
struct ProgramLocations {
    std::int32_t modelmatrix = -1;     // "Modelmatrix"
    std::int32_t viewmatrix = -1;      // "Viewmatrix"
    std::int32_t projection = -1;      // "Projection"
    std::int32_t modelview = -1;       // "Modelview"
    std::int32_t normal_matrix = -1;   // "NormalMatrix"
    std::int32_t texture_matrix = -1;  // "TextureMatrix"
    std::array<std::int32_t, 2> light_position{-1, -1};  // "LightPosition1", "LightPosition2"
    std::array<std::int32_t, kShaderUniformSlots> u{};   // "u1" ... "u24"
    std::int32_t position = -1;                          // attribute "Position"
    std::array<std::int32_t, kMaterialStages> texcoord{-1, -1, -1};  // "TexCoordIn1".."3"
    std::int32_t normal = -1;                            // attribute "Normal"

    ProgramLocations() { u.fill(-1); }
};

// A GL shader or program name, deleted with its owner.
class GlShaderName {
public:
    GlShaderName() = default;
    GlShaderName(const GlShaderName&) = delete;
    GlShaderName& operator=(const GlShaderName&) = delete;
    GlShaderName(GlShaderName&& other) noexcept : name_(other.name_) { other.name_ = 0; }
    GlShaderName& operator=(GlShaderName&& other) noexcept {
        if (this != &other) {
            reset(other.name_);
            other.name_ = 0;
        }
        return *this;
    }
    ~GlShaderName() { reset(); }
    std::uint32_t get() const { return name_; }
    void reset(std::uint32_t name = 0);

private:
    std::uint32_t name_ = 0;
};

class GlProgramName {
public:
    GlProgramName() = default;
    GlProgramName(const GlProgramName&) = delete;
    GlProgramName& operator=(const GlProgramName&) = delete;
    GlProgramName(GlProgramName&& other) noexcept : name_(other.name_) { other.name_ = 0; }
    GlProgramName& operator=(GlProgramName&& other) noexcept {
        if (this != &other) {
            reset(other.name_);
            other.name_ = 0;
        }
        return *this;
    }
    ~GlProgramName() { reset(); }
    std::uint32_t get() const { return name_; }
    void reset(std::uint32_t name = 0);

private:
    std::uint32_t name_ = 0;
};

// A vertex and fragment shader pair: the material's own (user) or a generated one.
struct ShaderProgram {
    std::string vertex_text;    // its size() is the vertex length
    std::string fragment_text;  // its size() is the fragment length
    GlShaderName vertex_shader;
    GlShaderName fragment_shader;
    GlProgramName program;
    std::uint16_t shared_from = 0;  // generated only: material whose program is used instead
    ProgramLocations locations;
    std::array<std::uint32_t, kShaderUniformSlots> slots{};  // slot k feeds "u(k+1)"
};

// Every plain setting of a material; copyable.
struct MaterialSettings {
    TextField<32> name{};
    std::uint8_t backface_culling = 0;
    std::uint8_t depth_test = 0;
    std::uint8_t normalization = 0;
    std::uint8_t wireframe = 0;
    std::uint8_t blend_function = 0;
    std::uint8_t fogtype = 0;
    DynamicValue red{}, green{}, blue{}, alpha{};
    DynamicValue linewidth{};
    DynamicValue fogstart{}, fogend{};
    std::uint8_t dynamic_mask = 0;  // MaterialDynamicBit
    std::uint32_t light1 = 0;
    std::uint32_t light2 = 0;
    std::array<std::uint32_t, kMaterialStages> texture{};  // QVTexture numbers
    std::uint32_t fogcolor = 0;                            // Light number
    std::array<std::uint8_t, kMaterialStages> wrapmode{};
    std::array<std::uint8_t, kMaterialStages> cgenmode{};
    std::array<std::uint8_t, kMaterialStages> rotation{};
    std::array<std::uint8_t, kMaterialStages> function{};
    std::uint8_t enable_glsl = 0;
};

struct FixedPasses;

struct Material : MaterialSettings {
    std::unique_ptr<FixedPasses> passes;        // fixed-function mode
    std::unique_ptr<ShaderProgram> generated;   // shader mode, generated texts
    ShaderProgram user;                         // shader mode, the material's own texts
    bool link_failure_logged = false;
};

// The fixed-function pass plan. The copies own nothing (no passes, no programs).
struct FixedPasses {
    bool single = true;
    std::uint8_t count = 0;
    std::unique_ptr<Material> base;   // pass 1: without the third texture
    std::unique_ptr<Material> third;  // pass 2: the third texture alone, added on top
};

// A copy of the settings that owns nothing.
std::unique_ptr<Material> copy_material_settings(const MaterialSettings& m);

// What a material reads besides its own settings: the other materials (shared
// programs), the lights, the Variables of animated settings, and the textures
// behind its stage numbers.
struct MaterialTables {
    SlotTable<Material>& materials;
    SlotTable<Light>& lights;
    SlotTable<Variable>& variables;
    TextureTables textures;
};

// ---- Loading -------------------------------------------------------------

// Appends a Material to the materials table and fills it from a "Material"
// element, then builds the rendering path: the fixed passes when glsl_mode is
// off, the user or generated program when it is on (both paths when
// active_path_only is off). Programs are only compiled when the GL shader
// entry points are loaded. Returns the record, or nullptr when the table is full.
Material* parse_material(const MaterialTables& tables, const XmlNode* element, bool glsl_mode,
                         bool active_path_only, const GlCaps& caps);

// Releases the owned blocks and GL objects of one material, and of every one.
void release_material(Material& m);
void release_materials(SlotTable<Material>& materials);

// ---- Fixed-function path -------------------------------------------------

void build_fixed_passes(Material& m, const GlCaps& caps);

// The materials to apply in order for one draw: 1 or 2 of them.
int fixed_pass_materials(const Material& m, std::array<const Material*, 2>& out);

// Where each texture unit's mesh coordinates come from (2 floats per vertex).
// With caps.vbo the buffer names are used, otherwise the client arrays. A unit
// whose source is absent (buffer 0 / null array) gets no coordinate array and
// samples at the constant coordinate (0, 0).
struct TexCoordSources {
    std::array<const float*, kMaterialStages> arrays{};
    std::array<std::uint32_t, kMaterialStages> buffers{};
};

// Sets all fixed-function state of one pass. camera_yaw / camera_pitch: the
// clip camera's rotations about Y and X in degrees; time: the object time.
void apply_fixed_material(const Material& m, const MaterialTables& tables, float camera_yaw, float camera_pitch,
                          DemoTime time, const GlCaps& caps, const TexCoordSources& coords);

// ---- Shader path -----------------------------------------------------------

// Writes the generated vertex and fragment texts and the uniform slots into
// m.generated (created when missing).
void generate_glsl(Material& m, const SlotTable<Light>& lights,
                   const SlotTable<QVTexture>& qv_textures);

enum class ProgramKind { user, generated };

// Compiles both texts of the chosen record and links them; looks up the fixed
// names. Logs one line when compiling or linking fails. Needs GL 2.0.
void link_program(Material& m, ProgramKind which, const MaterialTables& tables);

// The number of an earlier material (in the materials table) whose own generated
// texts equal m's, or 0.
std::uint16_t find_shared_program(const Material& m, const MaterialTables& tables);

// The record whose program draws m in shader mode (user, generated or shared),
// or nullptr when there is none.
const ShaderProgram* chosen_program(const Material& m, const MaterialTables& tables);

// Compiles a vertex and a fragment text on their own and links them, for
// checking an author's shaders; the driver's messages are kept as given.
// Needs GL 2.0 (false everywhere when the entry points are missing).
struct ShaderBuild {
    bool vertex_ok = false;
    bool fragment_ok = false;
    bool linked = false;
    std::string vertex_log;
    std::string fragment_log;
    std::string link_log;
};
ShaderBuild build_shader_texts(const std::string& vertex, const std::string& fragment);

// Binds m's program and sets its textures, blending, texture matrix, animated
// uniforms and light positions. Returns the chosen record (nullptr: nothing
// to draw with).
const ShaderProgram* apply_shader_material(const Material& m, const MaterialTables& tables, float camera_yaw,
                                           float camera_pitch, DemoTime time,
                                           const GlCaps& caps, const TexCoordSources& coords);

}  // namespace qv
