// Opens the real demo window on the software renderer and checks the
// capability decisions and their log lines, with extensions hidden in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace qvtest {
namespace {

// Runs the tool's glinfo command in a child process and compares its standard output with the
// expected report. The environment and options passed through glinfo() decide what the driver
// appears to offer. The report is positional: a ruler, the VBO, PBO, NPOT and framebuffer lines,
// the rendering path, a second ruler and the caps summary, at indices 0 to 7. Tests that pick out
// single lines assert the line count first, because a shorter report would make the indexing run
// past the end.
const std::string kRuler(74, '=');

ProcessResult glinfo(const std::string& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> e = env;
    e.push_back("SDL_AUDIODRIVER=dummy");
    // The arguments go in unquoted so that "--windowed --novbo" reaches the tool as two options;
    // the path alone is quoted.
    return run_command(shell_quote(tool_path()) + " glinfo " + args, "", e);
}

TEST(DemoWindow, FullDriverGlsl) {
    const ProcessResult r = glinfo("--windowed");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> expected = {
        kRuler,
        "VBO support detected.",
        "PBO support detected.",
        "NPOT texture support detected.",
        "EXT_framebuffer_object support detected.",
        "Using GLSL shaders.",
        kRuler,
        "caps: vbo=1 pbo=1 npot=1 texture_units=4 nv_combine4=0 ati_combine3=0 fbo=1"};
    EXPECT_EQ(split_lines(r.out), expected);
}

// The same driver is asked three times with one more combiner extension hidden, which pins the
// order of preference: NV combine4, then ATI combine3, then plain texture units.
TEST(DemoWindow, FixedFunctionCombinerChoices) {
    ProcessResult r = glinfo("--windowed --fixed");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], "Using 4 texture units + NV_texture_env_combine4.");

    r = glinfo("--windowed --fixed", {"MESA_EXTENSION_OVERRIDE=-GL_NV_texture_env_combine4"});
    lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], "Using 4 texture units + ATI_texture_env_combine3.");
    // The caps flags follow the chosen path, not what the driver offers: ati_combine3 is 1 here
    // but 0 in the GLSL run with nothing hidden.
    EXPECT_EQ(lines[7], "caps: vbo=1 pbo=1 npot=1 texture_units=4 nv_combine4=0 ati_combine3=1 fbo=1");

    r = glinfo("--windowed --fixed", {"MESA_EXTENSION_OVERRIDE=-GL_NV_texture_env_combine4 "
                                      "-GL_ATI_texture_env_combine3"});
    lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], "Using 4 texture units");
}

TEST(DemoWindow, MissingExtensionsLogTheirNoLines) {
    const ProcessResult r =
        glinfo("--windowed", {"MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_non_power_of_two",
                              "QV_HIDE_GL_EXTENSIONS=GL_ARB_vertex_buffer_object "
                              "GL_EXT_framebuffer_object"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = split_lines(r.out);
    // An undetected extension changes the wording of its line but does not remove it, so the
    // indices match those of a full report.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "No VBO support.");
    // NPOT hidden lowers the version to 1.5: pixel buffers are then too slow to use.
    EXPECT_EQ(lines[2],
              "PBO support detected, but it may be slow (opengl version is lower than 2.1), so i "
              "disable it. Use -forcepbo to enable it.");
    EXPECT_EQ(lines[3], "No NPOT texture support.");
    EXPECT_EQ(lines[4], "No EXT_framebuffer_object support.");
    EXPECT_EQ(lines[7], "caps: vbo=0 pbo=0 npot=0 texture_units=4 nv_combine4=0 ati_combine3=0 fbo=0");
}

TEST(DemoWindow, PixelBuffersAtOpenGl20) {
    const std::vector<std::string> env = {"MESA_EXTENSION_OVERRIDE=-GL_ARB_pixel_buffer_object"};
    ProcessResult r = glinfo("--windowed --novbo", {"MESA_GL_VERSION_OVERRIDE=2.0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    // Without the VBO line the later ones move up by one: PBO from index 2 to 1, caps from 7 to 6.
    ASSERT_EQ(lines.size(), 7u);  // no VBO line without the option
    EXPECT_EQ(lines[1],
              "PBO support detected, but it may be slow (opengl version is lower than 2.1), so i "
              "disable it. Use -forcepbo to enable it.");
    // The version stays at 2.0, below the 2.1 limit, so the option alone turns pbo to 1.
    r = glinfo("--windowed --novbo --forcepbo", {"MESA_GL_VERSION_OVERRIDE=2.0"});
    lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "PBO support detected.");
    EXPECT_EQ(lines[6], "caps: vbo=0 pbo=1 npot=1 texture_units=4 nv_combine4=0 ati_combine3=0 fbo=1");

    // This run keeps the driver's own version and hides the extension, so the answer is a plain
    // no, not the slow warning.
    r = glinfo("--windowed --novbo", env);
    lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "No PBO support.");
}

// Buffer objects became core in OpenGL 1.5, so a 1.4 context can offer them only through the ARB
// extension, and detection must still succeed.
TEST(DemoWindow, VboAliasedWithoutOpenGl15) {
    const ProcessResult r = glinfo("--windowed", {"MESA_GL_VERSION_OVERRIDE=1.4"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "VBO support detected.");
}

TEST(DemoWindow, OffscreenWithoutDisplay) {
    // The EGL libraries behind the offscreen driver are unloaded before exit, so
    // leak reports from inside them cannot be attributed: no leak check here.
    const ProcessResult r = glinfo("--windowed", {"DISPLAY=", "SDL_VIDEODRIVER=offscreen",
                                                  kNoLeakCheck});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], "Using GLSL shaders.");
}

}  // namespace
}  // namespace qvtest
