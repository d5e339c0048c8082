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

// Whether standard error is a terminal (a person watching, not a log file).
bool platform_stderr_is_terminal();

// The full path of a program found on PATH, or "" (Windows: not looked for).
std::string platform_find_program(const char* name);

// A program started with its standard input on a pipe the caller writes to.
// The arguments go to the program as they are, through no shell. Not
// available on Windows (start() is false there).
class ChildPipe {
public:
    ChildPipe() = default;
    ChildPipe(const ChildPipe&) = delete;
    ChildPipe& operator=(const ChildPipe&) = delete;
    ~ChildPipe();  // finishes the program when the caller did not

    bool start(const std::vector<std::string>& arguments);
    // False once the program has stopped reading.
    bool write(const void* bytes, std::size_t size);
    // Closes the pipe and waits; the program's exit status (-1 when it did not exit normally).
    int finish();

private:
    int fd_ = -1;
    long pid_ = -1;
};

}  // namespace qv
