/*
 * Plays one OGG Vorbis file through SDL, decoding and playback running on separate threads that
 * meet only in the ring. A feeder thread decodes chunks into it and the audio callback copies them
 * out. They share the player state without a lock, so the caller uses the decoder or resets the
 * ring only while the feeder is not running. Decoding a span stands apart, on a stream of its own.
 */
#include "music/music.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/log.h"
#include "core/platform.h"
#include "music/music_decoder.h"
#include "music/music_ring.h"

namespace qv {
namespace {

struct MusicPlayer {
    MusicStream stream;
    std::unique_ptr<MusicRing> ring;
    std::atomic<bool> running{true};
    SDL_Thread* thread = nullptr;
    // Set last in open_music, so a failed opening leaves it false and another may be tried.
    bool open = false;
};

MusicPlayer& player() {
    static MusicPlayer p;
    return p;
}

int SDLCALL decoder_thread(void* /*unused*/) {
    MusicPlayer& p = player();
    while (p.running.load(std::memory_order_acquire)) {
        // At most about 59 passes a second, one chunk each. Chunks of 2048 bytes bring some
        // 120,000 bytes a second, less than the 176,400 playback takes, so free space grows until
        // ring_chunk_size gives 4096 and the feeder catches up.
        SDL_Delay(17);
        ring_write(*p.ring, decode_music, p.stream.decoder);
    }
    return 0;
}

void SDLCALL audio_callback(void* /*userdata*/, Uint8* stream, int len) {
    ring_read(*player().ring, stream, len > 0 ? static_cast<std::uint32_t>(len) : 0);
}

std::FILE* open_music_file(const char* name) {
    std::FILE* file = std::fopen(name, "rb");
    if (file != nullptr) return file;
    const std::string in_folder = std::string("music/") + name;
    return std::fopen(in_folder.c_str(), "rb");
}

int open_music(std::FILE* file, const char* name);

}  // namespace

bool music_name_allowed(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    // A rooted name ("/x", "\\server\x") or a drive ("C:x", "C:\x") names a
    // place of its own, whatever the folder it is looked up in.
    if (separator(name[0])) return false;
    const unsigned char first = static_cast<unsigned char>(name[0]);
    // Setting bit 0x20 folds upper case to lower: 'C' (0x43) becomes 'c' (0x63).
    if (((first | 0x20) >= 'a' && (first | 0x20) <= 'z') && name[1] == ':') return false;
    // A ".." component climbs out; ".." inside a component ("song..ogg") does not.
    for (const char* part = name; *part != '\0';) {
        const char* end = part;
        while (*end != '\0' && !separator(*end)) ++end;
        // "sub/../x" is refused at its second component; "sub/..x" passes, that component being
        // three characters long.
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        part = *end != '\0' ? end + 1 : end;
    }
    return true;
}

int music_open(const char* name) {
    MusicPlayer& p = player();
    if (name == nullptr || name[0] == '\0' || p.open) return 1;
    if (!music_name_allowed(name)) {
        log_line("Error: refusing music file name %s (only a file in the working directory or in "
                 "music/ can be played).", name);
        return 1;
    }
    return open_music(open_music_file(name), name);
}

int music_open_path(const char* path) {
    if (path == nullptr || path[0] == '\0' || player().open) return 1;
    return open_music(std::fopen(path, "rb"), path);
}

namespace {

// Opens the device and the decoder on an opened file (null: it could not be
// opened); `name` is the name the log lines give.
int open_music(std::FILE* file, const char* name) {
    MusicPlayer& p = player();
    platform_prepare_audio();
    SDL_Init(SDL_INIT_AUDIO);
    if (file == nullptr) {
        log_line("Error: cannot open %s!", name);
        return 1;
    }
    p.stream = open_music_stream(file);  // closes the file when it fails
    if (p.stream.status == MusicStreamStatus::not_ogg) {
        log_line("Error: cannot open %s!", name);
        log_line("%s is not an OGG Vorbis file.", name);
        return 1;
    }
    if (p.stream.status != MusicStreamStatus::ok) {
        log_line("Error: cannot open %s!", name);
        log_line("%s is not a readable OGG Vorbis stream (error %d).", name, p.stream.error);
        return 1;
    }

    // The callback dereferences the ring, so it must exist before the device opens. music_stop
    // keeps it for the next opening.
    if (!p.ring) p.ring = std::make_unique<MusicRing>();
    ring_reset(*p.ring);
    // music_stop leaves this false, and a feeder started then would return at once.
    p.running.store(true, std::memory_order_release);

    SDL_AudioSpec desired;
    SDL_zero(desired);
    desired.freq = 44100;
    desired.format = AUDIO_S16LSB;
    desired.channels = 2;
    // Counted in stereo frames: 8192 * 2 channels * 2 bytes is 32768, the kCallbackBytes that
    // ring_read compares with.
    desired.samples = 8192;
    desired.callback = audio_callback;
    desired.userdata = nullptr;
    // No obtained spec: SDL converts when the device runs another format.
    if (SDL_OpenAudio(&desired, nullptr) < 0) {
        std::fprintf(stderr, "Couldn't open audio: %s\n", SDL_GetError());
        close_music_stream(p.stream);
        return 1;
    }
    p.thread = SDL_CreateThread(decoder_thread, "AudioBufferThread", nullptr);
    if (p.thread == nullptr) {
        log_line("Error: cannot start the music decoder: %s", SDL_GetError());
        SDL_CloseAudio();
        close_music_stream(p.stream);
        return 1;
    }
    p.open = true;
    return 0;
}

// Silences the device and ends the feeder thread; the stream and the ring
// stay as they are.
void pause_and_join_feeder(MusicPlayer& p) {
    SDL_PauseAudio(1);
    p.running.store(false, std::memory_order_release);
    // Waits out the feeder's delay and any chunk in progress; after that the caller alone uses the
    // decoder and write_pos.
    SDL_WaitThread(p.thread, nullptr);
    p.thread = nullptr;
}

}  // namespace

void music_stop() {
    MusicPlayer& p = player();
    if (!p.open) return;
    pause_and_join_feeder(p);
    SDL_CloseAudio();
    // Must follow the join, since the feeder decodes from this stream.
    close_music_stream(p.stream);
    p.open = false;
}

std::uint32_t music_buffered_bytes() {
    MusicPlayer& p = player();
    if (!p.open) return 0;
    // Includes the 8192 bytes of lead silence after a fresh start. Across the wrap, read 0x3F000
    // and write 0x1000 give 0x2000.
    return ring_available(p.ring->read_pos.load(std::memory_order_acquire),
                          p.ring->write_pos.load(std::memory_order_acquire));
}

void music_pause(bool paused) {
    if (!player().open) return;
    SDL_PauseAudio(paused ? 1 : 0);
}

void music_seek(std::uint32_t milliseconds) {
    MusicPlayer& p = player();
    if (!p.open) return;
    pause_and_join_feeder(p);
    // The product needs 64 bits, as it passes 32 bits after 97,391 ms; 1500 ms gives frame 66150.
    seek_music_stream(p.stream, static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds) * kMusicRate / 1000u));
    ring_reset(*p.ring);
    // Sound from the new position at once: no lead of silence.
    p.ring->write_pos.store(0, std::memory_order_relaxed);
    // Ends when 8192 bytes are free, with 253952 filled, about 1.4 seconds of sound. It ends past
    // the end of the music too, because ring_write pads with silence and still advances.
    while (ring_write(*p.ring, decode_music, p.stream.decoder) != 0) {
    }
    p.running.store(true, std::memory_order_release);
    p.thread = SDL_CreateThread(decoder_thread, "AudioBufferThread", nullptr);
}

