#pragma once
// The decoding half of the music, without SDL: an OGG Vorbis stream read from
// an open file and decoded to interleaved 16-bit stereo samples, in the form
// the music ring's writer takes (music/music_ring.h). The player's decoder
// thread and the tests drive the same functions. Needs: nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "music/vorbis_memory.h"

namespace qv {

enum class MusicStreamStatus {
    ok,
    not_ogg,     // the file does not start with "Ogg"
    not_vorbis,  // the decoder refused the stream (its code in `error`)
};

// What the decoder may allocate for one stream; its setup for ordinary music
// takes a few hundred kilobytes.
constexpr std::size_t kMusicMemoryBudget = std::size_t{16} << 20;

struct MusicStream {
    MusicStreamStatus status = MusicStreamStatus::not_ogg;
    int error = 0;
    stb_vorbis* decoder = nullptr;         // set when ok
    std::FILE* file = nullptr;             // the stream's file while open
    std::unique_ptr<VorbisMemory> memory;  // the decoder's blocks while open
};

// Takes over `file` (read from its start; a null file reads as not_ogg):
// checks the "Ogg" signature and opens the Vorbis decoder over the file, its
// memory held to kMusicMemoryBudget (a setup needing more is refused as out
// of memory). The file is closed at once when the stream cannot be opened,
// otherwise by close_music_stream; nothing the decoder allocated outlives it.
MusicStream open_music_stream(std::FILE* file);

// Decodes up to `count` interleaved stereo samples from the stream's decoder
// (`decoder` is the stb_vorbis of an open MusicStream) into `out`; returns how
// many it stored, fewer at the end of the stream. A RingDecoder.
int decode_music(void* decoder, std::int16_t* out, int count);

// Moves an open stream to stereo frame `frame`; past the end, or where the
// stream cannot seek, to its start. False in the second case.
bool seek_music_stream(MusicStream& stream, std::uint32_t frame);

// Closes the decoder and its file; nothing for a stream that is not open.
void close_music_stream(MusicStream& stream);

}  // namespace qv
