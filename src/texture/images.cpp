// The image items of a document: bitmaps and cube maps decoded from package
// entries, the Effect2D dynamic textures and the built-in texture entries that
// materials name; their resolution to GL textures and their teardown.
#include <GL/glew.h>
#include <stb_image.h>

#include <climits>
#include <cstring>

#include "core/log.h"
#include "package/doc_read.h"
#include "package/package.h"
#include "texture/dynamic_texture.h"
#include "texture/image_decode.h"
#include "texture/jpeg_check.h"
#include "texture/png_check.h"
#include "texture/texture_items.h"
#include "texture/texture_upload.h"

namespace qv {

// Works in stages from cheap to costly: the structure checks, the declared size, then the full
// decode. The result's fields are filled in last, so an early return hands back an image with zero
// sizes and no pixels. Bytes that start like neither JPEG nor PNG go straight to stb_image, which
// accepts or refuses them itself.
DecodedImage decode_image(const std::uint8_t* bytes, std::size_t size) {
    DecodedImage image;
    // stb_image takes the length as an int, so a larger size could not survive the casts below.
    if (bytes == nullptr || size == 0 || size > static_cast<std::size_t>(INT_MAX)) return image;
    if (starts_like_jpeg(bytes, size)) {
        const JpegCheck check = check_jpeg_structure(bytes, size);
        if (!check.sound()) {
            log_line("Image entry is not a sound JPEG (%s at byte %u); read as missing.",
                     jpeg_status_text(check.status), static_cast<unsigned>(check.offset));
            return image;
        }
    } else if (starts_like_png(bytes, size)) {
        const PngCheck check = check_png_structure(bytes, size);
        if (!check.sound()) {
            log_line("Image entry is not a sound PNG (%s at byte %u); read as missing.",
                     png_status_text(check.status), static_cast<unsigned>(check.offset));
            return image;
        }
    }
    int w = 0, h = 0, channels = 0;
    // Reads just the header, so the declared size can be judged before memory for the pixels is
    // allocated.
    if (stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &channels) == 0) return image;
    if (!image_size_allowed(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h))) {
        log_line("Image entry of %d x %d pixels is too large for a texture; read as missing.", w, h);
        return image;
    }
    // The final 0 asks for the channel count of the file itself instead of a conversion to a fixed
    // one.
    stbi_uc* data = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 0);
    if (data == nullptr) return image;
    if (w <= 0 || h <= 0 || channels < 1 || channels > 4) {
        stbi_image_free(data);
        return image;
    }
    // The pixels move into a new[] block because DecodedImage frees them with delete[], whereas
    // stb_image's buffer has to go back through stbi_image_free. The product is taken in size_t,
    // not int.
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(channels);
    image.pixels = std::make_unique<std::uint8_t[]>(count);
    std::memcpy(image.pixels.get(), data, count);
    stbi_image_free(data);
    image.width = static_cast<std::uint32_t>(w);
    image.height = static_cast<std::uint32_t>(h);
    image.channels = static_cast<std::uint32_t>(channels);
    return image;
}

// Both limits apply together: 16384 x 4096 is exactly 67108864 pixels and passes, 16384 x 8192 has
// allowed sides but too many pixels. A negative int cast to unsigned by the caller becomes huge
// and fails the side test.
bool image_size_allowed(std::uint32_t width, std::uint32_t height) {
    return width <= kImageMaxSide && height <= kImageMaxSide &&
           std::uint64_t{width} * height <= kImageMaxPixels;
}

DecodedImage decode_image_entry(std::FILE* package_file, const char* name) {
    if (package_file == nullptr || name == nullptr) return {};
    const auto bytes = read_entry(package_file, name);
    if (!bytes) return {};
    return decode_image(bytes->data(), bytes->size());
}

// Does nothing when both sides already have their target size, which spares a copy. Otherwise the
// pixel block is replaced, and the channel count stays the same.
void fit_to_pow2(DecodedImage& image) {
    if (image.pixels == nullptr) return;
    const unsigned w = texture_pow2_size(image.width, 4096);
    const unsigned h = texture_pow2_size(image.height, 4096);
    if (w == image.width && h == image.height) return;
    // The old width and height describe the source here, so they may be updated only after this
    // call. The old block lives until the new one is assigned over it.
    image.pixels = texture_resample(image.pixels.get(), image.width, image.height, image.channels, w, h);
    image.width = w;
    image.height = h;
}

