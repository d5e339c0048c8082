/*
 * Formats log lines and hands them to a process-wide output record read on each call, falling back
 * to flushed standard output when no writer is installed.
 */
#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace qv {
namespace {

// The log exists once per process.
LogOutput g_output;

void write_stdout(const char* text, void*) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

void set_log_output(const LogOutput& output) { g_output = output; }

// The old output is saved in the initialiser list, before the body overwrites it. Nested scopes
// must end in reverse order.
ScopedLogOutput::ScopedLogOutput(const LogOutput& output) : previous_(g_output) { g_output = output; }

ScopedLogOutput::~ScopedLogOutput() { g_output = previous_; }

void log_line(const char* format, ...) {
    char small[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf consumes args, so a second pass needs its own copy.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    const char* line = small;
    std::vector<char> big;
    // The result excludes the terminator: a line of 1024 characters does not fit and is formatted
    // again into 1025 bytes.
    if (n >= static_cast<int>(sizeof small)) {
        big.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, copy);
        line = big.data();
    } else if (n < 0) {
        small[0] = '\0';
    }
    va_end(copy);
    if (g_output.line != nullptr) {
        g_output.line(line, g_output.user);
        return;
    }
    write_stdout(line, nullptr);
}

void show_error(const char* text) {
    if (g_output.error != nullptr) {
        g_output.error(text, g_output.user);
    } else if (g_output.line != nullptr) {
        g_output.line(text, g_output.user);
    } else {
        write_stdout(text, nullptr);
    }
}

}  // namespace qv
