#pragma once
// Models: a mesh read from a package entry.
#include "core/fields.h"
#include "loader/mesh.h"

namespace qv {

struct Model {
    TextField<32> name{};
    Mesh mesh;
};

}  // namespace qv
