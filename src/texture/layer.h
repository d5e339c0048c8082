#pragma once
// Layer records: one generated 256 x 256 RGB image each, the image sources of
// the procedural texture graph.
#include <array>
#include <cstdint>
#include <memory>

#include "core/fields.h"

namespace qv {

constexpr int kLayerSize = 256;
constexpr int kLayerParams = 25;

enum LayerType : std::uint32_t {
    LAYER_SOLID = 0,
    LAYER_SINE = 1,
    LAYER_RADIAL = 2,
    LAYER_CELLS = 3,
    LAYER_BRICKS = 4,
    LAYER_NOISE = 5,
};

struct Layer {
    std::uint32_t type = 0;
    TextField<32> name{};
    std::array<float, kLayerParams> params{};
    // n x n x 3 bytes, rows top to bottom, red green blue; released once the
    // procedural graph of the document has been evaluated.
    std::unique_ptr<std::uint8_t[]> pixels;
};

// Fills `pixels` (n x n x 3 bytes) for the layer type and its parameters. n is
// a power of two from 2 to 256 (the loader always passes 256). A type above 5
// writes nothing. Types 3 and 5 need the cell masks / nothing else: the cell
// type reads the shared CellMaskSet, which must have been built.
void layer_generate(std::uint32_t type, const float* params, int n, std::uint8_t* pixels);

// The record form: generates into layer.pixels, which must be allocated.
inline void layer_generate(Layer& layer, int n) {
    layer_generate(layer.type, layer.params.data(), n, layer.pixels.get());
}

}  // namespace qv
