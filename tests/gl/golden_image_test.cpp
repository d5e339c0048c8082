// Golden images: each document under tests/golden is rendered with qvtool render
// in both drawing paths and compared with the committed pictures. Set
// QV_UPDATE_GOLDEN_IMAGES=1 (scripts/update-golden-images) to write the renders
// over the committed pictures instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <array>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/process.h"

using qvtest::ProcessResult;
using qvtest::read_file;
using qvtest::run_command;
using qvtest::shell_quote;
using qvtest::TempDir;
using qvtest::tool_path;
using qvtest::write_file;

namespace {

const std::string kGoldenDir = std::string(QV_SOURCE_DIR) + "/tests/golden";
constexpr const char* kSize = "128x72";
constexpr const char* kTime = "50";
constexpr const char* kNoThreeOperandCombiner =
    "QV_HIDE_GL_EXTENSIONS=GL_NV_texture_env_combine4 GL_ATI_texture_env_combine3";
constexpr const char* kNoNvCombiner = "QV_HIDE_GL_EXTENSIONS=GL_NV_texture_env_combine4";
constexpr const char* kNoBufferObjects = "QV_HIDE_GL_EXTENSIONS=GL_ARB_vertex_buffer_object";
// Render targets then use the copy method.
constexpr const char* kNoFramebufferObjects = "QV_HIDE_GL_EXTENSIONS=GL_EXT_framebuffer_object";

enum class Path { Fixed, Glsl };

using Image = qvtest::Picture;
using qvtest::decode_png;

// How far two pictures are apart: pixels with a channel differing by more
// than the tolerance, and the largest channel difference seen.
struct Difference {
    bool same_size = false;
    int pixels_beyond = 0;
    int largest = 0;
};

Difference compare(const Image& a, const Image& b, int tolerance) {
    Difference d;
    d.same_size = a.w == b.w && a.h == b.h && !a.empty();
    if (!d.same_size) return d;
    for (std::size_t p = 0; p < a.px.size(); p += 3) {
        bool beyond = false;
        for (std::size_t c = 0; c < 3; ++c) {
            const int diff = std::abs(int(a.px[p + c]) - int(b.px[p + c]));
            if (diff > d.largest) d.largest = diff;
            if (diff > tolerance) beyond = true;
        }
        if (beyond) ++d.pixels_beyond;
    }
    return d;
}

// Each channel within 3, and a handful of edge pixels allowed beyond that, for
// rasteriser changes between driver versions.
constexpr int kTolerance = 3;
constexpr int kPixelsAllowedBeyond = 8;

::testing::AssertionResult close_enough(const Image& actual, const Image& expected, int tolerance,
                                        int allowed, const std::string& what) {
    const Difference d = compare(actual, expected, tolerance);
    if (!d.same_size) {
        return ::testing::AssertionFailure() << what << ": size " << actual.w << "x" << actual.h
                                             << " against " << expected.w << "x" << expected.h;
    }
    if (d.pixels_beyond > allowed) {
        return ::testing::AssertionFailure() << what << ": " << d.pixels_beyond << " pixels differ by more than "
                                             << tolerance << " (largest difference " << d.largest << ")";
    }
    return ::testing::AssertionSuccess();
}

// The shared model entries, cube faces and canvases (64 x 64 and 128 x 64 grey
// bitmaps for render targets), built once per test program.
class Assets {
public:
    static const Assets& get() {
        static Assets assets;
        return assets;
    }
    std::vector<std::pair<std::string, std::string>> entries;  // package entry name, bytes
    std::string error;

private:
    Assets() {
        for (const char* mesh : {"sphere", "quad"}) {
            const std::string out = dir_.file(std::string(mesh) + ".mdl");
            const ProcessResult r = run_command(shell_quote(tool_path()) + " obj2model " +
                                                shell_quote(kGoldenDir + "/assets/" + mesh + ".obj") + " " +
                                                shell_quote(out));
            if (r.exit_code != 0) error += "qvtool obj2model failed: " + r.err;
            entries.emplace_back(std::string(mesh) + ".mdl", read_file(out));
        }
        for (const char* image : {"face_xp", "face_xn", "face_yp", "face_yn", "face_zp", "face_zn", "canvas",
                                  "canvas_wide"}) {
            const std::string name = std::string(image) + ".png";
            entries.emplace_back(name, read_file(kGoldenDir + "/assets/" + name));
        }
    }
    TempDir dir_;
};

// One document made into a package with the shared assets, and its renders.
class GoldenDocument {
public:
    explicit GoldenDocument(const std::string& name) : name_(name) {
        const Assets& assets = Assets::get();
        error_ = assets.error;
        const std::string src = dir_.file("src");
        std::filesystem::create_directories(src);
        for (const auto& [entry, bytes] : assets.entries) write_file(src + "/" + entry, bytes);
        const ProcessResult c = run_command(shell_quote(tool_path()) + " compress " +
                                            shell_quote(kGoldenDir + "/" + name + ".xml") + " " +
                                            shell_quote(src + "/demo.xmlz"));
        const ProcessResult p = run_command(shell_quote(tool_path()) + " pack " + shell_quote(package()) + " " +
                                            shell_quote(src));
        if (c.exit_code != 0) error_ += "qvtool compress failed: " + c.err;
        if (p.exit_code != 0) error_ += "qvtool pack failed: " + p.err;
    }
    std::string package() const { return dir_.file(name_ + ".dpk"); }
    const std::string& setup_error() const { return error_; }

