/*
 * Redirects drawing into a Bitmap, the faces of a Cubemap or the tiles of a grid, then returns to
 * the earlier destination. With use_fbo the texture is attached to one shared framebuffer object;
 * otherwise the picture is drawn in the back buffer and copied into the texture afterwards. A 2D
 * target lasts from begin_target until another target or end_frame_destination, with its number
 * kept in composition_state. A cube needs cube_setup, then cube_face for passes 0 to 5 in order,
 * then cube_finish.
 */
#include "render/render_target.h"

#include <GL/glew.h>

#include <memory>

#include "display/gl_setup.h"
#include "render/compose.h"
#include "texture/texture_upload.h"

namespace qv {
namespace {

// One framebuffer object serves all targets, so colour and depth are both replaced on each call. A
// depth buffer left from another target could have the wrong size.
void attach_target(GLuint texture, GLuint renderbuffer, GLenum texture_target) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, shared_fbo());
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, texture_target, texture,
                              0);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                 renderbuffer);
}

void detach_target() { glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0); }

template <typename Record>
void depth_renderbuffer_on_demand(Record& record) {
    // Storage is allocated once, at the record's size at that moment. For a Bitmap, resize_target
    // reallocates it when the size changes.
    if (record.depth_renderbuffer != 0) return;
    glGenRenderbuffersEXT(1, &record.depth_renderbuffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, record.depth_renderbuffer);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24,
                             static_cast<GLsizei>(record.width), static_cast<GLsizei>(record.height));
}

// A texture that is drawn into has only its base level: a mipmapped filter
// becomes plain linear filtering.
void filter_fix(Bitmap& bitmap) {
    // The bitmap's texture must already be bound, because glTexParameteri acts on the bound
    // texture.
    if (bitmap.texture_filter != 2) return;
    bitmap.texture_filter = 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void copy_into_current_target(Demo& demo) {
    Bitmap* b = demo.bitmaps.at(composition_state().current_target);
    if (b == nullptr) return;
    glBindTexture(GL_TEXTURE_2D, b->texture);
    filter_fix(*b);
    // Reads from the lower left corner of the back buffer, which is where the viewport set by
    // begin_target puts the picture.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, static_cast<GLsizei>(b->width),
                        static_cast<GLsizei>(b->height));
}

void restore_view() {
    const ViewRect& v = composition_state().view;
    glViewport(v.x, v.y, v.width, v.height);
}

// Back to the destination the composition had before a cube clip: the active
// 2D target, or the screen with its viewport and scissor test.
void return_to_current_destination(Demo& demo) {
    const CompositionState& cs = composition_state();
    Bitmap* b = cs.target_active ? demo.bitmaps.at(cs.current_target) : nullptr;
    if (b == nullptr) {
        restore_view();
        glEnable(GL_SCISSOR_TEST);
        return;
    }
    // cube_finish has unbound the framebuffer object, so the bitmap must be attached again. The
    // scissor test stays off, as begin_target left it.
    if (cs.use_fbo) attach_target(b->texture, b->depth_renderbuffer, GL_TEXTURE_2D);
    glViewport(0, 0, static_cast<GLsizei>(b->width), static_cast<GLsizei>(b->height));
}

struct FaceView {
    GLenum target;
    float pitch, yaw, roll;
};
// The order is part of the cube protocol: cube_face saves the previous pass by its entry here, and
// cube_finish names NEGATIVE_Z directly, so that face must stay last.
const FaceView kCubeFaceViews[6] = {
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 0.0f, 270.0f, 180.0f},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0.0f, 90.0f, 180.0f},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 270.0f, 180.0f, 180.0f},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 90.0f, 180.0f, 180.0f},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0.0f, 180.0f, 180.0f},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 180.0f, 180.0f, 0.0f},
};

struct GridView {
    int column, row;
    float pitch, yaw, roll;
};
// The six views fill three columns and two rows. Row 0 is the bottom one, since GL viewports count
// from the lower left.
const GridView kGridViews[6] = {
    {0, 0, 0.0f, 0.0f, 180.0f},   {1, 0, 0.0f, 180.0f, 180.0f}, {2, 0, 270.0f, 270.0f, 180.0f},
    {0, 1, 90.0f, 270.0f, 180.0f}, {1, 1, 0.0f, 270.0f, 180.0f}, {2, 1, 180.0f, 270.0f, 0.0f},
};

}  // namespace

// Leaves target_active and current_target as they are; end_frame_destination resets them.
void finish_target(Demo& demo) {
    if (composition_state().use_fbo) {
        detach_target();
    } else {
        copy_into_current_target(demo);
    }
}

// The old picture is lost and the texture gets a new name, so a copy of b.texture taken earlier is
// no longer valid.
void resize_target(unsigned w, unsigned h, Bitmap& b) {
    if (b.texture != 0) glDeleteTextures(1, &b.texture);
    b.texture = 0;
    b.pixels.reset();
    b.width = w;
    b.height = h;
    b.channels = 3;
    glGenTextures(1, &b.texture);
    // make_unique zeroes the array, so the new texture starts out black.
    b.pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(w) * h * 3);
    glBindTexture(GL_TEXTURE_2D, b.texture);
    // Tightly packed rows: a width whose row is not a multiple of 4 bytes (683
    // at 1366 x 768) must not be read with the default row alignment of 4.
    upload_texture_2d(w, h, 3, GL_RGB, b.pixels.get());
    b.texture_filter = 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    if (composition_state().use_fbo) {
        if (b.depth_renderbuffer == 0) glGenRenderbuffersEXT(1, &b.depth_renderbuffer);
        // The depth storage has to follow the new size, because this framebuffer extension
        // requires attachments of equal dimensions.
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, b.depth_renderbuffer);
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24,
                                 static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    }
}

