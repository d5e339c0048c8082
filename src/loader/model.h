#pragma once
// Models: a mesh read from a package entry. All arrays of the mesh are views
// into the one inflated block the model owns. The entry's format, reader and
// writer side by side (loader/model_entry.cpp):
//
//   bytes 0-1   vertex count V, little-endian
//   byte  2     texture-coordinate set count S, 1..3
//   byte  3     unused
//   then        positions (V x 3 floats), S sets of texture coordinates (V x 2
//               floats each), normals (V x 3 floats), then 16-bit triangle
//               indices to the end of the block (whole triangles, each < V);
//               all little-endian
//
// A package stores the block in the compressed entry form.
//
// Needs: a GL context only for the buffer upload and deletion.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fields.h"
#include "core/mesh.h"

namespace qv {

// The inflated bytes of a model entry. The storage comes from the allocator,
// so the float and index arrays inside it (all at multiples of 4) are aligned.
struct ModelBlock {
    std::vector<std::uint8_t> storage;  // at least `size` bytes
    std::size_t size = 0;               // the entry's inflated length L

    const std::uint8_t* bytes() const { return storage.empty() ? nullptr : storage.data(); }
};

// A zeroed block of `size` bytes.
ModelBlock make_model_block(std::size_t size);

struct Model {
    TextField<32> name{};
    Mesh mesh;
    ModelBlock block;  // owns every array of the mesh; empty for a missing entry
};

// Why an entry could not become a mesh.
enum ModelEntryStatus : int {
    MODEL_OK = 0,
    MODEL_TOO_SHORT,        // no room for the header, or the arrays need more than the block holds
    MODEL_BAD_SET_COUNT,    // texture-coordinate set count outside 1..3
    MODEL_BAD_INDEX_BYTES,  // the index bytes are not whole triangles
    MODEL_INDEX_RANGE,      // an index names a vertex beyond the vertex count
};

// Checks an inflated block and, when it is sound, points the mesh arrays into
// it. On any fault the mesh stays empty (no vertices, no indices, no arrays).
// Pure: no GL.
ModelEntryStatus parse_model_block(const ModelBlock& block, Mesh& mesh);

// A mesh with one texture-coordinate set in plain arrays, as the writer takes it.
struct ModelArrays {
    std::vector<float> positions;         // 3 a vertex
    std::vector<float> texcoords;         // 2 a vertex
    std::vector<float> normals;           // 3 a vertex
    std::vector<std::uint16_t> indices;   // 3 a triangle
};

// The inflated bytes of the model entry holding the arrays (the vertex count is
// positions.size() / 3, at most 65535; the other arrays must match it).
std::vector<std::uint8_t> encode_model_block(const ModelArrays& arrays);

// Bytes of the index array of a parsed mesh.
inline std::size_t mesh_index_bytes(const Mesh& mesh) {
    return static_cast<std::size_t>(mesh.index_count) * 2u;
}

// Creates one GL buffer object per array of the mesh (positions, texture sets
// present, normals, indices) and fills it from the client arrays. Needs the GL
// context; does nothing for an empty mesh.
void upload_mesh_buffers(Mesh& mesh);

// Deletes the mesh's buffer objects one by one (positions, set 0, set 1 when
// the set count is above 1, set 2 when above 2, normals, indices) and clears
// the names.
void delete_mesh_buffers(Mesh& mesh);

}  // namespace qv
