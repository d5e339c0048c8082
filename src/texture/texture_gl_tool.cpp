// qvtool gltextures: reads the texture items of a document in the demo window
// with the readers the loader uses, reports the GL textures they produced, read
// back from GL, then releases them as the teardown does and checks that every
// texture is gone.
#include <GL/glew.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "app/tool.h"
#include "display/gl_setup.h"
#include "display/video.h"
#include "loader/item_readers.h"
#include "loader/loader.h"
#include "package/xml.h"
#include "texture/dynamic_texture.h"
#include "texture/procedural.h"
#include "texture/texture_tool.h"

namespace qv {
namespace {

// Counts levels from 0 up to the first one without a width, since GL reports width 0 for a level
// that was never specified. A 256x256 texture with a full chain gives widths 256, 128 and so on
// down to 1, so the result is 9; one without mipmaps gives 1. The loop stops at 16 levels. The
// texture must already be bound to the target.
int level_count(GLenum target) {
    int levels = 0;
    for (GLint level = 0; level < 16; ++level) {
        GLint w = 0;
        glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &w);
        if (w <= 0) break;
        ++levels;
    }
    return levels;
}

// Returns whichever level parameter `which` selects, so callers use it for heights too. The result
// stays 0 when the level doesn't exist, and callers take 0 as "no image".
GLint level_width(GLenum target, GLint level, GLenum which) {
    GLint v = 0;
    glGetTexLevelParameteriv(target, level, which, &v);
    return v;
}

// Level `level` of the bound texture read back as RGBA bytes, written to DIR/NAME.png.
void dump_level(const std::string& dir, const std::string& name, GLenum target, GLint level) {
    // An empty directory means --dump was not given, which lets callers dump unconditionally.
    if (dir.empty()) return;
    const GLint w = level_width(target, level, GL_TEXTURE_WIDTH);
    const GLint h = level_width(target, level, GL_TEXTURE_HEIGHT);
    if (w <= 0 || h <= 0) return;
    // Asking for RGBA bytes makes the size independent of the texture's internal format: a 256x256
    // level takes 256 * 256 * 4 = 262144 bytes.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Restores GL's default pack alignment, because this is context state that later read-backs
    // would inherit.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    write_image_file(dir + "/" + name + ".png", static_cast<unsigned>(w), static_cast<unsigned>(h), 4,
                     rgba.data());
}

}  // namespace

