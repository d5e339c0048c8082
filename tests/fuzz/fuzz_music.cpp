// The music file: the input as the OGG Vorbis file beside the demo, opened and
// decoded ahead into the music ring as the player's decoder thread does, with
// the audio callback's reads in between, to the end of the stream.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "fuzz_support.h"
#include "music/music_decoder.h"
#include "music/music_ring.h"

namespace {

// The stream's decoder, noting when it delivers fewer samples than asked: the end.
struct Decoding {
    void* decoder = nullptr;
    bool ended = false;
};

int decode_until_end(void* user, std::int16_t* out, int count) {
    auto* d = static_cast<Decoding*>(user);
    const int got = qv::decode_music(d->decoder, out, count);
    if (got < 0 || got > count) qvfuzz::fault("the decoder stored more samples than asked");
    if (got < count) d->ended = true;
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qvfuzz::ScratchFile scratch("music");
    static const auto ring = std::make_unique<qv::MusicRing>();
    static std::uint8_t device[qv::kCallbackBytes];
    if (!scratch.write(data, size)) return 0;
    qv::MusicStream stream = qv::open_music_stream(std::fopen(scratch.path(), "rb"));
    if (stream.status != qv::MusicStreamStatus::ok) return 0;
    qv::ring_reset(*ring);
    Decoding decoding{stream.decoder, false};
    while (!decoding.ended) {
        qv::ring_write(*ring, &decode_until_end, &decoding);
        qv::ring_read(*ring, device, qv::kCallbackBytes);
    }
    qv::close_music_stream(stream);
    return 0;
}
