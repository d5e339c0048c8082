#pragma once
// OGG Vorbis music beside the demo: a decoder thread ("AudioBufferThread")
// keeps a ring of 16-bit stereo samples filled, the audio callback only copies.
#include <cstdint>
#include <vector>

namespace qv {

// Opens the music file named by the document (in the working directory, else
// in "music/") and the audio device, paused, and starts the decoder thread.
// 0 on success, 1 on failure (an empty name fails silently; other failures are
// logged). The run phases start the sound with SDL_PauseAudio(0).
int music_open(const char* name);

// The same for a file given by its path, as authoring tools do (the path is
// the author's own: no name rule applies).
int music_open_path(const char* path);

// Pauses and closes the device, ends the decoder thread, closes the decoder.
// Does nothing when no music is open.
void music_stop();

// Whether a document's music name stays inside the folder it is looked up in
// (the working directory, then "music/"): not rooted at a separator, no drive
// letter ("C:"), no ".." component; '/' and '\\' both separate components.
// Folder parts that stay inside ("sub/x.ogg") and dots inside a component
// ("song..ogg") are fine.
bool music_name_allowed(const char* name);

// Bytes decoded and not yet played (0 when no music is open).
std::uint32_t music_buffered_bytes();

// For authoring tools, which move the demo clock: pauses or resumes the sound.
void music_pause(bool paused);

// Moves the open music to `milliseconds` from its start, for a demo clock that
// jumped: the device is paused, the decoder thread stopped, the decoder moved
// and the ring refilled from there (without the lead of silence a fresh start
// has); the thread starts again and the device stays paused (music_pause(false)
// resumes). Does nothing when no music is open.
void music_seek(std::uint32_t milliseconds);

// The sample rate the music is played at; one hundredth of a second is 441 frames.
constexpr std::uint32_t kMusicRate = 44100;

// Decodes `frames` stereo frames of the music file at `path`, starting at frame
// `first` (negative: silence before the music starts), into interleaved 16-bit
// samples, with silence after the end. Empty when the file cannot be decoded.
// Needs no audio device: for writing the sound of a span of the demo.
std::vector<std::int16_t> decode_music_span(const char* path, std::int64_t first, std::uint32_t frames);

}  // namespace qv
