#pragma once
// ProceduralTexture records: the nodes of the procedural texture graph, and
// the graph's evaluation. Each node is one operator on n x n RGB images
// reading up to two other nodes and, for operators 101-104, one Layer; nodes
// of type 255 are outputs that own a GL texture.
#include <array>
#include <cstdint>
#include <memory>

#include "core/fields.h"
#include "core/slot_table.h"
#include "texture/layer.h"

namespace qv {

constexpr int kProceduralParams = 9;
constexpr int kProceduralOutputs = 255;

enum ProceduralState : std::uint8_t {
    PROC_DONE = 0,
    PROC_PENDING = 1,
    PROC_WAITING = 2,
};

enum ProceduralOp : std::uint8_t {
    PROC_LAYER_ADD = 101,
    PROC_LAYER_MULTIPLY = 102,
    PROC_LAYER_MAX = 103,
    PROC_LAYER_MIN = 104,
    PROC_INVERT = 201,
    PROC_SCALE = 202,
    PROC_OFFSET = 203,
    PROC_WAVE = 204,
    PROC_BLUR = 205,
    PROC_EMBOSS = 206,
    PROC_ADD = 207,
    PROC_MULTIPLY = 208,
    PROC_MAX = 209,
    PROC_MIN = 210,
    PROC_OUTPUT = 255,
};

struct ProceduralTexture {
    std::uint8_t type = 0;
    TextField<35> name{};  // at most 34 characters, always terminated
    std::uint32_t layer_id = 0;
    std::array<float, kProceduralParams> params{};
    std::uint32_t input_a = 0;
    std::uint32_t input_b = 0;
    std::uint8_t output_count = 0;
    std::array<std::uint32_t, kProceduralOutputs> outputs{};
    std::unique_ptr<std::uint8_t[]> pixels;  // n x n x 3, empty until evaluated
    std::uint32_t texture = 0;               // GL texture of an output node
    std::uint8_t texture_format = 0;
    std::uint8_t texture_filter = 0;
    std::uint8_t state = PROC_PENDING;
    std::int32_t xpos = 0;
    std::int32_t ypos = 0;
};

using ProceduralTable = SlotTable<ProceduralTexture>;
using LayerTable = SlotTable<Layer>;

// What an output node does with its image once computed (uploading it into
// its texture); null when evaluating without GL.
using ProceduralUpload = void (*)(ProceduralTexture& node, int n);

// Uploads an output node's pixels into its texture (level 0 and, with filter
// code 2, the mipmap chain). Needs the GL context.
void procedural_upload_output(ProceduralTexture& node, int n);

// Marks every node reachable from `node` through output links as waiting.
// Each node is visited once, so cyclic links end.
void procedural_mark_waiting(ProceduralTable& table, std::uint32_t node);

// Evaluates the whole graph of one document.
void procedural_evaluate_all(ProceduralTable& table, LayerTable& layers, int n,
                             ProceduralUpload upload);

// Applies one operator: reads a, b and l (n x n x 3 each, never null; a may
// equal dst only for per-byte operators), writes dst. Types without an
// operator, and 255 (which copies a), follow the node table; `scratch` is an
// n x n x 3 work image for the neighbourhood operators (203-206).
void procedural_apply(std::uint8_t type, const float* params, const std::uint8_t* a,
                      const std::uint8_t* b, const std::uint8_t* l, int n, std::uint8_t* dst,
                      std::uint8_t* scratch);

}  // namespace qv
