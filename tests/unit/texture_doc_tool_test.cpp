// qvtool textures on whole documents: every operator, plain XML and packages.
#include <gtest/gtest.h>

#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "package/package.h"
#include "tool/package_writer.h"
#include "support/process.h"

namespace qvtest {
namespace {

// The arguments go to the command line as they are, so callers must quote paths themselves.
// DISPLAY is passed empty, so the images have to come out without an X display.
ProcessResult tool(const std::string& args) {
    return run_command(shell_quote(tool_path()) + " " + args, "", {"DISPLAY="});
}

// Pixel (x, y) of a 256 x 256 binary P6 file.
std::vector<int> ppm_pixel(const std::string& path, int x, int y) {
    // The coordinates are not checked here: x and y must lie in 0..255.
    const std::string bytes = read_file(path);
    const std::string header = "P6\n256 256\n255\n";
    // The size must match exactly: 15 header bytes and 196608 pixel bytes, 196623 in all. Any
    // other file gives an empty vector, which equals no expected colour, so the caller's
    // comparison fails and nothing is read past the end.
    if (bytes.size() != header.size() + 256 * 256 * 3 || bytes.compare(0, header.size(), header) != 0) return {};
    // Rows are stored one after another, three bytes to a pixel: (17, 200) is pixel 200 x 256 + 17
    // = 51217, so its red byte is at 15 + 153651 = 153666.
    const std::size_t at = header.size() + (static_cast<std::size_t>(y) * 256 + x) * 3;
    // Where char is signed, a byte of 204 would otherwise come back as -52, hence the casts.
    return {static_cast<unsigned char>(bytes[at]), static_cast<unsigned char>(bytes[at + 1]),
            static_cast<unsigned char>(bytes[at + 2])};
}

// Layers: 1 solid (0.2, 0.4, 0.6) = (51, 102, 153); 2 solid (1, 0.5, 0) = (255, 127, 0);
// 3..6 the other generators. Nodes: one of every operator, chained.
const char* kDocument = R"(<Demo title="all"><Textures>
<Layer type="0" name="a"><r>0.2</r><g>0.4</g><b>0.6</b></Layer>
<Layer type="0" name="b"><r>1</r><g>0.5</g><b>0</b></Layer>
<Layer type="1"><p>1</p><p>1</p><p>1</p><p>2</p><p>3</p></Layer>
<Layer type="2"><p>1</p><p>1</p><p>1</p><p>0</p><p>0</p><p>0</p><p>1</p><p>10</p></Layer>
<Layer type="3"><p>1</p><p>1</p><p>1</p><p>3</p><p>5</p><p>0.5</p></Layer>
<Layer type="4"><p>1</p><p>0</p><p>0</p><p>1</p><p>1</p><p>1</p><p>8</p><p>4</p><p>2</p><p>2</p><p>16</p></Layer>
<Layer type="5"><p>1</p><p>1</p><p>1</p><p>9</p></Layer>
<ProceduralTexture type="101" layer_id="1"><a>0</a><output>2</output><output>5</output><output>6</output><output>7</output><p>0</p><p>1</p></ProceduralTexture>
<ProceduralTexture type="201"><a>1</a><output>3</output></ProceduralTexture>
<ProceduralTexture type="202"><a>2</a><output>4</output><p>0.5</p></ProceduralTexture>
<ProceduralTexture type="255" texture_filter="2"><a>3</a></ProceduralTexture>
<ProceduralTexture type="102" layer_id="2"><a>1</a><output>8</output><p>0.003921569</p></ProceduralTexture>
<ProceduralTexture type="103" layer_id="2"><a>1</a><output>8</output><p>1</p><p>0.5</p></ProceduralTexture>
<ProceduralTexture type="104" layer_id="2"><a>1</a><output>9</output><p>1</p><p>0.5</p></ProceduralTexture>
<ProceduralTexture type="207"><a>5</a><input>6</input><output>10</output><p>1</p><p>1</p></ProceduralTexture>
<ProceduralTexture type="208"><a>7</a><input>7</input><output>10</output><output>11</output><p>0.01</p></ProceduralTexture>
<ProceduralTexture type="209"><a>8</a><input>9</input><output>11</output><p>1</p><p>1</p></ProceduralTexture>
<ProceduralTexture type="210"><a>10</a><input>9</input><output>12</output><p>1</p><p>1</p></ProceduralTexture>
<ProceduralTexture type="203"><a>11</a><output>13</output><p>-1</p><p>3</p></ProceduralTexture>
<ProceduralTexture type="204"><a>12</a><output>14</output><p>0.02</p><p>0.03</p><p>2</p><p>1</p></ProceduralTexture>
<ProceduralTexture type="205"><a>13</a><output>15</output></ProceduralTexture>
<ProceduralTexture type="206"><a>14</a><output>16</output><p>2</p></ProceduralTexture>
<ProceduralTexture type="201"><a>15</a><output>17</output></ProceduralTexture>
<ProceduralTexture type="255" texture_filter="1"><a>16</a></ProceduralTexture>
<ProceduralTexture type="201"><a>19</a><output>19</output></ProceduralTexture>
<ProceduralTexture type="201"><a>18</a><output>18</output></ProceduralTexture>
<ProceduralTexture type="150"><a>0</a></ProceduralTexture>
</Textures></Demo>)";

// Shared by the plain and the packaged run, so both have to give the same files and colours. A
// failed ASSERT leaves only this function; the calling test goes on. The expected numbers follow
// the order of the items in kDocument, counted from 1 and separately for layers and nodes.
void check_outputs(const TempDir& out, const ProcessResult& r) {
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // A set makes the check independent of the order in which the tool prints its paths.
    std::set<std::string> printed;
    for (const std::string& line : split_lines(r.out)) printed.insert(line);
    for (int n = 1; n <= 7; ++n) EXPECT_TRUE(printed.count(out.file("layer-" + std::to_string(n) + ".ppm"))) << n;
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20}) {
        EXPECT_TRUE(printed.count(out.file("proc-" + std::to_string(n) + ".ppm"))) << n;
    }
    // 18 and 19 read each other: never evaluated, no image.
    EXPECT_FALSE(printed.count(out.file("proc-18.ppm")));
    EXPECT_FALSE(printed.count(out.file("proc-19.ppm")));
    // 7 layers and 18 nodes make 25, so together with the checks above this rules out any further
    // path. Adding an item to kDocument changes this number.
    EXPECT_EQ(printed.size(), 25u);

    auto px = [&](const std::string& name, int x, int y) { return ppm_pixel(out.file(name), x, y); };
    EXPECT_EQ(px("layer-1.ppm", 17, 200), (std::vector<int>{51, 102, 153}));
    // Input 0 means no input A; with the factors 0 and 1 the node passes layer 1 through
    // unchanged.
    EXPECT_EQ(px("proc-1.ppm", 17, 200), (std::vector<int>{51, 102, 153}));   // 0 x A + 1 x L
    EXPECT_EQ(px("proc-2.ppm", 0, 0), (std::vector<int>{204, 153, 102}));     // invert
    // Results are cut, not rounded: 153 x 0.5 = 76.5 gives 76. The later values depend on this at
    // each step of the chain.
    EXPECT_EQ(px("proc-3.ppm", 0, 0), (std::vector<int>{102, 76, 51}));       // half
    EXPECT_EQ(px("proc-4.ppm", 9, 9), (std::vector<int>{102, 76, 51}));       // output copy
    // L = (255, 127, 0), A = (51, 102, 153).
    EXPECT_EQ(px("proc-5.ppm", 0, 0), (std::vector<int>{51, 50, 0}));         // L x A / 255
    // The second factor applies to the layer: 127 x 0.5 = 63.5 gives 63, so green is max(63, 102)
    // = 102, while red is max(127, 51) = 127.
    EXPECT_EQ(px("proc-6.ppm", 0, 0), (std::vector<int>{127, 102, 153}));     // max(L / 2, A)
    EXPECT_EQ(px("proc-7.ppm", 0, 0), (std::vector<int>{51, 63, 0}));         // min(L / 2, A)
    // The sum is taken for each channel: 51 + 127 = 178, 50 + 102 = 152 and 0 + 153 = 153.
    EXPECT_EQ(px("proc-8.ppm", 0, 0), (std::vector<int>{178, 152, 153}));     // 5 + 6
    // Node 7 is both inputs, so its channels are squared: 51 x 51 x 0.01 = 26.01 gives 26, and 63
    // x 63 x 0.01 = 39.69 gives 39.
    EXPECT_EQ(px("proc-9.ppm", 0, 0), (std::vector<int>{26, 39, 0}));         // 7 x 7 x 0.01
    EXPECT_EQ(px("proc-10.ppm", 0, 0), (std::vector<int>{178, 152, 153}));    // max(8, 9)
    EXPECT_EQ(px("proc-11.ppm", 0, 0), (std::vector<int>{26, 39, 0}));        // min(10, 9)
    // The source has one colour, so it does not matter which pixels the operator fetches; the
    // check is that the colour comes through unchanged.
    EXPECT_EQ(px("proc-12.ppm", 5, 5), (std::vector<int>{26, 39, 0}));        // offset of a uniform image
    EXPECT_EQ(px("proc-13.ppm", 5, 5), (std::vector<int>{26, 39, 0}));        // wave of a uniform image
    // 26 and 39 drop to 25 and 38, but 0 must stay 0 and not wrap round to 255.
    EXPECT_EQ(px("proc-14.ppm", 5, 5), (std::vector<int>{25, 38, 0}));        // blur loses one
    EXPECT_EQ(px("proc-15.ppm", 5, 5), (std::vector<int>{25, 38, 0}));        // emboss
    // The inversion works on the blurred values: 255 - 25 = 230, 255 - 38 = 217 and 255 - 0 = 255.
    EXPECT_EQ(px("proc-16.ppm", 5, 5), (std::vector<int>{230, 217, 255}));    // invert
    EXPECT_EQ(px("proc-17.ppm", 5, 5), (std::vector<int>{230, 217, 255}));    // output
    // A type without an operator still gets an image and a printed path, unlike the two nodes that
    // wait for each other.
    EXPECT_EQ(px("proc-20.ppm", 5, 5), (std::vector<int>{0, 0, 0}));          // no operator
}

