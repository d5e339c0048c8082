#pragma once
// OGG Vorbis music beside the demo: a decoder thread fills a ring, the audio
// callback drains it.

namespace qv {

// Opens the music and the audio device (paused). 0 on success, 1 on failure.
int music_open(const char* name);
void music_stop();

}  // namespace qv
