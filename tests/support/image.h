#pragma once
// Pictures the programs under test write.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct Picture {
    int w = 0, h = 0, channels = 0;
    std::vector<std::uint8_t> px;  // rows top to bottom
    bool empty() const { return px.empty(); }
    const std::uint8_t* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * channels]; }
};

// A PNG file's pixels with `channels` channels each (0: as stored); empty when
// the bytes are no picture.
Picture decode_png(const std::string& bytes, int channels = 3);
Picture read_png(const std::string& path, int channels = 3);

// The RGB pixels of a PNG file (rows top to bottom); empty when it cannot be read.
std::vector<std::uint8_t> png_pixels(const std::string& path);

}  // namespace qvtest