void begin_target(Demo& demo, std::uint8_t kind, std::uint16_t number) {
    CompositionState& cs = composition_state();
    // The previous target's picture exists only in the back buffer at this point and must be saved
    // before new drawing covers it. This happens even when the number turns out to be 0 or
    // unknown, in which case the previous target stays active.
    if (cs.target_active && !cs.use_fbo) copy_into_current_target(demo);
    if (number == 0) return;
    Bitmap* b = demo.bitmaps.at(number);
    if (b == nullptr) return;
    if (kind == 2) {
        unsigned w = cs.half_width, h = cs.half_height;
        if (!cs.npot) {
            w = texture_pow2_size(cs.half_width, 256);
            h = texture_pow2_size(cs.half_height, 256);
        }
        // Resizing only on a difference avoids a new texture at each use. With npot set, a half
        // size of 683 x 384 is used exactly as it is.
        if (b->width != w || b->height != h) resize_target(w, h, *b);
    }
    if (cs.use_fbo) {
        depth_renderbuffer_on_demand(*b);
        // Binding comes first because filter_fix changes whichever texture is bound.
        glBindTexture(GL_TEXTURE_2D, b->texture);
        filter_fix(*b);
        attach_target(b->texture, b->depth_renderbuffer, GL_TEXTURE_2D);
    } else if (b->width > cs.screen_width || b->height > cs.screen_height) {
        // The picture is drawn in the back buffer, so it must fit there.
        if (cs.npot) {
            resize_target(cs.screen_width, cs.screen_height, *b);
        } else {
            resize_target(texture_pow2_size(cs.screen_width, 256),
                          texture_pow2_size(cs.screen_height, 256), *b);
        }
    }
    glViewport(0, 0, static_cast<GLsizei>(b->width), static_cast<GLsizei>(b->height));
    glDisable(GL_SCISSOR_TEST);
    // Recorded last, so the early returns above leave the previous target's state intact.
    cs.target_active = true;
    cs.current_target = number;
}

void cube_setup(Cubemap& cube) {
    glViewport(0, 0, static_cast<GLsizei>(cube.width), static_cast<GLsizei>(cube.height));
    glDisable(GL_SCISSOR_TEST);
    // The depth storage must exist before cube_face attaches it for the first pass.
    if (composition_state().use_fbo) depth_renderbuffer_on_demand(cube);
}

void cube_face(Cubemap& cube, int pass, std::uint8_t clear_flags, float& pitch, float& yaw,
               float& roll) {
    const FaceView& face = kCubeFaceViews[pass];
    if (composition_state().use_fbo) {
        attach_target(cube.texture, cube.depth_renderbuffer, face.target);
    } else if (pass > 0) {
        // Without a framebuffer object, each pass first saves the face drawn by the one before:
        // pass 2 copies into POSITIVE_X. This must precede the clears below, which would wipe it.
        // Pass 0 has nothing to save.
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube.texture);
        glCopyTexSubImage2D(kCubeFaceViews[pass - 1].target, 0, 0, 0, 0, 0,
                            static_cast<GLsizei>(cube.width), static_cast<GLsizei>(cube.height));
    }
    pitch = face.pitch;
    yaw = face.yaw;
    roll = face.roll;
    // Bit 0 clears colour and bit 1 depth, so a value of 3 clears both. glClear ignores the
    // viewport but obeys the scissor test, which cube_setup has turned off.
    if (clear_flags & 0x01) glClear(GL_COLOR_BUFFER_BIT);
    if (clear_flags & 0x02) glClear(GL_DEPTH_BUFFER_BIT);
}

void cube_finish(Demo& demo, Cubemap& cube) {
    if (composition_state().use_fbo) {
        detach_target();
    } else {
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube.texture);
        // No further pass follows to save the sixth face, so it is copied here.
        glCopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, 0, 0, 0, 0,
                            static_cast<GLsizei>(cube.width), static_cast<GLsizei>(cube.height));
    }
    return_to_current_destination(demo);
}

void end_frame_destination(Demo& demo) {
    CompositionState& cs = composition_state();
    if (cs.target_active) {
        // Must run before the reset below, since the copy finds its bitmap through current_target.
        finish_target(demo);
        cs.target_active = false;
        cs.current_target = 0;
    }
    // Runs with or without an active target, so the screen viewport and scissor test are restored
    // in both cases.
    restore_view();
    glEnable(GL_SCISSOR_TEST);
}

// Sets the viewport to one tile of the picture, for pass 0 to 5. Nothing is cleared here, as all
// six tiles share the target. Pass 4 is column 1, row 1, so its tile starts at (tw, th).
void grid_view(const Bitmap& target, int pass, float& pitch, float& yaw, float& roll) {
    const unsigned tw = texture_pow2_size(target.width / 3, 256);
    const unsigned th = texture_pow2_size(target.height / 2, 256);
    const GridView& g = kGridViews[pass];
    glViewport(static_cast<GLint>(tw * static_cast<unsigned>(g.column)),
               static_cast<GLint>(th * static_cast<unsigned>(g.row)), static_cast<GLsizei>(tw),
               static_cast<GLsizei>(th));
    pitch = g.pitch;
    yaw = g.yaw;
    roll = g.roll;
}

}  // namespace qv
