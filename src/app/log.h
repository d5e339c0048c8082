#pragma once
// The program log: one line per call, no levels.

namespace qv {

// Formats like printf and emits one line (standard output on Linux, "demo.log"
// on Windows).
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tells the user about a fatal start-up problem.
void show_error(const char* text);

// Tests capture the log by installing a sink; while one is installed, lines go
// to it instead of the platform log. Pass nullptr to restore the platform log.
using LogSink = void (*)(const char* line, void* user);
void set_log_sink(LogSink sink, void* user);

}  // namespace qv
