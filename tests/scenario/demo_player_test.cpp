// The bundled sample demo played by the player from the launcher to its end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/player.h"
#include "support/process.h"

namespace qvtest {
namespace {

TEST(DemoPlayer, SampleDemoPlaysToItsEnd) {
    const std::string demo = std::string(QV_BINARY_DIR) + "/demo";
    TempDir run;
    const ProcessResult copy = run_command("cp " + shell_quote(demo + "/qvdemo.dpk") + " " +
                                           shell_quote(demo + "/qvdemo.ogg") + " " + shell_quote(run.path()));
    ASSERT_EQ(copy.exit_code, 0) << "the build makes " << demo << ": " << copy.err;

    // Launcher defaults (shader mode, music on, buffer objects), the music
    // played into SDL's dummy device. The demo clock is real time: about 70 s.
    PlayerOptions options;
    options.env = {"SDL_AUDIODRIVER=dummy"};
    options.timeout_seconds = 200;
    const auto started = std::chrono::steady_clock::now();
    const PlayerResult r = run_player(run.path(), options);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();

    ASSERT_TRUE(r.launcher_seen) << r.err;
    EXPECT_FALSE(r.timed_out) << r.out << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;

    // After the capability block: the package, then (no material or music
    // complaints in between) the frame-rate line once the last clip has ended.
    const std::vector<std::string> lines = split_lines(r.out);
    const std::string ruler(74, '=');
    std::size_t after = 0;
    for (std::size_t i = 0, rulers = 0; i < lines.size(); ++i) {
        if (lines[i] == ruler && ++rulers == 2) after = i + 1;
    }
    ASSERT_NE(after, 0u) << r.out;
    const std::vector<std::string> tail(lines.begin() + static_cast<long>(after), lines.end());
    ASSERT_EQ(tail.size(), 2u) << r.out;
    EXPECT_EQ(tail[0], "Found qvdemo.dpk.");
    EXPECT_EQ(tail[1].rfind("Average frame rate was ", 0), 0u) << tail[1];
    EXPECT_EQ(tail[1].substr(tail[1].size() - 5), " fps.") << tail[1];
    EXPECT_NE(tail[1], "Average frame rate was 0.00 fps.");
    // Playback only ends once the clock has passed the last clip at 70.00 s.
    EXPECT_GE(seconds, 70) << r.out;
}

}  // namespace
}  // namespace qvtest
