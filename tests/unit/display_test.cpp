/*
 * Checks the display decisions that can be made without a window: where the picture goes on a
 * screen, the shared cosine table, and which OpenGL features are used. The feature tests fill in a
 * driver description and run options by hand, pass both to decide_gl_caps, and compare the
 * returned caps and the captured log lines. Message order is part of what they check, since
 * several tests pick lines by their index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/log.h"
#include "display/gl_caps.h"
#include "core/cos_table.h"
#include "display/gl_setup.h"

namespace qv {
namespace {

struct ViewCase {
    unsigned w, h;
    float aspect;
    unsigned x, y, width, height;
};

TEST(ViewRect, LetterboxAndPillarbox) {
    // The picture's height is h * 0.5625 * aspect, centred: 768 * 0.5625 * 4/3 = 576 leaves 192
    // lines, 96 of them above. At 2560x1080 this would give 1440, more than the screen has, so the
    // width shrinks to 1920 instead, with 320 on each side.
    const ViewCase cases[] = {
        {1920, 1080, 16.0f / 9.0f, 0, 0, 1920, 1080},
        {1024, 768, 4.0f / 3.0f, 0, 96, 1024, 576},
        {1024, 768, 1.3333334f, 0, 96, 1024, 576},
        {2560, 1080, 2560.0f / 1080.0f, 320, 0, 1920, 1080},
        {1280, 1024, 1.7777778f, 0, 0, 1280, 1024},  // declared 16:9 screen
        {1280, 1024, 1.25f, 0, 152, 1280, 720},
        {640, 480, 1.6f, 0, 24, 640, 432},  // 16:10 declared: 480 * 0.5625 * 1.6 = 432
    };
    for (const ViewCase& c : cases) {
        const ViewRect r = compute_view_rect(c.w, c.h, c.aspect);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
    }
}

TEST(CosTable, EntriesCoverTwoTurns) {
    const float* t = cos_table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], 1.0f);
    // A turn is 4096 steps, so 1024 is a quarter and 2048 a half.
    EXPECT_NEAR(t[1024], 0.0f, 1e-6f);
    EXPECT_NEAR(t[2048], -1.0f, 1e-6f);
    EXPECT_NEAR(t[4096], 1.0f, 1e-6f);
    EXPECT_NEAR(t[4096 + 1024], 0.0f, 1e-6f);
    // The factor is 2 * pi / 4096. The cosine is taken in double and narrowed last; doing it in
    // float could miss this exact comparison.
    EXPECT_EQ(t[1], static_cast<float>(std::cos(1.0 * 0.0015339807861328126)));
    // Any step lands inside the table, negative ones included.
    EXPECT_EQ(cos_step(-1), t[4095]);
    EXPECT_EQ(cos_step(4097), t[4097]);
    EXPECT_EQ(cos_step(-4096), t[4096]);
    // Built once: every caller reads the same table.
    EXPECT_EQ(cos_table(), t);
}

// Collects log lines for as long as it lives. The sink holds this object's address, so it must not
// be copied or moved, and the destructor clears the sink rather than putting an earlier one back,
// so two must not overlap.
struct CapturedLog {
    std::vector<std::string> lines;
    static void sink(const char* line, void* user) {
        static_cast<CapturedLog*>(user)->lines.emplace_back(line);
    }
    CapturedLog() { set_log_sink(&CapturedLog::sink, this); }
    ~CapturedLog() { set_log_sink(nullptr, nullptr); }
};

const std::string kRuler(74, '=');

GlDriverInfo full_driver() {
    GlDriverInfo d;
    d.gl_1_3 = d.gl_1_5 = d.gl_2_1 = true;
    d.vbo = d.pbo = d.npot = d.fbo = d.nv_combine4 = d.ati_combine3 = true;
    d.max_texture_units = 8;
    return d;
}

TEST(GlCapsDecision, FullDriverGlsl) {
    CapturedLog log;
    RunOptions o;
    o.flags = OPT_GLSL | OPT_VBO;
    const GlCaps caps = decide_gl_caps(o, full_driver());
    const std::vector<std::string> expected = {
        kRuler, "VBO support detected.", "PBO support detected.", "NPOT texture support detected.",
        "EXT_framebuffer_object support detected.", "Using GLSL shaders.", kRuler};
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(caps.vbo, 1);
    EXPECT_EQ(caps.pbo, 1);
    EXPECT_EQ(caps.npot, 1);
    EXPECT_EQ(caps.fbo, 1);
    EXPECT_EQ(caps.texture_units, 4);  // eight reported, four used
    EXPECT_EQ(caps.nv_combine4, 0);    // combiners are not examined in GLSL mode
    EXPECT_EQ(caps.ati_combine3, 0);
}

TEST(GlCapsDecision, WithoutVboOptionNothingIsLogged) {
    CapturedLog log;
    RunOptions o;
    o.flags = 0;
    const GlCaps caps = decide_gl_caps(o, full_driver());
    EXPECT_EQ(caps.vbo, 0);
    ASSERT_GE(log.lines.size(), 2u);
    // With no VBO line each later message moves up one: the ruler is 0, PBO 1, and the texture
    // unit summary 4.
    EXPECT_EQ(log.lines[1], "PBO support detected.");
    EXPECT_EQ(log.lines[4], "Using 4 texture units + NV_texture_env_combine4.");
    // The driver offers both combiner extensions, and the NV one is chosen.
    EXPECT_EQ(caps.nv_combine4, 1);
}

TEST(GlCapsDecision, OldDriverFallbacks) {
    CapturedLog log;
    GlDriverInfo d;
    // OpenGL 1.5 without the vbo flag still ends in "No VBO support."
    d.gl_1_3 = d.gl_1_5 = true;
    d.pbo = true;  // but OpenGL 2.1 missing
    d.ati_combine3 = true;
    d.max_texture_units = 2;
    RunOptions o;
    o.flags = OPT_VBO;
    const GlCaps caps = decide_gl_caps(o, d);
    const std::vector<std::string> expected = {
        kRuler,
        "No VBO support.",
        "PBO support detected, but it may be slow (opengl version is lower than 2.1), so i disable "
        "it. Use -forcepbo to enable it.",
        "No NPOT texture support.",
        "No EXT_framebuffer_object support.",
        "Using 2 texture units + ATI_texture_env_combine3.",
        kRuler};
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(caps.pbo, 0);
    EXPECT_EQ(caps.ati_combine3, 1);
    EXPECT_EQ(caps.texture_units, 2);

    // The sink appends, so without clearing, the indices below would read the first decision's
    // lines.
    log.lines.clear();
    o.flags = OPT_FORCE_PBO;
    d.ati_combine3 = false;
    const GlCaps forced = decide_gl_caps(o, d);
    EXPECT_EQ(forced.pbo, 1);
    EXPECT_EQ(log.lines[1], "PBO support detected.");
    EXPECT_EQ(log.lines[4], "Using 2 texture units");
}

TEST(GlCapsDecision, HiddenExtensionList) {
    EXPECT_TRUE(extension_listed("GL_A GL_B", "GL_B"));
    EXPECT_TRUE(extension_listed("  GL_A\tGL_B ", "GL_A"));
    // Names match as whole words; a plain substring search would find GL_A inside GL_AB.
    EXPECT_FALSE(extension_listed("GL_AB", "GL_A"));
    EXPECT_FALSE(extension_listed(nullptr, "GL_A"));
    EXPECT_FALSE(extension_listed("", "GL_A"));
}

}  // namespace
}  // namespace qv
