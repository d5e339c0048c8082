// qvtool capture end to end: the frames are the frames render gives at the
// same times, the WAV holds exactly the span's music, a video has its sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ogg.h"
#include "support/image.h"
#include "support/process.h"

namespace qvtest {
namespace {

const std::string kTutorial = std::string(QV_SOURCE_DIR) + "/docs/tutorial/hello";

// The dummy audio driver lets the tool run on a machine without a sound device.
ProcessResult tool(const std::string& args) {
    return run_command(shell_quote(tool_path()) + " " + args, "", {"SDL_AUDIODRIVER=dummy"});
}

TEST(Capture, FramesAreRenderFramesAndTheWavIsTheSpan) {
    TempDir out;
    // 25 frames a second from 0.2 s to 0.7 s: frames at 20, 24, ... 68.
    const ProcessResult r = tool("capture " + shell_quote(kTutorial) + " -o " + shell_quote(out.path()) +
                                 " --fps 25 --from 20 --to 0.7s --size 192x108");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::size_t pngs = 0;
    // Only the PNG files count, because audio.wav is written to the same directory.
    for (const auto& f : std::filesystem::directory_iterator(out.path())) pngs += f.path().extension() == ".png";
    // Times are in hundredths of a second, so 25 frames a second are 4 apart: (68 - 20) / 4 + 1 =
    // 13. The next frame would be at 72, past the end at 70.
    EXPECT_EQ(pngs, 13u);
    EXPECT_NE(r.out.find("ffmpeg -framerate 25 -i " + out.file("frame-%05d.png")), std::string::npos) << r.out;

    // Frame n lies at 20 + 4 * (n - 1), so the seventh is at 44. The first, a middle and the last
    // frame are compared.
    for (const auto& [frame, time] : {std::pair<const char*, int>{"frame-00001.png", 20},
                                      std::pair<const char*, int>{"frame-00007.png", 44},
                                      std::pair<const char*, int>{"frame-00013.png", 68}}) {
        TempDir single;
        const ProcessResult rendered = tool("render " + shell_quote(kTutorial) + " --time " + std::to_string(time) +
                                            " -o " + shell_quote(single.file("r.png")) + " --size 192x108");
        ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
        const std::vector<unsigned char> a = png_pixels(out.file(frame));
        // Two empty results would compare equal, so an empty one has to fail here.
        ASSERT_FALSE(a.empty()) << frame;
        EXPECT_TRUE(a == png_pixels(single.file("r.png"))) << frame << " differs from render at " << time;
    }

    // The music starts with the demo: the span's sound is the decoded music from 0.2 s, 0.5 s long.
    const std::string wav = read_file(out.file("audio.wav"));
    const std::string music = decode_ogg_stereo16(kTutorial + "/music/hello.ogg");
    // A hundredth of a second is 441 samples at 44100 Hz, each 4 bytes for two 16-bit channels.
    // The span starts 35280 bytes into the music and is 88200 bytes long.
    const std::size_t from = 20u * 441u * 4u, bytes = 50u * 441u * 4u;
    ASSERT_EQ(wav.size(), 44u + bytes);
    // Keeps the unsigned subtraction below from wrapping round.
    ASSERT_GT(music.size(), from);
    const std::size_t heard = std::min(bytes, music.size() - from);
    EXPECT_TRUE(wav.compare(44, heard, music, from, heard) == 0);
    // When the music fills the whole span, the search starts at the end of the file and finds
    // nothing, which passes too.
    EXPECT_EQ(wav.find_first_not_of('\0', 44 + heard), std::string::npos);  // silence after the end
}

TEST(Capture, VideoWithSoundThroughFfmpeg) {
    // Both programs are needed: ffmpeg for the capture, ffprobe for reading the result back.
    if (run_command("sh -c " + shell_quote("command -v ffmpeg && command -v ffprobe")).exit_code != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    TempDir out;
    const ProcessResult r = tool("capture " + shell_quote(kTutorial) + " -o " + shell_quote(out.file("a.mp4")) +
                                 " --fps 30 --from 0 --to 1s --size 160x90");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const ProcessResult probe = run_command("ffprobe -v error -show_entries stream=codec_type,nb_frames -of csv " +
                                            shell_quote(out.file("a.mp4")));
    // The CSV line holds the stream's type and then its frame count; one second at 30 frames a
    // second gives 30.
    EXPECT_NE(probe.out.find("video,30"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("audio"), std::string::npos) << probe.out;
}

TEST(Capture, VideoWithoutFfmpegNamesThePackage) {
    TempDir out;
    // Bypasses the helper above, as this run needs its own environment: a PATH on which no ffmpeg
    // can be found.
    const ProcessResult r = run_command(shell_quote(tool_path()) + " capture " + shell_quote(kTutorial) + " -o " +
                                            shell_quote(out.file("a.mp4")),
                                        "", {"PATH=/nonexistent"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("install the Debian package ffmpeg"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qvtest
