#pragma once
// Generated meshes.
#include "loader/mesh.h"

namespace qv {

struct Genmesh {
    Mesh mesh;
};

}  // namespace qv
