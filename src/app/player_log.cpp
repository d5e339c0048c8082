#include "app/player_log.h"

#include <cstdio>

#include "core/log.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace qv {

#ifdef _WIN32

namespace {

// The log file is created (emptied) on the first line of the run and stays open
// until the process ends. When it cannot be created, lines are dropped silently.
// Binary mode: the line ends are written as given.
std::FILE* log_file() {
    static std::FILE* const file = std::fopen("demo.log", "wb");
    return file;
}

void write_log_file(const char* line, void*) {
    std::FILE* f = log_file();
    if (f == nullptr) return;
    // One call per line, so that lines from two threads do not interleave.
    std::fprintf(f, "%s\r\n", line);
    std::fflush(f);
}

void show_message_box(const char* text, void*) {
    // No owner window: task-modal keeps the program's own windows disabled until OK.
    MessageBoxA(nullptr, text, "Error", MB_OK | MB_TASKMODAL);
}

}  // namespace

void install_player_log() { set_log_output(LogOutput{&write_log_file, &show_message_box, nullptr}); }

#else

// Standard output, the log's own default.
void install_player_log() { set_log_output(LogOutput{}); }

#endif

}  // namespace qv
