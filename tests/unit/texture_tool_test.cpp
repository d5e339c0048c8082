// The texture commands of qvtool, run as child processes without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image.h"
#include "support/process.h"

namespace qvtest {
namespace {

// Runs qvtool commands in child processes and judges them from outside: by exit code, by printed
// text and by the decoded pixels of the images they write into a temporary directory. A test
// passes its arguments to tool(), then reads the result back through read_netpbm or read_png. The
// argument string is appended unchanged after the quoted tool path, so callers must shell-quote
// any path they put into it.
ProcessResult tool(const std::string& args) {
    return run_command(shell_quote(tool_path()) + " " + args, "", {"DISPLAY="});
}

struct Netpbm {
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    std::string data;
};

// Parses a binary P5/P6 file whose header fields are separated by single newlines or blanks.
Netpbm read_netpbm(const std::string& bytes) {
    Netpbm p;
    std::size_t pos = 0;
    // Skips leading separators and leaves pos on the separator after the token. At the end of the
    // input it yields an empty string, on which std::stoi throws, so a cut-off header fails the
    // test.
    auto token = [&]() {
        while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\n')) ++pos;
        const std::size_t start = pos;
        while (pos < bytes.size() && bytes[pos] != ' ' && bytes[pos] != '\n') ++pos;
        return bytes.substr(start, pos - start);
    };
    p.magic = token();
    p.width = std::stoi(token());
    p.height = std::stoi(token());
    p.maxval = std::stoi(token());
    // Skips exactly one byte, because pixel data may itself begin with 10 or 32, which a further
    // separator scan would swallow. For "P6\n256 256\n255\n" pos is 14 here and the data starts at
    // 15.
    p.data = bytes.substr(pos + 1);
    return p;
}

TEST(TextureTool, LayerAsPpmAndPng) {
    TempDir dir;
    ProcessResult r = tool("layer 0 1 0.5 0.2 -o " + shell_quote(dir.file("solid.ppm")));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, dir.file("solid.ppm") + "\n");
    const std::string bytes = read_file(dir.file("solid.ppm"));
    EXPECT_EQ(bytes.substr(0, 15), "P6\n256 256\n255\n");
    const Netpbm img = read_netpbm(bytes);
    ASSERT_EQ(img.data.size(), 256u * 256u * 3u);
    for (std::size_t i = 0; i < img.data.size(); i += 3) {
        ASSERT_EQ(static_cast<unsigned char>(img.data[i]), 255);
        // 0.5 * 255 = 127.5 is expected as 127, so the fraction is dropped, not rounded.
        ASSERT_EQ(static_cast<unsigned char>(img.data[i + 1]), 127);
        ASSERT_EQ(static_cast<unsigned char>(img.data[i + 2]), 51);
    }

    // Noise with seed 0 as PNG: pixel 1 is the second draw.
    r = tool("layer 5 1 0.5 0.25 0 -o " + shell_quote(dir.file("noise.png")));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Picture noise = read_png(dir.file("noise.png"), 0);
    ASSERT_FALSE(noise.empty());
    EXPECT_EQ(noise.w, 256);
    EXPECT_EQ(noise.h, 256);
    EXPECT_EQ(noise.channels, 3);
    // With three channels, pixel 1 starts at index 3. Half of 167 is 83.5 and a quarter is 41.75,
    // which match the parameters 0.5 and 0.25 once truncated.
    EXPECT_EQ(noise.px[3], 167);
    EXPECT_EQ(noise.px[4], 83);
    EXPECT_EQ(noise.px[5], 41);
}

TEST(TextureTool, EffectImages) {
    TempDir dir;
    ProcessResult r = tool("effect 0 8 64 10 5 -o " + shell_quote(dir.file("ramp.pgm")));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Netpbm img = read_netpbm(read_file(dir.file("ramp.pgm")));
    EXPECT_EQ(img.magic, "P5");
    EXPECT_EQ(img.width, 64);
    EXPECT_EQ(img.height, 64);
    ASSERT_EQ(img.data.size(), 64u * 64u);
    EXPECT_EQ(static_cast<unsigned char>(img.data[0]), 15);
    EXPECT_EQ(static_cast<unsigned char>(img.data[64 * 2 + 3]), 20);

    r = tool("effect 0 24 256 0 -o " + shell_quote(dir.file("ramp.ppm")));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    img = read_netpbm(read_file(dir.file("ramp.ppm")));
    EXPECT_EQ(img.magic, "P6");
    ASSERT_EQ(img.data.size(), 256u * 256u * 3u);
    // Row 2, column 3 gives byte (2 * 256 + 3) * 3 = 1545. Row and column differ, so swapped axes
    // would show: the bytes expected are row, column and their sum.
    const std::size_t at = (2 * 256 + 3) * 3;
    EXPECT_EQ(static_cast<unsigned char>(img.data[at]), 2);
    EXPECT_EQ(static_cast<unsigned char>(img.data[at + 1]), 3);
    EXPECT_EQ(static_cast<unsigned char>(img.data[at + 2]), 5);

    // Cosine bands at 0: pixel (0, 0) is (254, 28, 255).
    r = tool("effect 4 24 512 0 -o " + shell_quote(dir.file("bands.png")));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Picture bands = read_png(dir.file("bands.png"), 0);
    ASSERT_FALSE(bands.empty());
    EXPECT_EQ(bands.w, 512);
    EXPECT_EQ(bands.px[0], 254);
    EXPECT_EQ(bands.px[1], 28);
    EXPECT_EQ(bands.px[2], 255);
}

TEST(TextureTool, RefusesBadArguments) {
    TempDir dir;
    const std::string out = shell_quote(dir.file("x.ppm"));
    const std::vector<std::string> bad = {
        "layer 0 1 1 1",                       // no output
        "layer -o " + out,                     // no type
        "layer x -o " + out,                   // type not a number
        "layer 0 1 zz -o " + out,              // parameter not a number
        "layer 0 1 1 1 -o " + shell_quote(dir.file("x.bmp")),
        "effect 1 16 64 0 -o " + out,          // bits per pixel
        "effect 1 24 0 0 -o " + out,           // size
        "effect 1 24 64 -o " + out,            // no value
        "effect 1 8 64 0 -o " + out,           // 8 bits go to .pgm
        "effect 1 24 64 0 -o " + shell_quote(dir.file("x.pgm")),
        "textures -o " + shell_quote(dir.path()),
        "textures " + shell_quote(dir.file("missing.xml")) + " -o " + shell_quote(dir.path()),
    };
    for (const std::string& args : bad) {
        const ProcessResult r = tool(args);
        EXPECT_EQ(r.exit_code, 2) << args;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(r.err.rfind("qvtool: ", 0), 0u) << args << ": " << r.err;
        EXPECT_EQ(split_lines(r.err).size(), 1u) << args;
    }
}

}  // namespace
}  // namespace qvtest
