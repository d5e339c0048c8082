#pragma once
// Bitmaps, cube maps, fonts and Effect2D targets: the records of the image
// items a document names. Each record owns its heap blocks; its GL names are
// released by the teardown (release_bitmaps, release_cubemaps, release_effects).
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

constexpr int kFontGlyphs = 87;

struct Font {
    TextField<32> name{};
    std::array<std::uint16_t, kFontGlyphs> models{};
    std::array<std::uint16_t, kFontGlyphs> materials{};
    std::array<std::uint32_t, kFontGlyphs> bitmaps{};
    std::array<float, kFontGlyphs> offsets{};
    std::array<float, kFontGlyphs> widths{};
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

}  // namespace qv
