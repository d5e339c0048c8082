#pragma once
// The few operating-system services the player needs, one small function each.
#include <string>
#include <vector>

namespace qv {

// Writes one log line (Linux: standard output and a newline; Windows: "demo.log",
// CRLF, flushed after every line).
void platform_write_log_line(const char* line);

// Shows a fatal error (Linux: standard output; Windows: a modal message box).
void platform_show_error(const char* text);

// Names in the directory, in the order the system lists them ("." and ".." left out).
// Returns false when the directory cannot be opened.
bool platform_list_directory(const char* path, std::vector<std::string>& names);

// Whether path names a regular file.
bool platform_is_regular_file(const char* path);

// Sets up the audio driver choice before the audio subsystem starts.
void platform_prepare_audio();

// AddressSanitizer builds on Linux: keeps every library loaded so far (the GL
// driver and the libraries it brought in) mapped until the process ends. The
// driver is otherwise unloaded when the display closes, and leak checking at
// exit can then no longer name its allocations (or names the wrong library),
// so the driver suppressions of tests/lsan.supp would not apply. Does nothing
// in other builds.
void platform_keep_gl_driver_loaded();

}  // namespace qv
