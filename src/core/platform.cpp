/*
 * Wraps a few operating-system services in two sets of definitions, one for Windows and one for
 * POSIX, chosen when compiling. Services that the Windows half does not provide report failure or
 * an empty result. On POSIX a child program goes through start, then writes, then finish. fd_ and
 * pid_ carry its state between those calls, with -1 meaning none, and the destructor calls finish
 * for a caller that did not.
 */
#include "core/platform.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;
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
    // FindFirstFileA has already filled data with the first entry, so the body runs before the
    // first FindNextFileA.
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

bool platform_stderr_is_terminal() { return false; }

std::string platform_find_program(const char*) { return ""; }

ChildPipe::~ChildPipe() = default;
bool ChildPipe::start(const std::vector<std::string>&) { return false; }
bool ChildPipe::write(const void*, std::size_t) { return false; }
int ChildPipe::finish() { return -1; }

void platform_prepare_audio() {
    // DirectSound unless a driver was chosen in the environment on purpose (the
    // tests choose "dummy"). _putenv updates both the C runtime's copy and the
    // process environment, whichever of the two SDL reads.
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    // An empty value counts as no choice and is replaced.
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
    // stat follows symbolic links, so a link to a regular file is accepted.
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void platform_prepare_audio() {}

bool platform_stderr_is_terminal() { return isatty(2) != 0; }

std::string platform_find_program(const char* name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr || name == nullptr || *name == '\0') return "";
    std::string dirs = path;
    std::size_t at = 0;
    // The bound is inclusive so that a trailing empty entry gets its turn: for "/bin:" the second
    // pass starts at 5, the length, and searches ".".
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = (end > at ? dirs.substr(at, end - at) : std::string(".")) + "/" + name;
        // Directories can pass the X_OK test too, so the regular-file check keeps a directory of
        // that name from being returned.
        if (access(candidate.c_str(), X_OK) == 0 && platform_is_regular_file(candidate.c_str())) return candidate;
        at = end + 1;
    }
    return "";
}

ChildPipe::~ChildPipe() { finish(); }

bool ChildPipe::start(const std::vector<std::string>& arguments) {
    // One object runs one program at a time; finish resets pid_ and makes it startable again.
    if (arguments.empty() || pid_ != -1) return false;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    // The child must not keep the write end, or its own copy would hold the pipe open and it would
    // never see the end of its input.
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<char*> argv;
    // These pointers borrow the strings in arguments, which outlive the spawn call. The list must
    // end with a null pointer.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the read end whether or not the spawn worked. Keeping it would leave the
    // pipe with a reader after the child is gone.
    close(pipe_fds[0]);
    if (rc != 0) {
        close(pipe_fds[1]);
        return false;
    }
    fd_ = pipe_fds[1];
    pid_ = pid;
    return true;
}

bool ChildPipe::write(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0 && fd_ >= 0) {
        // A pipe may accept only part of the data: if 60 of 100 bytes go through, the next pass
        // sends the remaining 40. An interrupted call is repeated.
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return size == 0;
}

int ChildPipe::finish() {
    // Closing comes before waiting, because a child that reads to the end of its input would
    // otherwise never exit and waitpid would block.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // A second call, or one with no program started, ends here.
    if (pid_ == -1) return -1;
    int status = 0;
    while (waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace qv
