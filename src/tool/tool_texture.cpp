// qvtool commands over textures: single layer and dynamic-texture images and
// the procedural textures of a whole document, all without GL; and the GL
// textures a document's items produce, read back in a hidden window.
#include <GL/glew.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/video.h"
#include "texture/dynamic_texture.h"
#include "texture/layer.h"
#include "texture/procedural.h"
#include "tool/document.h"
#include "tool/image_file.h"
#include "tool/tool.h"

namespace qv {

namespace {

// Splits "-o OUT" (anywhere) and the other arguments.
bool take_output(int argc, char** argv, std::string* out, std::vector<const char*>* rest) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            // A -o without a value, or a second one after a non-empty name, makes the whole split
            // fail. Callers then print their usage text.
            if (i + 1 >= argc || !out->empty()) return false;
            *out = argv[++i];
        } else {
            // Everything else keeps its order, so callers can read it by position. The pointers
            // refer to argv and are not copies.
            rest->push_back(argv[i]);
        }
    }
    return !out->empty();
}

// Counts the levels of the bound texture that have an image, from level 0 up to the first missing
// one, and at most 16. A 256x256 texture with a full mipmap chain (256, 128, down to 1) gives 9.
int level_count(GLenum target) {
    int levels = 0;
    for (GLint level = 0; level < 16; ++level) {
        // Preset to 0 so that a query that fails and writes nothing ends the count.
        GLint w = 0;
        glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &w);
        if (w <= 0) break;
        ++levels;
    }
    return levels;
}

// Returns whichever level parameter `which` names, so it serves for heights as well as widths. It
// asks about the texture bound at the moment, so the caller has to bind first.
GLint level_width(GLenum target, GLint level, GLenum which) {
    GLint v = 0;
    glGetTexLevelParameteriv(target, level, which, &v);
    return v;
}

// Level `level` of the bound texture read back as RGBA bytes, written to DIR/NAME.png.
void dump_level(const std::string& dir, const std::string& name, GLenum target, GLint level) {
    // An empty dir means that --dump was not given, which lets callers call this without checking.
    if (dir.empty()) return;
    const GLint w = level_width(target, level, GL_TEXTURE_WIDTH);
    const GLint h = level_width(target, level, GL_TEXTURE_HEIGHT);
    // A level without an image has no size, so there is nothing to read back.
    if (w <= 0 || h <= 0) return;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    // Rows are packed without padding to match the buffer of w * h * 4 bytes. GL's default
    // alignment of 4 is put back afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    write_image_file(dir + "/" + name + ".png", static_cast<unsigned>(w), static_cast<unsigned>(h), 4,
                     rgba.data());
}

}  // namespace