// Runs in a fixed order: arguments, document text, window, items, report, release, check. A
// failure before the items are read closes what was opened so far and returns through tool_fail.
// Textures still alive or GL errors are only printed; the result is 0 all the same.
int tool_gltextures(int argc, char** argv) {
    const char* pkg = nullptr;
    std::string dump;
    bool loading = false;
    RunOptions options;
    options.flags = OPT_GLSL | OPT_VBO;
    options.width = 320;
    options.height = 180;
    // Index 0 is already an argument of this tool. A --dump without a directory after it, an
    // unknown option or a second document name falls through to the usage message.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--loading") == 0) {
            loading = true;
        } else if (std::strcmp(argv[i], "--forcepbo") == 0) {
            options.flags |= OPT_FORCE_PBO;
        } else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
            dump = argv[++i];
        } else if (argv[i][0] != '-' && pkg == nullptr) {
            pkg = argv[i];
        } else {
            return tool_fail("usage: qvtool gltextures DOC [--loading] [--forcepbo] [--dump DIR]");
        }
    }
    if (pkg == nullptr) return tool_fail("usage: qvtool gltextures DOC [--loading] [--forcepbo] [--dump DIR]");
    std::string error;
    const std::optional<std::string> text = read_document_text(pkg, loading, &error);
    if (!text) return tool_fail("%s", error.c_str());
    // The text has been read by now; this handle goes into the load context for the readers and
    // stays open until the teardown is over.
    std::FILE* file = std::fopen(pkg, "rb");
    if (file == nullptr) return tool_fail("cannot open '%s'", pkg);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fclose(file);
        return tool_fail("video init failed: %s", SDL_GetError());
    }
    GlCaps caps;
    if (open_demo_window(options, caps) != 0) {
        shutdown_video();
        std::fclose(file);
        return tool_fail("cannot open the demo window");
    }
    init_tables();
    std::printf("caps: npot=%u pbo=%u\n", caps.npot, caps.pbo);

    using Reader = void (*)(LoadContext&, const XmlNode*);
    // Maps element names to readers; items with other names are skipped. Variables are read as
    // well because the effects take their parameters from them.
    static const std::pair<const char*, Reader> kReaders[] = {
        {"Layer", read_layer},   {"ProceduralTexture", read_procedural_texture}, {"Variable", read_variable},
        {"Effect2D", read_effect2d}, {"Bitmap", read_bitmap}, {"Cubemap", read_cubemap}, {"Font", read_font},
    };
    const XmlTree root = parse_xml(text->c_str());
    // Held by an owning pointer so that the whole demo can be destroyed before the final texture
    // check, while the GL context still exists.
    std::unique_ptr<Demo> owned = create_demo();
    Demo& demo = *owned;
    const LoadOptions load_options;
    LoadContext ctx{demo, file, caps, load_options};
    for_each_item(root.get(), [&ctx](const XmlNode* item) {
        for (const auto& [name, read] : kReaders) {
            if (node_named(item, name)) read(ctx, item);
        }
    });
    // Has to follow the last item: the procedural graph is evaluated as a whole, and its output
    // textures get their images only here.
    finish_textures(demo, load_options);

    // Keeps the GL names outside the records, so they can still be tested after the records are
    // gone. Record numbers start at 1 in all the loops below.
    std::vector<GLuint> names;
    for (std::size_t n = 1; n <= demo.bitmaps.count(); ++n) {
        const Bitmap& b = *demo.bitmaps.at(n);
        glBindTexture(GL_TEXTURE_2D, b.texture);
        names.push_back(b.texture);
        std::printf("bitmap %zu: %ux%ux%u texture %dx%d levels %d pixels %s\n", n, b.width, b.height, b.channels,
                    level_width(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), level_width(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT),
                    level_count(GL_TEXTURE_2D), b.pixels ? "kept" : "freed");
        dump_level(dump, "bitmap-" + std::to_string(n), GL_TEXTURE_2D, 0);
        // Level 1 is written only when there is a mipmap chain.
        if (level_count(GL_TEXTURE_2D) > 1) dump_level(dump, "bitmap-" + std::to_string(n) + "-1", GL_TEXTURE_2D, 1);
    }
    for (std::size_t n = 1; n <= demo.cubemaps.count(); ++n) {
        const Cubemap& c = *demo.cubemaps.at(n);
        glBindTexture(GL_TEXTURE_CUBE_MAP, c.texture);
        names.push_back(c.texture);
        int faces = 0;
        // The six face targets are consecutive enum values, so adding i to POSITIVE_X walks them.
        // Size queries and read-backs need a face target, while binding uses GL_TEXTURE_CUBE_MAP.
        for (int i = 0; i < kCubeFaces; ++i) {
            faces += level_width(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_TEXTURE_WIDTH) > 0 ? 1 : 0;
        }
        int held = 0;
        for (const CubeFace& f : c.faces) held += f.pixels ? 1 : 0;
        std::printf("cubemap %zu: %ux%ux%u faces %d held %d\n", n, c.width, c.height, c.channels, faces, held);
        // Faces are dumped only when every one of them has an image.
        for (int i = 0; i < kCubeFaces && faces == kCubeFaces; ++i) {
            dump_level(dump, "cubemap-" + std::to_string(n) + "-" + std::to_string(i),
                       GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0);
        }
    }
    for (std::size_t n = 1; n <= demo.fonts.count(); ++n) {
        const Font& f = *demo.fonts.at(n);
        int glyphs = 0;
        for (int i = 0; i < kFontGlyphs; ++i) glyphs += f.models[i] != 0 ? 1 : 0;
        // Nine significant digits are enough to tell any two float values apart.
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
        dump_level(dump, "effect-" + std::to_string(n) + "-0", GL_TEXTURE_2D, 0);
        // Both calls pass time 100, so the second shows what a repeated request for an unchanged
        // time returns.
        const bool first = dynamic_texture_refresh(static_cast<std::uint32_t>(n), demo.effects, demo.variables, 100,
                                                   caps.pbo != 0);
        const bool again = dynamic_texture_refresh(static_cast<std::uint32_t>(n), demo.effects, demo.variables, 100,
                                                   caps.pbo != 0);
        std::printf("effect %zu refreshed: %d %d last_time %u\n", n, first ? 1 : 0, again ? 1 : 0, e.last_time);
        // Bound again because dump_level reads whatever is bound, which should not depend on what
        // the refresh leaves behind.
        glBindTexture(GL_TEXTURE_2D, e.texture);
        dump_level(dump, "effect-" + std::to_string(n) + "-1", GL_TEXTURE_2D, 0);
    }
    for (std::size_t n = 1; n <= demo.procedural_textures.count(); ++n) {
        const ProceduralTexture& p = *demo.procedural_textures.at(n);
        // Other node types own no GL texture.
        if (p.type != PROC_OUTPUT) continue;
        glBindTexture(GL_TEXTURE_2D, p.texture);
        names.push_back(p.texture);
        GLint min_filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
        std::printf("proc %zu: levels %d min 0x%04X\n", n, level_count(GL_TEXTURE_2D), static_cast<unsigned>(min_filter));
        dump_level(dump, "proc-" + std::to_string(n), GL_TEXTURE_2D, 0);
    }
    // Each glGetError call returns and clears one recorded error, so the loop drains them all. The
    // limit of 100 ends it even if GL keeps reporting an error.
    int errors = 0;
    while (glGetError() != GL_NO_ERROR && errors < 100) ++errors;
    std::printf("gl errors after loading: %d\n", errors);

    // The release calls take the demo, so they come before it is destroyed, and they delete GL
    // objects, so they come before shutdown_video.
    release_procedural_textures(demo);
    release_effects(demo, caps);
    release_bitmaps(demo);
    release_cubemaps(demo);
    owned.reset();
    int alive = 0;
    // glIsTexture is false for a deleted name. Zero names never count as alive, though they are
    // part of the printed total.
    for (GLuint name : names) alive += name != 0 && glIsTexture(name) ? 1 : 0;
    errors = 0;
    while (glGetError() != GL_NO_ERROR && errors < 100) ++errors;
    std::printf("released: %d of %zu textures still alive, gl errors %d\n", alive, names.size(), errors);

    free_tables();
    shutdown_video();
    std::fclose(file);
    return 0;
}

}  // namespace qv
