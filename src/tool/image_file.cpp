/*
 * Writes 8-bit pixel buffers to disk in two ways. write_image_file picks the format from the
 * path's ending and leaves PNG to the stb library, while write_png_fast filters the rows, packs
 * them with zlib and assembles the PNG chunks in memory before it opens the output. Both expect
 * width * height * channels tightly packed bytes and keep no state between calls.
 */
#include "tool/image_file.h"

#include <stb_image_write.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace qv {

bool ends_with(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // The length test comes first, because s.size() - n would wrap around for a string shorter
    // than the suffix.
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

bool write_png_fast(const std::string& path, unsigned width, unsigned height, unsigned channels,
                    const std::uint8_t* pixels) {
    if (channels < 1 || channels > 4 || width == 0 || height == 0) return false;
    const std::size_t stride = static_cast<std::size_t>(width) * channels;
    // Each row has one extra leading byte for its filter type: 2 pixels of 3 channels make a
    // stride of 6 and rows of 7 bytes.
    std::vector<std::uint8_t> rows((stride + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* out = rows.data() + y * (stride + 1);
        const std::uint8_t* row = pixels + y * stride;
        out[0] = y == 0 ? 0 : 2;  // none for the first row, then "up"
        for (std::size_t x = 0; x < stride; ++x) {
            // The difference is kept modulo 256: 10 below 250 gives 16, and a decoder gets 10 back
            // from 16 + 250.
            out[1 + x] = static_cast<std::uint8_t>(row[x] - (y == 0 ? 0 : row[x - stride]));
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), 1) != Z_OK) return false;
    packed.resize(packed_size);

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto be32 = [&file](std::uint32_t v) {
        for (int i = 3; i >= 0; --i) file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto chunk = [&](const char* type, const std::uint8_t* data, std::size_t size) {
        be32(static_cast<std::uint32_t>(size));
        const std::size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        if (size != 0) file.insert(file.end(), data, data + size);
        // The checksum covers the type and the data but not the length, so start is taken after
        // the length is written.
        be32(static_cast<std::uint32_t>(crc32(0, file.data() + start, static_cast<uInt>(file.size() - start))));
    };
    static const std::uint8_t kColourTypes[5] = {0, 0, 4, 2, 6};  // by channel count
    std::uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        header[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    header[8] = 8;  // bits per channel
    // The check on entry keeps channels inside this table. The three header bytes after this one
    // stay 0: deflate, the standard filters, no interlacing.
    header[9] = kColourTypes[channels];
    chunk("IHDR", header, sizeof header);
    chunk("IDAT", packed.data(), packed.size());
    chunk("IEND", nullptr, 0);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace qv
