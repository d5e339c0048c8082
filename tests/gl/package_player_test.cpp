// The player finding its package in the folder it runs in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "package/package.h"
#include "tool/package_writer.h"
#include "support/player.h"
#include "support/process.h"

namespace qvtest {
namespace {



// Runs the player through its launcher (start pressed at once).
ProcessResult play_in(const std::string& dir) {
    // SDL's dummy audio driver lets the player run on machines without sound hardware.
    return run_player(dir, {"SDL_AUDIODRIVER=dummy"});
}

// The documents are written to one folder and the package to another, so the player can only get
// them through the package. The text file beside it must not disturb the search or add a line to
// the output.
TEST(PackagePlayer, FindsPackageWrittenByWritePackage) {
    TempDir src;
    write_compressed(src.file("loading.xmlz"), "<Demo title=\"loading\"/>");
    write_compressed(src.file("demo.xmlz"), "<Demo title=\"demo\"/>");
    qv::PackageSourceList list;
    ASSERT_TRUE(list.add("loading.xmlz", src.path() + "/"));
    ASSERT_TRUE(list.add("demo.xmlz", src.path() + "/"));
    TempDir run;
    ASSERT_TRUE(qv::write_package(list, run.file("mydemo.dpk").c_str()));
    write_file(run.file("readme.txt"), "not a package");

    const ProcessResult r = play_in(run.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> tail = lines_after_caps(r.out);
    ASSERT_EQ(tail.size(), 2u) << r.out;
    EXPECT_EQ(tail[0], "Found mydemo.dpk.");
    // With position 0, rfind can match only at the start of the line, so this is a prefix test.
    // The frame rate itself varies between runs and is not compared.
    EXPECT_EQ(tail[1].rfind("Average frame rate was ", 0), 0u) << tail[1];
    EXPECT_EQ(tail[1].substr(tail[1].size() - 5), " fps.");
}

TEST(PackagePlayer, FindsPackageMadeWithQvtoolPack) {
    TempDir src;
    write_compressed(src.file("loading.xmlz"), "<Demo/>");
    write_compressed(src.file("demo.xmlz"), "<Demo/>");
    TempDir run;
    const ProcessResult p =
        run_command(shell_quote(tool_path()) + " pack " + shell_quote(run.file("packed.dpk")) + " " +
                    shell_quote(src.path()));
    // Stops here if packing failed, since the player would then have no package to find.
    ASSERT_EQ(p.exit_code, 0) << p.err;

    const ProcessResult r = play_in(run.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> tail = lines_after_caps(r.out);
    ASSERT_EQ(tail.size(), 2u) << r.out;
    EXPECT_EQ(tail[0], "Found packed.dpk.");
    EXPECT_EQ(tail[1].rfind("Average frame rate was ", 0), 0u) << tail[1];
}

// In each case the player still exits with code 0, so the failures can be told apart only by the
// lines it prints.
TEST(PackagePlayer, FailureLinesByResultCode) {
    {
        // Only a file with the right name but no signature.
        TempDir run;
        write_file(run.file("fake.dpk"), "<Demo/>");
        const ProcessResult r = play_in(run.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(lines_after_caps(r.out),
                  (std::vector<std::string>{"Skipping fake.dpk: not a dpk package (bad signature).",
                                            "Sux... no dpk file."}));
    }
    {
        // A qualifying name that cannot be opened.
        TempDir run;
        // A dangling link appears in the folder listing under its own name, but opening it fails
        // because the target does not exist. Unlike removed read permission, this also works when
        // the tests run as root.
        ASSERT_EQ(symlink("missing-target", run.file("broken.dpk").c_str()), 0);
        const ProcessResult r = play_in(run.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(lines_after_caps(r.out), std::vector<std::string>{"Cannot open dpk file."});
    }
    {
        // Damaged documents inside a valid package are not a package error.
        TempDir run;
        // The length is passed explicitly here and below; without it, a literal that begins with a
        // zero byte would give an empty string.
        std::string bad("DP\x01", 3);
        std::string name = "demo.xmlz";
        name.resize(32, '\0');
        // 0x53 is 83, where the body starts: 3 signature bytes, a 32-byte name, 8 bytes of numbers
        // and 40 zero bytes. Changing the length of any of these pieces means changing that number
        // too.
        bad += name + std::string("\0\0\0\x53\0\0\0\x60", 8) + std::string(40, '\0');
        bad += std::string("\xff\xff\xff\x7f", 4) + "garbage-garbage";  // bytes 83..101
        write_file(run.file("bad.dpk"), bad);
        const ProcessResult r = play_in(run.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::vector<std::string> tail = lines_after_caps(r.out);
        ASSERT_FALSE(tail.empty()) << r.out;
        // Only the first line is compared: the package was accepted, and what the player prints
        // about the damaged document is left open.
        EXPECT_EQ(tail[0], "Found bad.dpk.");
    }
}

}  // namespace
}  // namespace qvtest
