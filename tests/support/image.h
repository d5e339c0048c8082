#pragma once
// Pictures the programs under test write.
#include <string>
#include <vector>

namespace qvtest {

// The RGB pixels of a PNG file (rows top to bottom); empty when it cannot be read.
std::vector<unsigned char> png_pixels(const std::string& path);

}  // namespace qvtest
