/*
 * Matches the first command-line word against a table of commands and runs the function found
 * there, handing back its result as the exit status. Help text is printed from the same table, so
 * a row added to it is both callable and documented. The rest are helpers for the commands: strict
 * argument parsers that leave their outputs untouched on failure, one way to report an error, and
 * set-up for logging and video. The helpers share no state, but tool_video_init has to run before
 * a window is opened.
 */
#include "tool/tool.h"

#include <SDL.h>

#include "core/log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qv {
namespace {

// Names are compared exactly and searched from the top, so two rows with one name would leave the
// second unreachable. Help lists the rows in this order.
const ToolCommand kCommands[] = {
    {"viewrect", "W H ASPECT", "print x y width height of the 16:9 view rectangle", tool_viewrect},
    {"glinfo", "[--fixed] [--novbo] [--noaa] [--windowed] [--forcepbo] [--size WxH]",
     "open the demo window and log the GL capabilities as the player does", tool_glinfo},
    {"layer", "TYPE [P0 ... P24] -o OUT", "write one 256 x 256 layer image (.ppm or .png)", tool_layer},
    {"effect", "TYPE BPP SIZE U0 [U1] -o OUT",
     "write one dynamic-texture image from a fresh state (.pgm for 8 bits, .ppm for 24, or .png)", tool_effect},
    {"textures", "DOC -o DIR [--loading] [--png]",
     "evaluate a document's layers and procedural textures without GL; write layer-N and proc-N images",
     tool_textures},
    {"gltextures", "DOC [--loading] [--forcepbo] [--dump DIR] [-v]",
     "read a document's texture items in the demo window, report the GL textures, then release them",
     tool_gltextures},
    {"pack", "OUT.dpk DIR", "write a package of every regular file directly in DIR, in name order",
     tool_pack},
    {"list", "PKG", "print each directory record: name, start, end, size (tab-separated)", tool_list},
    {"extract", "PKG ENTRY -o FILE [--inflate]",
     "write an entry's bytes to FILE (--inflate: inflated from the compressed entry form)",
     tool_extract},
    {"compress", "IN OUT", "write IN in the compressed entry form", tool_compress},
    {"inflate", "IN OUT", "write the inflated bytes of a compressed entry", tool_inflate},
    {"xml", "FILE", "parse a document and print its node tree as JSON", tool_xml},
    {"variable", "DOC N T1 [T2 ...] [--loading]",
     "evaluate Variable N of a document at each time in turn (one %.9g line each)", tool_variable},
    {"info", "DOC [--loading]",
     "summarise a document: title, music, table counts, clips per track, end time", tool_info},
    {"obj2model", "IN.obj OUT",
     "convert a Wavefront OBJ mesh into a compressed model entry", tool_obj2model},
    {"render", "DOC|SRC --time T[,T...] -o OUT.png [--size WxH] [--aspect A] [--fixed] [--loading] [--novbo] "
     "[--forcepbo] [-v]",
     "render the frame at time T as the player composes it (GLSL unless --fixed; --novbo: "
     "no vertex buffer objects; --forcepbo: pixel buffers below OpenGL 2.1; several times: "
     "one load, the frames in order, OUT-T.png each)", tool_render},
    {"capture", "SRC|PKG -o OUT [--fps N] [--size WxH] [--from T0] [--to T1] [--fixed] [-v]",
     "every frame of a span at an exact clock, with its music: OUT a folder (PNG frames and audio.wav) or "
     "a .mp4, .mkv or .webm video (through ffmpeg)", tool_capture},
    {"preview", "SRC|PKG [--size WxH] [--fixed] [--time T] [--paused] [-v]",
     "play a demo in a window for its author, reloading it when its files change; keys: Space pause, "
     "Left/Right -1/+1 s, PageUp/PageDown -10/+10 s, Home start, [ ] loop range, L loop, R reload, "
     "F1 overlay, Escape quit", tool_preview},
    {"launcher", "", "show the player's options screen and print the chosen options", tool_launcher},
    {"check", "DOC|SRC [--json] [--gl]",
     "check documents as the player reads them; FILE:LINE:COL: error|warning: message per problem, exit 1 on "
     "errors (--gl: also compile the materials' own shaders)", tool_check},
    {"reference", "", "write the document format's reference (docs/FORMAT.md) on standard output", tool_reference},
    {"build", "SRC OUTDIR [--name NAME]",
     "check a demo source folder and write OUTDIR/NAME.dpk with the music beside it (NAME: the folder's name)",
     tool_build},
};

void print_help(std::FILE* out) {
    std::fprintf(out, "usage: qvtool COMMAND [ARGS...]    (qvtool --version, qvtool --help)\n\n"
                      "DOC is a package (.dpk) or a document (.xml); SRC a demo source folder\n"
                      "(see docs/FORMAT.md). Times are hundredths of a second, or seconds as 12.5s.\n\n"
                      "commands:\n");
    for (const ToolCommand& c : kCommands) {
        std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
    }
}

}  // namespace

// The fixed result lets a command report and leave in one statement, as in "return
// tool_fail(...)". The newline is added here, so formats carry none.
int tool_fail(const char* format, ...) {
    std::fputs("qvtool: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 2;
}

// The first character must be a digit because strtoull itself would skip spaces and accept a sign,
// turning "-18446744073709551615" into 1. errno is cleared first, since overflow is reported only
// through it and an older error would otherwise look like one.
bool parse_arg_uint(const char* text, std::uint32_t max, std::uint32_t& out) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// The end test refuses trailing text such as "1.5x". NaN gets through, so a caller with a range
// must test in a form that NaN fails.
bool parse_arg_float(const char* text, float& out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text || *end != '\0') return false;
    out = v;
    return true;
}