TEST(TexturesCommand, PlainDocumentWithEveryOperator) {
    TempDir dir;
    write_file(dir.file("doc.xml"), kDocument);
    // A separate directory keeps the images apart from the source document.
    TempDir out;
    const ProcessResult r = tool("textures " + shell_quote(dir.file("doc.xml")) + " -o " + shell_quote(out.path()));
    check_outputs(out, r);
}

TEST(TexturesCommand, PackageDocumentsAndPng) {
    TempDir dir;
    const std::string src = dir.file("src");
    std::filesystem::create_directories(src);
    const std::string doc = kDocument;
    const auto demo = qv::compress_entry(reinterpret_cast<const std::uint8_t*>(doc.data()), doc.size());
    ASSERT_TRUE(demo.has_value());
    write_file(src + "/demo.xmlz", std::string(demo->begin(), demo->end()));
    // Its single layer sets only red and it has no nodes, so a run on this document is easy to
    // tell from one on the main document.
    const std::string loading = R"(<L><S><Layer type="0"><r>1</r></Layer></S></L>)";
    const auto ld = qv::compress_entry(reinterpret_cast<const std::uint8_t*>(loading.data()), loading.size());
    write_file(src + "/loading.xmlz", std::string(ld->begin(), ld->end()));
    qv::PackageSourceList list;
    list.add("demo.xmlz", src + "/");
    list.add("loading.xmlz", src + "/");
    ASSERT_TRUE(qv::write_package(list, dir.file("t.dpk").c_str()));

    TempDir out;
    // The package also holds loading.xmlz; the exact count in check_outputs shows that its layer
    // is not written unless it is asked for.
    check_outputs(out, tool("textures " + shell_quote(dir.file("t.dpk")) + " -o " + shell_quote(out.path())));

    TempDir png;
    const ProcessResult r =
        tool("textures " + shell_quote(dir.file("t.dpk")) + " -o " + shell_quote(png.path()) + " --loading --png");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Comparing the whole output shows that --loading replaces the main document: one layer, and
    // none of the 25 images from before.
    EXPECT_EQ(r.out, png.file("layer-1.png") + "\n");
    // A PNG file starts with a byte that is not text, followed by the letters PNG, so the
    // comparison starts at index 1.
    EXPECT_EQ(read_file(png.file("layer-1.png")).substr(1, 3), "PNG");

    // A package without the document entry.
    qv::PackageSourceList only;
    only.add("loading.xmlz", src + "/");
    ASSERT_TRUE(qv::write_package(only, dir.file("l.dpk").c_str()));
    // The package itself is valid; only the entry that a run without --loading needs is absent,
    // and that must end with exit code 2.
    const ProcessResult missing = tool("textures " + shell_quote(dir.file("l.dpk")) + " -o " + shell_quote(out.path()));
    EXPECT_EQ(missing.exit_code, 2);
}

