#pragma once
// Reading Wavefront OBJ meshes into the arrays of a model entry. Needs: nothing.
//
// Positions, texture coordinates and normals are read; polygons become fans
// of triangles; a vertex is one distinct (position, texture coordinate,
// normal) triple, so vertices whose attributes differ are split; v becomes
// 1 - v (images are stored top row first); a vertex without a texture
// coordinate or normal gets zeros. Other statements are passed over.
#include <string>
#include <vector>

#include "loader/model.h"

namespace qv {

struct ObjError {
    unsigned line = 0;  // 1-based; 0 for a fault of the whole file
    std::string message;
};

// Reads the OBJ text (need not end in a newline). False with `error` filled
// when a statement is malformed, an index is out of range (0 and indices
// beyond the lists, counted from either end), or the mesh needs more than
// 65535 vertices.
bool read_obj(const std::vector<char>& text, ModelArrays& out, ObjError& error);

}  // namespace qv
