#include "music/music.h"

#include <SDL.h>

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
    bool open = false;
};

MusicPlayer& player() {
    static MusicPlayer p;
    return p;
}

int SDLCALL decoder_thread(void* /*unused*/) {
    MusicPlayer& p = player();
    while (p.running.load(std::memory_order_acquire)) {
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

}  // namespace

bool music_name_allowed(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strstr(name, "..") != nullptr) return false;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\' || *c == ':' || static_cast<unsigned char>(*c) < 0x20) return false;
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
    platform_prepare_audio();
    SDL_Init(SDL_INIT_AUDIO);

    std::FILE* file = open_music_file(name);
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

    if (!p.ring) p.ring = std::make_unique<MusicRing>();
    ring_reset(*p.ring);
    p.running.store(true, std::memory_order_release);

    SDL_AudioSpec desired;
    SDL_zero(desired);
    desired.freq = 44100;
    desired.format = AUDIO_S16LSB;
    desired.channels = 2;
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

void music_stop() {
    MusicPlayer& p = player();
    if (!p.open) return;
    SDL_PauseAudio(1);
    p.running.store(false, std::memory_order_release);
    SDL_WaitThread(p.thread, nullptr);
    p.thread = nullptr;
    SDL_CloseAudio();
    close_music_stream(p.stream);
    p.open = false;
}

std::uint32_t music_buffered_bytes() {
    MusicPlayer& p = player();
    if (!p.open) return 0;
    return ring_available(p.ring->read_pos.load(std::memory_order_acquire),
                          p.ring->write_pos.load(std::memory_order_acquire));
}

}  // namespace qv
