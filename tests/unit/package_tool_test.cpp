// qvtool pack, list, extract, compress, inflate and xml, run as child processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "package/package.h"
#include "tool/package_writer.h"
#include "support/process.h"

namespace qvtest {
namespace {

// Runs the qvtool executable as a child process and checks its exit code, its output streams and
// the files it writes. Each test builds its inputs in a TempDir, passes arguments through tool(),
// which quotes them one by one, and hands runs that must fail to expect_failure(). Expected
// listings and bytes follow from the package layout: a 3-byte signature, 40-byte records of name,
// start and end closed by a zero record, then the data. Subcommands feed each other, so a file is
// compressed, packed, extracted and inflated again.
ProcessResult tool(const std::vector<std::string>& args, const std::string& dir = "") {
    std::string line = shell_quote(tool_path());
    for (const std::string& a : args) line += " " + shell_quote(a);
    return run_command(line, dir);
}

// A failing command exits non-zero with exactly one line on standard error.
void expect_failure(const ProcessResult& r, const std::string& what) {
    // EXPECT lets the check of standard error run even when the exit code is wrong, so one run can
    // report both.
    EXPECT_NE(r.exit_code, 0) << what;
    const std::vector<std::string> lines = split_lines(r.err);
    // The ASSERT leaves this helper before lines[0] is read when standard error was empty; the
    // calling test still goes on with its next step.
    ASSERT_EQ(lines.size(), 1u) << what << ": " << r.err;
    // rfind from position 0 can match only at the start, so a result of 0 means the line begins
    // with the prefix.
    EXPECT_EQ(lines[0].rfind("qvtool: ", 0), 0u) << what;
}

TEST(ToolPack, RegularFilesInByteOrderAndTheirListing) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so the code below is compiled on Windows but not run.
    GTEST_SKIP() << "B.txt and b.txt are one file on a case-insensitive file system";
#endif
    TempDir dir;
    const std::string src = dir.file("src");
    std::filesystem::create_directory(src);
    // The expected order is B (0x42), a (0x61), b (0x62), then 0xC3, which comes last only if
    // bytes compare as unsigned.
    write_file(src + "/b.txt", "bee");
    write_file(src + "/B.txt", "BEE");
    // An empty file gets an end one below its start, here 206 and 205, so its size is 205 - 206 +
    // 1 = 0 and the next entry starts at 206 again.
    write_file(src + "/a", "");
    write_file(src + "/\xc3\xa9.bin", "e");  // high bytes sort last
    // A folder inside DIR is neither packed nor descended into, so sub and hidden must both stay
    // out of the listing.
    std::filesystem::create_directory(src + "/sub");
    write_file(src + "/sub/hidden", "not packed");

    const ProcessResult r = tool({"pack", dir.file("out.dpk"), src});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // Data starts at 3 + 40 * 5 = 203.
    const ProcessResult l = tool({"list", dir.file("out.dpk")});
    ASSERT_EQ(l.exit_code, 0) << l.err;
    // The columns are name, start, inclusive end and size. B.txt holds three bytes at 203 to 205,
    // and the single byte of the last file both starts and ends at 209.
    EXPECT_EQ(l.out,
              "B.txt\t203\t205\t3\n"
              "a\t206\t205\t0\n"
              "b.txt\t206\t208\t3\n"
              "\xc3\xa9.bin\t209\t209\t1\n");

    // Same bytes as write_package over the same files in the same order.
    qv::PackageSourceList list;
    // The names are added in sorted order by hand, since the comparison of whole files below
    // covers the order of records and data too.
    for (const char* name : {"B.txt", "a", "b.txt", "\xc3\xa9.bin"}) ASSERT_TRUE(list.add(name, src + "/"));
    ASSERT_TRUE(qv::write_package(list, dir.file("ref.dpk").c_str()));
    EXPECT_EQ(read_file(dir.file("out.dpk")), read_file(dir.file("ref.dpk")));

