#pragma once
// ProceduralTexture records: the nodes of the procedural texture graph.

namespace qv {

struct ProceduralTexture {};

}  // namespace qv
