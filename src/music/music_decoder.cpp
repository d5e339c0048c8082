/*
 * Wraps stb_vorbis as a stream that owns its decoder, file and memory account together. Opening
 * either hands over all three or closes the file; closing releases them in dependency order.
 */
#include "music/music_decoder.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <cstring>

namespace qv {

MusicStream open_music_stream(std::FILE* file) {
    MusicStream stream;
    if (file == nullptr) return stream;
    char magic[3] = {};
    if (std::fread(magic, 1, 3, file) != 3 || std::memcmp(magic, "Ogg", 3) != 0) {
        std::fclose(file);
        return stream;
    }
    std::rewind(file);
    // On the heap because the decoder's blocks point back to their account, whose address must
    // hold while the MusicStream is moved.
    auto memory = std::make_unique<VorbisMemory>(VorbisMemory{nullptr, 0, kMusicMemoryBudget});
    int error = 0;
    stream.decoder = vorbis_open_with_memory(file, memory.get(), &error);
    if (stream.decoder == nullptr) {
        std::fclose(file);
        stream.status = MusicStreamStatus::not_vorbis;
        stream.error = error;
        return stream;
    }
    stream.status = MusicStreamStatus::ok;
    stream.file = file;
    stream.memory = std::move(memory);
    return stream;
}

int decode_music(void* decoder, std::int16_t* out, int count) {
    // stb_vorbis takes a count of samples but returns frames per channel: 1024 frames are 2048
    // samples.
    return 2 * stb_vorbis_get_samples_short_interleaved(static_cast<stb_vorbis*>(decoder), 2, out, count);
}

bool seek_music_stream(MusicStream& stream, std::uint32_t frame) {
    if (stream.decoder == nullptr) return false;
    if (stb_vorbis_seek(stream.decoder, frame) != 0) return true;
    stb_vorbis_seek_start(stream.decoder);
    return false;
}

void close_music_stream(MusicStream& stream) {
    if (stream.decoder != nullptr) stb_vorbis_close(stream.decoder);
    // After the decoder's close, which still reads these blocks; this frees what it left in the
    // account.
    vorbis_memory_release(stream.memory.get());
    if (stream.file != nullptr) std::fclose(stream.file);
    stream = MusicStream{};
}

}  // namespace qv