// Matches whole strings exactly. An unknown or null resolution gives 512 x 512, and a bpp text
// other than "8" gives 24, so "256x256" with "32" yields 256 x 256 at 24 bits.
EffectSize effect_size(const char* resolution, const char* bpp) {
    EffectSize s;
    s.width = s.height = 512;
    if (resolution != nullptr) {
        if (std::strcmp(resolution, "64x64") == 0) s.width = s.height = 64;
        if (std::strcmp(resolution, "128x128") == 0) s.width = s.height = 128;
        if (std::strcmp(resolution, "256x256") == 0) s.width = s.height = 256;
    }
    s.bpp = bpp != nullptr && std::strcmp(bpp, "8") == 0 ? 8 : 24;
    return s;
}

void read_effect2d_fields(Effect2D& effect, SlotTable<Variable>& variables, const XmlNode* item) {
    attr_field(effect.name, item, "name");
    effect.type = static_cast<std::uint8_t>(attr_int(item, "type"));
    effect.texture_format = static_cast<std::uint8_t>(attr_int(item, "texture_format"));
    effect.texture_filter = static_cast<std::uint8_t>(attr_int(item, "texture_filter"));
    // dynamic_texture_refresh compares this with the current time, so the first bind at a time
    // other than 65535 regenerates the image.
    effect.last_time = 65535;
    const EffectSize size = effect_size(xml_attribute(item, "resolution"), xml_attribute(item, "bpp"));
    effect.width = size.width;
    effect.height = size.height;
    effect.bpp = size.bpp;
    // Slots without a "p" child stay 0, which means no Variable.
    effect.param_vars.fill(0);
    int k = 0;
    // Position decides the slot: the first "p" child fills slot 0, the second slot 1. The loop
    // ends at the first child with another name, so "p" elements after it are not read, nor are
    // those past the 32nd.
    for (const XmlNode* child = item != nullptr ? item->first_child : nullptr;
         child != nullptr && k < kEffectParams && node_named(child, "p"); child = child->next_sibling) {
        const auto number = static_cast<std::uint16_t>(text_int(child));
        effect.param_vars[k++] = number;
        // One reference is added per slot, so a Variable named in two slots is counted twice.
        variables.add_reference(number);
    }
}

// Returns the number of the new record, or 0 when the table gives none. An image that fails to
// decode still gets its record and number, with width, height and channels 0, so that items naming
// it by number keep their meaning.
std::uint32_t read_bitmap(SlotTable<Bitmap>& bitmaps, const XmlNode* item, std::FILE* package_file,
                          bool npot, bool keep_pixels) {
    const std::uint16_t number = bitmaps.add();
    if (number == 0) return 0;
    Bitmap& bitmap = *bitmaps.at(number);
    bitmap.depth_renderbuffer = 0;
    const char* filename = xml_attribute(item, "filename");
    DecodedImage image = decode_image_entry(package_file, filename);
    // With npot set, the image keeps its own size.
    if (!npot) fit_to_pow2(image);
    bitmap.texture_format = static_cast<std::uint8_t>(attr_int(item, "texture_format"));
    bitmap.texture_filter = static_cast<std::uint8_t>(attr_int(item, "texture_filter"));
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.channels = image.channels;
    bitmap.pixels = std::move(image.pixels);
    copy_field(bitmap.name, filename);

    const std::uint32_t internal_format = texture_format_gl(bitmap.texture_format);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    bitmap.texture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    upload_texture_2d(bitmap.width, bitmap.height, bitmap.channels, internal_format, bitmap.pixels.get());
    const TextureFilters filters = bitmap_filters(bitmap.texture_filter);
    apply_texture_filters(GL_TEXTURE_2D, filters);
    // The mipmaps are built from the decoded pixels, so this has to come before the reset below.
    if (filters.mipmaps) {
        texture_build_mipmaps(bitmap.width, bitmap.height, bitmap.pixels.get(), bitmap.channels, internal_format);
    }
    if (!keep_pixels) bitmap.pixels.reset();
    return number;
}