    // A trailing separator on DIR makes no difference.
    ASSERT_EQ(tool({"pack", dir.file("out2.dpk"), src + "/"}).exit_code, 0);
    EXPECT_EQ(read_file(dir.file("out2.dpk")), read_file(dir.file("ref.dpk")));
}

TEST(ToolPack, OutputInsideTheFolderIsNotPackedIntoItself) {
    TempDir dir;
    write_file(dir.file("x"), "1");
    const std::string out = dir.file("self.dpk");
    ASSERT_EQ(tool({"pack", out, dir.path()}).exit_code, 0);
    // If the earlier output were packed as well, the directory would have three records and the
    // data of x would start at 3 + 40 * 3 = 123.
    ASSERT_EQ(tool({"pack", out, dir.path()}).exit_code, 0);  // now self.dpk exists in the folder
    // One entry and the terminator put the data at 3 + 40 * 2 = 83.
    EXPECT_EQ(tool({"list", out}).out, "x\t83\t83\t1\n");
}

TEST(ToolPack, EmptyFolderAndErrors) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("empty"));
    ASSERT_EQ(tool({"pack", dir.file("e.dpk"), dir.file("empty")}).exit_code, 0);
    // With no entries the package is just the signature and the zero terminator record, 43 bytes
    // in all.
    EXPECT_EQ(read_file(dir.file("e.dpk")), std::string("DP\x01", 3) + std::string(40, '\0'));
    EXPECT_EQ(tool({"list", dir.file("e.dpk")}).out, "");

    std::filesystem::create_directory(dir.file("long"));
    write_file(dir.file("long/" + std::string(33, 'n')), "x");
    expect_failure(tool({"pack", dir.file("l.dpk"), dir.file("long")}), "name over 32 bytes");
    std::filesystem::create_directory(dir.file("ok32"));
    // A 32-byte name is the longest accepted and fills its field, leaving no room for a closing
    // NUL.
    write_file(dir.file("ok32/" + std::string(32, 'n')), "x");
    EXPECT_EQ(tool({"pack", dir.file("k.dpk"), dir.file("ok32")}).exit_code, 0);
    EXPECT_EQ(tool({"list", dir.file("k.dpk")}).out, std::string(32, 'n') + "\t83\t83\t1\n");

    expect_failure(tool({"pack", dir.file("m.dpk"), dir.file("missing")}), "missing folder");
    expect_failure(tool({"pack", dir.file("m.dpk")}), "missing argument");
    expect_failure(tool({"pack", dir.file("no/such/m.dpk"), dir.file("empty")}), "unwritable output");
}

TEST(ToolList, BrokenAndForeignFiles) {
    TempDir dir;
    // A record with end below start - 1 is listed as it stands; the directory
    // ends at the end of the file when there is no terminator.
    std::string pkg("DP\x01", 3);
    std::string name = "r";
    // Padding with NULs brings the name to the width of its field. The explicit length 8 below
    // keeps the NULs in the offsets, which are big-endian 16 and 5.
    name.resize(32, '\0');
    pkg += name + std::string("\0\0\0\x10\0\0\0\x05", 8);
    write_file(dir.file("b.dpk"), pkg);
    const ProcessResult l = tool({"list", dir.file("b.dpk")});
    EXPECT_EQ(l.exit_code, 0) << l.err;
    // The size is signed and not clamped: 5 - 16 + 1 = -10.
    EXPECT_EQ(l.out, "r\t16\t5\t-10\n");

    // Five bytes are enough to hold a signature, so it is the content that gets refused here, not
    // the length.
    write_file(dir.file("text.dpk"), "hello");
    expect_failure(tool({"list", dir.file("text.dpk")}), "no signature");
    expect_failure(tool({"list", dir.file("none.dpk")}), "missing file");
    expect_failure(tool({"list"}), "no argument");
}

