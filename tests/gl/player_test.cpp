// The player as a whole, run in a folder of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/player.h"
#include "support/process.h"

namespace qvtest {
namespace {

TEST(Player, EmptyFolderEndsAfterNoPackageLine) {
    TempDir dir;
    const PlayerResult r = run_player(dir.path(), {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(r.launcher_seen) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string ruler(74, '=');
    const std::vector<std::string> expected = {
        "Quorvane Engine v1.6",
        "Starting demo!",
        ruler,
        "VBO support detected.",
        "PBO support detected.",
        "NPOT texture support detected.",
        "EXT_framebuffer_object support detected.",
        "Using GLSL shaders.",
        ruler,
        "Sux... no dpk file."};
    EXPECT_EQ(split_lines(r.out), expected);
}

}  // namespace
}  // namespace qvtest
