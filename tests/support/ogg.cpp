/*
 * Decodes an Ogg Vorbis file held in memory chunk by chunk with stb_vorbis; the define limits
 * stb_vorbis.h to its declarations.
 */
#define STB_VORBIS_HEADER_ONLY
#include "support/ogg.h"

#include <gtest/gtest.h>
#include <stb_vorbis.h>

#include <cstdint>
#include <vector>

#include "support/process.h"

namespace qvtest {

std::string decode_ogg_stereo16(const std::string& path) {
    const std::string ogg = read_file(path);
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(ogg.data()),
                                           static_cast<int>(ogg.size()), &error, nullptr);
    EXPECT_NE(v, nullptr) << path << ": decoder error " << error;
    std::string bytes;
    if (v == nullptr) return bytes;
    std::vector<short> buf(4096);
    for (;;) {
        // 4096 counts shorts over both channels, so one call yields at most 2048 frames; 0 means
        // the stream has ended.
        const int frames = stb_vorbis_get_samples_short_interleaved(v, 2, buf.data(), 4096);
        if (frames <= 0) break;
        for (int i = 0; i < frames * 2; ++i) {
            // The unsigned copy gives the same bytes on any host: -2 becomes 0xfffe, stored as fe,
            // ff.
            const auto s = static_cast<std::uint16_t>(buf[static_cast<std::size_t>(i)]);
            bytes.push_back(static_cast<char>(s & 0xff));
            bytes.push_back(static_cast<char>(s >> 8));
        }
    }
    stb_vorbis_close(v);
    return bytes;
}

}  // namespace qvtest