    // Renders the frame into `file` in the document's directory. Returns the
    // picture's bytes, or empty with the reason in `failure`. `wrapper` runs
    // qvtool under another program.
    std::string render(Path path, const std::vector<std::string>& env, bool novbo, const std::string& file,
                       std::string& failure, const std::string& size = kSize, const std::string& wrapper = "") const {
        const std::string out = dir_.file(file);
        std::string cmd = wrapper + shell_quote(tool_path()) + " render " + shell_quote(package()) + " --time " +
                          kTime + " --size " + size + " -o " + shell_quote(out);
        if (path == Path::Fixed) cmd += " --fixed";
        if (novbo) cmd += " --novbo";
        const ProcessResult r = run_command(cmd, "", env);
        if (r.exit_code != 0) {
            failure = "qvtool render failed (" + std::to_string(r.exit_code) + "): " + r.err;
            return {};
        }
        return read_file(out);
    }

private:
    std::string name_;
    std::string error_;
    TempDir dir_;
};

const char* path_name(Path p) { return p == Path::Fixed ? "fixed" : "glsl"; }

// Keeps a picture that failed its comparison where it can be looked at.
std::string keep_actual(const std::string& file, const std::string& bytes) {
    const std::string dir = std::string(QV_BINARY_DIR) + "/golden-actual";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + file;
    write_file(path, bytes);
    return path;
}

bool updating() {
    const char* v = std::getenv("QV_UPDATE_GOLDEN_IMAGES");
    return v != nullptr && *v != '\0' && *v != '0';
}

struct GoldenCase {
    const char* doc;
    Path path;
    const char* variant;  // "" or the middle part of the expected file's name
    const char* env;      // nullptr or one environment entry for the render
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.doc << " " << path_name(c.path) << (c.env != nullptr ? std::string(" ") + c.env : std::string());
}

std::string expected_file(const GoldenCase& c) {
    std::string name = c.doc;
    if (*c.variant != '\0') name += std::string(".") + c.variant;
    return name + "." + path_name(c.path) + ".png";
}

// The render-target documents: a 2D texture target, a half-screen target, a
// cube-map target and the 3 x 2 grid.
const char* const kTargetDocuments[] = {"target_2d", "target_half", "target_cube", "target_grid"};

std::vector<GoldenCase> golden_cases() {
    std::vector<GoldenCase> cases;
    for (const char* doc : {"plain_colour", "one_light", "two_lights", "fog", "blend", "combine_stage1",
                            "combine_stage2", "three_stages", "sphere_map", "cube_map", "wireframe", "target_2d",
                            "target_half", "target_cube", "target_grid", "text", "manip_grid", "manip_linear",
                            "manip_wave", "manip_placement", "manip_centroid", "visibility", "time_offset",
                            "face_camera", "user_shader"}) {
        cases.push_back({doc, Path::Fixed, "", nullptr});
        cases.push_back({doc, Path::Glsl, "", nullptr});
    }
    // Without a three-operand combiner the third texture is added in a second pass.
    cases.push_back({"three_stages", Path::Fixed, "twopass", kNoThreeOperandCombiner});
    // Without framebuffer objects the targets are drawn in the back buffer and copied.
    for (const char* doc : kTargetDocuments) {
        cases.push_back({doc, Path::Fixed, "copy", kNoFramebufferObjects});
        cases.push_back({doc, Path::Glsl, "copy", kNoFramebufferObjects});
    }
    return cases;
}

class GoldenImage : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenImage, MatchesTheCommittedPicture) {
    const GoldenCase& c = GetParam();
    const GoldenDocument doc(c.doc);
    ASSERT_EQ(doc.setup_error(), "");
    std::vector<std::string> env;
    if (c.env != nullptr) env.push_back(c.env);
    std::string failure;
    const std::string file = expected_file(c);
    const std::string bytes = doc.render(c.path, env, false, file, failure);
    ASSERT_FALSE(bytes.empty()) << failure;
    const std::string expected_path = kGoldenDir + "/" + file;
    if (updating()) {
        write_file(expected_path, bytes);
        GTEST_SKIP() << "wrote " << expected_path;
    }
    const Image expected = decode_png(read_file(expected_path));
    ASSERT_FALSE(expected.empty()) << "no picture at " << expected_path;
    const Image actual = decode_png(bytes);
    const ::testing::AssertionResult ok = close_enough(actual, expected, kTolerance, kPixelsAllowedBeyond, file);
    EXPECT_TRUE(ok) << "actual picture kept at " << (ok ? std::string() : keep_actual(file, bytes));
}

