#pragma once
// Running the programs under test as child processes.
#include <string>
#include <vector>

namespace qvtest {

struct ProcessResult {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a command line in `dir` (empty: current directory) with extra
// environment entries ("NAME=value", or "-u", "NAME" to remove one), capturing
// both output streams. On Linux the line goes through the shell; on Windows it
// starts the program directly (no pipes or redirections there), so build it
// from shell_quote'd words only; the child's CRLF line ends come back as LF.
ProcessResult run_command(const std::string& command, const std::string& dir = "",
                          const std::vector<std::string>& env = {});

// Quotes one argument (for the shell on Linux, for the C runtime on Windows).
std::string shell_quote(const std::string& arg);

// A fresh empty directory under the system's temporary directory, removed with
// its contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// This process's environment, the same on every platform.
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

std::vector<std::string> split_lines(const std::string& text);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Environment entry that turns off the leak check of a sanitizer build, for child
// processes whose GL libraries are unloaded before exit (SDL's offscreen driver).
constexpr const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// Paths of the built programs, in the form the system's process start takes.
inline std::string native_path(std::string path) {
#ifdef _WIN32
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
#endif
    return path;
}
inline std::string tool_path() { return native_path(QV_TOOL_PATH); }
inline std::string play_path() { return native_path(QV_PLAY_PATH); }

}  // namespace qvtest
