#pragma once
// Conventions every texture upload follows: the internal format chosen by a
// document's "texture_format" code, the filters chosen by its "texture_filter"
// code for each kind of texture, the CPU-built mipmap chain, power-of-two
// sizing and nearest-neighbour resampling.
#include <cstdint>
#include <memory>

namespace qv {

// GL internal format for a format code: 0 RGB, 1 RGBA, 2 luminance, 3 luminance
// with alpha, 4..7 their compressed forms;
// a larger code logs one line and uses code 0 (GL_RGB).
std::uint32_t texture_format_gl(unsigned code);

// Filters a texture gets. `set` false: no filter parameter is set (GL defaults).
struct TextureFilters {
    bool set = false;
    std::uint32_t mag = 0;
    std::uint32_t min = 0;
    bool mipmaps = false;  // build and upload the mipmap chain
};

TextureFilters procedural_output_filters(unsigned code);
TextureFilters bitmap_filters(unsigned code);
TextureFilters cubemap_filters(unsigned code);
TextureFilters dynamic_texture_filters();

// Pixel transfer format by channel count: 1 luminance, 2 luminance-alpha,
// 3 RGB, anything else RGBA.
std::uint32_t transfer_format(unsigned channels);

// Unpack alignment for tightly packed rows: 4 when a row's byte count is a
// multiple of 4, else 1.
int upload_alignment(unsigned width, unsigned channels);

// One step of the mipmap chain on the CPU. The source is sw x sh pixels of
// `channels` bytes, tightly packed; the destination gets max(sw / 2, 1) x
// max(sh / 2, 1) pixels: 2 x 2 averages, or pairs when a source side is 1,
// truncating. Returns false (writing nothing) for a 1 x 1 or empty source.
bool mipmap_next_level(const std::uint8_t* src, unsigned sw, unsigned sh, unsigned channels,
                       std::uint8_t* dst, unsigned* dw, unsigned* dh);

// Uploads levels 1, 2, ... down to 1 x 1 of the texture bound to
// GL_TEXTURE_2D, each computed from the previous one, starting from the
// level-0 pixels (not modified). Needs the GL context.
void texture_build_mipmaps(unsigned width, unsigned height, const std::uint8_t* pixels,
                           unsigned channels, std::uint32_t internal_format);

// The power of two used for a dimension: 32 below 64, then the largest power
// of two not above min(size, limit), at most 4096.
unsigned texture_pow2_size(unsigned size, unsigned limit);

// Nearest-neighbour resampling into a new buffer of nw x nh pixels.
std::unique_ptr<std::uint8_t[]> texture_resample(const std::uint8_t* pixels, unsigned width,
                                                 unsigned height, unsigned channels,
                                                 unsigned new_width, unsigned new_height);

// Sets the filters on `target` (GL_TEXTURE_2D or the cube-map target).
void apply_texture_filters(std::uint32_t target, const TextureFilters& filters);

// Level 0 upload to GL_TEXTURE_2D with tight rows; pixels may be null.
void upload_texture_2d(unsigned width, unsigned height, unsigned channels,
                       std::uint32_t internal_format, const std::uint8_t* pixels);

// A new 256 x 256 output texture of the procedural graph: level 0 of the
// code's internal format without data, filters of the procedural column.
std::uint32_t create_output_texture(unsigned format_code, unsigned filter_code);

}  // namespace qv
