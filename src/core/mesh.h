#pragma once
// Triangle mesh shared by models and generated meshes. The arrays are views:
// a model's point into its one inflated block, a generated mesh's into the
// generator's own storage.
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

enum MeshBuffer : int {
    MESH_BUFFER_POSITIONS = 0,
    MESH_BUFFER_TEXCOORD0 = 1,
    MESH_BUFFER_TEXCOORD1 = 2,
    MESH_BUFFER_TEXCOORD2 = 3,
    MESH_BUFFER_NORMALS = 4,
    MESH_BUFFER_INDICES = 5,
};

struct Mesh {
    std::uint16_t vertex_count = 0;
    std::uint32_t index_count = 0;
    std::uint8_t texcoord_sets = 0;  // 0..3
    float* positions = nullptr;      // 3 floats a vertex
    float* texcoords[3] = {nullptr, nullptr, nullptr};  // 2 floats a vertex
    float* normals = nullptr;        // 3 floats a vertex
    std::uint16_t* indices = nullptr;
    // Caches built on demand by the renderer.
    std::vector<std::uint16_t> line_indices;
    bool has_centroid = false;
    float centroid[3] = {0.0f, 0.0f, 0.0f};
    // GL buffer names when vertex buffer objects are in use.
    std::uint32_t buffers[6] = {0, 0, 0, 0, 0, 0};
};

}  // namespace qv
