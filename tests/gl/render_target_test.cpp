// Render targets on the software renderer, with framebuffer objects and with
// the copy method: target textures of any width, and the screen state that
// cube-map clips and frames ending inside a texture target leave behind.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/gl_setup.h"
#include "gl/material_gl_context.h"
#include "loader/loader.h"
#include "render/compose.h"
#include "render/render_target.h"

namespace qv {
namespace {

using namespace materialtest;

using Rgb = std::array<int, 3>;
constexpr Rgb kMarker{255, 0, 255};  // what the whole window holds before each frame
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// A 64 x 64 window showing a letterboxed view: bars of 16 rows above and below.
constexpr ViewRect kView{0, 16, 64, 32};

std::string light(const char* r, const char* g, const char* b) {
    return std::string("<Light name=\"l\"><a><v value=\"0\"/><v value=\"0\"/><v value=\"0\"/></a><d><v value=\"") + r +
           "\"/><v value=\"" + g + "\"/><v value=\"" + b + "\"/></d><p><v value=\"0\"/><v value=\"0\"/><v value=\"0\"/></p></Light>";
}

// A clip of scene 1 with a camera at the origin.
std::string clip(int kind, int target, int length, int clear_light, int clear_colour) {
    std::string s = "<c id=\"1\" space_before=\"0\" length=\"" + std::to_string(length) + "\" type=\"" +
                    std::to_string(kind) + "\" rtex=\"" + std::to_string(target) + "\" clearcolor=\"" +
                    std::to_string(clear_light) + "\" clearcolorbuffer=\"" + std::to_string(clear_colour) +
                    "\" clearzbuffer=\"1\">";
    for (int i = 0; i < 6; ++i) s += "<v value=\"0\"/>";
    return s + "<v value=\"60\"/><v value=\"100\"/><v value=\"1\"/></c>";
}

struct Method {
    const char* name;
    bool fbo;
};
const Method kMethods[] = {{"framebuffer object", true}, {"copy", false}};

class RenderTargetTest : public GlContextTest {
protected:
    void TearDown() override {
        if (loader_.demo != nullptr) destroy_document(loader_, caps_);
        GlContextTest::TearDown();
    }

    Demo& load(const Method& method, const std::string& items) {
        if (loader_.demo != nullptr) destroy_document(loader_, caps_);
        caps_.fbo = method.fbo ? 1 : 0;
        caps_.npot = 1;
        init_gl_state(method.fbo, false, kView);
        const std::string text = "<d><s>" + items + "</s></d>";
        load_document(loader_, text.c_str());
        while (step_loader(loader_, nullptr, caps_, LoadOptions{}) < 100) {
        }
        return *loader_.demo;
    }

    // Fills the whole window with the marker colour and composes one frame.
    int frame(Demo& demo, std::uint32_t time) {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        return compose_frame(demo, time, 64, 64, kView, caps_, false);
    }

    static Rgb window_pixel(int x, int y) {
        std::uint8_t rgba[4] = {};
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    static Rgb texel(const Bitmap& b, unsigned x, unsigned y) {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(b.width) * b.height * 3);
        glBindTexture(GL_TEXTURE_2D, b.texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        const std::size_t p = (static_cast<std::size_t>(y) * b.width + x) * 3;
        return {rgb[p], rgb[p + 1], rgb[p + 2]};
    }

    // The screen as the destination: no framebuffer object bound, the view
    // rectangle's viewport, the scissor test on.
    static void expect_screen_state() {
        EXPECT_EQ(get_int(GL_FRAMEBUFFER_BINDING_EXT), 0);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], kView.x);
        EXPECT_EQ(viewport[1], kView.y);
        EXPECT_EQ(viewport[2], kView.width);
        EXPECT_EQ(viewport[3], kView.height);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    }

