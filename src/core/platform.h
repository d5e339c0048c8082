#pragma once
// The few operating-system services the program needs, one small function each.
// Needs: nothing.
#include <string>
#include <vector>

namespace qv {

// Names in the directory, in the order the system lists them ("." and ".." left out).
// Returns false when the directory cannot be opened.
bool platform_list_directory(const char* path, std::vector<std::string>& names);

// Whether path names a regular file.
bool platform_is_regular_file(const char* path);

// Sets up the audio driver choice before the audio subsystem starts (Windows:
// DirectSound, unless SDL_AUDIODRIVER is already set; elsewhere nothing).
void platform_prepare_audio();

}  // namespace qv
