#pragma once
// Reference decoding of the test music files.
#include <string>

namespace qvtest {

// The whole OGG Vorbis file decoded the way the player asks for it:
// interleaved 16-bit stereo, as little-endian bytes. Empty (with a test
// failure recorded) when the file does not decode.
std::string decode_ogg_stereo16(const std::string& path);

}  // namespace qvtest