    GlCaps caps_{};
    DemoLoader loader_;
};

// Half-screen targets take half the window's width, 683 at 1366 x 768: rows of
// RGB bytes that are not a multiple of 4. The texture gets the size, and the
// unpack alignment is the default again afterwards (that the driver reads no
// further than the pixel buffer is checked under valgrind with the golden
// document of a half-screen target).
TEST_F(RenderTargetTest, ResizedTargetsOfAnyWidth) {
    for (const Method& method : kMethods) {
        composition_state().use_fbo = method.fbo;
        for (unsigned w : {683u, 1u, 2u, 3u, 5u, 64u}) {
            Bitmap b;
            resize_target(w, 384, b);
            glBindTexture(GL_TEXTURE_2D, b.texture);
            GLint tw = 0, th = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
            EXPECT_EQ(tw, static_cast<GLint>(w)) << method.name;
            EXPECT_EQ(th, 384) << method.name;
            EXPECT_EQ(b.channels, 3u);
            EXPECT_EQ(get_int(GL_UNPACK_ALIGNMENT), 4) << "the default alignment is restored";
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << method.name << " " << w;
            glDeleteTextures(1, &b.texture);
            if (b.depth_renderbuffer != 0) glDeleteRenderbuffersEXT(1, &b.depth_renderbuffer);
        }
    }
    composition_state() = CompositionState{};
}

// A cube-map clip, then a screen clip that clears red: the clear stays inside
// the view rectangle, so the bars keep what they held.
TEST_F(RenderTargetTest, ScreenClipAfterACubeClipLeavesTheBarsAlone) {
    for (const Method& method : kMethods) {
        SCOPED_TRACE(method.name);
        Demo& demo = load(method, light("1", "0", "0") +
                                      "<Cubemap name=\"cube\" texture_format=\"0\" texture_filter=\"1\"/>"
                                      "<Scene name=\"empty\"/><Track1>" + clip(3, 1, 1000, 0, 0) +
                                      "</Track1><Track2>" + clip(0, 0, 1000, 1, 1) + "</Track2>");
        // The cube's faces come from no package entry: give it six 16 x 16 faces.
        Cubemap& cube = *demo.cubemaps.at(1);
        cube.width = cube.height = 16;
        cube.channels = 3;
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube.texture);
        for (int i = 0; i < 6; ++i) {
            glTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, GL_RGB, 16, 16, 0, GL_RGB,
                         GL_UNSIGNED_BYTE, nullptr);
        }
        for (std::uint32_t time : {100u, 200u}) {
            EXPECT_EQ(frame(demo, time), 2);
            EXPECT_EQ(window_pixel(32, 32), kRed) << time;
            EXPECT_EQ(window_pixel(32, 4), kMarker) << "lower bar at " << time;
            EXPECT_EQ(window_pixel(32, 60), kMarker) << "upper bar at " << time;
            expect_screen_state();
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Track 1 shows green, then yellow, on the screen; track 2 draws into a
// half-screen target cleared blue all the while, so every frame ends with the
// target active. The target still gets its picture, and the next frame draws
// on the screen again.
TEST_F(RenderTargetTest, FrameEndingInsideATargetReturnsToTheScreen) {
    for (const Method& method : kMethods) {
        SCOPED_TRACE(method.name);
        Demo& demo = load(method, light("0", "1", "0") + light("1", "1", "0") + light("0", "0", "1") +
                                      "<Bitmap filename=\"none.png\"/><Scene name=\"empty\"/><Track1>" +
                                      clip(0, 0, 100, 1, 1) + clip(0, 0, 100, 2, 1) + "</Track1><Track2>" +
                                      clip(2, 1, 200, 3, 1) + "</Track2>");
        EXPECT_EQ(frame(demo, 50), 2);
        expect_screen_state();
        const Bitmap& target = *demo.bitmaps.at(1);
        ASSERT_EQ(target.width, 32u);
        ASSERT_EQ(target.height, 32u);
        EXPECT_EQ(texel(target, 16, 16), kBlue);
        if (method.fbo) {
            EXPECT_EQ(window_pixel(48, 40), kGreen);
        }

        EXPECT_EQ(frame(demo, 150), 2);
        expect_screen_state();
        // With the copy method the target's clear covers the whole back buffer.
        if (method.fbo) {
            EXPECT_EQ(window_pixel(48, 40), kYellow);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

}  // namespace
}  // namespace qv