std::string case_name(const ::testing::TestParamInfo<GoldenCase>& info) {
    std::string name = info.param.doc;
    if (*info.param.variant != '\0') name += std::string("_") + info.param.variant;
    return name + "_" + path_name(info.param.path);
}

INSTANTIATE_TEST_SUITE_P(Documents, GoldenImage, ::testing::ValuesIn(golden_cases()), case_name);

// The colours the documents' comments promise, worked out by hand from the
// material settings, at chosen places: the most frequent colour (rank 0) or the
// second most frequent (rank 1) of a small square around the place, so that the
// check does not hang on exact edges.
enum PathMask { kFixedOnly = 1, kGlslOnly = 2, kBothPaths = 3 };

struct ChosenColour {
    int x, y, half, rank;
    int r, g, b;
    int paths = kBothPaths;
};

std::array<int, 3> frequent_colour(const Image& im, const ChosenColour& c) {
    std::map<std::array<int, 3>, int> counts;
    for (int y = c.y - c.half; y <= c.y + c.half; ++y) {
        for (int x = c.x - c.half; x <= c.x + c.half; ++x) {
            if (x < 0 || y < 0 || x >= im.w || y >= im.h) continue;
            const std::size_t p = (static_cast<std::size_t>(y) * im.w + x) * 3;
            ++counts[{im.px[p], im.px[p + 1], im.px[p + 2]}];
        }
    }
    std::vector<std::pair<int, std::array<int, 3>>> order;
    for (const auto& [colour, n] : counts) order.emplace_back(-n, colour);
    std::sort(order.begin(), order.end());
    if (static_cast<std::size_t>(c.rank) >= order.size()) return {-1, -1, -1};
    return order[static_cast<std::size_t>(c.rank)].second;
}

struct ColourCase {
    const char* doc;
    std::vector<ChosenColour> colours;
    bool copy_method_too = false;  // render targets: also without framebuffer objects
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.doc; }

class WorkedOutColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(WorkedOutColours, AppearInBothPaths) {
    const ColourCase& c = GetParam();
    const GoldenDocument doc(c.doc);
    ASSERT_EQ(doc.setup_error(), "");
    std::vector<std::vector<std::string>> methods = {{}};
    if (c.copy_method_too) methods.push_back({kNoFramebufferObjects});
    for (const std::vector<std::string>& env : methods) {
        for (Path path : {Path::Fixed, Path::Glsl}) {
            std::string failure;
            const Image im = decode_png(doc.render(path, env, false, "picture.png", failure));
            ASSERT_FALSE(im.empty()) << failure;
            const int mask = path == Path::Fixed ? kFixedOnly : kGlslOnly;
            for (const ChosenColour& want : c.colours) {
                if ((want.paths & mask) == 0) continue;
                const std::array<int, 3> got = frequent_colour(im, want);
                const bool close = std::abs(got[0] - want.r) <= kTolerance &&
                                   std::abs(got[1] - want.g) <= kTolerance && std::abs(got[2] - want.b) <= kTolerance;
                EXPECT_TRUE(close) << path_name(path) << (env.empty() ? "" : " " + env[0]) << " at " << want.x << ","
                                   << want.y << " rank " << want.rank << ": " << got[0] << " " << got[1] << " "
                                   << got[2] << ", want " << want.r << " " << want.g << " " << want.b;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, WorkedOutColours,
    ::testing::Values(
        // Unlit base colours on a clear colour of 0.5.
        ColourCase{"plain_colour", {{64, 27, 4, 0, 255, 128, 64}, {64, 62, 3, 0, 51, 102, 255}, {3, 3, 2, 0, 128, 128, 128}}},
        // Source (0.4 0.2 0.8) with alpha 0.5 over 128/255 by blend functions 0 to 4.
        ColourCase{"blend",
                   {{15, 36, 4, 0, 115, 89, 166},
                    {39, 36, 4, 0, 230, 179, 255},
                    {64, 36, 4, 0, 102, 51, 204},
                    {89, 36, 4, 0, 166, 115, 255},
                    {113, 36, 4, 0, 77, 102, 25}}},
        // Bricks (255 127 63) and mortar (51 102 153) against base colour (0.6 0.8 0.4)
        // with alpha 0.5, alpha-blended over 128: functions 0 to 3.
        ColourCase{"combine_stage1",
                   {{18, 36, 10, 0, 141, 115, 77},
                    {18, 36, 10, 1, 80, 105, 95},
                    {49, 36, 10, 0, 153, 102, 25},
                    {49, 36, 10, 1, 31, 82, 61},
                    {79, 36, 10, 0, 255, 127, 63},
                    {79, 36, 10, 1, 51, 102, 153},
                    {110, 36, 10, 0, 255, 255, 165},
                    {110, 36, 10, 1, 204, 255, 255}}},
        // Linear fog from 3 to 20: the nearest sphere unfogged (1 0.2 0.1); the
        // green (0.1 0.8 0.2) squares at distances 11 and 19 with 8/17 and 16/17
        // of white fog.
        ColourCase{"fog",
                   {{19, 19, 2, 0, 255, 51, 26}, {64, 53, 4, 0, 133, 228, 147}, {109, 53, 4, 0, 241, 252, 243}}},
        // The targets' pictures on the screen, with framebuffer objects and copied from the back buffer.
        // The 2D target on a square 37 pixels wide: the orange sphere in the middle, the target's clear
        // colour (0.1 0.2 0.6) near its corner, the screen's grey outside it.
        ColourCase{"target_2d", {{64, 36, 2, 0, 255, 128, 64}, {49, 21, 2, 0, 26, 51, 153}, {10, 36, 2, 0, 128, 128, 128}},
                   true},
        // The half-screen target (64 x 36) on a 16:9 rectangle 49 x 28 pixels.
        ColourCase{"target_half",
                   {{64, 36, 2, 0, 255, 128, 64}, {42, 25, 1, 0, 26, 51, 153}, {10, 36, 2, 0, 128, 128, 128}},
                   true},
        // The mirror (radius 28 pixels) reflects the cube's +z face in its middle, and where its normal turns
        // 45 degrees right, left, up and down the +x, -x, +y and -y faces.
        ColourCase{"target_cube",
                   {{64, 36, 2, 0, 0, 0, 255},
                    {84, 36, 1, 0, 255, 0, 0},
                    {44, 36, 1, 0, 0, 255, 255},
                    {64, 16, 1, 0, 0, 255, 0},
                    {64, 56, 1, 0, 255, 0, 255}},
                   true},
        // The grid bitmap on a 2:1 rectangle (x 33 ... 95, y 21 ... 51): tile centres at x 41, 56, 72 and
        // y 28 (views 0-2) and 44 (views 3-5); the right quarter, outside the tiles, the clear colour.
        ColourCase{"target_grid",
                   {{41, 28, 3, 0, 255, 255, 0},
                    {56, 28, 3, 0, 0, 0, 255},
                    {72, 28, 3, 0, 0, 255, 0},
                    {41, 44, 3, 0, 255, 0, 255},
                    {56, 44, 3, 0, 0, 255, 255},
                    {72, 44, 3, 0, 255, 0, 0},
                    {87, 36, 2, 0, 26, 51, 153}},
                   true},
        // Glyphs at x -1.6, -0.4 and 1.6 (15.4 pixels a unit): "A" yellow, "B" green, a gap for the
        // space, "C" in its glyph bitmap's blue instead of the material's grey canvas.
        ColourCase{"text",
                   {{39, 36, 1, 0, 255, 204, 51}, {58, 36, 2, 0, 0, 255, 0}, {76, 36, 1, 0, 128, 128, 128},
                    {89, 36, 1, 0, 0, 0, 255}}},
        // Grid array: 3 x 2 squares (the counts 3.9 and 2.2 truncated), none in a fourth column at x 3.
        ColourCase{"manip_grid",
                   {{41, 48, 1, 0, 255, 128, 64}, {64, 48, 1, 0, 255, 128, 64}, {87, 48, 1, 0, 255, 128, 64},
                    {41, 24, 1, 0, 255, 128, 64}, {64, 24, 1, 0, 255, 128, 64}, {87, 24, 1, 0, 255, 128, 64},
                    {110, 24, 2, 0, 128, 128, 128}, {52, 36, 1, 0, 128, 128, 128}}},
        // Linear array: the fourth bar (half-height 0.75) reaches y 0.7, the first (0.3) does not.
        ColourCase{"manip_linear",
                   {{36, 36, 1, 0, 0, 255, 255}, {55, 36, 1, 0, 0, 255, 255}, {73, 36, 1, 0, 0, 255, 255},
                    {92, 36, 1, 0, 0, 255, 255}, {92, 25, 1, 0, 0, 255, 255}, {36, 25, 1, 0, 128, 128, 128}}},
        // Vertex placement: spheres at x -1 and 2, y -1.5 and 1.5; none in the middle.
        ColourCase{"manip_placement",
                   {{49, 13, 1, 0, 255, 128, 64}, {49, 59, 1, 0, 255, 128, 64}, {95, 13, 1, 0, 255, 128, 64},
                    {95, 59, 1, 0, 255, 128, 64}, {64, 36, 2, 0, 128, 128, 128}}},
        // Centroid push: the grid, 45 pixels wide, centred; unpushed it would cover x 64 ... 109, y 36 ... 81.
        ColourCase{"manip_centroid",
                   {{64, 36, 2, 0, 51, 102, 255}, {47, 19, 1, 0, 51, 102, 255}, {94, 36, 2, 0, 128, 128, 128},
                    {64, 66, 2, 0, 128, 128, 128}}},
        // Visibility 0.9999999: not drawn; none and exactly 1: drawn.
        ColourCase{"visibility",
                   {{33, 36, 2, 0, 128, 128, 128}, {64, 36, 2, 0, 255, 128, 64}, {95, 36, 2, 0, 255, 128, 64}}},
        // Time offsets -50.5, 0 and 50 at clip time 50: x -2, 0 and 2.
        ColourCase{"time_offset",
                   {{33, 17, 1, 0, 255, 255, 0}, {64, 36, 1, 0, 0, 255, 0}, {95, 55, 1, 0, 0, 255, 255},
                    {64, 18, 1, 0, 128, 128, 128}}},
        // The facing square projects to an upright 21 x 21 square around (20, 45): points 8 pixels from its
        // centre along the diagonals lie inside it, which they would not in a square turned by the roll.
        ColourCase{"face_camera",
                   {{20, 45, 1, 0, 255, 255, 0}, {12, 37, 1, 0, 255, 255, 0}, {28, 37, 1, 0, 255, 255, 0},
                    {12, 53, 1, 0, 255, 255, 0}, {28, 53, 1, 0, 255, 255, 0}, {55, 25, 1, 0, 0, 255, 255}}},
        // The own shader: the normal towards the camera (0 0 1) gives (0.25 0.5 1) in the middle pixel (the
        // normals around it turn away); fixed function draws the base colour.
        ColourCase{"user_shader", {{64, 36, 0, 0, 64, 128, 255, kGlslOnly}, {64, 36, 2, 0, 255, 77, 77, kFixedOnly}}},
        // Light 2 without light 1: unlit, the base colour everywhere on the sphere.
        ColourCase{"second_light_alone", {{64, 36, 4, 0, 255, 153, 51}, {50, 25, 2, 0, 255, 153, 51}}}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.doc); });

// Pictures that the two paths, or two fixed-function set-ups, must draw alike.
struct AgreementCase {
    const char* doc;
    int tolerance;
    int allowed;
};

void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.doc; }

class PathsAgree : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(PathsAgree, FixedFunctionAndShadersDrawTheSamePicture) {
    const AgreementCase& c = GetParam();
    const GoldenDocument doc(c.doc);
    ASSERT_EQ(doc.setup_error(), "");
    std::string failure;
    const std::string fixed = doc.render(Path::Fixed, {}, false, "fixed.png", failure);
    ASSERT_FALSE(fixed.empty()) << failure;
    const std::string glsl = doc.render(Path::Glsl, {}, false, "glsl.png", failure);
    ASSERT_FALSE(glsl.empty()) << failure;
    const std::string file = std::string(c.doc) + ".agreement";
    const ::testing::AssertionResult ok = close_enough(decode_png(glsl), decode_png(fixed), c.tolerance, c.allowed,
                                                       std::string(c.doc) + " glsl against fixed");
    EXPECT_TRUE(ok) << (ok ? std::string()
                           : "pictures kept at " + keep_actual(file + ".fixed.png", fixed) + " and " +
                                 keep_actual(file + ".glsl.png", glsl));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, PathsAgree,
    ::testing::Values(AgreementCase{"plain_colour", kTolerance, kPixelsAllowedBeyond},
                      AgreementCase{"one_light", kTolerance, kPixelsAllowedBeyond},
                      AgreementCase{"two_lights", kTolerance, kPixelsAllowedBeyond},
                      AgreementCase{"blend", kTolerance, kPixelsAllowedBeyond},
                      AgreementCase{"combine_stage1", kTolerance, kPixelsAllowedBeyond},
                      // The colour of every stage-2 function and of the third stage
                      // (their alpha differs, which opaque blending does not show).
                      AgreementCase{"combine_stage2", kTolerance, kPixelsAllowedBeyond},
                      AgreementCase{"three_stages", kTolerance, kPixelsAllowedBeyond},
                      AgreementCase{"sphere_map", kTolerance, kPixelsAllowedBeyond},
                      AgreementCase{"cube_map", kTolerance, kPixelsAllowedBeyond},
                      // A material with light 2 alone is unlit in both paths.
                      AgreementCase{"second_light_alone", kTolerance, kPixelsAllowedBeyond},
                      // Fixed-function fog follows the eye distance, the shader the
                      // window depth: close, not equal.
                      AgreementCase{"fog", 12, 40}),
    [](const ::testing::TestParamInfo<AgreementCase>& info) { return std::string(info.param.doc); });

// The reports in valgrind's output about memory the program allocated itself:
// one of the first frames of the block's allocation is the program's own code
// (the system libraries have reports about memory of their own).
std::vector<std::string> own_memory_errors(const std::string& valgrind_output) {
    constexpr int kAllocationFrames = 6;  // allocator, standard library helpers, the caller
    std::vector<std::string> reports;
    std::string block;
    auto flush = [&] {
        std::size_t at = block.find("Address ");
        for (int frame = 0; at != std::string::npos && frame <= kAllocationFrames; ++frame) {
            at = block.find('\n', at);
            if (at == std::string::npos) break;
            ++at;
            const std::size_t line_end = block.find('\n', at);
            if (block.substr(at, line_end - at).find(" qv::") != std::string::npos) {
                reports.push_back(block);
                break;
            }
        }
        block.clear();
    };
    // Lines look like "==PID== text"; an empty text ends a report.
    for (const std::string& line : qvtest::split_lines(valgrind_output)) {
        const std::size_t end = line.rfind("==", 0) == 0 ? line.find("==", 2) : std::string::npos;
        if (end == std::string::npos) continue;
        std::string text = line.substr(end + 2);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
        if (text.empty()) {
            flush();
        } else {
            block += text + "\n";
        }
    }
    flush();
    return reports;
}

// A half-screen target whose rows are not a multiple of 4 bytes long (83 x 45
// in a 166 x 90 window): its texture must be uploaded from the target's pixel
// buffer as tightly packed rows. valgrind reports a read past the buffer's end.
TEST(HalfScreenTarget, UploadReadsOnlyTheTargetsPixels) {
#ifdef QV_SANITIZE_BUILD
    GTEST_SKIP() << "valgrind does not run sanitizer builds";
#endif
    if (run_command("valgrind --version").exit_code != 0) GTEST_SKIP() << "valgrind is not installed";
    const GoldenDocument doc("target_half");
    ASSERT_EQ(doc.setup_error(), "");
    TempDir out;
    // The software rasteriser without a code generator runs much faster under valgrind.
    const ProcessResult r = run_command("valgrind --num-callers=30 " + shell_quote(tool_path()) + " render " +
                                            shell_quote(doc.package()) + " --time 50 --size 166x90 --fixed -o " +
                                            shell_quote(out.file("odd.png")),
                                        "", {"GALLIUM_DRIVER=softpipe"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> reports = own_memory_errors(r.err);
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST(FixedFunctionPasses, TwoPassFallbackAndBothCombinersDrawTheSinglePassPicture) {
    const GoldenDocument doc("three_stages");
    ASSERT_EQ(doc.setup_error(), "");
    std::string failure;
    const std::string nv = doc.render(Path::Fixed, {}, false, "nv.png", failure);
    ASSERT_FALSE(nv.empty()) << failure;
    const std::string ati = doc.render(Path::Fixed, {kNoNvCombiner}, false, "ati.png", failure);
    ASSERT_FALSE(ati.empty()) << failure;
    const std::string two = doc.render(Path::Fixed, {kNoThreeOperandCombiner}, false, "two.png", failure);
    ASSERT_FALSE(two.empty()) << failure;
    EXPECT_TRUE(close_enough(decode_png(ati), decode_png(nv), kTolerance, kPixelsAllowedBeyond, "ati against nv"));
    EXPECT_TRUE(close_enough(decode_png(two), decode_png(nv), kTolerance, kPixelsAllowedBeyond, "two passes against nv"));
}

// Buffer objects change where the vertices come from, never the picture.
struct BufferCase {
    const char* doc;
    Path path;
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.doc << " " << path_name(c.path); }

class BufferObjects : public ::testing::TestWithParam<BufferCase> {};

TEST_P(BufferObjects, OnAndOffDrawIdenticalPictures) {
    const BufferCase& c = GetParam();
    const GoldenDocument doc(c.doc);
    ASSERT_EQ(doc.setup_error(), "");
    std::string failure;
    const std::string with = doc.render(c.path, {}, false, "with.png", failure);
    ASSERT_FALSE(with.empty()) << failure;
    const std::string hidden = doc.render(c.path, {kNoBufferObjects}, false, "hidden.png", failure);
    ASSERT_FALSE(hidden.empty()) << failure;
    const std::string switched_off = doc.render(c.path, {}, true, "off.png", failure);
    ASSERT_FALSE(switched_off.empty()) << failure;
    const Image a = decode_png(with);
    EXPECT_TRUE(a.w > 0 && a.px == decode_png(hidden).px) << "extension hidden";
    EXPECT_TRUE(a.w > 0 && a.px == decode_png(switched_off).px) << "switched off";
}

INSTANTIATE_TEST_SUITE_P(Documents, BufferObjects,
                         ::testing::Values(BufferCase{"plain_colour", Path::Fixed},
                                           BufferCase{"plain_colour", Path::Glsl},
                                           BufferCase{"three_stages", Path::Fixed},
                                           BufferCase{"three_stages", Path::Glsl},
                                           BufferCase{"wireframe", Path::Fixed},
                                           BufferCase{"wireframe", Path::Glsl},
                                           // Wave-deformed models: the deformed copy in buffers of its own.
                                           BufferCase{"manip_wave", Path::Fixed},
                                           BufferCase{"manip_wave", Path::Glsl}),
                         [](const ::testing::TestParamInfo<BufferCase>& info) {
                             return std::string(info.param.doc) + "_" + path_name(info.param.path);
                         });

}  // namespace
