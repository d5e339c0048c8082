#pragma once
// Scene-object manipulators: each one replaces an object's instance list by a
// new one (grid and line arrays, copies placed on another mesh's vertices,
// copies pushed along the mesh's centroid) or deforms the mesh itself (wave).
//
// The arithmetic is single precision in a fixed order, so two runs give the
// same bits. Everything except the GL buffer upload of the wave deform works on
// plain memory; with buffers_in_use false no GL call is made.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/draw_scene.h"

namespace qv {

struct Demo;
struct Manipulator;
struct Mesh;
struct SceneObject;

// Parameters by type:
//   grid       p0..p2 counts; steps p3..p5 of tx/ty/tz, p6..p8 of rx/ry/rz, p9..p11 of sx/sy/sz
//   linear     p0 count; p1..p9 steps of the nine components
//   wave       p0 phase, p1 amplitude, p2 frequency (radians)
//   placement  p0..p8 transform of the placement mesh; p9..p11 extra turn per vertex
//   centroid   p0 distance along the centroid
enum ManipulatorType : std::uint8_t {
    MANIPULATOR_GRID = 0,
    MANIPULATOR_LINEAR = 1,
    MANIPULATOR_WAVE = 2,
    MANIPULATOR_PLACEMENT = 3,
    MANIPULATOR_CENTROID = 4,
};

// Evaluated parameter values p0 .. p15; those beyond the type's count are 0.
using ManipulatorParams = std::array<float, 16>;

// How many parameters a manipulator of this type reads: 12, 10, 3, 12, 1 for
// types 0..4 and 1 for any other type.
int manipulator_param_count(std::uint8_t type);

// The most instances one object (or glyph) expands into. Grids and placements
// multiply, and a count read from a document can be anything up to infinity;
// a list that would grow beyond this keeps its first kMaxInstances entries in
// the usual output order and the rest are dropped without a message. That is
// far more draw calls per object than any frame can afford, and it keeps the
// memory for the list below ten megabytes.
constexpr std::size_t kMaxInstances = 262144;

// The deformed copy of the mesh being drawn: positions and normals, 3 floats a
// vertex each, and the GL buffers they are uploaded to when buffer objects are
// in use. Empty between mesh draws; a wave deform fills it and later wave
// deforms of the same draw accumulate in it.
struct DeformScratch {
    bool filled = false;
    std::vector<float> positions;
    std::vector<float> normals;
    std::uint32_t position_buffer = 0;
    std::uint32_t normal_buffer = 0;
};

// Frees the arrays and deletes the GL buffers (only when names were created).
void release_deform_scratch(DeformScratch& scratch);

// The manipulator's object: for type 3 only, the Mesh of the Model (object kind
// 0) or of the Genmesh (kind 1, brought up to date for time t first). Number 0,
// a number beyond its table, another kind or another type give nullptr.
Mesh* manipulator_mesh(const Manipulator& m, Demo& demo, DemoTime t);

// The first manipulator_param_count(m.type) parameters evaluated at time t:
// constants as stored, dynamic ones through their Variable.
ManipulatorParams evaluate_manipulator_params(const Manipulator& m, Demo& demo, DemoTime t);

// Applies one manipulator and returns the new list (the input is consumed).
// `mesh` is the mesh being drawn (the object's, or the glyph's for text); it
// may be null, in which case a wave deform and a centroid push do nothing to
// the list. The centroid push caches the centroid in the mesh. Wave deforms
// fill `scratch` and, with buffers_in_use, upload it to GL buffers.
// `placement_mesh` is the manipulator's object (type 3); null passes the list
// through.
InstanceList apply_manipulator(InstanceList list, std::uint8_t type,
                               const ManipulatorParams& params, Mesh* mesh, DeformScratch& scratch,
                               bool buffers_in_use, const Mesh* placement_mesh);

// Runs the object's manipulators (at most 7) in order on `list`, with their
// parameters and objects evaluated at time t, on the given mesh.
void run_manipulators(InstanceList& list, const SceneObject& object, Mesh* mesh,
                      DeformScratch& scratch, bool buffers_in_use, Demo& demo, DemoTime t);

// Each point (x, y, z) of `points` (count points, 3 floats each) multiplied by
// the manipulator matrix as an affine transform.
std::vector<float> transform_points(const float* points, std::size_t count);

// The pieces of the list arithmetic, for the tests and the drawing code.
InstanceList grid_array(const InstanceList& list, const ManipulatorParams& p);
InstanceList linear_array(const InstanceList& list, const ManipulatorParams& p);
InstanceList vertex_placement(const InstanceList& list, const ManipulatorParams& p,
                              const Mesh& placement_mesh);
InstanceList centroid_push(InstanceList list, const ManipulatorParams& p, Mesh& mesh);

// The centroid of the mesh's positions, computed once and cached in the mesh.
// A mesh without vertices has its centroid at the origin.
const float* mesh_centroid(Mesh& mesh);

// Displaces the positions of the scratch copy of `mesh` (made on first use) by
// the wave with phase p0, amplitude p1, frequency p2 and recomputes its
// normals. A mesh without vertices or positions leaves the scratch empty.
void wave_deform(const Mesh& mesh, const ManipulatorParams& p, DeformScratch& scratch);

// A count parameter as a loop bound: truncated toward zero, 0 for anything
// below 1 or NaN, at most kMaxInstances.
std::size_t manipulator_count(float p);

}  // namespace qv
