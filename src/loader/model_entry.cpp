// Model entries: the inflated block layout, its reader and writer, and the buffer upload.
#include <GL/glew.h>

#include <bit>
#include <cstring>

#include "core/log.h"
#include "package/doc_read.h"
#include "loader/item_readers.h"
#include "loader/model.h"
#include "package/package.h"

namespace qv {

// Turns package entries into meshes whose arrays are used in place instead of being copied out.
// read_model takes a slot, fetches and inflates the entry, moves the bytes into the model's block,
// and lets parse_model_block check them and aim the mesh pointers into that block. When the
// capabilities report vertex buffers, the arrays are also copied into GL buffers. Because the mesh
// only borrows the block, the two must be filled and dropped together, as release_models does.
// encode_model_block writes the same layout for a single texture-coordinate set.
static_assert(std::endian::native == std::endian::little,
              "model entries are little-endian and are used in place");

ModelBlock make_model_block(std::size_t size) {
    ModelBlock block;
    // The extra byte keeps the storage non-empty, so bytes() is non-null even for a size of 0.
    block.storage.assign(size + 1, 0);
    block.size = size;
    return block;
}

ModelEntryStatus parse_model_block(const ModelBlock& block, Mesh& mesh) {
    // Clearing first and filling only after the last check means every early return leaves an
    // empty mesh.
    mesh = Mesh{};
    const std::uint8_t* b = block.bytes();
    const std::size_t size = block.size;
    if (b == nullptr || size < 4 || block.storage.size() < size) return MODEL_TOO_SHORT;
    const std::uint32_t v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8);
    const std::uint32_t sets = b[2];
    if (sets < 1 || sets > 3) return MODEL_BAD_SET_COUNT;
    // A vertex takes 12 bytes of position, 12 of normal and 8 per set. With V = 3 and S = 1 that
    // is 96 bytes, so the indices start at 100 and a single triangle ends the block at 106.
    const std::size_t vertex_bytes = (8u * sets + 24u) * static_cast<std::size_t>(v);
    // Passing this test also keeps the subtraction below from wrapping around.
    if (4u + vertex_bytes > size) return MODEL_TOO_SHORT;
    const std::size_t index_bytes = size - 4u - vertex_bytes;
    if (index_bytes % 6u != 0) return MODEL_BAD_INDEX_BYTES;
    const std::size_t index_count = index_bytes / 2u;
    if (index_count > 0xFFFFFFFFu) return MODEL_BAD_INDEX_BYTES;

    // Arrays are views into the block; every offset is a multiple of 4.
    auto* base = const_cast<std::uint8_t*>(b);
    auto* indices = reinterpret_cast<std::uint16_t*>(base + 4u + vertex_bytes);
    for (std::size_t i = 0; i < index_count; ++i) {
        // With V = 0 this rejects any index at all, so a block without vertices passes only if it
        // has no triangles either.
        if (indices[i] >= v) return MODEL_INDEX_RANGE;
    }
    mesh.vertex_count = static_cast<std::uint16_t>(v);
    mesh.index_count = static_cast<std::uint32_t>(index_count);
    mesh.texcoord_sets = static_cast<std::uint8_t>(sets);
    mesh.positions = reinterpret_cast<float*>(base + 4u);
    mesh.texcoords[0] = reinterpret_cast<float*>(base + 4u + 12u * v);
    if (sets >= 2) mesh.texcoords[1] = reinterpret_cast<float*>(base + 4u + 20u * v);
    if (sets >= 3) mesh.texcoords[2] = reinterpret_cast<float*>(base + 4u + 28u * v);
    // Normals follow the last set present, so their offset depends on S: for V = 3 it is 64 with
    // one set and 112 with three.
    mesh.normals = reinterpret_cast<float*>(base + 4u + (8u * sets + 12u) * v);
    mesh.indices = indices;
    return MODEL_OK;
}

// The texcoords must hold at least 2V floats and the normals 3V, because the copies take their
// counts from V and not from the vectors' own sizes.
std::vector<std::uint8_t> encode_model_block(const ModelArrays& arrays) {
    const std::size_t v = arrays.positions.size() / 3;
    std::vector<std::uint8_t> block(4 + 32 * v + 2 * arrays.indices.size(), 0);
    block[0] = static_cast<std::uint8_t>(v);
    block[1] = static_cast<std::uint8_t>(v >> 8);
    block[2] = 1;  // one texture-coordinate set
    auto put_floats = [&block](std::size_t offset, const std::vector<float>& values, std::size_t count) {
        // With no vertices and no indices the block is just 4 bytes, and offset 4 would index past
        // its end.
        if (count != 0) std::memcpy(&block[offset], values.data(), 4 * count);
    };
    put_floats(4, arrays.positions, 3 * v);
    put_floats(4 + 12 * v, arrays.texcoords, 2 * v);
    put_floats(4 + 20 * v, arrays.normals, 3 * v);
    for (std::size_t i = 0; i < arrays.indices.size(); ++i) {
        block[4 + 32 * v + 2 * i] = static_cast<std::uint8_t>(arrays.indices[i]);
        block[4 + 32 * v + 2 * i + 1] = static_cast<std::uint8_t>(arrays.indices[i] >> 8);
    }
    return block;
}

