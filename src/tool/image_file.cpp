#include "tool/image_file.h"

#include <stb_image_write.h>

#include <cstdio>
#include <cstring>

namespace qv {

bool ends_with(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool write_image_file(const std::string& path, unsigned width, unsigned height, unsigned channels,
                      const std::uint8_t* pixels) {
    if (ends_with(path, ".png")) {
        return stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height),
                              static_cast<int>(channels), pixels, static_cast<int>(width * channels)) != 0;
    }
    const bool grey = channels == 1;
    if (!(grey ? ends_with(path, ".pgm") : (channels == 3 && ends_with(path, ".ppm")))) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P%c\n%u %u\n255\n", grey ? '5' : '6', width, height);
    const std::size_t size = static_cast<std::size_t>(width) * height * channels;
    const bool ok = std::fwrite(pixels, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace qv
