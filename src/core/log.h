#pragma once
// The program log: one line per call, no levels, and the report of a fatal
// start-up problem. Needs: nothing.
//
// Lines go to an output that the program installs: the player writes its log
// where its platform expects it (see app/player_log.h), qvtool sends it to
// standard error, tests capture it. Until one is installed, lines and errors
// are written to standard output.

namespace qv {

// Formats like printf and emits one line.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tells the user about a fatal start-up problem.
void show_error(const char* text);

// Where lines and errors go. `error` may be null: errors then go to `line`.
using LogWriter = void (*)(const char* text, void* user);
struct LogOutput {
    LogWriter line = nullptr;
    LogWriter error = nullptr;
    void* user = nullptr;
};

// Installs an output; an output without a line writer restores standard output.
void set_log_output(const LogOutput& output);

// Shorthand for tests and tools: lines and errors both go to `sink`; nullptr
// restores standard output.
inline void set_log_sink(LogWriter sink, void* user) { set_log_output(LogOutput{sink, nullptr, user}); }

// Installs an output for as long as it lives, then puts back the one it
// replaced, so a caller's own output survives a callee that gathers lines.
class ScopedLogOutput {
public:
    explicit ScopedLogOutput(const LogOutput& output);
    ~ScopedLogOutput();
    ScopedLogOutput(const ScopedLogOutput&) = delete;
    ScopedLogOutput& operator=(const ScopedLogOutput&) = delete;

private:
    LogOutput previous_;
};

}  // namespace qv
