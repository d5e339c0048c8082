// Image entries: the input decoded as the loader decodes a Bitmap or cube-map
// face (PNG or JPEG), resampled to powers of two as without NPOT support, and
// its mipmap chain computed as for filter code 2.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "texture/image_decode.h"
#include "texture/texture_upload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::DecodedImage image = qv::decode_image(data, size);
    if (image.pixels == nullptr) {
        if (image.width != 0 || image.height != 0 || image.channels != 0) {
            qvfuzz::fault("an image without pixels has a size");
        }
        return 0;
    }
    if (image.channels < 1 || image.channels > 4) qvfuzz::fault("an image with a bad channel count");
    qv::fit_to_pow2(image);
    std::vector<std::uint8_t> level(image.pixels.get(),
                                    image.pixels.get() + std::size_t{image.width} * image.height * image.channels);
    std::vector<std::uint8_t> next(level.size());
    unsigned w = image.width;
    unsigned h = image.height;
    unsigned nw = 0;
    unsigned nh = 0;
    while (qv::mipmap_next_level(level.data(), w, h, image.channels, next.data(), &nw, &nh)) {
        w = nw;
        h = nh;
        level.assign(next.begin(), next.begin() + std::size_t{w} * h * image.channels);
    }
    return 0;
}