TEST(ToolCompress, RoundTripAndForm) {
    TempDir dir;
    std::string plain;
    // 7 and 256 share no factor, so the bytes take all 256 values, NUL included, and then repeat,
    // which leaves plenty to compress.
    for (int i = 0; i < 5000; ++i) plain += static_cast<char>(i * 7);
    write_file(dir.file("in"), plain);
    ASSERT_EQ(tool({"compress", dir.file("in"), dir.file("c")}).exit_code, 0);
    const std::string c = read_file(dir.file("c"));
    // There must be more than the 4-byte length and the 2-byte zlib header before c is indexed and
    // cut below.
    ASSERT_GT(c.size(), 6u);
    // 5000 is 0x1388, so the low byte 88 comes first; the explicit length 4 keeps the two NULs in
    // the expected string.
    EXPECT_EQ(c.substr(0, 4), std::string("\x88\x13\0\0", 4));  // 5000 little-endian
    EXPECT_EQ(static_cast<unsigned char>(c[4]) & 0x0F, 8);      // zlib: deflate method
    ASSERT_EQ(tool({"inflate", dir.file("c"), dir.file("back")}).exit_code, 0);
    EXPECT_EQ(read_file(dir.file("back")), plain);

    // An empty file is valid input for compress, and its compressed form inflates to an empty file
    // instead of failing.
    write_file(dir.file("empty"), "");
    ASSERT_EQ(tool({"compress", dir.file("empty"), dir.file("ce")}).exit_code, 0);
    ASSERT_EQ(tool({"inflate", dir.file("ce"), dir.file("be")}).exit_code, 0);
    EXPECT_EQ(read_file(dir.file("be")), "");

    std::string damaged = c;
    // The first byte goes from 0x88 to 0x89, so the prefix claims 5001 bytes while the stream
    // still yields 5000.
    damaged[0] = static_cast<char>(damaged[0] + 1);  // length prefix disagrees
    write_file(dir.file("d"), damaged);
    expect_failure(tool({"inflate", dir.file("d"), dir.file("x")}), "wrong length");
    write_file(dir.file("t"), c.substr(0, c.size() / 2));
    expect_failure(tool({"inflate", dir.file("t"), dir.file("x")}), "cut short");
    // The plain file starts 0, 7, 14, 21, 28. The first four bytes stand where the length belongs,
    // and 28 (0x1C) has low bits 12, not the 8 of a deflate header.
    expect_failure(tool({"inflate", dir.file("in"), dir.file("x")}), "not compressed");
    expect_failure(tool({"compress", dir.file("nothing"), dir.file("x")}), "missing input");
    expect_failure(tool({"inflate", dir.file("c")}), "missing argument");
}

TEST(ToolExtract, RawAndInflated) {
    TempDir dir;
    const std::string src = dir.file("src");
    std::filesystem::create_directory(src);
    write_file(src + "/doc", "<Demo/>");
    // This must run before pack, so that the package holds the same text both plain and
    // compressed.
    ASSERT_EQ(tool({"compress", src + "/doc", src + "/demo.xmlz"}).exit_code, 0);
    ASSERT_EQ(tool({"pack", dir.file("p.dpk"), src}).exit_code, 0);

    // Without --inflate the entry comes out as stored, with its length prefix still in front.
    ASSERT_EQ(tool({"extract", dir.file("p.dpk"), "demo.xmlz", "-o", dir.file("raw")}).exit_code, 0);
    EXPECT_EQ(read_file(dir.file("raw")), read_file(src + "/demo.xmlz"));
    ASSERT_EQ(tool({"extract", dir.file("p.dpk"), "demo.xmlz", "-o", dir.file("plain"), "--inflate"})
                  .exit_code,
              0);
    EXPECT_EQ(read_file(dir.file("plain")), "<Demo/>");
    // Options may also stand before the positional arguments; -o takes the word right after it.
    ASSERT_EQ(tool({"extract", "--inflate", "-o", dir.file("plain2"), dir.file("p.dpk"), "demo.xmlz"})
                  .exit_code,
              0);
    EXPECT_EQ(read_file(dir.file("plain2")), "<Demo/>");

    expect_failure(tool({"extract", dir.file("p.dpk"), "nope", "-o", dir.file("x")}), "no such entry");
    // After four bytes in the place of a length, doc goes on with the letter o (0x6F), whose low
    // four bits are 15 and not 8.
    expect_failure(tool({"extract", dir.file("p.dpk"), "doc", "-o", dir.file("x"), "--inflate"}),
                   "entry not compressed");
    // The output file has no default, so leaving out -o is an error, as is ending the command line
    // with it.
    expect_failure(tool({"extract", dir.file("p.dpk"), "doc"}), "no -o");
    expect_failure(tool({"extract", dir.file("p.dpk"), "doc", "-o"}), "-o without a file");
    expect_failure(tool({"extract", src + "/doc", "doc", "-o", dir.file("x")}), "not a package");
}

