// The player as a whole, run in a folder of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tool/image_file.h"
#include "tool/package_writer.h"
#include "package/package.h"
#include "support/player.h"
#include "support/process.h"

namespace qvtest {
namespace {

const std::string kRuler(74, '=');

TEST(Player, EmptyFolderEndsAfterNoPackageLine) {
    TempDir dir;
    const PlayerResult r = run_player(dir.path(), {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(r.launcher_seen) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> expected = {
        "Quorvane Engine v1.6",
        "Starting demo!",
        kRuler,
        "VBO support detected.",
        "PBO support detected.",
        "NPOT texture support detected.",
        "EXT_framebuffer_object support detected.",
        "Using GLSL shaders.",
        kRuler,
        "Sux... no dpk file."};
    EXPECT_EQ(split_lines(r.out), expected);
}



// A clip of `length` hundredths showing an empty scene on a plain background.
std::string clip(int length) {
    return "<c id=\"1\" length=\"" + std::to_string(length) +
           "\" clearcolor=\"1\" clearcolorbuffer=\"1\"><v value=\"0\"/><v value=\"0\"/><v value=\"10\"/>"
           "<v/><v/><v/><v value=\"45\"/><v value=\"100\"/><v value=\"1.777\"/></c>";
}

// "demo.dpk" in `run`: a loading screen drawn for the whole load, and a demo
// of `seconds` whose document first loads `bitmaps` large images stored in a
// compressed texture format (each one a noticeable step: decoding, building
// the mipmaps, compressing every level).
void make_demo(const TempDir& run, int bitmaps, int seconds) {
    TempDir src;
    constexpr unsigned kSide = 1024;
    std::vector<std::uint8_t> pixels(kSide * kSide * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 3072);
    ASSERT_TRUE(qv::write_image_file(src.file("big.png"), kSide, kSide, 3, pixels.data()));
    std::string textures;
    for (int i = 0; i < bitmaps; ++i) textures += "<Bitmap filename=\"big.png\" texture_format=\"4\" texture_filter=\"2\"/>";
    const std::string scenes = "<Scenes><Scene name=\"empty\"/><Track1>";
    write_compressed(src.file("loading.xmlz"), "<loading><Objects/>" + scenes + clip(101) + "</Track1></Scenes></loading>");
    // The demo's clear colour is green, the loading screen's black.
    const std::string green = "<Light><ambient/><diffuse><r value=\"0\"/><g value=\"1\"/><b value=\"0\"/></diffuse>"
                              "<position/></Light>";
    write_compressed(src.file("demo.xmlz"), "<demo><Objects>" + textures + green + "</Objects>" + scenes +
                                                clip(seconds * 100) + "</Track1></Scenes></demo>");
    qv::PackageSourceList list;
    for (const char* name : {"loading.xmlz", "demo.xmlz", "big.png"}) ASSERT_TRUE(list.add(name, src.path() + "/"));
    ASSERT_TRUE(qv::write_package(list, run.file("demo.dpk").c_str()));
}

// A tap of Escape in the demo window while the demo loads ends the run there:
// nothing is played (no frame-rate line), however many events were queued
// ahead of the key while the player was busy loading.
TEST(Player, EscapeTappedWhileLoadingQuitsWithoutPlaying) {
    TempDir run;
    make_demo(run, 40, 30);
    PlayerOptions o;
    o.demo_inputs = {LauncherInput::escape_tap()};
    o.timeout_seconds = 180;
    const PlayerResult r = run_player(run.path(), o);
    ASSERT_TRUE(r.launcher_seen) << r.err;
    ASSERT_TRUE(r.demo_window_seen) << r.out << r.err;
    EXPECT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> tail = lines_after_caps(r.out);
    ASSERT_EQ(tail.size(), 2u) << r.out;
    EXPECT_EQ(tail[0], "Found demo.dpk.");
    int percent = -1;
    char end = 0;
    ASSERT_EQ(std::sscanf(tail[1].c_str(), "Loading stopped at %d%%%c", &percent, &end), 2) << tail[1];
    EXPECT_EQ(end, '.') << tail[1];
    EXPECT_GE(percent, 0) << tail[1];
    EXPECT_LE(percent, 100) << tail[1];
}

// During playback a tap ends the demo after the frame being drawn, long
// before its one clip of two minutes would.
TEST(Player, EscapeTappedWhilePlayingEndsPlayback) {
    TempDir run;
    make_demo(run, 0, 120);
    PlayerOptions o;
    o.demo_inputs = {LauncherInput::wait_for_colour("#00FF00"), LauncherInput::escape_tap()};
    o.timeout_seconds = 100;
    const PlayerResult r = run_player(run.path(), o);
    ASSERT_TRUE(r.launcher_seen) << r.err;
    ASSERT_TRUE(r.demo_window_seen) << r.out << r.err;
    EXPECT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> tail = lines_after_caps(r.out);
    ASSERT_EQ(tail.size(), 2u) << r.out;
    EXPECT_EQ(tail[0], "Found demo.dpk.");
    EXPECT_EQ(tail[1].rfind("Average frame rate was ", 0), 0u) << tail[1];
    EXPECT_NE(tail[1], "Average frame rate was 0.00 fps.");
}

}  // namespace
}  // namespace qvtest
