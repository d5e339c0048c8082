#pragma once
// Models: a mesh read from a package entry. All arrays of the mesh are views
// into the one inflated block the model owns.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fields.h"
#include "loader/mesh.h"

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