int tool_layer(int argc, char** argv) {
    std::string out;
    std::vector<const char*> args;
    // args[0] is the layer type and up to kLayerParams numbers may follow it. This limit also
    // keeps the index i - 1 below inside params.
    if (!take_output(argc, argv, &out, &args) || args.empty() || args.size() > 1 + kLayerParams) {
        return tool_fail("usage: qvtool layer TYPE [P0 ... P24] -o OUT");
    }
    // The extension is checked before any work, so a wrong name fails before the layer is
    // generated.
    if (!ends_with(out, ".ppm") && !ends_with(out, ".png")) {
        return tool_fail("output '%s' must end in .ppm or .png", out.c_str());
    }
    Layer layer;
    if (!parse_arg_uint(args[0], 0xFFFFFFFFu, layer.type)) return tool_fail("bad layer type '%s'", args[0]);
    // Parameters may be cut short: those not given keep the values that Layer starts with. args[1]
    // goes to params[0], args[2] to params[1] and so on.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!parse_arg_float(args[i], layer.params[i - 1])) return tool_fail("bad parameter '%s'", args[i]);
    }
    // The buffer must exist before layer_generate fills it. It holds three bytes per pixel of a
    // kLayerSize square, and the layer owns it.
    layer.pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(kLayerSize) * kLayerSize * 3);
    layer_generate(layer, kLayerSize);
    if (!write_image_file(out, kLayerSize, kLayerSize, 3, layer.pixels.get())) {
        return tool_fail("cannot write '%s'", out.c_str());
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

int tool_effect(int argc, char** argv) {
    std::string out;
    std::vector<const char*> args;
    if (!take_output(argc, argv, &out, &args) || args.size() < 4 || args.size() > 5) {
        return tool_fail("usage: qvtool effect TYPE BPP SIZE U0 [U1] -o OUT");
    }
    std::uint32_t type = 0, bpp = 0, size = 0;
    // Limited to 255 because the type is narrowed to eight bits for the generator calls below.
    if (!parse_arg_uint(args[0], 255, type)) return tool_fail("bad generator type '%s'", args[0]);
    if (!parse_arg_uint(args[1], 24, bpp) || (bpp != 8 && bpp != 24)) {
        return tool_fail("bits per pixel must be 8 or 24, not '%s'", args[1]);
    }
    if (!parse_arg_uint(args[2], 4096, size) || size == 0) return tool_fail("bad size '%s' (1 to 4096)", args[2]);
    // U1 may be left out and is then 0. The values start at args[3], hence the index i - 3.
    float values[kEffectParams] = {};
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (!parse_arg_float(args[i], values[i - 3])) return tool_fail("bad value '%s'", args[i]);
    }
    // The PPM or PGM form follows the depth: 8 bits per pixel is one grey channel (.pgm) and 24 is
    // three channels (.ppm). PNG is accepted for both.
    const char* want = bpp == 8 ? ".pgm" : ".ppm";
    if (!ends_with(out, want) && !ends_with(out, ".png")) {
        return tool_fail("output '%s' must end in %s or .png", out.c_str(), want);
    }
    const auto n = static_cast<unsigned>(size);
    std::vector<std::uint8_t> image(dynamic_texture_bytes(n, n, static_cast<unsigned>(bpp)));
    // The state is made for the same type, size and depth that are passed to the generate call.
    // These must stay in step if one of them is changed.
    DynamicTextureStatePtr state =
        dynamic_texture_init_state(static_cast<std::uint8_t>(type), n, n, static_cast<unsigned>(bpp));
    dynamic_texture_generate(static_cast<std::uint8_t>(type), n, n, static_cast<unsigned>(bpp), values,
                             state.get(), image.data());
    if (!write_image_file(out, n, n, bpp == 8 ? 1 : 3, image.data())) {
        return tool_fail("cannot write '%s'", out.c_str());
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

int tool_textures(int argc, char** argv) {
    const char* doc = nullptr;
    std::string dir;
    bool loading = false;
    bool png = false;
    for (int i = 0; i < argc; ++i) {
        // Once dir is set, another -o fails this test and ends in the usage message.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc && dir.empty()) {
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "--loading") == 0) {
            loading = true;
        } else if (std::strcmp(argv[i], "--png") == 0) {
            png = true;
        } else if (argv[i][0] != '-' && doc == nullptr) {
            doc = argv[i];
        } else {
            return tool_fail("usage: qvtool textures DOC -o DIR [--loading] [--png]");
        }
    }
    if (doc == nullptr || dir.empty()) return tool_fail("usage: qvtool textures DOC -o DIR [--loading] [--png]");

    ToolDocument document;
    std::string error;
    if (!document.open(doc, loading ? DocPart::loading_screen : DocPart::demo, error)) {
        return tool_fail("%s", error.c_str());
    }
    // open can succeed on something that lacks the wanted document, so this is checked separately
    // before loading.
    if (!document.has_document()) {
        return tool_fail("'%s' holds no readable %s", doc, loading ? "loading.xmlz" : "demo.xmlz");
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) return tool_fail("cannot create directory '%s'", dir.c_str());
    // No GL here: the images stay in the records.
    LoadOptions options;
    options.keep_pixels = 1;
    // A default GlCaps is passed because no window or context has been opened.
    document.load(GlCaps{}, options);
    Demo* demo = &document.demo();

    const char* ext = png ? ".png" : ".ppm";
    // Prints its own error and returns false, so the loops below only have to leave with the exit
    // code.
    auto write = [&](const char* stem, std::size_t number, const std::uint8_t* pixels) {
        const std::string path = dir + "/" + stem + std::to_string(number) + ext;
        if (!write_image_file(path, kLayerSize, kLayerSize, 3, pixels)) {
            tool_fail("cannot write '%s'", path.c_str());
            return false;
        }
        std::printf("%s\n", path.c_str());
        return true;
    };
    // Records are numbered from 1, and that number goes into the file name. Records without pixels
    // are skipped but still count: if only 1 and 3 have an image, the files are layer-1 and
    // layer-3.
    for (std::size_t n = 1; n <= demo->layers.count(); ++n) {
        const Layer* layer = demo->layers.at(n);
        if (layer->pixels != nullptr && !write("layer-", n, layer->pixels.get())) return 2;
    }
    for (std::size_t n = 1; n <= demo->procedural_textures.count(); ++n) {
        const ProceduralTexture* node = demo->procedural_textures.at(n);
        if (node->pixels != nullptr && !write("proc-", n, node->pixels.get())) return 2;
    }
    return 0;
}