namespace {

// Leaves the new buffer bound to the target; the caller unbinds once it has created them all.
std::uint32_t make_buffer(GLenum target, const void* data, std::size_t bytes) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    return name;
}

// Zeroing the name makes a second call do nothing, which delete_mesh_buffers relies on when it
// visits sets 1 and 2 twice.
void delete_buffer(std::uint32_t& name) {
    if (name != 0) {
        const GLuint n = name;
        glDeleteBuffers(1, &n);
    }
    name = 0;
}

const char* status_text(ModelEntryStatus status) {
    switch (status) {
        case MODEL_TOO_SHORT:
            return "shorter than its header claims";
        case MODEL_BAD_SET_COUNT:
            return "texture set count outside 1..3";
        case MODEL_BAD_INDEX_BYTES:
            return "index bytes are not whole triangles";
        case MODEL_INDEX_RANGE:
            return "index beyond the vertex count";
        case MODEL_OK:
            break;
    }
    return "damaged";
}

}  // namespace

void upload_mesh_buffers(Mesh& mesh) {
    // Both tests count: a parsed block with V = 0 has a non-null positions pointer but nothing to
    // upload.
    if (mesh.positions == nullptr || mesh.vertex_count == 0) return;
    const std::size_t v = mesh.vertex_count;
    mesh.buffers[MESH_BUFFER_POSITIONS] = make_buffer(GL_ARRAY_BUFFER, mesh.positions, 12u * v);
    mesh.buffers[MESH_BUFFER_TEXCOORD0] = make_buffer(GL_ARRAY_BUFFER, mesh.texcoords[0], 8u * v);
    if (mesh.texcoord_sets > 1)
        mesh.buffers[MESH_BUFFER_TEXCOORD1] = make_buffer(GL_ARRAY_BUFFER, mesh.texcoords[1], 8u * v);
    if (mesh.texcoord_sets > 2)
        mesh.buffers[MESH_BUFFER_TEXCOORD2] = make_buffer(GL_ARRAY_BUFFER, mesh.texcoords[2], 8u * v);
    mesh.buffers[MESH_BUFFER_NORMALS] = make_buffer(GL_ARRAY_BUFFER, mesh.normals, 12u * v);
    mesh.buffers[MESH_BUFFER_INDICES] =
        make_buffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices, mesh_index_bytes(mesh));
    // While a buffer is bound, GL takes array pointers as offsets into it, so a leftover binding
    // would upset later drawing from client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void delete_mesh_buffers(Mesh& mesh) {
    delete_buffer(mesh.buffers[MESH_BUFFER_POSITIONS]);
    delete_buffer(mesh.buffers[MESH_BUFFER_TEXCOORD0]);
    if (mesh.texcoord_sets > 1) delete_buffer(mesh.buffers[MESH_BUFFER_TEXCOORD1]);
    if (mesh.texcoord_sets > 2) delete_buffer(mesh.buffers[MESH_BUFFER_TEXCOORD2]);
    delete_buffer(mesh.buffers[MESH_BUFFER_NORMALS]);
    delete_buffer(mesh.buffers[MESH_BUFFER_INDICES]);
    // Names of sets the count does not cover are never created; clear them anyway.
    delete_buffer(mesh.buffers[MESH_BUFFER_TEXCOORD1]);
    delete_buffer(mesh.buffers[MESH_BUFFER_TEXCOORD2]);
}

void read_model(LoadContext& ctx, const XmlNode* item) {
    // The slot is taken before anything about the entry can fail, so a missing or damaged one
    // still uses up its number and later models keep theirs.
    const std::uint16_t number = ctx.demo.models.add();
    if (number == 0) return;
    Model& model = *ctx.demo.models.at(number);
    const char* filename = xml_attribute(item, "filename");
    copy_field(model.name, filename);

    if (ctx.package_file == nullptr || filename == nullptr) return;
    auto raw = read_entry(ctx.package_file, filename);
    if (!raw) return;  // a missing entry: an empty model, as documents expect
    auto inflated = inflate_entry(raw->data(), raw->size());
    raw.reset();
    ModelEntryStatus status = MODEL_TOO_SHORT;
    if (inflated) {
        model.block.size = inflated->length;
        // The bytes move in before parsing, so the mesh pointers refer to the storage the model
        // keeps.
        model.block.storage = std::move(inflated->bytes);
        status = parse_model_block(model.block, model.mesh);
    }
    if (status != MODEL_OK) {
        log_line("Bad model entry %.32s: %s; loaded empty.", filename,
                 inflated ? status_text(status) : "damaged compressed data");
        model.block = ModelBlock{};
        model.mesh = Mesh{};
        return;
    }
    if (ctx.caps.vbo != 0) upload_mesh_buffers(model.mesh);
}

void release_models(SlotTable<Model>& models, bool vbo_in_use) {
    for (std::size_t n = 1; n <= models.count(); ++n) {
        Model& model = *models.at(n);
        // The buffer names live in the mesh, so they are deleted before it is reset; the block
        // goes last because the mesh points into it.
        if (vbo_in_use) delete_mesh_buffers(model.mesh);
        model.mesh = Mesh{};
        model.block = ModelBlock{};
    }
}

}  // namespace qv
