#pragma once
// OGG Vorbis music beside the demo: a decoder thread ("AudioBufferThread")
// keeps a ring of 16-bit stereo samples filled, the audio callback only copies.
#include <cstdint>

namespace qv {

// Opens the music file named by the document (in the working directory, else
// in "music/") and the audio device, paused, and starts the decoder thread.
// 0 on success, 1 on failure (an empty name fails silently; other failures are
// logged). The run phases start the sound with SDL_PauseAudio(0).
int music_open(const char* name);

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

}  // namespace qv
