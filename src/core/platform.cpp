#include "core/platform.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

// Single precision has to stay single precision: on 32-bit x86 that means SSE
// arithmetic, or the x87 unit's wider registers change generated images.
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "32-bit x86 builds need -msse2 -mfpmath=sse"
#endif

namespace qv {

#ifdef _WIN32

bool platform_list_directory(const char* path, std::vector<std::string>& names) {
    names.clear();
    std::string pattern = std::string(path) + "\\*";
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        // A drive's root directory lists no "." entry: empty is not an error there.
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    do {
        std::string name = data.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    return true;
}

bool platform_is_regular_file(const char* path) {
    DWORD attr = GetFileAttributesA(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void platform_prepare_audio() {
    // DirectSound unless a driver was chosen in the environment on purpose (the
    // tests choose "dummy"). _putenv updates both the C runtime's copy and the
    // process environment, whichever of the two SDL reads.
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    if (chosen != nullptr && chosen[0] != '\0') return;
    _putenv("SDL_AUDIODRIVER=directsound");
}

#else

bool platform_list_directory(const char* path, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = opendir(path);
    if (dir == nullptr) return false;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return true;
}

bool platform_is_regular_file(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void platform_prepare_audio() {}

#endif

}  // namespace qv
