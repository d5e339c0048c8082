#pragma once
// Image files written by qvtool. Needs: nothing.
#include <cstdint>
#include <string>

namespace qv {

// Writes pixels (rows top to bottom, tightly packed) by the path's ending:
// ".png" a PNG of 1..4 channels, ".ppm" a binary P6 of 3 channels, ".pgm" a
// binary P5 of 1 channel. False on another ending or a write failure.
bool write_image_file(const std::string& path, unsigned width, unsigned height, unsigned channels,
                      const std::uint8_t* pixels);

// A PNG written for speed (zlib at its fastest level, every row filtered
// against the one above): for many large frames. False when it cannot be written.
bool write_png_fast(const std::string& path, unsigned width, unsigned height, unsigned channels,
                    const std::uint8_t* pixels);

// Whether s ends with suffix.
bool ends_with(const std::string& s, const char* suffix);

}  // namespace qv
