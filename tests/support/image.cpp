#include "support/image.h"

#include <stb_image.h>

#include "support/process.h"

namespace qvtest {

std::vector<unsigned char> png_pixels(const std::string& path) {
    int w = 0, h = 0, channels = 0;
    const std::string bytes = read_file(path);
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &w, &h, &channels, 3);
    if (data == nullptr) return {};
    std::vector<unsigned char> rgb(data, data + static_cast<std::size_t>(w) * h * 3);
    stbi_image_free(data);
    return rgb;
}

}  // namespace qvtest
