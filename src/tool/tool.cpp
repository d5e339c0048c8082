#include "tool/tool.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qv {
namespace {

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
    {"gltextures", "DOC [--loading] [--forcepbo] [--dump DIR]",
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
    {"render", "DOC --time T[,T...] -o OUT.png [--size WxH] [--aspect A] [--fixed] [--loading] [--novbo] [--forcepbo]",
     "render the frame at time T as the player composes it (GLSL unless --fixed; --novbo: "
     "no vertex buffer objects; --forcepbo: pixel buffers below OpenGL 2.1; several times: "
     "one load, the frames in order, OUT-T.png each)", tool_render},
    {"launcher", "", "show the player's options screen and print the chosen options", tool_launcher},
};

void print_help(std::FILE* out) {
    std::fprintf(out, "usage: qvtool COMMAND [ARGS...]\n\ncommands:\n");
    for (const ToolCommand& c : kCommands) {
        std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
    }
}

}  // namespace

int tool_fail(const char* format, ...) {
    std::fputs("qvtool: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 2;
}

bool parse_arg_uint(const char* text, std::uint32_t max, std::uint32_t& out) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool parse_arg_float(const char* text, float& out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text || *end != '\0') return false;
    out = v;
    return true;
}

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

int tool_main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        print_help(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const ToolCommand& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    }
    return tool_fail("unknown command '%s' (see qvtool --help)", argv[1]);
}

}  // namespace qv
