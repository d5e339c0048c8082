// The document walk: sections, the Music and LoadingScreen rules, dispatch by
// item name, progress, and the Light, QVTexture and Variable readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "loader/loader.h"
#include "loader/track.h"

namespace qv {
namespace {

// Feeds short XML texts to the document loader and checks what lands in the demo. Building a
// LoadedDoc loads the text, which sets the header fields and the item total; a step then handles
// at most one item, and run repeats steps, keeping their progress, until 100. Music, loading
// screen and item tables are filled by stepping, so those tests call run before reading them,
// while the header test reads straight after loading. The destructor releases the document with
// the same caps the steps used.
struct LoadedDoc {
    DemoLoader loader;
    GlCaps caps{};
    LoadOptions options{};
    std::vector<int> steps;

    // A null text is accepted and leaves the loader without a root; the missing-document case
    // relies on this.
    explicit LoadedDoc(const char* text) { load_document(loader, text); }
    ~LoadedDoc() { destroy_document(loader, caps); }

    int step() { return step_loader(loader, nullptr, caps, options); }
    // Steps until 100 (at most `limit` times) and records every result.
    void run(int limit = 10000) {
        // The limit ends a walk that does not reach 100, and steps.back() then stays below 100 for
        // the test to notice. The closing 100 is recorded too, so N items give N + 1 entries.
        for (int i = 0; i < limit; ++i) {
            steps.push_back(step());
            if (steps.back() >= 100) return;
        }
    }
    Demo& demo() { return *loader.demo; }
};

TEST(Loader, ProgressOfThreeItemsAndOfOne) {
    LoadedDoc three("<demo><s><A/><B/></s><t><C/></t></demo>");
    // The total is known right after loading, before any step, and spans both sections: two items
    // in s and one in t.
    EXPECT_EQ(three.loader.total, 3);
    three.run();
    // The third item gives 3/3 x 100 = 100 but is reported as 99, because 100 is kept for the step
    // after the last item.
    EXPECT_EQ(three.steps, (std::vector<int>{33, 66, 99, 100}));
    EXPECT_EQ(three.step(), 100);  // a finished loader stays finished
    EXPECT_EQ(three.loader.walk.section, nullptr);

    LoadedDoc one("<demo><s><A/></s></demo>");
    one.run();
    EXPECT_EQ(one.steps, (std::vector<int>{99, 100}));
}

TEST(Loader, ProgressIsTruncatedSinglePrecision) {
    std::string doc = "<demo><s>";
    // X is not a known item name, yet each one moves progress on by a seventh.
    for (int i = 0; i < 7; ++i) doc += "<X/>";
    doc += "</s></demo>";
    LoadedDoc d(doc.c_str());
    d.run();
    // 1/7*100 = 14.28..., 2/7 = 28.57..., ... 6/7 = 85.71..., 7/7 capped at 99
    EXPECT_EQ(d.steps, (std::vector<int>{14, 28, 42, 57, 71, 85, 99, 100}));
}

TEST(Loader, EmptyAndMissingDocuments) {
    struct Case {
        const char* what;
        const char* text;
        int total;
        bool has_section;
    };
    const Case cases[] = {
        {"only section empty", "<demo title=\"x\"><s/></demo>", 0, true},
        {"no sections", "<demo title=\"x\"></demo>", 0, false},
        {"no document element", "", 0, false},
    };
    // The first step must already return 100: with a total of 0 there is no fraction to report,
    // whether or not an empty section is waiting in the walk.
    for (const Case& c : cases) {
        LoadedDoc d(c.text);
        EXPECT_EQ(d.loader.total, c.total) << c.what;
        EXPECT_EQ(d.loader.walk.section != nullptr, c.has_section) << c.what;
        EXPECT_EQ(d.step(), 100) << c.what;
    }

    LoadedDoc missing(nullptr);
    EXPECT_FALSE(missing.loader.root);
    EXPECT_EQ(missing.loader.walk.section, nullptr);
    // These defaults go with a missing root. A root that merely lacks the attributes gives an
    // empty title and 0 instead, as the bare document in the header test shows.
    EXPECT_EQ(field_view(missing.demo().title), "demo");
    EXPECT_EQ(missing.demo().enable_texture_combiners, 1);
    EXPECT_EQ(field_view(missing.demo().music_file), "");
    EXPECT_EQ(missing.demo().music_offset, 0);
    EXPECT_EQ(missing.step(), 100);
}

TEST(Loader, HeaderAttributes) {
    // 258 is 256 + 2, so its low byte is 2. The title keeps a full 64 bytes, which ends it inside
    // the second "sixty-four", after "si".
    LoadedDoc d("<demo title=\"A title longer than sixty-four characters gets cut at exactly sixty-four bytes\" "
                "enable_texture_combiners=\"258\"><s/></demo>");
    EXPECT_EQ(field_view(d.demo().title),
              "A title longer than sixty-four characters gets cut at exactly si");
    EXPECT_EQ(d.demo().enable_texture_combiners, 2);  // low 8 bits
    EXPECT_EQ(field_view(d.demo().music_file), "");   // cleared, not "no_music"
    EXPECT_EQ(field_view(d.demo().loading_screen_file), "no_loading_screen");

    LoadedDoc bare("<demo><s/></demo>");
    EXPECT_EQ(field_view(bare.demo().title), "");
    EXPECT_EQ(bare.demo().enable_texture_combiners, 0);
}

// Variables named after their section show which sections were walked.
std::vector<std::string> variable_names(Demo& demo) {
    std::vector<std::string> names;
    // Table positions start at 1, so the loop includes count itself.
    for (std::size_t n = 1; n <= demo.variables.count(); ++n)
        names.emplace_back(field_view(demo.variables.at(n)->name));
    return names;
}

// The cases pin the order of the tests: the first section is walked for items whatever its name,
// the next is tried as Music and then as LoadingScreen, and the one after a LoadingScreen is again
// walked unconditionally. Once an item section is done, the section after it is tested afresh.
TEST(Loader, MusicAndLoadingScreenSections) {
    struct Case {
        const char* what;
        const char* text;
        const char* music;
        int offset;
        const char* loading;
        // Names of the variables created, in document order. A name from inside a Music or
        // LoadingScreen element proves that the element was walked as an item section instead of
        // being read for its attributes.
        std::vector<std::string> walked;
    };
    const Case cases[] = {
        {"music then loading screen after the first section",
         "<d><a><Variable name=\"a\"/></a><Music file=\"m.ogg\" offset=\"1500\"/>"
         "<LoadingScreen file=\"l.xml\"/><b><Variable name=\"b\"/></b></d>",
         "m.ogg", 1500, "l.xml", {"a", "b"}},
        {"a first section named Music is walked, not interpreted",
         "<d><Music file=\"m.ogg\" offset=\"5\"><Variable name=\"m\"/></Music>"
         "<b><Variable name=\"b\"/></b></d>",
         "", 0, "no_loading_screen", {"m", "b"}},
        {"Music right after LoadingScreen is an item section",
         "<d><a><Variable name=\"a\"/></a><LoadingScreen file=\"l\"/>"
         "<Music file=\"m.ogg\" offset=\"7\"><Variable name=\"m\"/></Music><b><Variable name=\"b\"/></b></d>",
         "", 0, "l", {"a", "m", "b"}},
        {"the section after LoadingScreen is walked whatever its name",
         "<d><a/><LoadingScreen file=\"l\"/><LoadingScreen file=\"x\"><Variable name=\"q\"/></LoadingScreen></d>",
         "", 0, "l", {"q"}},
        {"an empty section after an empty one is tested for Music again",
         "<d><a/><e/><Music file=\"late.ogg\"/><b><Variable name=\"b\"/></b></d>",
         "late.ogg", 0, "no_loading_screen", {"b"}},
        {"Music without attributes changes nothing",
         "<d><a/><Music/><b><Variable name=\"b\"/></b></d>",
         "", 0, "no_loading_screen", {"b"}},
        {"Music as the last section",
         "<d><a><Variable name=\"a\"/></a><Music file=\"end.ogg\" offset=\"-3\"/></d>",
         "end.ogg", -3, "no_loading_screen", {"a"}},
        {"names are exact: an empty 'music' is an item section, the next is tested again",
         "<d><a/><music file=\"no\"/><Music file=\"yes\"/><b><Variable name=\"b\"/></b></d>",
         "yes", 0, "no_loading_screen", {"b"}},
    };
    for (const Case& c : cases) {
        LoadedDoc d(c.text);
        d.run();
        EXPECT_EQ(d.steps.back(), 100) << c.what;
        EXPECT_EQ(field_view(d.demo().music_file), c.music) << c.what;
        EXPECT_EQ(d.demo().music_offset, c.offset) << c.what;
        EXPECT_EQ(field_view(d.demo().loading_screen_file), c.loading) << c.what;
        EXPECT_EQ(variable_names(d.demo()), c.walked) << c.what;
    }
}

TEST(Loader, DispatchByExactNameAndTrackPrefix) {
    LoadedDoc d(
        "<d><s>"
        "<Variable/><variable/><Light/><QVTexture/><Scene/><Track2><c length=\"10\"/></Track2>"
        "<TrackBad/><Track/><Unknown/><QVTextures/>"
        "</s></d>");
    // Ten items give ten progress entries plus the closing 100. The lower-case variable and the
    // plural QVTextures leave their tables at one entry, so a near match is not enough.
    d.run();
    EXPECT_EQ(d.loader.done, 10);  // every item counts
    EXPECT_EQ(d.steps.size(), 11u);
    EXPECT_EQ(d.demo().variables.count(), 1u);
    EXPECT_EQ(d.demo().lights.count(), 1u);
    EXPECT_EQ(d.demo().qv_textures.count(), 1u);
    EXPECT_EQ(d.demo().scenes.count(), 1u);
    // Track2 fills tracks[1], since track numbers start at 1 and the array at 0.
    EXPECT_EQ(d.demo().timeline->tracks[1].clips.count(), 1u);
    EXPECT_EQ(d.demo().models.count(), 0u);
}

TEST(Loader, FullTableSkipsTheItemButCountsIt) {
    std::string doc = "<d><s>";
    // Ids run from 1, so an entry's id equals its table position. Position 4096 still holding id
    // 4096 at the end shows that item 4097 was dropped and did not overwrite the last entry.
    for (int i = 0; i < 4097; ++i) doc += "<QVTexture id=\"" + std::to_string(i + 1) + "\"/>";
    doc += "</s></d>";
    LoadedDoc d(doc.c_str());
    // The walk needs 4098 steps, 4097 items and the closing 100, so the limit must stay above
    // that.
    d.run(5000);
    EXPECT_EQ(d.steps.back(), 100);
    EXPECT_EQ(d.loader.done, 4097);
    EXPECT_EQ(d.demo().qv_textures.count(), 4096u);
    EXPECT_EQ(d.demo().qv_textures.at(4096)->id, 4096);
}

TEST(Loader, LightValuesMaskAndReferences) {
    LoadedDoc d(
        "<d><s>"
        "<Variable/><Variable/>"
        "<Light name=\"sun\">"
        "<ambient><v type=\"static\" value=\"0.25\"/><v type=\"dynamic\" value=\"2\"/><v value=\"3.5\"/></ambient>"
        "<diffuse><v type=\"float\" value=\"1\"/><v type=\"float\" value=\"0.5\"/><v type=\"dynamic\" value=\"1\"/></diffuse>"
        "<position><v type=\"dynamic\" value=\"2\"/><v value=\"-4\"/></position>"
        "</Light>"
        "<Light name=\"empty\"/>"
        "</s></d>");
    d.run();
    const Light& sun = *d.demo().lights.at(1);
    EXPECT_EQ(field_view(sun.name), "sun");
    // Bit i is set when values[i] refers to a variable. Ambient fills values 0 to 2, diffuse 3 to
    // 5 and position 6 to 8, so the dynamic entries are 1, 5 and 6. Any other type, or none, makes
    // a constant.
    EXPECT_EQ(sun.dynamic_mask, (1u << 1) | (1u << 5) | (1u << 6));
    EXPECT_EQ(sun.values[0].constant(), 0.25f);
    EXPECT_EQ(sun.values[1].variable(), 2u);
    EXPECT_EQ(sun.values[2].constant(), 3.5f);
    EXPECT_EQ(sun.values[3].constant(), 1.0f);
    EXPECT_EQ(sun.values[4].constant(), 0.5f);
    EXPECT_EQ(sun.values[5].variable(), 1u);
    EXPECT_EQ(sun.values[6].variable(), 2u);
    EXPECT_EQ(sun.values[7].constant(), -4.0f);
    EXPECT_EQ(sun.values[8].constant(), 0.0f);  // missing value child
    // Each dynamic value counts as one reference: variable 1 is used by values[5], variable 2 by
    // values[1] and values[6].
    EXPECT_EQ(d.demo().variables.references(1), 1);
    EXPECT_EQ(d.demo().variables.references(2), 2);
    const Light& empty = *d.demo().lights.at(2);
    EXPECT_EQ(empty.dynamic_mask, 0);
    for (const DynamicValue& v : empty.values) EXPECT_EQ(v.constant(), 0.0f);
}

TEST(Loader, QVTextureTypeAndId) {
    // 260 is 256 + 4, so the type becomes 4, while the id is not cut to a byte and keeps its sign.
    LoadedDoc d("<d><s><QVTexture type=\"260\" id=\"-7\"/><QVTexture/></s></d>");
    d.run();
    EXPECT_EQ(d.demo().qv_textures.at(1)->type, 4);  // low 8 bits
    EXPECT_EQ(d.demo().qv_textures.at(1)->id, -7);
    EXPECT_EQ(d.demo().qv_textures.at(2)->type, 0);
    EXPECT_EQ(d.demo().qv_textures.at(2)->id, 0);
}

TEST(Loader, VariableItems) {
    std::string many_segments;
    // Segment i has length i + 1 and parameter i, so the entry at 15 must read 16 and 15. Segments
    // past the sixteenth are dropped, and these values would differ if they had replaced the last
    // one.
    for (int i = 0; i < 18; ++i)
        many_segments += "<seg type=\"0\" length=\"" + std::to_string(i + 1) + "\"><p>" +
                         std::to_string(i) + "</p></seg>";
    std::string many_params = "<seg type=\"4\" length=\"-1\">";
    // Parameter i is i + 0.5. Entry 23 must still be 23.5 although two more values follow it.
    for (int i = 0; i < 26; ++i) many_params += "<p>" + std::to_string(i) + ".5</p>";
    many_params += "</seg>";
    const std::string doc =
        "<d><s>"
        "<Variable name=\"wave\" type=\"3\" loop_type=\"2\" loop_begin=\"10.5\" loop_end=\"99.75\">"
        "<seg type=\"1\" length=\"100\"><p>2</p><p>3</p></seg>"
        "<seg type=\"3\" length=\"50\"><p>1</p></seg>"
        "</Variable>"
        "<Variable name=\"many\">" + many_segments + "</Variable>"
        "<Variable>" + many_params + "</Variable>"
        "</s></d>";
    LoadedDoc d(doc.c_str());
    d.run();
    Variable& w = *d.demo().variables.at(1);
    EXPECT_EQ(field_view(w.name), "wave");
    EXPECT_EQ(w.type, 3);
    EXPECT_EQ(w.loop_type, 2);
    EXPECT_EQ(w.loop_begin, 10.5f);
    EXPECT_EQ(w.loop_end, 99.75f);
    EXPECT_EQ(w.segment_count, 2);
    EXPECT_EQ(w.segment_kind[0], 1);
    EXPECT_EQ(w.segment_length[0], 100u);
    EXPECT_EQ(w.params[0][0], 2.0f);
    EXPECT_EQ(w.params[0][1], 3.0f);
    EXPECT_EQ(w.params[0][2], 0.0f);  // not given: zero
    EXPECT_EQ(w.segment_kind[1], 3);
    // The cache fields are checked before the evaluation below, which takes the variable by
    // non-const reference and may change them.
    EXPECT_FALSE(w.cache_valid);
    EXPECT_EQ(w.cached_time, 0xFFFFFFFFu);
    // Kind 1 is linear here: 2 x 10 + 3 = 23. Time 10 lies before loop_begin at 10.5, so the loop
    // leaves it alone.
    EXPECT_EQ(evaluate_variable(w, 10), 23.0f);

    const Variable& m = *d.demo().variables.at(2);
    EXPECT_EQ(m.segment_count, 16);
    EXPECT_EQ(m.segment_length[15], 16u);
    EXPECT_EQ(m.params[15][0], 15.0f);

    const Variable& p = *d.demo().variables.at(3);
    EXPECT_EQ(p.segment_length[0], 0xFFFFFFFFu);  // signed text, used unsigned
    EXPECT_EQ(p.params[0][23], 23.5f);
}

}  // namespace
}  // namespace qv