TEST(ToolXml, TreeAsJson) {
    struct Case {
        const char* what;
        std::string doc;
        std::string json;
    };
    // Left open so that each case can add the root's children and closing brackets. The root has
    // no name or text and holds the top-level elements, so even an empty document prints one
    // object.
    const std::string empty_root = R"({"name": null, "attrs": [], "text": null, "children": [)";
    // In the escapes case the backslash does not protect the quote after it, so q is a single
    // backslash; byte 0xE9 is read as Latin-1 and printed as UTF-8 C3 A9, while 0x7F passes
    // unescaped. The NUL case states its length, 8 + 1 + 4 = 13, because a plain literal would end
    // at the NUL.
    const Case cases[] = {
        {"empty", "", empty_root + "]}"},
        {"attributes and absent value", "<a x=\"1\" y=\"2\" z=/>",
         empty_root +
             R"({"name": "a", "attrs": [["x", "1"], ["y", "2"], ["z", null]], "text": null, "children": []}]})"},
        {"nesting, texts and a nameless element", "<a><b>t</b><>u</></a><c/>",
         empty_root +
             R"({"name": "a", "attrs": [], "text": null, "children": [)"
             R"({"name": "b", "attrs": [], "text": "t", "children": []}, )"
             R"({"name": null, "attrs": [], "text": "u", "children": []}]}, )"
             R"({"name": "c", "attrs": [], "text": null, "children": []}]})"},
        {"escapes and Latin-1 bytes", "<a q=\"\\\">\"\t\x01\x7f\xe9\xff</a>",
         empty_root +
             "{\"name\": \"a\", \"attrs\": [[\"q\", \"\\\\\"]], "
             "\"text\": \"\\\"\\t\\u0001\x7f\xc3\xa9\xc3\xbf\", \"children\": []}]}"},
        {"the text ends at the first NUL", std::string("<a>x</a>\0<b/>", 13),
         empty_root + R"({"name": "a", "attrs": [], "text": "x", "children": []}]})"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        write_file(dir.file("d.xml"), c.doc);
        const ProcessResult r = tool({"xml", dir.file("d.xml")});
        EXPECT_EQ(r.exit_code, 0) << c.what << r.err;
        EXPECT_EQ(r.out, c.json + "\n") << c.what;
    }
    expect_failure(tool({"xml", dir.file("absent.xml")}), "missing file");
}

TEST(ToolXml, DeepDocument) {
    TempDir dir;
    std::string doc;
    // No element is closed, so each becomes the only child of the one before it, 200000 levels
    // deep, and the end of the text closes them all. Code that recursed once per level would risk
    // running out of stack.
    for (int i = 0; i < 200000; ++i) doc += "<n>";
    write_file(dir.file("deep.xml"), doc);
    const ProcessResult r = tool({"xml", dir.file("deep.xml")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string node = R"({"name": "n", "attrs": [], "text": null, "children": [)";
    // One opening per element, the root's ("null" for a name), a closing "]}"
    // for each of them, and the line end.
    const std::size_t root_opening = node.size() + 1;
    // With node at 54 bytes this is 10800000 + 55 + 400002 + 1 = 11200058. No separators are
    // counted, since no element has a sibling.
    EXPECT_EQ(r.out.size(), 200000 * node.size() + root_opening + 2 * 200001 + 1);
    EXPECT_EQ(r.out.substr(r.out.size() - 5), "]}]}\n");
}

}  // namespace
}  // namespace qvtest
