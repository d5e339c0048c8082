// The player opening the demo's music, with the launcher's music switch on and
// off, through SDL's disk audio driver (the device writes what it plays to a file).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>


#include "package/package.h"
#include "tool/package_writer.h"
#include "support/player.h"
#include "support/ogg.h"
#include "support/process.h"

namespace qvtest {
namespace {

const std::string kTone = std::string(QV_SOURCE_DIR) + "/tests/data/music/tone.ogg";


// A folder with a package whose demo names `music` at `offset` ms, with the
// fixture in "music/". With a clip length (hundredths of a second) the demo
// shows an empty scene that long; without one it ends on its first frame.
void make_demo(const TempDir& run, const std::string& music, int offset = 5000, int clip = 0) {
    TempDir src;
    std::string scenes = "<Scenes/>";
    if (clip > 0) {
        scenes = "<Scenes><Scene name=\"empty\"/><Track1><c id=\"1\" length=\"" + std::to_string(clip) +
                 "\" clearcolor=\"1\" clearcolorbuffer=\"1\"><v value=\"0\"/><v value=\"0\"/>"
                 "<v value=\"10\"/><v/><v/><v/><v value=\"45\"/><v value=\"100\"/>"
                 "<v value=\"1.777\"/></c></Track1></Scenes>";
    }
    write_compressed(src.file("loading.xmlz"), "<loading><Objects/></loading>");
    write_compressed(src.file("demo.xmlz"), "<demo><Objects/><Music file=\"" + music + "\" offset=\"" +
                                                std::to_string(offset) + "\"/>" + scenes + "</demo>");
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

std::string decode_fixture() { return qvtest::decode_ogg_stereo16(kTone); }

TEST(PlayerMusic, StartsAtItsOffsetWithTheLeadThenTheWholeStream) {
    TempDir run;
    make_demo(run, "tone.ogg", 1500, 450);
    const PlayerResult r = play(run, {});
    ASSERT_TRUE(r.launcher_seen) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    const std::string raw = read_file(run.file("device.raw"));
    const std::string expected = decode_fixture();
    ASSERT_FALSE(expected.empty());
    const std::size_t first_sound = raw.find_first_not_of('\0');
    const std::size_t expected_silence = expected.find_first_not_of('\0');
    ASSERT_NE(first_sound, std::string::npos) << "nothing was heard in " << raw.size() << " bytes";
    ASSERT_GE(first_sound, expected_silence + 8192);
    const std::size_t start = first_sound - expected_silence;
    // Device periods of 32768 bytes (about 186 ms) of silence while the demo
    // clock runs up to 1500 ms; the first period that plays leads with 8192
    // bytes of silence.
    EXPECT_EQ((start - 8192) % 32768, 0u) << start;
    EXPECT_GE((start - 8192) / 32768, 4u) << "the sound started before its offset";
    ASSERT_GE(raw.size(), start + expected.size()) << "playback ended before the music did";
    EXPECT_TRUE(raw.compare(start, expected.size(), expected) == 0)
        << "the device did not receive the decoded samples unchanged";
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
