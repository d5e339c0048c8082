// The OBJ reader: the input as an OBJ text; a mesh it accepts must become a
// model entry that the loader accepts in turn.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "loader/model.h"
#include "tool/obj_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<char> text(data, data + size);
    qv::ModelArrays arrays;
    qv::ObjError error;
    if (!qv::read_obj(text, arrays, error)) return 0;
    const std::vector<std::uint8_t> encoded = qv::encode_model_block(arrays);
    qv::ModelBlock block = qv::make_model_block(encoded.size());
    std::copy(encoded.begin(), encoded.end(), block.storage.begin());
    qv::Mesh mesh;
    if (qv::parse_model_block(block, mesh) != qv::MODEL_OK) {
        qvfuzz::fault("an accepted OBJ gave a model entry the loader refuses");
    }
    qvfuzz::touch_mesh(mesh);
    return 0;
}
