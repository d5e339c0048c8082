// qvtool variable, info and obj2model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/model.h"
#include "package/package.h"
#include "tool/package_writer.h"
#include "support/process.h"

namespace qvtest {
namespace {

// Runs qvtool as a separate process and checks its exit code, output and error text. Each test
// writes its input files into a TempDir and passes that directory as the working directory, so
// arguments can use bare file names. The variable and info tests share kDemoDoc, and their
// expected numbers follow from its segments and clips. The model tests write OBJ text; a
// successful conversion is read back with the library's own inflate and parse functions.
ProcessResult tool(const std::string& args, const std::string& dir = "") {
    // Only the program path is quoted. args goes in as it is, so one string can carry several
    // arguments, and a file name with spaces would need its own quoting.
    return run_command(shell_quote(tool_path()) + " " + args, dir);
}

// Variables are numbered across sections: "first" is 1 and "loop" is 2. Music has to follow
// another section, because the first section is walked for items whatever its name.
const char* kDemoDoc =
    "<demo title=\"Tool test\">"
    "<Header><Variable name=\"first\"><s type=\"1\" length=\"100\"><p>2</p><p>3</p></s>"
    "<s type=\"0\" length=\"50\"><p>0.1</p></s></Variable></Header>"
    "<Music file=\"song.ogg\" offset=\"2500\"/>"
    "<Items>"
    "<Variable name=\"loop\" loop_type=\"1\" loop_begin=\"100\" loop_end=\"300\"><s type=\"1\" length=\"1000\"><p>1</p></s></Variable>"
    "<Light/><QVTexture/><Scene><o/><o/></Scene>"
    "<Track1><c length=\"250\"/><c space_before=\"50\" length=\"100\"/></Track1>"
    "<Track4><c length=\"420\"/></Track4>"
    "</Items></demo>";

TEST(ToolVariable, EvaluatesInOrderOnOneRecord) {
    TempDir dir;
    write_file(dir.file("demo.xml"), kDemoDoc);
    const ProcessResult r = tool("variable demo.xml 1 10 100 101 150 1000 10", dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Up to and including time 100 the first segment gives 2t + 3, so 10 gives 23 and 100 gives
    // 203. The constant segment follows, and its value also holds at 1000, past the total length
    // of 150. The second 10 shows that going back in time on the same record works. Nine
    // significant digits turn the single-precision 0.1 into 0.100000001.
    EXPECT_EQ(split_lines(r.out),
              (std::vector<std::string>{"23", "203", "0.100000001", "0.100000001", "0.100000001", "23"}));

    const ProcessResult loop = tool("variable demo.xml 2 300 301 500 4294967295", dir.path());
    // The segment returns the time itself, so the output is the looped time. The end, 300, is not
    // wrapped; beyond it the time is 100 + (t - 100) mod 200: 301 gives 101, 500 gives 100, and
    // 4294967295 leaves a remainder of 195, giving 295.
    EXPECT_EQ(split_lines(loop.out), (std::vector<std::string>{"300", "101", "100", "295"}));
}

TEST(ToolVariable, ReadsEitherDocumentOfAPackage) {
    TempDir dir;
    // A constant 42.5 cannot be mistaken for the 23 that the demo document yields, so the output
    // tells which document was read.
    const std::string loading = "<l><s><Variable><s type=\"0\" length=\"1\"><p>42.5</p></s></Variable></s></l>";
    auto put = [&](const char* name, const std::string& text) {
        const auto entry = qv::compress_entry(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        ASSERT_TRUE(entry);
        write_file(dir.file(name), std::string(entry->begin(), entry->end()));
    };
    put("loading.xmlz", loading);
    put("demo.xmlz", kDemoDoc);
    qv::PackageSourceList list;
    // The loading document is added first, so finding the demo by default does not depend on it
    // being the first entry.
    list.add("loading.xmlz", dir.path() + "/");
    list.add("demo.xmlz", dir.path() + "/");
    ASSERT_TRUE(qv::write_package(list, dir.file("pack.bin").c_str()));

    const ProcessResult demo = tool("variable pack.bin 1 10", dir.path());
    EXPECT_EQ(demo.exit_code, 0) << demo.err;
    EXPECT_EQ(demo.out, "23\n");
    const ProcessResult load = tool("variable pack.bin 1 --loading 7", dir.path());
    EXPECT_EQ(load.exit_code, 0) << load.err;
    EXPECT_EQ(load.out, "42.5\n");
}

TEST(ToolVariable, Errors) {
    TempDir dir;
    write_file(dir.file("demo.xml"), kDemoDoc);
    // The document has two variables numbered from 1, so 3 and 0 are both out of range. 4294967296
    // is one more than the largest time accepted, 4294967295.
    const char* bad[] = {"variable demo.xml 3 10", "variable demo.xml 0 10", "variable demo.xml 1",
                         "variable demo.xml 1 -5", "variable demo.xml 1 4294967296",
                         "variable missing.xml 1 10", "variable demo.xml x 10"};
    for (const char* args : bad) {
        const ProcessResult r = tool(args, dir.path());
        EXPECT_NE(r.exit_code, 0) << args;
        EXPECT_EQ(r.out, "") << args;
        // rfind with position 0 can match only at the start, so this tests for the prefix.
        EXPECT_EQ(r.err.rfind("qvtool: ", 0), 0u) << args << ": " << r.err;
    }
}

TEST(ToolInfo, Summary) {
    TempDir dir;
    write_file(dir.file("demo.xml"), kDemoDoc);
    const ProcessResult r = tool("info demo.xml", dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Tracks without clips are left out. Track 1 ends at 250 + 50 + 100 = 400, where 50 is the gap
    // before its second clip; the overall end is that of the latest track, 420.
    const std::vector<std::string> expected = {
        "document: present",  "title: Tool test",     "music: song.ogg",
        "music offset: 2500", "loading screen: no_loading_screen",
        "enable texture combiners: 0",
        "scenes: 1",          "materials: 0",         "lights: 1",
        "layers: 0",          "procedural textures: 0", "variables: 2",
        "effects: 0",         "models: 0",            "bitmaps: 0",
        "genmeshes: 0",       "qvtextures: 1",        "cubemaps: 0",
        "fonts: 0",           "track 1: 2 clips, end 400", "track 4: 1 clips, end 420",
        "end: 420"};
    EXPECT_EQ(split_lines(r.out), expected);
}

// Uses EXPECT because ASSERT needs a function returning void; failed inflation therefore returns
// an empty mesh explicitly. The caller supplies block, which takes over the inflated bytes so that
// they outlive this call, and must keep it while using the mesh.
qv::Mesh parse_entry(const std::string& bytes, qv::ModelBlock& block) {
    auto inflated = qv::inflate_entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(inflated);
    qv::Mesh mesh;
    if (!inflated) return mesh;
    block.size = inflated->length;
    block.storage = std::move(inflated->bytes);
    EXPECT_EQ(qv::parse_model_block(block, mesh), qv::MODEL_OK);
    return mesh;
}

TEST(ToolObj2Model, FansSplitsAndNegativeIndices) {
    TempDir dir;
    // With four positions, -4, -3 and -2 mean positions 1, 2 and 3. The quad makes four vertices,
    // the second face one new one, and the last face three, as its corners have no texture
    // coordinate: 8 in all. One face line ends in CR LF to cover that line ending.
    write_file(dir.file("quad.obj"),
               "# a quad and a triangle sharing positions\n"
               "o quad\n"
               "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
               "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.25\n"
               "vn 0 0 1\nvn 0 1 0\n"
               "usemtl whatever\ns off\n"
               "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
               "f -4/5/2 -3/2/1 -2/3/1\r\n"
               "f 1//2 2//2 3//2\n");
    const ProcessResult r = tool("obj2model quad.obj quad.mdl", dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "8 vertices, 4 triangles\n");
    qv::ModelBlock block;
    const qv::Mesh mesh = parse_entry(read_file(dir.file("quad.mdl")), block);
    // Asserted, like the index count, because the code below indexes the arrays directly.
    ASSERT_EQ(mesh.vertex_count, 8);
    EXPECT_EQ(mesh.texcoord_sets, 1);
    ASSERT_EQ(mesh.index_count, 12u);
    const std::vector<std::uint16_t> indices(mesh.indices, mesh.indices + 12);
    // Fan of the quad; the second face reuses vertices 2 and 3 (same attributes)
    // but splits position 1 (other texture coordinate and normal).
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 4, 1, 2, 5, 6, 7}));
    // Vertex 2: position (1, 1, 0), texture coordinate (1, 1) flipped to (1, 0), normal +z.
    EXPECT_EQ(mesh.positions[6], 1.0f);
    // Positions and normals take three floats per vertex, texture coordinates two. So normals[8]
    // is z of vertex 2 (2 x 3 + 2) and normals[13] is y of vertex 4 (4 x 3 + 1).
    EXPECT_EQ(mesh.positions[7], 1.0f);
    EXPECT_EQ(mesh.texcoords[0][4], 1.0f);
    EXPECT_EQ(mesh.texcoords[0][5], 0.0f);
    EXPECT_EQ(mesh.normals[8], 1.0f);
    // Vertex 4: position 1 with (0.5, 0.25) → (0.5, 0.75) and normal +y.
    EXPECT_EQ(mesh.texcoords[0][8], 0.5f);
    EXPECT_EQ(mesh.texcoords[0][9], 0.75f);
    EXPECT_EQ(mesh.normals[13], 1.0f);
    // Vertices without a texture coordinate get (0, 0).
    EXPECT_EQ(mesh.texcoords[0][10], 0.0f);
    EXPECT_EQ(mesh.texcoords[0][11], 0.0f);
}

TEST(ToolObj2Model, Errors) {
    TempDir dir;
    write_file(dir.file("range.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n");
    write_file(dir.file("short.obj"), "v 0 0 0\nv 1 0 0\nf 1 2\n");
    write_file(dir.file("badv.obj"), "v 0 zero 0\n");
    std::string many;
    for (int i = 0; i < 65536 + 2; ++i) many += "v " + std::to_string(i) + " 0 0\n";
    // Each face uses three new positions, so 21845 faces make exactly 65535 vertices and the next
    // one goes over the limit.
    for (int i = 1; i + 2 <= 65536 + 2; i += 3)
        many += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    many += "f 65535 65536 65537\n";
    write_file(dir.file("many.obj"), many);
    for (const char* obj : {"range.obj", "short.obj", "badv.obj", "many.obj", "absent.obj"}) {
        const ProcessResult r = tool(std::string("obj2model ") + obj + " out.mdl", dir.path());
        EXPECT_EQ(r.exit_code, 2) << obj;
        EXPECT_EQ(r.err.rfind("qvtool: ", 0), 0u) << obj;
    }
    // The exit code alone does not tell the failures apart, so the message confirms that the
    // vertex limit was the cause.
    EXPECT_NE(tool("obj2model many.obj out.mdl", dir.path()).err.find("more than 65535 vertices"),
              std::string::npos);
}

// Indices at and beyond the ends of the long range: refused like any other
// index out of range, with the face's line, never negated (the most negative
// one has no positive counterpart) or wrapped into range. strtol saturates
// the ones beyond the range at LONG_MIN / LONG_MAX.
TEST(ToolObj2Model, ExtremeFaceIndicesAreOutOfRange) {
    // The last three entries are the near misses for three positions: 0 is no index, 4 is one past
    // the end, and -4 is one before the first, which -3 would reach.
    const char* faces[] = {
        "f -9223372036854775808 1 2",  // LONG_MIN
        "f 1 2 -9223372036854775807",  // LONG_MIN + 1
        "f 9223372036854775807 1 2",   // LONG_MAX
        "f -9223372036854775809 1 2",  // below LONG_MIN
        "f 1 18446744073709551615 2",  // ULONG_MAX
        "f 1 18446744073709551617 2",  // ULONG_MAX + 2, 1 modulo 2^64
        "f -18446744073709551615 1 2",  // -ULONG_MAX, 1 modulo 2^64
        "f 1/-9223372036854775808 2/1 3/1",  // texture coordinate
        "f 1//9223372036854775807 2//1 3//1",  // normal
        "f 1/1/-9223372036854775808 2/1/1 3/1/1",
        "f 0 1 2",
        "f 4 1 2",
        "f -4 1 2",
    };
    TempDir dir;
    for (const char* face : faces) {
        write_file(dir.file("x.obj"), std::string("# extremes\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvn 0 0 1\n") +
                                          face + "\n");
        const ProcessResult r = tool("obj2model x.obj out.mdl", dir.path());
        EXPECT_EQ(r.exit_code, 2) << face << ": " << r.err;
        EXPECT_EQ(r.err, "qvtool: x.obj:7: face index out of range\n") << face;
    }
}

}  // namespace
}  // namespace qvtest
