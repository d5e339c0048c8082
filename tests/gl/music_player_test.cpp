// The player opening the demo's music, with the launcher's music switch on and
// off, through SDL's disk audio driver (the device writes what it plays to a file).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "package/package.h"
#include "support/player.h"
#include "support/process.h"

namespace qvtest {
namespace {

const std::string kTone = std::string(QV_SOURCE_DIR) + "/tests/data/music/tone.ogg";

void write_compressed(const std::string& path, const std::string& plain) {
    const auto c = qv::compress_entry(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size());
    ASSERT_TRUE(c.has_value());
    write_file(path, std::string(c->begin(), c->end()));
}

// A folder with a package whose demo names `music` (at offset 5000 ms) and
// with the fixture in "music/".
void make_demo(const TempDir& run, const std::string& music) {
    TempDir src;
    write_compressed(src.file("loading.xmlz"), "<loading><Objects/></loading>");
    write_compressed(src.file("demo.xmlz"), "<demo><Objects/><Music file=\"" + music +
                                                "\" offset=\"5000\"/><Scenes/></demo>");
    qv::PackageSourceList list;
    ASSERT_TRUE(list.add("loading.xmlz", src.path() + "/"));
    ASSERT_TRUE(list.add("demo.xmlz", src.path() + "/"));
    ASSERT_TRUE(qv::write_package(list, run.file("music.dpk").c_str()));
    std::filesystem::create_directories(run.file("music"));
    write_file(run.file("music/tone.ogg"), read_file(kTone));
    write_file(run.file("tone.ogg.txt"), "not the music");
}

PlayerResult play(const TempDir& run, const std::vector<LauncherInput>& inputs) {
    PlayerOptions o;
    o.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + run.file("device.raw")};
    o.inputs = inputs;
    return run_player(run.path(), o);
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

TEST(PlayerMusic, OpenedWhenTheSwitchIsOnSilentBeforeItsOffset) {
    TempDir run;
    make_demo(run, "tone.ogg");
    const PlayerResult r = play(run, {});
    ASSERT_TRUE(r.launcher_seen) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Found music.dpk."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    // The device was opened (paused); playback ended long before 5000 ms, so
    // the sound never started and the device only played silence.
    ASSERT_TRUE(exists(run.file("device.raw")));
    const std::string raw = read_file(run.file("device.raw"));
    EXPECT_EQ(raw.find_first_not_of('\0'), std::string::npos);
}

TEST(PlayerMusic, SwitchedOffInTheLauncherNoDeviceIsOpened) {
    TempDir run;
    make_demo(run, "tone.ogg");
    const PlayerResult r = play(run, {LauncherInput::click(kLauncherMusicX, kLauncherMusicY)});
    ASSERT_TRUE(r.launcher_seen) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Found music.dpk."), std::string::npos) << r.out;
    EXPECT_FALSE(exists(run.file("device.raw")));
}

TEST(PlayerMusic, NamesOutsideItsFoldersAndMissingFilesPlaySilently) {
    {
        TempDir run;
        make_demo(run, "../music/tone.ogg");
        const PlayerResult r = play(run, {});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::vector<std::string> lines = split_lines(r.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Error: refusing music file name ../music/tone.ogg (only a file in the "
                            "working directory or in music/ can be played)."),
                  lines.end())
            << r.out;
        EXPECT_FALSE(exists(run.file("device.raw")));
    }
    {
        TempDir run;
        make_demo(run, "gone.ogg");
        const PlayerResult r = play(run, {});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::vector<std::string> lines = split_lines(r.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Error: cannot open gone.ogg!"), lines.end())
            << r.out;
        EXPECT_FALSE(exists(run.file("device.raw")));
    }
}

}  // namespace
}  // namespace qvtest
