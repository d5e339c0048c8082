// qvtool check: a small good source folder (tests/data/check) is changed in
// one place at a time, and the problem must be reported at the right line
// and column with the right words; names in references resolve to numbers.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "package/xml.h"
#include "support/process.h"
#include "tool/check.h"
#include "tool/source.h"

namespace qv {
namespace {

using qvtest::TempDir;

// Drives the checker in two ways: through whole folders written to a temporary directory, and
// through document strings handed straight to check_document. The folder tests start from one
// fixture text, change it with apply, write it out with make_folder and look for a finding at the
// place marked_position works out from the changed text. The string tests cover malformed XML and
// the replacing of names by numbers. The last tests take the word matcher and the list of findings
// on their own, without any document.
std::string fixture_text() { return qvtest::read_file(std::string(QV_SOURCE_DIR) + "/tests/data/check/demo.xml"); }

// A source folder holding `document` as demo.xml with the files it names.
void make_folder(const TempDir& dir, const std::string& document) {
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("models"));
    fs::create_directories(dir.file("images"));
    fs::create_directories(dir.file("music"));
    qvtest::write_file(dir.file("demo.xml"), document);
    // copy_file fails when the target exists, so each call needs a fresh directory.
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/tests/golden/assets/quad.obj", dir.file("models/quad.obj"));
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/tests/data/music/tone.ogg", dir.file("music/tone.ogg"));
    // The check decodes images, so this has to be a real PNG file. The final 12 in the call below
    // is the row stride, 4 pixels of 3 bytes.
    const unsigned char orange[4 * 4 * 3] = {255, 128, 0};
    stbi_write_png(dir.file("images/tile.png").c_str(), 4, 4, 3, orange, 12);
}

// One textual replacement; only the first occurrence of find is changed, so find has to carry
// enough context to pick its place.
struct Edit {
    const char* find;
    const char* replace;
};

// One row of the big table: how to damage the good fixture, and the single finding that must come
// of it.
struct Case {
    const char* what;
    std::vector<Edit> edits;
    const char* at;  // text of the changed document; '|' marks where the problem is reported
    Severity severity;
    const char* message;  // part of the message
};

// Edits run in order, each searching the text the earlier ones left. The light case relies on
// this: it first renames the light "sun" to "moon" and then inserts a new "sun" further down. A
// find text that is absent fails the test but leaves the text alone, so a fixture that has drifted
// from the table shows up here by name.
std::string apply(std::string text, const std::vector<Edit>& edits) {
    for (const Edit& e : edits) {
        const std::size_t at = text.find(e.find);
        EXPECT_NE(at, std::string::npos) << e.find;
        if (at != std::string::npos) text.replace(at, std::string(e.find).size(), e.replace);
    }
    return text;
}

// Takes the bar out of the pattern, finds the remaining text and adds the bar's index to get the
// offset of the marked character. For type="|257 the bar is at index 6, so the position is that of
// the digit 2. The first match counts, which is why some patterns run on past the bar: "</Scenes>"
// followed by a second "</Scenes>" picks out the inner of the two closing tags. Each pattern must
// contain a bar.
TextPosition marked_position(const std::string& text, const std::string& at) {
    const std::size_t bar = at.find('|');
    const std::string plain = at.substr(0, bar) + at.substr(bar + 1);
    const std::size_t found = text.find(plain);
    EXPECT_NE(found, std::string::npos) << plain;
    return LineIndex(text.c_str()).position(static_cast<std::uint32_t>(found + bar));
}

std::string listing(const Diagnostics& d) { return d.text(); }

TEST(Check, TheGoodFixtureHasNoProblem) {
    TempDir dir;
    make_folder(dir, fixture_text());
    Diagnostics out;
    EXPECT_TRUE(check_source_folder(dir.path(), out, nullptr));
    // The listing includes warnings, so the fixture must be free of those as well as of errors.
    EXPECT_EQ(listing(out), "");
}

// Checking decodes the folder's images and gathers what the decoder logs;
// afterwards the caller's own log output (the preview's, say) is still the
// one installed.
TEST(Check, TheCallersLogOutputOutlivesTheCheck) {
    TempDir dir;
    make_folder(dir, fixture_text());
    std::vector<std::string> lines;
    // The callback receives &lines as its user pointer. lines is declared first and therefore
    // destroyed last, so it outlives the output that writes to it.
    const ScopedLogOutput mine(LogOutput{
        [](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(line); },
        nullptr, &lines});
    Diagnostics out;
    EXPECT_TRUE(check_source_folder(dir.path(), out, nullptr));
    log_line("after the check");
    // Equality with a single line shows two things: nothing logged during the check leaked into
    // the caller's output, and the caller's output receives lines again afterwards.
    EXPECT_EQ(lines, std::vector<std::string>{"after the check"});
}

TEST(Check, EachChangeIsReportedWhereItIs) {
    using S = Severity;
    // Several messages state the value the player ends up with, and the rows pin those too. 257 in
    // an 8-bit field becomes 1 (257 - 256), "0.3.6" is read up to its second point and shown as
    // the float nearest 0.3, and "0,4" stops at the comma and gives 0. Rows marked as warnings are
    // those where the document still has a usable reading, such as <clp> taken as <clip>.
    const Case cases[] = {
        {"misspelt item", {{"<Material name=\"gold\">", "<Materails name=\"gold\">"}}, "|<Materails", S::error,
         "unknown item <Materails> is skipped (did you mean <Material>?)"},
        {"misspelt section", {{"<Music file=", "<Muisc file="}}, "|<Muisc", S::error,
         "section <Muisc> is read for its items, not as <Music> (did you mean <Music>?)"},
        {"misspelt attribute", {{"object=\"quad.mdl\"", "objcet=\"quad.mdl\""}}, "|objcet", S::error,
         "unknown attribute 'objcet' of <object> (did you mean 'object'?)"},
        {"misspelt setting", {{"<blend_function value=\"2\"/>", "<blend_functoin value=\"2\"/>"}},
         "|<blend_functoin", S::error, "unknown setting <blend_functoin> of <Material> (did you mean <blend_function>?)"},
        {"misspelt positional child", {{"<clip id=\"hall\"", "<clp id=\"hall\""}}, "|<clp", S::warning,
         "<clp> is read as <clip>"},
        {"misspelt dynamic type", {{"<rx type=\"const\" value=\"0\"/>", "<rx type=\"cnst\" value=\"0\"/>"}},
         "<rx type=\"|cnst\"", S::error, "type 'cnst' is not \"const\" or \"dynamic\": the player reads value as a "
                                        "constant (did you mean \"const\"?)"},
        {"misspelt material type", {{"<green type=\"static\"", "<green type=\"statc\""}}, "<green type=\"|statc",
         S::error, "makes value a Variable number (did you mean \"static\"?)"},
        {"swapped children",
         {{"<x type=\"const\" value=\"0\"/>\n        <y type=\"const\" value=\"0\"/>",
           "<y type=\"const\" value=\"0\"/>\n        <x type=\"const\" value=\"0\"/>"}},
         "|<y type=\"const\" value=\"0\"/>\n        <x", S::error,
         "<y> stands where <x> (translation x) is read: children of <object> are read in order"},
        {"comma in a number", {{"<red type=\"static\" value=\"1\"/>", "<red type=\"static\" value=\"0,4\"/>"}},
         "value=\"|0,4", S::error, "'0,4' is not a number; the player reads 0"},
        {"letters for an integer", {{"space_before=\"0\"", "space_before=\"abc\""}}, "space_before=\"|abc", S::error,
         "'abc' is not a whole number; the player reads 0"},
        {"two points in a number", {{"<p>0.9</p>", "<p>0.3.6</p>"}}, "<p>|0.3.6", S::error,
         "'0.3.6' is not a number; the player reads 0.300000012"},
        {"a number too wide for its field", {{"<Genmesh name=\"pond\" type=\"1\">", "<Genmesh name=\"pond\" type=\"257\">"}},
         "type=\"|257", S::error, "257 does not fit in 0 to 255; the player reads 1"},
        {"blend function out of range", {{"<blend_function value=\"2\"/>", "<blend_function value=\"7\"/>"}},
         "<blend_function value=\"|7", S::error, "7 is not one of 0, 1, 2, 3, 4"},
        {"segment kind out of range", {{"<segment type=\"1\" length=\"400\">", "<segment type=\"9\" length=\"400\">"}},
         "<segment type=\"|9", S::error, "9 is not one of 0, 1, 2, 3, 4, 5"},
        {"clip kind out of range", {{"type=\"0\" clearcolor", "type=\"4\" clearcolor"}}, "type=\"|4\" clearcolor",
         S::error, "4 is not one of 0, 1, 2, 3, 5"},
        {"layer type out of range", {{"<Layer type=\"4\"", "<Layer type=\"6\""}}, "<Layer type=\"|6", S::error,
         "6 is not one of 0, 1, 2, 3, 4, 5"},
        {"unknown resolution", {{"resolution=\"64x64\"", "resolution=\"64\""}}, "resolution=\"|64\"", S::warning,
         "'64' is not \"64x64\", \"128x128\", \"256x256\"; it means 512 x 512"},
        {"dangling number", {{"material=\"gold\" font=\"0\"", "material=\"9\" font=\"0\""}}, "material=\"|9\"",
         S::error, "<object> material: 9 names no Material (the document has 2)"},
        {"dangling name", {{"material=\"gold\" font=\"0\"", "material=\"silver\" font=\"0\""}},
         "material=\"|silver", S::error, "no Material is named 'silver'"},
        {"misspelt name", {{"<light1 value=\"sun\"/>", "<light1 value=\"sum\"/>"}}, "<light1 value=\"|sum", S::error,
         "no Light is named 'sum' (did you mean 'sun'?)"},
        {"a name two items have", {{"<Material name=\"water\">", "<Material name=\"gold\">"}},
         "material=\"|gold\" bitmap", S::error, "2 Material items are named 'gold' (1, 2): use the number"},
        {"missing model", {{"<Model filename=\"quad.mdl\"/>", "<Model filename=\"cube.mdl\"/>"}},
         "filename=\"|cube.mdl", S::error, "no model entry 'cube.mdl'"},
        {"missing image", {{"filename=\"tile.png\"", "filename=\"tiles.png\""}}, "filename=\"|tiles.png", S::error,
         "no image entry 'tiles.png'"},
        {"missing music", {{"<Music file=\"tone.ogg\"", "<Music file=\"song.ogg\""}}, "<Music file=\"|song.ogg",
         S::error, "no music file 'song.ogg'"},
        {"unclosed document element", {{"</Demo>", ""}}, "|<Demo title", S::error,
         "element <Demo> is not closed before the text ends"},
        {"mismatched closing tag", {{"</Scene>", "</Scenes>"}}, "|</Scenes>\n  </Scenes>", S::error,
         "closing tag </Scenes> closes element <Scene>"},
        {"procedural input pointing forward", {{"<input_a>0</input_a>", "<input_a>wall_out</input_a>"}},
         "|<ProceduralTexture name=\"wall\"", S::error,
         "reads node 2 'wall_out', which comes later and does not list it among its outputs"},
        {"procedural cycle", {{"<input_a>0</input_a>", "<input_a>wall_out</input_a>"}},
         "|<ProceduralTexture name=\"wall\"", S::error, "is part of a cycle of inputs: it is never computed"},
        {"character without a glyph", {{"text=\"E E\"", "text=\"E?E\""}}, "text=\"E|?E", S::error,
         "text character '?' has no glyph model in Font 1"},
        {"light after the material",
         {{"<Light name=\"sun\">", "<Light name=\"moon\">"},
          {"</Fonts>", "</Fonts>\n  <Lights>\n    <Light name=\"sun\"/>\n  </Lights>"}},
         "<light1 value=\"|sun", S::error, "Light 2 comes after this material in the document"},
        {"track out of range", {{"<Track1>", "<Track25>"}}, "|<Track25>", S::error, "<Track25> names no track"},
        {"required attribute missing", {{"<Model filename=\"quad.mdl\"/>", "<Model/>"}}, "|<Model/>", S::error,
         "<Model> has no 'filename'"},
        {"a child the loader does not read",
         {{"<p type=\"const\" value=\"2.5\"/>\n        </modifier>",
           "<p type=\"const\" value=\"2.5\"/>\n        </modifier>\n        <modifier type=\"9\"/>"}},
         "<modifier type=\"|9", S::error, "9 is not one of 0, 1, 2, 3, 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string text = apply(fixture_text(), c.edits);
        make_folder(dir, text);
        Diagnostics out;
        // The return value is left aside because the table mixes errors and warnings; the findings
        // are what counts.
        check_source_folder(dir.path(), out, nullptr);
        // The position comes from the changed text, so no line or column is written into the table
        // and the fixture can grow without renumbering.
        const TextPosition want = marked_position(text, c.at);
        bool found = false;
        for (const Diagnostic& d : out.list()) {
            // Line, column, severity and message must all match in the same finding. Further
            // findings are allowed, since one change can upset other parts of the document.
            if (d.line == want.line && d.column == want.column && d.severity == c.severity &&
                d.message.find(c.message) != std::string::npos) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << "wanted at " << want.line << ":" << want.column << " \"" << c.message << "\"; got:\n"
                           << listing(out);
        // Checks the error counter against the list. For warning rows nothing is asked of the
        // counter.
        if (c.severity == Severity::error) {
            EXPECT_NE(out.errors(), 0u);
        }
    }
}

TEST(Check, MalformedXmlIsReportedAtItsPlace) {
    const struct {
        const char* text;
        std::uint32_t line, column;
        const char* message;
    } cases[] = {
        {"<Demo>\n  <S>\n    <Variable name=\"v\">\n  </S>\n</Demo>\n", 4, 3, "closing tag </S> closes element <Variable>"},
        {"<Demo><S/></Demo>\n<Extra/>\n", 2, 1, "an element after the document element is outside the document"},
        {"<Demo><S><Light name=\"a\" type=1/></S></Demo>", 1, 31, "is not in double quotes"},
        {"<Demo><S><Light name =\"a\"/></S></Demo>", 1, 21, "holds a blank"},
    };
    for (const auto& c : cases) {
        Diagnostics out;
        // These documents refer to no models, images or music, so an empty lookup is enough.
        check_document("doc.xml", c.text, CheckOptions{}, EntryLookup{}, out);
        bool found = false;
        for (const Diagnostic& d : out.list()) {
            found = found || (d.line == c.line && d.column == c.column && d.message.find(c.message) != std::string::npos);
        }
        EXPECT_TRUE(found) << c.text << "\n" << out.text();
    }
}

TEST(Check, NamesResolveToTheirNumbersOnlyInSourceDocuments) {
    // Numbers count from 1 among items of the same kind: "b" is the second Variable and becomes 2,
    // while "a" in the Genmesh parameter becomes 1.
    const std::string doc =
        "<Demo><S>"
        "<Variable name=\"a\"/><Variable name=\"b\"/>"
        "<Light name=\"l\"><ambient><r type=\"dynamic\" value=\"b\"/></ambient></Light>"
        "<Model filename=\"m.mdl\"/><Model filename=\"n.mdl\"/>"
        "<Genmesh name=\"g\" type=\"0\"><p>a</p></Genmesh>"
        "</S></Demo>";
    Diagnostics out;
    EntryLookup any;
    // Says yes to whatever entry is asked for, so m.mdl and n.mdl need no files and the test sees
    // only the name handling.
    any.found = [](const std::string&, schema::Entry, std::string&) { return true; };
    const CheckResult result = check_document("d.xml", doc, CheckOptions{}, any, out);
    EXPECT_EQ(out.errors(), 0u) << out.text();
    // The check changes nothing itself; it returns the substitutions, and this call applies them
    // to the text they were computed from. Applying them to a different text would put the numbers
    // in the wrong places.
    const std::string resolved = substitute_names(doc, result.substitutions);
    EXPECT_NE(resolved.find("<r type=\"dynamic\" value=\"2\"/>"), std::string::npos) << resolved;
    EXPECT_NE(resolved.find("<p>1</p>"), std::string::npos) << resolved;

    // A Model answers to its entry name with and without the extension.
    const std::string scene =
        "<Demo><S><Model filename=\"m.mdl\"/><Model filename=\"n.mdl\"/><Material name=\"x\"/>"
        "<Scene><object type=\"0\" object=\"n\" material=\"x\"/><object type=\"0\" object=\"m.mdl\" "
        "material=\"x\"/></Scene></S></Demo>";
    Diagnostics scene_out;
    const CheckResult r2 = check_document("s.xml", scene, CheckOptions{}, any, scene_out);
    const std::string numbered = substitute_names(scene, r2.substitutions);
    // "n" finds the second Model without its extension. The next line covers the full form,
    // "m.mdl", which is the first. Material "x" is number 1 in both.
    EXPECT_NE(numbered.find("object=\"2\" material=\"1\""), std::string::npos) << numbered;
    EXPECT_NE(numbered.find("object=\"1\" material=\"1\""), std::string::npos) << numbered;

    // In a package the player reads a name as 0: an error.
    CheckOptions package;
    package.names_allowed = false;
    Diagnostics strict;
    // The document is the one accepted above with no errors; with names_allowed off, the same
    // reference to "b" must be reported.
    check_document("p.dpk/demo.xmlz", doc, package, any, strict);
    EXPECT_NE(strict.text().find("'b' is not a number: the player reads 0"), std::string::npos) << strict.text();
}

TEST(Check, ClosestWordFindsSlipsOnly) {
    const std::vector<std::string> known = {"Material", "Model", "Music", "Variable"};
    // Swapped letters and a surplus one are still within reach, and so is a difference in case
    // alone, as the next line shows.
    EXPECT_EQ(closest_word("Materails", known), "Material");
    EXPECT_EQ(closest_word("material", known), "Material");
    EXPECT_EQ(closest_word("Modle", known), "Model");
    // An empty result means there is nothing to suggest: here no known word is close enough.
    EXPECT_EQ(closest_word("Scene", known), "");
    // An exact match also yields nothing, so a correct word is never offered as a correction of
    // itself.
    EXPECT_EQ(closest_word("Model", known), "");
    EXPECT_EQ(closest_word("", known), "");
}

TEST(Check, DiagnosticsAsTextAndJson) {
    // Added out of order on purpose, so that the sort has both files and lines to rearrange.
    Diagnostics d;
    d.add("b.xml", 3, 7, Severity::warning, "second");
    d.add("a.xml", 10, 2, Severity::error, "say \"x\"");
    d.add("a.xml", 2, 1, Severity::error, "first");
    d.sort();
    EXPECT_EQ(d.text(),
              "a.xml:2:1: error: first\na.xml:10:2: error: say \"x\"\nb.xml:3:7: warning: second\n");
    // The quotes in the message are escaped here, while the text form above prints them as they
    // are.
    EXPECT_EQ(d.json(),
              "[\n  {\"file\": \"a.xml\", \"line\": 2, \"column\": 1, \"severity\": \"error\", \"message\": \"first\"},\n"
              "  {\"file\": \"a.xml\", \"line\": 10, \"column\": 2, \"severity\": \"error\", \"message\": \"say \\\"x\\\"\"},\n"
              "  {\"file\": \"b.xml\", \"line\": 3, \"column\": 7, \"severity\": \"warning\", \"message\": \"second\"}\n]\n");
    // Errors and warnings are counted apart; together they cover the three findings added.
    EXPECT_EQ(d.errors(), 2u);
    EXPECT_EQ(d.warnings(), 1u);
}

}  // namespace
}  // namespace qv