TEST(TexturesCommand, SkipsTheSectionsTheLoaderSkips) {
    // The first section is always walked; a later "Music" section, and a
    // "LoadingScreen" section after it, hold no items for the loader.
    TempDir dir;
    // The colours tell the sections apart: full red is the first Music section, half and quarter
    // red are the skipped ones, and green is Items.
    write_file(dir.file("doc.xml"), R"(<D><Music file="m.ogg"><Layer type="0"><r>1</r></Layer></Music>
        <Music file="x.ogg"><Layer type="0"><r>0.5</r></Layer></Music>
        <LoadingScreen><Layer type="0"><r>0.25</r></Layer></LoadingScreen>
        <Items><Layer type="0"><r>0</r><g>1</g></Layer></Items></D>)");
    TempDir out;
    const ProcessResult r = tool("textures " + shell_quote(dir.file("doc.xml")) + " -o " + shell_quote(out.path()));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Skipped layers must not use up numbers, or the green layer would not be layer-2. This
    // comparison also fixes the order of the printed lines.
    EXPECT_EQ(split_lines(r.out), (std::vector<std::string>{out.file("layer-1.ppm"), out.file("layer-2.ppm")}));
    EXPECT_EQ(ppm_pixel(out.file("layer-1.ppm"), 0, 0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(ppm_pixel(out.file("layer-2.ppm"), 0, 0), (std::vector<int>{0, 255, 0}));
}

}  // namespace
}  // namespace qvtest
