// GL errors: the sample demo loads and draws without a single GL error in both
// drawing paths and in every fallback the software renderer can fake, with
// QV_CHECK_GL_ERRORS=1 checking after every loader step and every clip; and
// the check itself names the place of an error it finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "display/gl_check.h"
#include "gl/material_gl_context.h"
#include "loader/loader.h"
#include "support/process.h"

namespace qvtest {
namespace {

const std::string kSampleDemo = std::string(QV_BINARY_DIR) + "/demo/qvdemo.dpk";
// A dozen times spread over the 70 s of the demo, off its scene cuts.
constexpr const char* kTimes = "250,830,1410,1990,2570,3150,3730,4310,4890,5470,6050,6630";
constexpr int kFrames = 12;

struct Fallback {
    const char* name;
    std::vector<std::string> env;
    const char* args;
};


const std::vector<Fallback>& fallbacks() {
    static const std::vector<Fallback> all = {
        {"full_driver", {}, ""},
        {"copy_method", {"QV_HIDE_GL_EXTENSIONS=GL_EXT_framebuffer_object"}, ""},
        {"no_vertex_buffers", {}, " --novbo"},
        {"no_pixel_buffers", {"MESA_EXTENSION_OVERRIDE=-GL_ARB_pixel_buffer_object"}, ""},
        {"no_npot_textures", {"MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_non_power_of_two"}, ""},
        {"gl20_pixel_buffers_forced", {"MESA_GL_VERSION_OVERRIDE=2.0"}, " --forcepbo"},
        {"gl14_pixel_buffers_forced", {"MESA_GL_VERSION_OVERRIDE=1.4"}, " --forcepbo"},
        // Without a display: an EGL context.
        {"gl20_pixel_buffers_forced_offscreen",
         {"MESA_GL_VERSION_OVERRIDE=2.0", "DISPLAY=", "SDL_VIDEODRIVER=offscreen", kNoLeakCheck},
         " --forcepbo"},
        {"no_three_operand_combiner",
         {"QV_HIDE_GL_EXTENSIONS=GL_NV_texture_env_combine4 GL_ATI_texture_env_combine3"}, ""},
    };
    return all;
}

// Lines of standard error that report a GL error.
std::vector<std::string> gl_error_lines(const std::string& err) {
    std::vector<std::string> out;
    for (const std::string& line : split_lines(err)) {
        if (line.rfind("GL error ", 0) == 0) out.push_back(line);
    }
    return out;
}

struct PathCase {
    Fallback fallback;
    bool fixed;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.fallback.name << (c.fixed ? " fixed" : " glsl"); }

class SampleDemoGlErrors : public ::testing::TestWithParam<PathCase> {};

TEST_P(SampleDemoGlErrors, NoneInTwelveFrames) {
    const PathCase& c = GetParam();
    ASSERT_TRUE(std::filesystem::exists(kSampleDemo)) << "the default build makes " << kSampleDemo;
    TempDir dir;
    std::vector<std::string> env = c.fallback.env;
    env.push_back("QV_CHECK_GL_ERRORS=1");
    const ProcessResult r =
        run_command(shell_quote(tool_path()) + " render " + shell_quote(kSampleDemo) + " --time " + kTimes +
                        " --size 160x90 -o " + shell_quote(dir.file("frame.png")) + (c.fixed ? " --fixed" : "") +
                        c.fallback.args,
                    "", env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> errors = gl_error_lines(r.err);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(r.err.find("nothing is drawn"), std::string::npos) << r.err;
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) pictures += entry.is_regular_file();
    EXPECT_EQ(pictures, kFrames);
}

std::vector<PathCase> path_cases() {
    std::vector<PathCase> out;
    for (const Fallback& f : fallbacks()) {
        out.push_back({f, true});
        out.push_back({f, false});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, SampleDemoGlErrors, ::testing::ValuesIn(path_cases()),
                         [](const ::testing::TestParamInfo<PathCase>& info) {
                             return std::string(info.param.fallback.name) + (info.param.fixed ? "_fixed" : "_glsl");
                         });

// A wireframe material with a line width of 0 makes glLineWidth fail in both
// paths: the check names the frame time, the track, the clip and its scene,
// once; without the variable nothing is said.
TEST(GlErrorCheck, NamesTheClipOfTheFirstError) {
    TempDir dir;
    const std::string src = dir.file("src");
    std::filesystem::create_directories(src);
    std::string doc = R"(<Demo title="line width 0"><Items>
<Material name="lines"><wireframe value="1"/><linewidth type="static" value="0"/><red type="static" value="1"/></Material>
<Genmesh name="grid" type="1"/>
<Scene name="grid"><o type="1" object="1" material="1"/></Scene>
<Track1><c id="0" length="20" type="0"/><c id="1" length="100" type="0"/></Track1>
</Items></Demo>)";
    write_file(dir.file("doc.xml"), doc);
    for (const char* path : {" --fixed", ""}) {
        SCOPED_TRACE(path);
        const std::string cmd = shell_quote(tool_path()) + " render " + shell_quote(dir.file("doc.xml")) +
                                " --time 10,50,60 --size 64x36 -o " + shell_quote(dir.file("f.png")) + path;
        ProcessResult r = run_command(cmd, "", {"QV_CHECK_GL_ERRORS=1"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<std::string> errors = gl_error_lines(r.err);
        ASSERT_EQ(errors.size(), 1u) << r.err;
        EXPECT_EQ(errors[0].rfind("GL error GL_INVALID_VALUE (0x0501) in the frame at time 50, track 1, clip 2 "
                                  "(kind 0, scene 1 \"grid\")",
                                  0),
                  0u)
            << errors[0];
        r = run_command(cmd, "", {"QV_CHECK_GL_ERRORS=0"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(gl_error_lines(r.err).empty()) << r.err;
    }
}

// In the loader, the check after each step names the item: its number, its
// document and its element and name. Only the first error is logged.
class GlErrorCheckSteps : public qv::materialtest::GlContextTest {};

TEST_F(GlErrorCheckSteps, NamesTheItemOfTheFirstError) {
    qv::DemoLoader loader;
    qv::load_document(loader, R"(<d title="steps"><s><Light name="key"/><Bitmap filename="sky.png"/>)"
                              R"(<Light name="rim"/></s></d>)");
    qv::gl_check_start("before loading");
    const qv::GlCaps caps{};
    const qv::LoadOptions options{};
    qv::step_loader(loader, nullptr, caps, options);
    EXPECT_TRUE(lines_.empty()) << lines_.front();
    glLineWidth(-1.0f);  // stands for a failing call inside the next item
    qv::step_loader(loader, nullptr, caps, options);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0].rfind("GL error GL_INVALID_VALUE (0x0501) after loading item 2 of \"steps\": Bitmap \"sky.png\"", 0),
              0u)
        << lines_[0];
    glLineWidth(-1.0f);
    qv::step_loader(loader, nullptr, caps, options);
    qv::gl_check("after the last item");
    EXPECT_EQ(lines_.size(), 1u);
    qv::gl_check_stop();
    EXPECT_FALSE(qv::gl_check_on());
    while (glGetError() != GL_NO_ERROR) {
    }
    qv::destroy_document(loader, caps);
}

}  // namespace
}  // namespace qvtest
