// Frame composition on the software renderer: how many tracks draw at a time,
// later tracks over earlier ones (seen through the clips' clear colours), gaps
// that draw nothing, the orthographic projection, and the end of the timeline.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "display/gl_setup.h"
#include "gl/material_gl_context.h"
#include "loader/loader.h"
#include "render/compose.h"
#include "display/matrix.h"

namespace qv {
namespace {

using namespace materialtest;

using Rgb = std::array<int, 3>;
constexpr Rgb kMarker{255, 0, 255};  // what the window holds before each frame
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

std::string light(const char* name, const char* r, const char* g, const char* b) {
    return std::string("<Light name=\"") + name + "\">" +
           "<a><v value=\"0\"/><v value=\"0\"/><v value=\"0\"/></a>"
           "<d><v value=\"" + r + "\"/><v value=\"" + g + "\"/><v value=\"" + b + "\"/></d>"
           "<p><v value=\"0\"/><v value=\"0\"/><v value=\"0\"/></p></Light>";
}

// A clip with a camera at the origin; `ortho` makes its seventh value orthographic.
std::string clip(int scene, int space, int length, int clear_light, int clear_colour, bool ortho = false) {
    std::string s = "<c id=\"" + std::to_string(scene) + "\" space_before=\"" + std::to_string(space) +
                    "\" length=\"" + std::to_string(length) + "\" type=\"0\" clearcolor=\"" +
                    std::to_string(clear_light) + "\" clearcolorbuffer=\"" + std::to_string(clear_colour) +
                    "\" clearzbuffer=\"1\">";
    for (int i = 0; i < 6; ++i) s += "<v value=\"0\"/>";
    s += ortho ? "<v type=\"ortographic\"/>" : "<v value=\"60\"/>";
    s += "<v value=\"100\"/><v value=\"1\"/></c>";
    return s;
}

class ComposeTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        init_gl_state(false, false, view_);
    }
    void TearDown() override {
        if (loader_.demo != nullptr) destroy_document(loader_, caps_);
        GlContextTest::TearDown();
    }

    Demo& load(const std::string& items) {
        const std::string text = "<d><s>" + items + "</s></d>";
        load_document(loader_, text.c_str());
        LoadOptions options;
        while (step_loader(loader_, nullptr, caps_, options) < 100) {
        }
        return *loader_.demo;
    }

    // Fills the window with the marker colour, composes one frame and reads the
    // middle pixel back.
    int frame(Demo& demo, std::uint32_t time, Rgb& pixel, bool glsl = false) {
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const int drawn = compose_frame(demo, time, 64, 64, view_, caps_, glsl);
        std::uint8_t rgba[4] = {};
        glReadBuffer(GL_BACK);
        glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        pixel = {rgba[0], rgba[1], rgba[2]};
        return drawn;
    }

    ViewRect view_{0, 0, 64, 64};
    GlCaps caps_{};
    DemoLoader loader_;
};

// Lights 1-4: red, green, blue, yellow. Scenes 1 and 2 are empty (a named scene
// counts as drawn whatever it holds).
//   track 1: [0, 250] red; gap; [400, 500] blue, orthographic; [500, 600] yellow
//            without a scene; [600, 72100] red
//   track 2: [100, 200] green
//   track 3: [150, 170] scene 2, colour buffer not cleared
//   track 5: [0, 300] scene 9, which does not exist, colour buffer not cleared
std::string timeline_document() {
    return light("red", "1", "0", "0") + light("green", "0", "1", "0") + light("blue", "0", "0", "1") +
           light("yellow", "1", "1", "0") + "<Scene name=\"one\"/><Scene name=\"two\"/>" + "<Track1>" +
           clip(1, 0, 250, 1, 1) + clip(1, 150, 100, 3, 1, true) + clip(0, 0, 100, 4, 1) +
           clip(1, 0, 71500, 1, 1) + "</Track1>" + "<Track2>" + clip(1, 100, 100, 2, 1) + "</Track2>" +
           "<Track3>" + clip(2, 150, 20, 3, 0) + "</Track3>" + "<Track5>" + clip(9, 0, 300, 4, 0) +
           "</Track5>";
}

TEST_F(ComposeTest, TracksDrawnAndTheColourLeftByTheLastOne) {
    Demo& demo = load(timeline_document());
    struct Case {
        std::uint32_t time;
        int drawn;
        Rgb pixel;
    };
    const Case cases[] = {
        {0, 1, kRed},
        {99, 1, kRed},
        {100, 2, kGreen},     // track 2 clears after track 1
        {160, 3, kGreen},     // track 3 draws its scene over it without clearing
        {170, 3, kGreen},
        {171, 2, kGreen},
        {200, 2, kGreen},
        {201, 1, kRed},
        {250, 1, kRed},
        {251, 0, kMarker},    // gap on track 1: nothing is drawn or cleared
        {399, 0, kMarker},
        {400, 1, kBlue},
        {499, 1, kBlue},
        {500, 0, kYellow},    // a clip without a scene still clears, but does not count
        {599, 0, kYellow},
        {600, 1, kRed},
        {1000, 1, kRed},
        {71999, 1, kRed},
        {72000, 0, kMarker},  // beyond the index: the timeline has ended
        {72100, 0, kMarker},
        {0xFFFFFFFFu, 0, kMarker},
    };
    for (const Case& c : cases) {
        Rgb pixel{};
        EXPECT_EQ(frame(demo, c.time, pixel), c.drawn) << "T = " << c.time;
        EXPECT_EQ(pixel, c.pixel) << "T = " << c.time;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ComposeTest, OrthographicProjection) {
    Demo& demo = load(timeline_document());
    // Left 0, right 1, bottom 1, top 0, near -1, far 1: x' = 2x - 1, y' = 1 - 2y, z' = -z.
    const float expected[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    Rgb pixel{};

    // Fixed-function: loaded into GL's projection matrix.
    ASSERT_EQ(frame(demo, 450, pixel), 1);
    float gl_projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, gl_projection);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(matrix(MATRIX_PROJECTION)[static_cast<std::size_t>(i)], expected[i]) << i;
        EXPECT_FLOAT_EQ(gl_projection[i], expected[i]) << i;
    }

    // Shader mode: the matrix module holds it, GL's projection matrix is left alone.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    ASSERT_EQ(frame(demo, 450, pixel, true), 1);
    glGetFloatv(GL_PROJECTION_MATRIX, gl_projection);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(matrix(MATRIX_PROJECTION)[static_cast<std::size_t>(i)], expected[i]) << i;
        EXPECT_FLOAT_EQ(gl_projection[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
    glUseProgram(0);
}

TEST_F(ComposeTest, NothingWithoutClipsOnTrackOne) {
    Demo& demo = load(light("green", "0", "1", "0") + "<Scene name=\"one\"/><Track2>" + clip(1, 0, 500, 1, 1) +
                      "</Track2>");
    Rgb pixel{};
    EXPECT_EQ(frame(demo, 100, pixel), 0);
    EXPECT_EQ(pixel, kMarker);
}

}  // namespace
}  // namespace qv
