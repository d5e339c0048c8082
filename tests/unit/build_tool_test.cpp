// qvtool build: the sample demo's source folder becomes the same package the
// separate steps make (documents compressed, meshes converted, images stored,
// every entry packed in name order), and a folder with errors writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

namespace qvtest {
namespace {

// Runs the built qvtool as a child process and judges it by its exit status, its output streams
// and the files it leaves behind. The helper quotes only the program's path, so callers quote each
// path they put into the argument string. One test rebuilds the demo with separate commands and
// compares the resulting bytes, while the others feed in small wrong documents and pin the
// reported position. The tests work in temporary directories that vanish with their objects.
ProcessResult tool(const std::string& args) { return run_command(shell_quote(tool_path()) + " " + args); }

TEST(BuildCommand, SampleDemoEqualsTheStepByStepPackage) {
    namespace fs = std::filesystem;
    const std::string source = std::string(QV_SOURCE_DIR) + "/demo";
    TempDir out;
    const ProcessResult built = tool("build " + shell_quote(source) + " " + shell_quote(out.path()) + " --name qvdemo");
    ASSERT_EQ(built.exit_code, 0) << built.err;
    // Standard output holds just the two written paths, package first, one to a line.
    EXPECT_EQ(built.out, out.file("qvdemo.dpk") + "\n" + out.file("qvdemo.ogg") + "\n");

    // The same entries made one command at a time and packed.
    TempDir entries;
    for (const char* doc : {"demo", "loading"}) {
        ASSERT_EQ(tool("compress " + shell_quote(source + "/" + doc + ".xml") + " " +
                       shell_quote(entries.file(std::string(doc) + ".xmlz")))
                      .exit_code,
                  0);
    }
    for (const auto& f : fs::directory_iterator(source + "/models")) {
        const std::string stem = f.path().stem().string();
        ASSERT_EQ(tool("obj2model " + shell_quote(f.path().string()) + " " + shell_quote(entries.file(stem + ".mdl")))
                      .exit_code,
                  0);
    }
    // Images get no conversion step, so a plain copy gives the entry its bytes.
    for (const auto& f : fs::directory_iterator(source + "/images")) {
        fs::copy_file(f.path(), entries.file(f.path().filename().string()));
    }
    TempDir packed;
    ASSERT_EQ(tool("pack " + shell_quote(packed.file("qvdemo.dpk")) + " " + shell_quote(entries.path())).exit_code, 0);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files.
    EXPECT_TRUE(read_file(out.file("qvdemo.dpk")) == read_file(packed.file("qvdemo.dpk")));
    EXPECT_TRUE(read_file(out.file("qvdemo.ogg")) == read_file(source + "/music/qvdemo.ogg"));
}

TEST(BuildCommand, ErrorsWriteNothingAndNameTheirPlace) {
    TempDir src;
    write_file(src.file("demo.xml"), "<Demo>\n<S>\n<Model filename=\"gone.mdl\"/>\n</S>\n</Demo>\n");
    TempDir out;
    const ProcessResult r = tool("build " + shell_quote(src.path()) + " " + shell_quote(out.file("o")));
    EXPECT_EQ(r.exit_code, 1);
    // Column 18 is the g of gone.mdl, the first character of the value and not of the attribute.
    EXPECT_NE(r.err.find(src.file("demo.xml") + ":3:18: error: <Model> filename: no model entry 'gone.mdl'"),
              std::string::npos)
        << r.err;
    // The output folder itself must not appear, not even empty.
    EXPECT_FALSE(std::filesystem::exists(out.file("o")));

    // The still empty directory serves as a folder without a document: status 2 here, against 1
    // for errors found in a document.
    const ProcessResult not_source = tool("build " + shell_quote(out.path()) + " " + shell_quote(out.file("o")));
    EXPECT_EQ(not_source.exit_code, 2);
    EXPECT_NE(not_source.err.find("is not a demo source folder"), std::string::npos) << not_source.err;
}

TEST(CheckCommand, ExitStatusAndJson) {
    TempDir src;
    write_file(src.file("doc.xml"), "<Demo>\n<S>\n<Layer type=\"9\"/>\n</S>\n</Demo>\n");
    const ProcessResult text = tool("check " + shell_quote(src.file("doc.xml")));
    EXPECT_EQ(text.exit_code, 1);
    EXPECT_EQ(text.out, src.file("doc.xml") + ":3:14: error: <Layer> type: 9 is not one of 0, 1, 2, 3, 4, 5\n");
    const ProcessResult json = tool("check " + shell_quote(src.file("doc.xml")) + " --json");
    // The output format does not change the exit status.
    EXPECT_EQ(json.exit_code, 1);
    EXPECT_NE(json.out.find("\"line\": 3, \"column\": 14, \"severity\": \"error\""), std::string::npos) << json.out;
    const ProcessResult sample = tool("check " + shell_quote(std::string(QV_SOURCE_DIR) + "/demo"));
    EXPECT_EQ(sample.exit_code, 0) << sample.out;
    EXPECT_EQ(sample.out, "");
}

}  // namespace
}  // namespace qvtest
