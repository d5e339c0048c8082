/*
 * Turns document codes into OpenGL formats and filters, prepares pixel data on the CPU and uploads
 * it. The format and filter lookups are pure mappings apart from a log line for a bad format code,
 * while the upload functions act on the texture currently bound, so a texture must be bound before
 * they are called. Mipmaps are built by repeatedly halving the previous level and sending each
 * result. The functions share one piece of GL state, the unpack alignment: it is expected to be 4
 * between calls, and whichever function changes it puts 4 back.
 */
#include "texture/texture_upload.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "texture/image_math.h"

namespace qv {

namespace {
// The position in the array is the format code, so the order must not change. Codes 4 to 7 are the
// compressed counterparts of codes 0 to 3.
constexpr std::uint32_t kTextureFormats[8] = {GL_RGB,
                                              GL_RGBA,
                                              GL_LUMINANCE,
                                              GL_LUMINANCE_ALPHA,
                                              GL_COMPRESSED_RGB,
                                              GL_COMPRESSED_RGBA,
                                              GL_COMPRESSED_LUMINANCE,
                                              GL_COMPRESSED_LUMINANCE_ALPHA};
}  // namespace

std::uint32_t texture_format_gl(unsigned code) {
    // The code is replaced before it is used as an index, so a bad document value cannot read past
    // the eight entries.
    if (code > 7) {
        log_line("Texture format %u is not valid, using format 0.", code);
        code = 0;
    }
    return kTextureFormats[code];
}

// Each result lists set, magnification filter, minification filter and mipmaps, in that order.
// Codes 0 to 2 match bitmap_filters; the two differ in what larger codes give.
TextureFilters procedural_output_filters(unsigned code) {
    switch (code) {
        case 0: return {true, GL_NEAREST, GL_NEAREST, false};
        case 1: return {true, GL_LINEAR, GL_LINEAR, false};
        case 2: return {true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true};
        default: return {true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, false};
    }
}

TextureFilters bitmap_filters(unsigned code) {
    switch (code) {
        case 0: return {true, GL_NEAREST, GL_NEAREST, false};
        case 1: return {true, GL_LINEAR, GL_LINEAR, false};
        case 2: return {true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true};
        // With set false, apply_texture_filters returns at once and the texture keeps the filters
        // it has.
        default: return {false, 0, 0, false};
    }
}

// Code 0 is the only one that gives nearest filtering; the rest fall back to linear, without
// mipmaps.
TextureFilters cubemap_filters(unsigned code) {
    if (code == 0) return {true, GL_NEAREST, GL_NEAREST, false};
    return {true, GL_LINEAR, GL_LINEAR, false};
}

TextureFilters dynamic_texture_filters() { return {true, GL_LINEAR, GL_LINEAR, false}; }

std::uint32_t transfer_format(unsigned channels) {
    switch (channels) {
        case 1: return GL_LUMINANCE;
        case 2: return GL_LUMINANCE_ALPHA;
        case 3: return GL_RGB;
        default: return GL_RGBA;
    }
}

// A row of 4 RGB pixels has 12 bytes and gives 4; a row of 5 has 15 and gives 1. With alignment 4,
// GL would expect that 15-byte row to be padded to 16 and read the following rows shifted.
int upload_alignment(unsigned width, unsigned channels) {
    return (static_cast<std::size_t>(width) * channels) % 4 == 0 ? 4 : 1;
}

bool mipmap_next_level(const std::uint8_t* src, unsigned sw, unsigned sh, unsigned channels,
                       std::uint8_t* dst, unsigned* dw, unsigned* dh) {
    // The 1 x 1 case is what ends the loop in texture_build_mipmaps.
    if (sw == 0 || sh == 0 || (sw == 1 && sh == 1)) return false;
    // Halving rounds down, so an odd last column or row is left out: a source 5 wide gives 2
    // pixels, made from columns 0 to 3. The max keeps a side that has reached 1 from becoming 0.
    const unsigned w = std::max(sw / 2, 1u);
    const unsigned h = std::max(sh / 2, 1u);
    const std::size_t stride = static_cast<std::size_t>(sw) * channels;
    const std::size_t ch = channels;
    // A source one pixel wide has no right-hand neighbour, so pairs are taken vertically. Its
    // height is at least 2 here, which makes the row b valid.
    if (sw == 1) {
        for (unsigned y = 0; y < h; ++y) {
            const std::uint8_t* a = src + (2 * y) * stride;
            const std::uint8_t* b = a + stride;
            std::uint8_t* d = dst + y * ch;
            for (std::size_t c = 0; c < ch; ++c) d[c] = static_cast<std::uint8_t>((a[c] + b[c]) >> 1);
        }
    } else if (sh == 1) {
        // One row only: each pixel is averaged with its right-hand neighbour, ch bytes further on.
        for (unsigned x = 0; x < w; ++x) {
            const std::uint8_t* a = src + (2 * x) * ch;
            std::uint8_t* d = dst + x * ch;
            for (std::size_t c = 0; c < ch; ++c) d[c] = static_cast<std::uint8_t>((a[c] + a[ch + c]) >> 1);
        }
    } else {
        for (unsigned y = 0; y < h; ++y) {
            const std::uint8_t* r0 = src + (2 * y) * stride;
            const std::uint8_t* r1 = r0 + stride;
            std::uint8_t* d = dst + y * w * ch;
            for (unsigned x = 0; x < w; ++x) {
                const std::size_t at = 2 * x * ch;
                for (std::size_t c = 0; c < ch; ++c) {
                    // The bytes are added as int, so the sum of at most 1020 does not overflow,
                    // and shifting by 2 brings it back to at most 255. Values 10, 11, 12 and 14
                    // add up to 47 and give 11.
                    d[x * ch + c] = static_cast<std::uint8_t>(
                        (r0[at + c] + r0[at + ch + c] + r1[at + c] + r1[at + ch + c]) >> 2);
                }
            }
        }
    }
    *dw = w;
    *dh = h;
    return true;
}

void texture_build_mipmaps(unsigned width, unsigned height, const std::uint8_t* pixels,
                           unsigned channels, std::uint32_t internal_format) {
    if (pixels == nullptr || width == 0 || height == 0 || channels == 0) return;
    const std::size_t size = static_cast<std::size_t>(width) * height * channels;
    // A working copy, because the loop swaps its two buffers and the caller's pixels must stay
    // unchanged.
    std::vector<std::uint8_t> src(pixels, pixels + size);
    std::vector<std::uint8_t> dst;
    unsigned sw = width;
    unsigned sh = height;
    const GLenum format = transfer_format(channels);
    for (GLint level = 1;; ++level) {
        // Uses the same halving as mipmap_next_level, which writes without checking the size of
        // its destination. A 256 x 256 image yields levels 1 to 8, from 128 x 128 down to 1 x 1.
        dst.resize(static_cast<std::size_t>(std::max(sw / 2, 1u)) * std::max(sh / 2, 1u) * channels);
        unsigned w = 0;
        unsigned h = 0;
        if (!mipmap_next_level(src.data(), sw, sh, channels, dst.data(), &w, &h)) break;
        // Set anew for each level because the row length changes: 128 RGB pixels make 384 bytes
        // and allow 4, while 2 pixels make 6 bytes and need 1.
        glPixelStorei(GL_UNPACK_ALIGNMENT, upload_alignment(w, channels));
        glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(internal_format), static_cast<GLsizei>(w),
                     static_cast<GLsizei>(h), 0, format, GL_UNSIGNED_BYTE, dst.data());
        // The level just sent becomes the next source, and the old source's memory is reused as
        // the destination.
        src.swap(dst);
        sw = w;
        sh = h;
    }
    // Back to GL's default, which upload_texture_2d relies on when it leaves the setting alone for
    // aligned rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

unsigned texture_pow2_size(unsigned size, unsigned limit) {
    // The limit applies before rounding down: size 1000 with limit 512 gives 512, and size 100
    // with limit 4096 gives 64.
    const unsigned s = std::min(size, limit);
    if (s < 64) return 32;
    if (s < 128) return 64;
    if (s < 256) return 128;
    if (s < 512) return 256;
    if (s < 1024) return 512;
    if (s < 2048) return 1024;
    if (s < 4096) return 2048;
    return 4096;
}

std::unique_ptr<std::uint8_t[]> texture_resample(const std::uint8_t* pixels, unsigned width,
                                                 unsigned height, unsigned channels,
                                                 unsigned new_width, unsigned new_height) {
    const std::size_t ch = channels;
    // make_unique zeroes the buffer, so an empty or null source returns an all-zero image of the
    // requested size, not a null pointer.
    auto out = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(new_width) * new_height * ch);
    if (pixels == nullptr || width == 0 || height == 0 || new_width == 0 || new_height == 0) return out;
    // Source pixels per output pixel. Going from 300 to 256 gives 1.171875, so output column 255
    // reads source column 298.
    const float xs = static_cast<float>(width) * (1.0f / static_cast<float>(new_width));
    const float ys = static_cast<float>(height) * (1.0f / static_cast<float>(new_height));
    std::vector<std::size_t> cols(new_width);
    for (unsigned i = 0; i < new_width; ++i) {
        const std::int32_t sx = trunc_i32(static_cast<float>(i) * xs);
        // Byte offsets of the source columns, worked out once and reused for each row. The clamp
        // keeps float rounding from stepping past the last column.
        cols[i] = static_cast<std::size_t>(std::clamp<std::int32_t>(sx, 0, static_cast<std::int32_t>(width) - 1)) * ch;
    }
    for (unsigned j = 0; j < new_height; ++j) {
        const std::int32_t sy = std::clamp<std::int32_t>(trunc_i32(static_cast<float>(j) * ys), 0,
                                                         static_cast<std::int32_t>(height) - 1);
        const std::uint8_t* row = pixels + static_cast<std::size_t>(sy) * width * ch;
        std::uint8_t* d = out.get() + static_cast<std::size_t>(j) * new_width * ch;
        for (unsigned i = 0; i < new_width; ++i) std::memcpy(d + i * ch, row + cols[i], ch);
    }
    return out;
}

void apply_texture_filters(std::uint32_t target, const TextureFilters& filters) {
    if (!filters.set) return;
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filters.mag));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filters.min));
}

void upload_texture_2d(unsigned width, unsigned height, unsigned channels,
                       std::uint32_t internal_format, const std::uint8_t* pixels) {
    const int alignment = upload_alignment(width, channels);
    if (alignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, transfer_format(channels), GL_UNSIGNED_BYTE, pixels);
    if (alignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

std::uint32_t create_output_texture(unsigned format_code, unsigned filter_code) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Null pixels make GL allocate the 256 x 256 storage without filling it, so the contents are
    // undefined until something is drawn or copied in.
    upload_texture_2d(256, 256, 3, texture_format_gl(format_code), nullptr);
    // Filters belong to the bound texture, so this has to follow glBindTexture. The texture is
    // still bound on return, and the caller has to delete the name.
    apply_texture_filters(GL_TEXTURE_2D, procedural_output_filters(filter_code));
    return name;
}

}  // namespace qv