int tool_gltextures(int argc, char** argv) {
    const char* pkg = nullptr;
    std::string dump;
    bool loading = false;
    bool verbose = false;
    RunOptions options;
    options.flags = OPT_GLSL | OPT_VBO;
    options.width = 320;
    options.height = 180;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--loading") == 0) {
            loading = true;
        } else if (std::strcmp(argv[i], "--forcepbo") == 0) {
            options.flags |= OPT_FORCE_PBO;
        } else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
            dump = argv[++i];
        } else if (std::strcmp(argv[i], "-v") == 0) {
            verbose = true;
        } else if (argv[i][0] != '-' && pkg == nullptr) {
            pkg = argv[i];
        } else {
            return tool_fail("usage: qvtool gltextures DOC [--loading] [--forcepbo] [--dump DIR] [-v]");
        }
    }
    if (pkg == nullptr) return tool_fail("usage: qvtool gltextures DOC [--loading] [--forcepbo] [--dump DIR] [-v]");
    // Held by pointer so that it can be destroyed near the end of the function, while the GL
    // context still exists.
    auto document = std::make_unique<ToolDocument>();
    std::string error;
    // Opened before the video is started, so a bad path fails without a window being made.
    if (!document->open(pkg, loading ? DocPart::loading_screen : DocPart::demo, error)) {
        return tool_fail("%s", error.c_str());
    }
    if (tool_video_init() != 0) return tool_fail("video init failed: %s", SDL_GetError());
    GlCaps caps;
    if (open_demo_window(options, caps, WindowWishes{.hidden = true, .log_caps = verbose}) != 0) {
        // Video was already initialised at this point, so it has to be shut down on this path.
        shutdown_video();
        return tool_fail("cannot open the demo window");
    }
    std::printf("caps: npot=%u pbo=%u\n", caps.npot, caps.pbo);
    // Loading creates the GL textures, so it comes after the window and uses the caps found there.
    document->load(caps, LoadOptions{});
    Demo& demo = document->demo();

    // Collects the texture names met below, so that they can be tested again once the document is
    // gone.
    std::vector<GLuint> names;
    for (std::size_t n = 1; n <= demo.bitmaps.count(); ++n) {
        const Bitmap& b = *demo.bitmaps.at(n);
        // Bound first because the size, level and dump helpers all work on the bound texture.
        glBindTexture(GL_TEXTURE_2D, b.texture);
        names.push_back(b.texture);
        std::printf("bitmap %zu: %ux%ux%u texture %dx%d levels %d pixels %s\n", n, b.width, b.height, b.channels,
                    level_width(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), level_width(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT),
                    level_count(GL_TEXTURE_2D), b.pixels ? "kept" : "freed");
        dump_level(dump, "bitmap-" + std::to_string(n), GL_TEXTURE_2D, 0);
        // The second level is dumped only when there is one, with "-1" added to the file name.
        if (level_count(GL_TEXTURE_2D) > 1) dump_level(dump, "bitmap-" + std::to_string(n) + "-1", GL_TEXTURE_2D, 1);
    }
    for (std::size_t n = 1; n <= demo.cubemaps.count(); ++n) {
        const Cubemap& c = *demo.cubemaps.at(n);
        glBindTexture(GL_TEXTURE_CUBE_MAP, c.texture);
        names.push_back(c.texture);
        int faces = 0;
        for (int i = 0; i < kCubeFaces; ++i) {
            // The six face targets have consecutive values in GL, so adding i selects a face. A
            // face counts when its level 0 has a width.
            faces += level_width(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_TEXTURE_WIDTH) > 0 ? 1 : 0;
        }
        int held = 0;
        // Counts the faces whose pixels are still kept in the record, apart from what GL holds.
        for (const CubeFace& f : c.faces) held += f.pixels ? 1 : 0;
        std::printf("cubemap %zu: %ux%ux%u faces %d held %d\n", n, c.width, c.height, c.channels, faces, held);
        // The faces are dumped only if all of them have an image; an incomplete cubemap writes no
        // files.
        for (int i = 0; i < kCubeFaces && faces == kCubeFaces; ++i) {
            dump_level(dump, "cubemap-" + std::to_string(n) + "-" + std::to_string(i),
                       GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0);
        }
    }
    for (std::size_t n = 1; n <= demo.fonts.count(); ++n) {
        const Font& f = *demo.fonts.at(n);
        int glyphs = 0;
        for (int i = 0; i < kFontGlyphs; ++i) glyphs += f.models[i] != 0 ? 1 : 0;
        // Nine significant digits are enough to tell any two float values apart, so the output can
        // be compared exactly.
        std::printf("font %zu: glyphs %d last %u %u %u %.9g %.9g\n", n, glyphs, f.models[86], f.materials[86],
                    f.bitmaps[86], static_cast<double>(f.offsets[86]), static_cast<double>(f.widths[86]));
    }
    for (std::size_t n = 1; n <= demo.effects.count(); ++n) {
        Effect2D& e = *demo.effects.at(n);
        glBindTexture(GL_TEXTURE_2D, e.texture);
        names.push_back(e.texture);
        std::printf("effect %zu: type %u %ux%u bpp %u texture %dx%d pbo %s last_time %u\n", n, e.type, e.width,
                    e.height, e.bpp, level_width(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH),
                    level_width(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), e.pbo != 0 ? "yes" : "no", e.last_time);
        // Taken before the refresh calls; the "-1" picture below shows the same texture after
        // them.
        dump_level(dump, "effect-" + std::to_string(n) + "-0", GL_TEXTURE_2D, 0);
        // Refreshed twice at the same time, 100, and both results are printed as 1 or 0. This
        // shows whether the second call reports the same as the first when the time has not moved.
        const bool first = dynamic_texture_refresh(static_cast<std::uint32_t>(n), demo.effects, demo.variables, 100,
                                                   caps.pbo != 0);
        const bool again = dynamic_texture_refresh(static_cast<std::uint32_t>(n), demo.effects, demo.variables, 100,
                                                   caps.pbo != 0);
        std::printf("effect %zu refreshed: %d %d last_time %u\n", n, first ? 1 : 0, again ? 1 : 0, e.last_time);
        // Bound again so that the dump does not depend on what the refresh calls left bound.
        glBindTexture(GL_TEXTURE_2D, e.texture);
        dump_level(dump, "effect-" + std::to_string(n) + "-1", GL_TEXTURE_2D, 0);
    }
    for (std::size_t n = 1; n <= demo.procedural_textures.count(); ++n) {
        const ProceduralTexture& p = *demo.procedural_textures.at(n);
        // Only output nodes are examined. The number n still counts the skipped ones, so it
        // matches the numbering used by tool_textures.
        if (p.type != PROC_OUTPUT) continue;
        glBindTexture(GL_TEXTURE_2D, p.texture);
        names.push_back(p.texture);
        GLint min_filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
        // The filter is printed as its GL value: 0x2703 is GL_LINEAR_MIPMAP_LINEAR, 0x2601 is
        // GL_LINEAR.
        std::printf("proc %zu: levels %d min 0x%04X\n", n, level_count(GL_TEXTURE_2D), static_cast<unsigned>(min_filter));
        dump_level(dump, "proc-" + std::to_string(n), GL_TEXTURE_2D, 0);
    }
    // glGetError hands out one recorded error per call, so it is called until none is left. The
    // cap of 100 ends the loop even if errors never stop coming.
    int errors = 0;
    while (glGetError() != GL_NO_ERROR && errors < 100) ++errors;
    std::printf("gl errors after loading: %d\n", errors);

    // Destroys the document while the context is still open, so that its GL textures can be
    // released and then checked. The demo reference is dangling from here on.
    document.reset();
    int alive = 0;
    // Name 0 is no texture and is not counted as alive, yet it remains in the total. A name
    // collected twice is counted twice.
    for (GLuint name : names) alive += name != 0 && glIsTexture(name) ? 1 : 0;
    // Counted afresh, so this figure covers only errors raised since the previous count, the
    // release included.
    errors = 0;
    while (glGetError() != GL_NO_ERROR && errors < 100) ++errors;
    std::printf("released: %d of %zu textures still alive, gl errors %d\n", alive, names.size(), errors);

    // Comes last because glIsTexture and glGetError above need the context.
    shutdown_video();
    return 0;
}

}  // namespace qv
