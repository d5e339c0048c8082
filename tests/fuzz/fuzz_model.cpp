// Model entries: the input as an inflated model block, checked and, when it
// is accepted, every array read through every index.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "loader/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::ModelBlock block = qv::make_model_block(size);
    // An empty input may come with a null pointer, which memcpy must not be given even for a count
    // of zero.
    if (size > 0) std::memcpy(block.storage.data(), data, size);
    qv::Mesh mesh;
    const qv::ModelEntryStatus status = qv::parse_model_block(block, mesh);
    if (status != qv::MODEL_OK) {
        // The mesh was empty before the call, so a refusal must leave it empty.
        if (mesh.positions != nullptr || mesh.indices != nullptr || mesh.vertex_count != 0) {
            qvfuzz::fault("a refused model block left a mesh behind");
        }
        return 0;
    }
    const std::size_t v = mesh.vertex_count;
    const std::uint8_t* end = block.bytes() + block.size;
    auto inside = [end](const void* p, std::size_t bytes) {
        return static_cast<const std::uint8_t*>(p) + bytes <= end;
    };
    // Positions and normals take three floats a vertex, 12 bytes: 10 vertices need 120. This has
    // to hold before touch_mesh, which reads through these pointers.
    if (!inside(mesh.positions, 12 * v) || !inside(mesh.normals, 12 * v) ||
        !inside(mesh.indices, qv::mesh_index_bytes(mesh))) {
        qvfuzz::fault("a model array runs past its block");
    }
    qvfuzz::touch_mesh(mesh);
    return 0;
}
