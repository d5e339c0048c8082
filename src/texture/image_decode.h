#pragma once
// Image entries of the package decoded in their own channel count, and the
// pieces of the image item readers that need no GL. Needs: nothing.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/slot_table.h"
#include "core/variable.h"
#include "package/xml.h"
#include "texture/images.h"

namespace qv {

// Decoded pixels, rows top to bottom, tightly packed; all zero and no pixels
// when the bytes are missing or not a decodable PNG or JPEG. A JPEG passes the
// marker-structure check of texture/jpeg_check.h first, a PNG the
// chunk-structure check of texture/png_check.h, and every image the size check
// below; an entry that fails any of them is logged once and decodes to
// nothing, before the decoder allocates anything for it.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
};

DecodedImage decode_image(const std::uint8_t* bytes, std::size_t size);

// The largest image an entry may declare: each side at most kImageMaxSide
// pixels and kImageMaxPixels in all (an 8192 x 8192 image). Larger ones cannot
// be textures on the machines the player runs on, and the decoder would spend
// seconds and gigabytes on the few hundred bytes of a damaged header.
constexpr std::uint32_t kImageMaxSide = 16384;
constexpr std::uint64_t kImageMaxPixels = std::uint64_t{8192} * 8192;
bool image_size_allowed(std::uint32_t width, std::uint32_t height);

// Reads the package entry `name` and decodes it; a missing entry decodes to nothing.
DecodedImage decode_image_entry(std::FILE* package_file, const char* name);

// Resamples the image to the power-of-two sizes of its sides (limit 4096) when
// they differ; an image without pixels stays as it is.
void fit_to_pow2(DecodedImage& image);

// The size an Effect2D gets from its "resolution" and "bpp" texts (either may be null).
struct EffectSize {
    std::uint16_t width = 512;
    std::uint16_t height = 512;
    std::uint8_t bpp = 24;
};
EffectSize effect_size(const char* resolution, const char* bpp);

// The fields of an Effect2D item (everything but the texture and generator
// state); raises the reference counts of the Variables it names.
void read_effect2d_fields(Effect2D& effect, SlotTable<Variable>& variables, const XmlNode* item);

}  // namespace qv
