// The operating-system functions behind the log, the package search and audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/platform.h"
#include "support/process.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace qv {
namespace {

// Checks the platform functions against real folders, files and environment variables, including
// paths that do not exist. The file tests work in a TempDir of their own. The audio test, built
// only on Windows, changes the environment of the whole process, so it saves the driver setting
// first and puts it back last.
TEST(Platform, ListDirectoryGivesNamesWithoutDotEntries) {
    qvtest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    qvtest::write_file(dir.file("b.dpk"), "x");
    qvtest::write_file(dir.file("a name with spaces.txt"), "");
    // The leftover entry shows that the list is replaced, not appended to.
    std::vector<std::string> names = {"stale"};
    ASSERT_TRUE(platform_list_directory(dir.path().c_str(), names));
    // Directory order is not fixed, so sort before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a name with spaces.txt", "b.dpk"}));

    qvtest::TempDir empty;
    // names still holds two entries here; an empty folder succeeds and clears them, while a
    // missing one returns false.
    EXPECT_TRUE(platform_list_directory(empty.path().c_str(), names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(platform_list_directory(empty.file("missing").c_str(), names));
}

TEST(Platform, RegularFilesOnly) {
    qvtest::TempDir dir;
    qvtest::write_file(dir.file("f.dpk"), "DP");
    EXPECT_TRUE(platform_is_regular_file(dir.file("f.dpk").c_str()));
    EXPECT_FALSE(platform_is_regular_file(dir.path().c_str()));
    EXPECT_FALSE(platform_is_regular_file(dir.file("missing.dpk").c_str()));
}

#ifdef _WIN32
// Turns null into a comparable string and returns a copy, which later _putenv calls cannot change.
std::string audio_driver() {
    const char* v = std::getenv("SDL_AUDIODRIVER");
    return v ? v : "(unset)";
}

TEST(Platform, AudioDriverIsDirectSoundUnlessChosen) {
    const std::string saved = audio_driver();
    _putenv("SDL_AUDIODRIVER=");  // removes it
    ASSERT_EQ(audio_driver(), "(unset)");
    platform_prepare_audio();
    EXPECT_EQ(audio_driver(), "directsound");
    // The process environment (what a child or GetEnvironmentVariable sees) agrees.
    char buf[64] = {};
    EXPECT_GT(GetEnvironmentVariableA("SDL_AUDIODRIVER", buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "directsound");

    // A driver that is already chosen must be kept.
    _putenv("SDL_AUDIODRIVER=dummy");
    platform_prepare_audio();
    EXPECT_EQ(audio_driver(), "dummy");
    // If the variable was unset before, the empty value removes it again.
    _putenv(("SDL_AUDIODRIVER=" + (saved == "(unset)" ? std::string() : saved)).c_str());
}
#endif

}  // namespace
}  // namespace qv
