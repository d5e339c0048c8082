/*
 * Decodes PNG bytes, given directly or read from a file, through stb_image into a Picture that
 * owns a copy of the pixels.
 */
#include "support/image.h"

#include <stb_image.h>

#include "support/process.h"

namespace qvtest {

Picture decode_png(const std::string& bytes, int channels) {
    Picture p;
    int stored = 0;
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &p.w, &p.h, &stored, channels);
    if (data == nullptr) return {};
    // With channels 0 stb_image keeps the file's own count and reports it in stored.
    p.channels = channels != 0 ? channels : stored;
    p.px.assign(data, data + static_cast<std::size_t>(p.w) * p.h * p.channels);
    stbi_image_free(data);
    return p;
}

Picture read_png(const std::string& path, int channels) { return decode_png(read_file(path), channels); }

std::vector<std::uint8_t> png_pixels(const std::string& path) { return read_png(path).px; }

}  // namespace qvtest
