#pragma once
// qvtool: authoring and inspection commands over the engine library.
// Needs: everything below it; the commands that draw open their own hidden
// GL window.
//
// Every command receives the arguments after its own name, prints its result
// on standard output, and returns 0 on success or non-zero after one clear
// line on standard error. The commands live in one file per family:
// tool_package.cpp, tool_document.cpp, tool_texture.cpp, tool_render.cpp,
// tool_display.cpp; tool.cpp holds the table.
#include <cstdint>
#include <string>

#include "core/log.h"

namespace qv {

struct ToolCommand {
    const char* name;
    const char* usage;    // arguments, shown by --help
    const char* summary;  // one line, shown by --help
    int (*run)(int argc, char** argv);
};

int tool_main(int argc, char** argv);

// Prints "qvtool: <message>" on standard error and returns 2.
int tool_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The one way arguments become numbers: the whole text must be the number.
// A decimal integer of digits only, at most `max`.
bool parse_arg_uint(const char* text, std::uint32_t max, std::uint32_t& out);
// A decimal floating-point number (strtof rules, so also "inf" and "nan").
bool parse_arg_float(const char* text, float& out);
// A moment of the demo clock: whole time units (hundredths of a second, "1250"),
// seconds with a trailing "s" ("12.5s"), or minutes and seconds ("0:12.50").
// A fraction of a time unit has no meaning: false with `why` saying so.
bool parse_arg_time(const char* text, std::uint32_t& out, std::string& why);
// "WxH", each side 1..max.
bool parse_arg_size(const char* text, std::uint32_t max, std::uint32_t& width, std::uint32_t& height);

// While it exists, the engine's log lines go to standard error (standard
// output is the command's result).
class LogToStderr {
public:
    LogToStderr();

private:
    ScopedLogOutput output_;
};

// Starts SDL's video for a hidden window. Without any display (no DISPLAY and
// no WAYLAND_DISPLAY, SDL_VIDEODRIVER unset) SDL's offscreen driver is chosen
// at once, so that no other driver is tried and complains. 0 on success.
int tool_video_init();

// Package family (tool_package.cpp).
int tool_pack(int argc, char** argv);
int tool_list(int argc, char** argv);
int tool_extract(int argc, char** argv);
int tool_compress(int argc, char** argv);
int tool_inflate(int argc, char** argv);
int tool_obj2model(int argc, char** argv);
int tool_build(int argc, char** argv);
// Document family (tool_document.cpp).
int tool_xml(int argc, char** argv);
int tool_variable(int argc, char** argv);
int tool_info(int argc, char** argv);
int tool_check(int argc, char** argv);
int tool_reference(int argc, char** argv);
// Texture family (tool_texture.cpp).
int tool_layer(int argc, char** argv);
int tool_effect(int argc, char** argv);
int tool_textures(int argc, char** argv);
int tool_gltextures(int argc, char** argv);
// Render family (tool_render.cpp).
int tool_render(int argc, char** argv);
int tool_capture(int argc, char** argv);
int tool_preview(int argc, char** argv);
// Display family (tool_display.cpp).
int tool_viewrect(int argc, char** argv);
int tool_glinfo(int argc, char** argv);
int tool_launcher(int argc, char** argv);

}  // namespace qv
