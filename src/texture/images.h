#pragma once
// Bitmaps, cube maps, Effect2D targets and built-in texture entries: the
// records of the texture items a document names. Each record owns its heap
// blocks; its GL names are released by the teardown (release_bitmaps,
// release_cubemaps, release_effects). Needs: nothing.
#include <array>
#include <cstdint>
#include <memory>

#include "core/fields.h"

namespace qv {

struct Bitmap {
    TextField<32> name{};  // the entry name ("filename")
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 0;  // as decoded, 1..4; 0 when nothing decoded
    std::uint32_t texture = 0;
    std::uint32_t depth_renderbuffer = 0;  // created when first used as a render target
    std::uint8_t texture_format = 0;
    std::uint8_t texture_filter = 0;
    std::unique_ptr<std::uint8_t[]> pixels;  // kept after upload only with keep_pixels
};

constexpr int kCubeFaces = 6;

struct CubeFace {
    TextField<32> name{};
    std::unique_ptr<std::uint8_t[]> pixels;
};

struct Cubemap {
    TextField<32> name{};
    std::uint32_t width = 0;  // 0 when the faces did not agree
    std::uint32_t height = 0;
    std::uint32_t channels = 0;
    std::uint32_t texture = 0;  // GL cube-map texture
    std::uint32_t depth_renderbuffer = 0;
    std::uint8_t texture_format = 0;
    std::uint8_t texture_filter = 0;
    std::array<CubeFace, kCubeFaces> faces{};  // +X, -X, +Y, -Y, +Z, -Z
};

constexpr int kEffectParams = 32;

struct DynamicTextureState;
struct DynamicTextureStateDeleter {
    void operator()(DynamicTextureState* state) const;
};
using DynamicTextureStatePtr = std::unique_ptr<DynamicTextureState, DynamicTextureStateDeleter>;

struct Effect2D {
    TextField<32> name{};
    std::uint8_t type = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t bpp = 24;
    std::array<std::uint16_t, kEffectParams> param_vars{};  // Variable numbers; 0 = none
    std::uint32_t texture = 0;
    std::uint8_t texture_format = 0;
    std::uint8_t texture_filter = 0;
    std::uint32_t pbo = 0;  // only when pixel buffer objects are in use
    std::uint32_t last_time = 65535;
    DynamicTextureStatePtr gen_state;
};

// A "QVTexture" item: which kind of texture a material's stage number names
// (see QVTextureKind) and the number of that record in its own table.
enum QVTextureKind : std::uint8_t {
    QVTEXTURE_PROCEDURAL = 0,
    QVTEXTURE_BITMAP = 1,
    QVTEXTURE_EFFECT = 2,
    QVTEXTURE_CUBEMAP = 3,
};

struct QVTexture {
    std::uint8_t type = 0;
    std::int32_t id = 0;
};

}  // namespace qv
