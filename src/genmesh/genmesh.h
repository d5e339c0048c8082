#pragma once
// Generated meshes: meshes computed from up to four animated parameters instead
// of being loaded. Five generator types:
//   0 water surface   30 x 30 grid, a small integer wave simulation stepped by p0
//   1 radial ripple   30 x 30 grid, circular waves of phase p0
//   2 spiral fan      256 vertices around the origin, shape from p0 and p1
//   3 cone            p0 rim segments, side length p1, half-opening angle p2
//   4 winding band    blocks winding through a tunnel: visible window p0 .. p1
//                     (fractions of the track), layout seed p2, thickness p3
// Any other type gives an empty mesh that updates leave alone.
//
// The mesh lives in client memory only (it is never uploaded to buffer
// objects); its arrays are views into the generator's own storage and stay
// valid until the next update or the release.
#include <array>
#include <cstdint>
#include <memory>

#include "core/demo_time.h"
#include "core/fields.h"
#include "core/mesh.h"
#include "core/slot_table.h"
#include "core/variable.h"

namespace qv {

struct GenmeshState;
struct XmlNode;  // genmesh/genmesh_state.h

struct GenmeshStateDeleter {
    void operator()(GenmeshState* state) const;
};
using GenmeshStateHolder = std::unique_ptr<GenmeshState, GenmeshStateDeleter>;

constexpr int kGenmeshParameterSlots = 32;

struct Genmesh {
    TextField<32> name{};
    std::uint8_t type = 0;  // 0..4; other values give an empty mesh
    // Variable numbers of the item's "p" children in order; 0 = none.
    std::array<std::uint16_t, kGenmeshParameterSlots> parameters{};
    GenmeshStateHolder state;  // the type's generator state; null before creation
    Mesh mesh;
};

// Parameter values handed to an update: p0 .. p3.
using GenmeshParams = std::array<float, 4>;

// How many parameters an update of this type reads: 2 for the fan, 3 for the
// cone, 4 for the band, 1 for every other type (including unknown ones).
int genmesh_parameter_count(std::uint8_t type);

// Creates the generator state and the initial mesh for g.type. Any state and
// arrays held before are released first. Needs no GL.
void genmesh_create(Genmesh& g);

// Recomputes the mesh from already evaluated parameter values. Values that are
// not finite numbers read as 0. Does nothing before genmesh_create.
void genmesh_update(Genmesh& g, const GenmeshParams& params);

// The per-frame entry point of the scene renderer: brings Genmesh `number` of
// `genmeshes` up to date for the object time `time` (timeline units). Evaluates
// parameter Variables 0 .. genmesh_parameter_count(type) - 1 at `time` (a
// parameter whose number is 0 or does not resolve reads as 0.0) and calls
// genmesh_update. Nothing happens for number 0 or a number beyond the table.
// Call it before reading the mesh of a genmesh object or of a manipulator
// object that names a Genmesh; with several updates in one frame the last one
// before a draw wins.
void update_genmesh(SlotTable<Genmesh>& genmeshes, SlotTable<Variable>& variables, std::uint16_t number,
                    DemoTime time);

// A "Genmesh" item: attributes "name" and "type", then the Variable numbers of
// its children named exactly "p", in order (at most 32; children with other
// names are passed over), whose reference counts are raised. The generator
// state and first mesh are created at once. Returns the number, 0 when full.
std::uint32_t read_genmesh(SlotTable<Genmesh>& genmeshes, SlotTable<Variable>& variables, const XmlNode* item);

// Releases every generated mesh of the table.
void release_genmeshes(SlotTable<Genmesh>& genmeshes);

// Frees the generator state and every array of the mesh, including the line
// index list, and leaves an empty mesh.
void genmesh_release(Genmesh& g);

// Recomputes the smooth vertex normals from positions and triangles: each
// triangle's unit face normal (a length below 0.001 counts as 1) is added to
// its three vertices, then each sum is divided by its use count when above 1.
// Vertices used by no triangle get a zero normal. Triangles naming a vertex
// beyond the vertex count are skipped. Does nothing without positions,
// normals or indices.
void compute_normals(Mesh& mesh);

}  // namespace qv
