/*
 * Formats log lines and passes them to the installed sink, or to the platform functions when there
 * is none. Fatal error texts take the same route but are not formatted.
 */
#include "app/log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "app/platform.h"

namespace qv {
namespace {
LogSink g_sink = nullptr;
void* g_sink_user = nullptr;
}  // namespace

void set_log_sink(LogSink sink, void* user) {
    g_sink = sink;
    g_sink_user = user;
}

void log_line(const char* format, ...) {
    char small[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    // vsnprintf uses up args, so the second pass for lines of 1024 characters or more needs this
    // copy, taken beforehand.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    const char* line = small;
    std::vector<char> big;
    if (n >= static_cast<int>(sizeof small)) {
        big.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, copy);
        line = big.data();
    } else if (n < 0) {
        small[0] = '\0';
    }
    va_end(copy);
    if (g_sink != nullptr) {
        g_sink(line, g_sink_user);
        return;
    }
    platform_write_log_line(line);
}

void show_error(const char* text) {
    if (g_sink != nullptr) {
        g_sink(text, g_sink_user);
        return;
    }
    platform_show_error(text);
}

}  // namespace qv