std::vector<std::int16_t> decode_music_span(const char* path, std::int64_t first, std::uint32_t frames) {
    MusicStream stream = open_music_stream(path != nullptr ? std::fopen(path, "rb") : nullptr);
    if (stream.status != MusicStreamStatus::ok) return {};
    // Zeroed up front, so whatever the decoder does not reach stays silent.
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2, 0);
    std::size_t at = 0;
    if (first < 0) {
        // With first -100 and frames 441, 100 frames stay silent and decoding fills the other 341
        // from frame 0.
        const std::uint64_t silent = std::min<std::uint64_t>(static_cast<std::uint64_t>(-first), frames);
        at = static_cast<std::size_t>(silent) * 2;
        first = 0;
    }
    const bool from_start = first == 0;
    // Frame 0 needs no seek, so a stream that cannot seek still decodes from its start. A failed
    // seek leaves silence, not the opening of the music.
    if (at < out.size() && (from_start || (first <= 0xFFFFFFFFll &&
                                           seek_music_stream(stream, static_cast<std::uint32_t>(first))))) {
        while (at < out.size()) {
            const int got = decode_music(stream.decoder, out.data() + at, static_cast<int>(out.size() - at));
            if (got <= 0) break;
            at += static_cast<std::size_t>(got);
        }
    }
    close_music_stream(stream);
    return out;
}

}  // namespace qv