// Reads six face images into one GL cube map. The record and its texture name are made first and
// the number is returned even if the faces turn out unusable; in that case the sizes stay 0 and no
// face is uploaded.
std::uint32_t read_cubemap(SlotTable<Cubemap>& cubemaps, const XmlNode* item, std::FILE* package_file,
                           bool keep_pixels) {
    const std::uint16_t number = cubemaps.add();
    if (number == 0) return 0;
    Cubemap& cube = *cubemaps.at(number);
    cube.width = cube.height = cube.channels = 0;
    cube.depth_renderbuffer = 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    cube.texture = texture;
    cube.texture_format = static_cast<std::uint8_t>(attr_int(item, "texture_format"));
    cube.texture_filter = static_cast<std::uint8_t>(attr_int(item, "texture_filter"));
    attr_field(cube.name, item, "name");
    // The order follows GL's face constants, which run consecutively from
    // GL_TEXTURE_CUBE_MAP_POSITIVE_X, so index i serves both the key and the upload target.
    static const char* const kFaceKeys[kCubeFaces] = {"xp", "xn", "yp", "yn", "zp", "zn"};
    for (int i = 0; i < kCubeFaces; ++i) attr_field(cube.faces[i].name, item, kFaceKeys[i]);

    DecodedImage faces[kCubeFaces];
    for (int i = 0; i < kCubeFaces; ++i) {
        const std::string name(field_view(cube.faces[i].name));
        faces[i] = decode_image_entry(package_file, name.c_str());
    }
    bool agree = true;
    // Face 0 compared with itself tests just that it has pixels; the others must also match its
    // size and channel count. One missing face is enough to drop the upload.
    for (int i = 0; i < kCubeFaces; ++i) {
        agree = agree && faces[i].pixels != nullptr && faces[i].width == faces[0].width &&
                faces[i].height == faces[0].height && faces[i].channels == faces[0].channels;
    }
    if (agree) {
        cube.width = faces[0].width;
        cube.height = faces[0].height;
        cube.channels = faces[0].channels;
        const std::uint32_t internal_format = texture_format_gl(cube.texture_format);
        const int alignment = upload_alignment(cube.width, cube.channels);
        glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
        // Decoded rows are tightly packed, while GL by default expects each row to start on a
        // multiple of 4 bytes. A row of 2 pixels with 3 channels is 6 bytes long, and GL would
        // look for the next one at byte 8.
        if (alignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        for (int i = 0; i < kCubeFaces; ++i) {
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, static_cast<GLint>(internal_format),
                         static_cast<GLsizei>(cube.width), static_cast<GLsizei>(cube.height), 0,
                         transfer_format(cube.channels), GL_UNSIGNED_BYTE, faces[i].pixels.get());
        }
        // Unpack alignment is context state that outlives this upload, and the test above takes 4
        // as the value in force.
        if (alignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        apply_texture_filters(GL_TEXTURE_CUBE_MAP, cubemap_filters(cube.texture_filter));
    }
    // Comes after the uploads, which still read these buffers. Without keep_pixels the local array
    // frees them on return.
    if (keep_pixels) {
        for (int i = 0; i < kCubeFaces; ++i) cube.faces[i].pixels = std::move(faces[i].pixels);
    }
    return number;
}

std::uint32_t read_effect2d(SlotTable<Effect2D>& effects, SlotTable<Variable>& variables,
                            const XmlNode* item, bool use_pbo) {
    const std::uint16_t number = effects.add();
    if (number == 0) return 0;
    Effect2D& effect = *effects.at(number);
    // The fields must be in place before the call below, which takes its type, size and parameters
    // from the record.
    read_effect2d_fields(effect, variables, item);
    dynamic_texture_create(effect, variables, use_pbo);
    return number;
}

// Stores type and id as written, without looking the target up. resolve_texture and
// reference_texture do that when called, and ignore kinds they don't know.
std::uint32_t read_qvtexture(SlotTable<QVTexture>& qv_textures, const XmlNode* item) {
    const std::uint16_t number = qv_textures.add();
    if (number == 0) return 0;
    QVTexture& t = *qv_textures.at(number);
    t.type = static_cast<std::uint8_t>(attr_int(item, "type"));
    t.id = attr_int(item, "id");
    return number;
}

// Follows two steps: number to QVTexture entry, then its type and id to a record in the matching
// table. `present` tells only that the entry exists; if the record behind it is missing, `name`
// keeps its default.
StageTexture resolve_texture(const TextureTables& tables, std::uint32_t number, DemoTime time,
                             bool use_pbo) {
    StageTexture result;
    const QVTexture* t = tables.qv_textures.at(number);
    if (t == nullptr) return result;
    result.present = true;
    result.cube = t->type == QVTEXTURE_CUBEMAP;
    // A negative id would turn into a huge index when converted. It becomes 0 instead, the number
    // add() returns when it makes no record.
    const std::size_t id = t->id > 0 ? static_cast<std::size_t>(t->id) : 0;
    switch (t->type) {
        case QVTEXTURE_PROCEDURAL:
            if (const ProceduralTexture* p = tables.procedural_textures.at(id)) result.name = p->texture;
            break;
        case QVTEXTURE_BITMAP:
            if (const Bitmap* b = tables.bitmaps.at(id)) result.name = b->texture;
            break;
        case QVTEXTURE_EFFECT:
            if (const Effect2D* e = tables.effects.at(id)) {
                // Brings the image up to date before its name is handed out. Several stages naming
                // the same effect at one time cause a single regeneration, since the refresh
                // stores the time.
                dynamic_texture_refresh(static_cast<std::uint32_t>(id), tables.effects, tables.variables, time,
                                        use_pbo);
                result.name = e->texture;
            }
            break;
        case QVTEXTURE_CUBEMAP:
            if (const Cubemap* c = tables.cubemaps.at(id)) result.name = c->texture;
            break;
        default:
            break;
    }
    return result;
}

// Counts a use on the record behind the entry, not on the entry itself. Unknown numbers, ids of 0
// or below and unknown types change nothing.
void reference_texture(const TextureTables& tables, std::uint32_t number) {
    const QVTexture* t = tables.qv_textures.at(number);
    if (t == nullptr || t->id <= 0) return;
    const auto id = static_cast<std::size_t>(t->id);
    switch (t->type) {
        case QVTEXTURE_PROCEDURAL: tables.procedural_textures.add_reference(id); break;
        case QVTEXTURE_BITMAP: tables.bitmaps.add_reference(id); break;
        case QVTEXTURE_EFFECT: tables.effects.add_reference(id); break;
        case QVTEXTURE_CUBEMAP: tables.cubemaps.add_reference(id); break;
        default: break;
    }
}

// Needs the GL context that made the names. Each handle is set to 0 once deleted, so a repeated
// call does not delete it again.
void release_effects(SlotTable<Effect2D>& effects, bool pbo_in_use) {
    effects.for_each([pbo_in_use](Effect2D& effect) {
        dynamic_texture_free_state(effect.type, effect.gen_state);
        if (effect.texture != 0) {
            const GLuint name = effect.texture;
            glDeleteTextures(1, &name);
            effect.texture = 0;
        }
        // pbo_in_use should match the use_pbo the effects were created with; when false, the
        // buffer name is left untouched.
        if (pbo_in_use && effect.pbo != 0) {
            const GLuint name = effect.pbo;
            glDeleteBuffers(1, &name);
            effect.pbo = 0;
        }
    });
}

// Frees the pixels kept by keep_pixels along with the texture. The records stay in the table with
// texture 0, so the numbers remain valid.
void release_bitmaps(SlotTable<Bitmap>& bitmaps) {
    bitmaps.for_each([](Bitmap& bitmap) {
        bitmap.pixels.reset();
        if (bitmap.texture != 0) {
            const GLuint name = bitmap.texture;
            glDeleteTextures(1, &name);
            bitmap.texture = 0;
        }
    });
}

// Handles cube maps whose faces did not agree as well, since read_cubemap generates their texture
// name regardless.
void release_cubemaps(SlotTable<Cubemap>& cubemaps) {
    cubemaps.for_each([](Cubemap& cube) {
        if (cube.texture != 0) {
            const GLuint name = cube.texture;
            glDeleteTextures(1, &name);
            cube.texture = 0;
        }
        for (CubeFace& face : cube.faces) face.pixels.reset();
    });
}

}  // namespace qv