bool parse_arg_time(const char* text, std::uint32_t& out, std::string& why) {
    if (text == nullptr || *text == '\0') {
        why = "no time given";
        return false;
    }
    const std::string t = text;
    // Bare digits are tried first, so "1250" means 1250 hundredths and is not taken for seconds.
    if (parse_arg_uint(text, 0xFFFFFFFFu, out)) return true;
    // Stays negative unless one of the two seconds forms below matches in full.
    double seconds = -1.0;
    const std::size_t colon = t.find(':');
    char* end = nullptr;
    if (colon != std::string::npos) {
        std::uint32_t minutes = 0;
        const std::string m = t.substr(0, colon);
        const std::string rest = t.substr(colon + 1);
        const double s = std::strtod(rest.c_str(), &end);
        // "1:30" gives 1 * 60 + 30 = 90 seconds, and "1:75" is refused because seconds must stay
        // below 60. Requiring a digit after the colon keeps out the signs, spaces, "inf" and "nan"
        // that strtod would take.
        if (parse_arg_uint(m.c_str(), 1000000, minutes) && !rest.empty() && rest[0] >= '0' && rest[0] <= '9' &&
            *end == '\0' && s < 60.0) {
            seconds = minutes * 60.0 + s;
        }
    } else if (t.size() > 1 && t.back() == 's' && t[0] >= '0' && t[0] <= '9') {
        const std::string number = t.substr(0, t.size() - 1);
        const double s = std::strtod(number.c_str(), &end);
        if (*end == '\0') seconds = s;
    }
    if (seconds < 0.0) {
        // Nothing matched, so what remains is to pick the message. A text that still reads as a
        // number, such as "12.5", gets the neighbouring whole values 12 and 13 suggested.
        const double units = std::strtod(text, &end);
        if (*end == '\0' && end != text && units >= 0.0) {
            char seconds_text[32];
            std::snprintf(seconds_text, sizeof seconds_text, "%gs", units / 100.0);
            why = "time is counted in whole hundredths of a second: '" + t + "' has a fraction (write " +
                  std::to_string(static_cast<unsigned long long>(std::floor(units))) + " or " +
                  std::to_string(static_cast<unsigned long long>(std::ceil(units))) + ", or seconds with an s, e.g. " +
                  seconds_text + ")";
        } else {
            why = "'" + t + "' is not a time (write hundredths of a second, e.g. 1250, seconds, e.g. 12.5s, or m:ss.cc)";
        }
        return false;
    }
    const double units = seconds * 100.0;
    const double whole = std::floor(units + 0.5);
    // Decimal seconds are rarely exact in binary: 0.29 * 100 comes out just under 29, so a small
    // tolerance that grows with the value is allowed. "12.505s" gives 1250.5, half a unit from a
    // whole one, and is refused. The upper limit must be tested before the cast, which is
    // undefined for a value that does not fit.
    if (std::fabs(units - whole) > 1e-6 * std::max(1.0, whole) || whole > 4294967295.0) {
        why = "'" + t + "' is finer than a hundredth of a second, the clock's step";
        return false;
    }
    out = static_cast<std::uint32_t>(whole);
    return true;
}

// Splits at the first "x", so "64x36x2" fails on its second half, "36x2". Both sides are parsed
// into locals and stored together, which keeps a caller's default size whole when either is bad.
bool parse_arg_size(const char* text, std::uint32_t max, std::uint32_t& width, std::uint32_t& height) {
    if (text == nullptr) return false;
    const char* x = std::strchr(text, 'x');
    if (x == nullptr) return false;
    const std::string w(text, static_cast<std::size_t>(x - text));
    std::uint32_t a = 0, b = 0;
    if (!parse_arg_uint(w.c_str(), max, a) || !parse_arg_uint(x + 1, max, b) || a == 0 || b == 0) return false;
    width = a;
    height = b;
    return true;
}

// The line is passed as an argument to "%s", so percent signs in a log message are printed as they
// are.
LogToStderr::LogToStderr()
    : output_(LogOutput{[](const char* line, void*) { std::fprintf(stderr, "%s\n", line); }, nullptr, nullptr}) {}

int tool_video_init() {
#ifndef _WIN32
    auto unset = [](const char* name) {
        const char* v = std::getenv(name);
        return v == nullptr || *v == '\0';
    };
    // A variable that is set but empty counts as unset. The hint has to come before SDL_Init,
    // which is where SDL chooses its driver.
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER")) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
#endif
    return SDL_Init(SDL_INIT_VIDEO);
}

int tool_main(int argc, char** argv) {
    // The count is tested first so that argv[1] is not read when no command was given. That case
    // prints the help on standard error and returns 2, while help that was asked for goes to
    // standard output with 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        print_help(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("qvtool, Quorvane Engine v1.6\n");
        return 0;
    }
    for (const ToolCommand& c : kCommands) {
        // Drops the program and command names: for "qvtool viewrect 640 480 1.5" the command sees
        // argc 3 and argv[0] "640".
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    }
    return tool_fail("unknown command '%s' (see qvtool --help)", argv[1]);
}

}  // namespace qv
