// "Scene" and "Track" items: objects, manipulators, clips, the track number
// rule, the per-second index and the clip lookup through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/loader.h"
#include "support/loaded_document.h"
#include "loader/track.h"

namespace qv {
namespace {

// The items inside one section of a document.
struct Doc : qvtest::LoadedDocument {
    // Adds the root and the section, so a test writes only its items. The text is inserted
    // unescaped and must already be well-formed.
    explicit Doc(const std::string& items) : LoadedDocument("<d><s>" + items + "</s></d>") {}
};

// Consecutive values starting at first, so a value shows which slot it landed in: with the
// defaults, slot 8 holds 9.
std::string values(int count, const char* type = "float", int first = 1) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += std::string("<v type=\"") + type + "\" value=\"" + std::to_string(first + i) + "\"/>";
    return s;
}

TEST(Scene, ObjectFieldsAndTransform) {
    // The first object mixes constants and Variables in its nine transform values and sets every
    // optional child. The other two leave most of them out, to show the defaults and the limits of
    // the face rule.
    Doc d("<Scene name=\"main\">"
          "<o name=\"cube\" type=\"0\" object=\"3\" material=\"2\" font=\"1\" text=\"hello\">"
          "<v value=\"1.5\"/><v type=\"dynamic\" value=\"4\"/><v value=\"-2\"/>"
          "<v value=\"90\"/><v value=\"0\"/><v type=\"dynamic\" value=\"5\"/>"
          "<v value=\"1\"/><v value=\"1\"/><v type=\"dynamic\" value=\"6\"/>"
          "<vis type=\"float\" value=\"7\"/><off value=\"12.75\"/><face value=\"1\"/>"
          "</o>"
          "<o name=\"nine\" type=\"1\" object=\"2\">" + values(9) + "</o>"
          "<o type=\"2\" font=\"1\">" + values(11) + "<face value=\"2\"/></o>"
          "</Scene>");
    ASSERT_EQ(d.demo().scenes.count(), 1u);
    Scene& scene = *d.demo().scenes.at(1);
    EXPECT_EQ(field_view(scene.name), "main");
    ASSERT_EQ(scene.objects.count(), 3u);
    const SceneObject& o = *scene.objects.at(1);
    EXPECT_EQ(field_view(o.name), "cube");
    EXPECT_EQ(o.kind, OBJECT_MODEL);
    EXPECT_EQ(o.object, 3);
    EXPECT_EQ(o.material, 2);
    EXPECT_EQ(o.font, 1);
    EXPECT_EQ(field_view(o.text), "hello");
    // A slot holds either a float or a Variable number, and only the mask tells which. Reading it
    // through the wrong accessor would misinterpret the same bits.
    EXPECT_EQ(o.transform[0].constant(), 1.5f);
    EXPECT_EQ(o.transform[1].variable(), 4u);
    EXPECT_EQ(o.transform[2].constant(), -2.0f);
    EXPECT_EQ(o.transform[5].variable(), 5u);
    EXPECT_EQ(o.transform[8].variable(), 6u);
    // Bit i belongs to transform[i]. Slots 1, 5 and 8 are dynamic, giving 2 + 32 + 256, and the
    // face-camera flag shares the same field.
    EXPECT_EQ(o.mask, (1u << 1) | (1u << 5) | (1u << 8) | kObjectFaceCamera);
    EXPECT_TRUE(o.face_camera());
    EXPECT_EQ(o.visibility, 7);  // always a Variable number, whatever its type says
    EXPECT_EQ(o.time_offset, 12.75f);
    EXPECT_EQ(o.manipulator_count, 0);

    const SceneObject& nine = *scene.objects.at(2);
    EXPECT_EQ(nine.kind, OBJECT_GENMESH);
    EXPECT_EQ(nine.visibility, 0);
    EXPECT_EQ(nine.time_offset, 0.0f);
    EXPECT_FALSE(nine.face_camera());
    EXPECT_EQ(nine.manipulator_count, 0);
    EXPECT_EQ(nine.transform[8].constant(), 9.0f);

    EXPECT_FALSE(scene.objects.at(3)->face_camera());  // only exactly 1 counts

    // Reference counts: model 3 by the model object, genmesh 2 by the genmesh object.
    EXPECT_EQ(d.demo().models.references(3), 1);
    EXPECT_EQ(d.demo().genmeshes.references(2), 1);
    EXPECT_EQ(d.demo().materials.references(2), 1);
    // Font 1 is counted for the third object and also for the cube, although the cube is a model.
    EXPECT_EQ(d.demo().fonts.references(1), 2);
    // Comes from the visibility child, which is counted as a Variable despite its float type.
    EXPECT_EQ(d.demo().variables.references(7), 1);
    EXPECT_EQ(d.demo().variables.references(4), 1);
}

TEST(Scene, Manipulators) {
    std::string params;
    for (int j = 0; j < 18; ++j) {
        // Picks the first and last parameter of each mask byte or a neighbour of one, so a
        // reversed bit order or a wrong byte boundary would be noticed.
        const bool dyn = j == 0 || j == 7 || j == 9 || j == 15;
        params += std::string("<p type=\"") + (dyn ? "dynamic" : "float") + "\" value=\"" +
                  std::to_string(j + 1) + "\"/>";
    }
    std::string extra;
    // Together with the three written out below this makes eleven manipulators, four more than an
    // object keeps.
    for (int m = 0; m < 8; ++m) extra += "<m type=\"" + std::to_string(10 + m) + "\"/>";
    Doc d("<Scene><o type=\"0\" object=\"1\" material=\"1\">" + values(12) +
          "<m type=\"3\"><manipulator model=\"5.9\" type=\"1.7\"/>" + params + "</m>"
          "<m type=\"0\"><p value=\"2\"/><manipulator model=\"4\"/></m>"
          "<m type=\"2\"><manipulator model=\"6\" type=\"0\"/></m>" + extra +
          "</o></Scene>");
    const SceneObject& o = *d.demo().scenes.at(1)->objects.at(1);
    ASSERT_EQ(o.manipulator_count, 7);  // the rest is ignored
    const Manipulator& a = o.manipulators[0];
    EXPECT_EQ(a.type, 3);
    EXPECT_EQ(a.object, 5);       // truncated
    EXPECT_EQ(a.object_kind, 1);  // a Genmesh
    // Unlike the object's mask, these bytes count from the top bit: parameter 0 is 0x80 and
    // parameter 7 is 0x01. The second byte covers 8 to 15, so parameter 9 is 0x40 and parameter 15
    // is 0x01.
    EXPECT_EQ(a.dynamic_mask[0], 0x80 | 0x01);
    EXPECT_EQ(a.dynamic_mask[1], 0x40 | 0x01);
    EXPECT_TRUE(a.param_dynamic(0));
    EXPECT_TRUE(a.param_dynamic(7));
    EXPECT_TRUE(a.param_dynamic(9));
    EXPECT_TRUE(a.param_dynamic(15));
    EXPECT_FALSE(a.param_dynamic(8));
    EXPECT_EQ(a.params[0].variable(), 1u);
    EXPECT_EQ(a.params[1].constant(), 2.0f);
    EXPECT_EQ(a.params[15].variable(), 16u);  // the 17th and 18th are ignored

    // A "manipulator" child only counts as the first child; later it is a parameter.
    const Manipulator& b = o.manipulators[1];
    // The "manipulator" child comes second here, so its model 4 is not used as an object. It fills
    // parameter 1 instead and, having no value attribute, leaves it at 0.
    EXPECT_EQ(b.object, 0);
    EXPECT_EQ(b.params[0].constant(), 2.0f);
    EXPECT_EQ(b.params[1].constant(), 0.0f);

    const Manipulator& c = o.manipulators[2];
    EXPECT_EQ(c.object, 6);
    EXPECT_EQ(c.object_kind, 0);
    // Slots 0 to 2 hold the written-out manipulators, so slot 3 has type 10 and the last slot, 6,
    // has type 13.
    EXPECT_EQ(o.manipulators[6].type, 13);

    EXPECT_EQ(d.demo().genmeshes.references(5), 1);
    EXPECT_EQ(d.demo().models.references(6), 1);
    // This reference comes from the scene object itself, not from a manipulator.
    EXPECT_EQ(d.demo().models.references(1), 1);
}

TEST(Scene, AtMost255Objects) {
    std::string objects;
    // Names follow the position, so the name of the last object kept shows that the surplus is
    // dropped from the end. The empty second scene shows that loading goes on normally afterwards.
    for (int i = 0; i < 257; ++i) objects += "<o name=\"" + std::to_string(i + 1) + "\"/>";
    Doc d("<Scene>" + objects + "</Scene><Scene/>");
    EXPECT_EQ(d.demo().scenes.count(), 2u);
    EXPECT_EQ(d.demo().scenes.at(1)->objects.count(), 255u);
    EXPECT_EQ(field_view(d.demo().scenes.at(1)->objects.at(255)->name), "255");
}

TEST(Track, NumberRule) {
    struct Case {
        const char* name;
        std::int32_t number;
    };
    // The prefix is case-sensitive. The number after it is read leniently: leading blanks and a
    // sign are accepted, and reading stops at the first character that is not a digit. No digits,
    // or a wrong prefix, gives 0.
    const Case cases[] = {{"Track1", 1}, {"Track24", 24}, {"Track25", 25}, {"Track0", 0},
                          {"Track", 0},  {"Track-3", -3}, {"Track7x", 7},  {"Track 5", 5},
                          {"track1", 0}, {"Trac", 0}};
    for (const Case& c : cases) EXPECT_EQ(track_number(c.name), c.number) << c.name;

    Doc d("<Track0><c length=\"5\"/></Track0><Track25><c length=\"5\"/></Track25>"
          "<Track24><c length=\"5\"/></Track24><Track1><c length=\"5\"/></Track1>");
    EXPECT_EQ(d.track(1).clips.count(), 1u);
    EXPECT_EQ(d.track(24).clips.count(), 1u);
    int total = 0;
    // Counts the clips of all tracks, so a clip from Track0 or Track25 that ended up in some other
    // track would be noticed too.
    for (const Track& t : d.demo().timeline->tracks) total += static_cast<int>(t.clips.count());
    EXPECT_EQ(total, 2);
}

TEST(Track, ClipFields) {
    // The first clip sets every attribute and uses Variables in most camera slots. The others vary
    // the kind and the projection value, and the last has neither length nor camera.
    Doc d("<Track3>"
          "<c id=\"2\" space_before=\"10\" length=\"90\" offset=\"-5\" type=\"1\" rtex=\"4\" "
          "clearcolor=\"3\" clearcolorbuffer=\"3\" clearzbuffer=\"2\" allowfreemove=\"1\">"
          "<v type=\"dynamic\" value=\"1\"/><v value=\"2\"/><v type=\"dynamic\" value=\"3\"/>"
          "<v type=\"dynamic\" value=\"4\"/><v value=\"5\"/><v type=\"dynamic\" value=\"6\"/>"
          "<v type=\"dynamic\" value=\"7\"/><v type=\"dynamic\" value=\"8\"/><v type=\"dynamic\" value=\"9\"/>"
          "</c>"
          "<c type=\"4\" rtex=\"9\" length=\"10\"><v/><v/><v/><v/><v/><v/><v type=\"ortographic\" value=\"60\"/></c>"
          "<c type=\"5\" rtex=\"6\" length=\"10\"><v/><v/><v/><v/><v/><v/><v type=\"float\" value=\"45\"/></c>"
          "<c type=\"3\" rtex=\"2\"/>"
          "</Track3>");
    Track& t = d.track(3);
    ASSERT_EQ(t.clips.count(), 4u);
    const Clip& a = *t.clips.at(1);
    EXPECT_EQ(a.scene, 2);
    EXPECT_EQ(a.space_before, 10);
    EXPECT_EQ(a.length, 90);
    EXPECT_EQ(a.offset, -5);
    EXPECT_EQ(a.kind, 1);
    EXPECT_EQ(a.render_target, 4);
    EXPECT_EQ(a.clear_color, 3);
    // The attributes 3, 2 and 1 have lowest bits 1, 0 and 1, so colour clearing and free movement
    // are set while depth clearing is not.
    EXPECT_EQ(a.clear_flags, CLIP_CLEAR_COLOR | CLIP_FREE_MOVE);  // lowest bits only
    // The top bit stands for camera slot 0. Slots 1 and 4 are constants, so 0x40 and 0x08 stay
    // clear.
    EXPECT_EQ(a.mask, 0x80 | 0x20 | 0x10 | 0x04 | 0x02 | 0x01);
    EXPECT_EQ(a.projection_mode, PROJECTION_DYNAMIC);
    EXPECT_EQ(a.camera[6].variable(), 7u);
    EXPECT_EQ(a.camera[1].constant(), 2.0f);
    // The space before a clip counts towards its end, 10 + 90, but the offset of -5 does not. The
    // next clips continue from there: 110, then 120.
    EXPECT_EQ(a.end_time, 100u);

    const Clip& b = *t.clips.at(2);
    EXPECT_EQ(b.render_target, 0);  // kind 4 reads no target
    EXPECT_EQ(b.projection_mode, PROJECTION_ORTHOGRAPHIC);
    EXPECT_EQ(b.camera[6].bits, 0u);  // not read
    EXPECT_EQ(b.mask, 0);
    EXPECT_EQ(b.end_time, 110u);

    const Clip& c = *t.clips.at(3);
    EXPECT_EQ(c.render_target, 6);
    EXPECT_EQ(c.projection_mode, PROJECTION_CONSTANT);
    EXPECT_EQ(c.camera[6].constant(), 45.0f);

    const Clip& e = *t.clips.at(4);
    EXPECT_EQ(e.render_target, 2);
    EXPECT_EQ(e.length, 0);
    // Without a length the clip ends where the previous one did, so the track's end stays at 120.
    EXPECT_EQ(e.end_time, 120u);
    EXPECT_EQ(t.end_time, 120u);

    EXPECT_EQ(d.demo().scenes.references(2), 1);
    // The number given as clearcolor is counted as a reference to a light.
    EXPECT_EQ(d.demo().lights.references(3), 1);
    EXPECT_EQ(d.demo().variables.references(7), 1);
}

// Each pair is the space before the clip and its length. Every clip shows scene 1, as these tests
// look only at times.
std::string clips(const std::vector<std::pair<int, int>>& space_and_length) {
    std::string s;
    for (auto [space, length] : space_and_length)
        s += "<c id=\"1\" space_before=\"" + std::to_string(space) + "\" length=\"" +
             std::to_string(length) + "\"/>";
    return s;
}

TEST(Track, IndexCases) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> clips;
        std::vector<int> entries;  // expected entries 0, 1, 2, ...
        std::uint32_t end;
    };
    // Entry s stands for time 100 x s. A clip writes its zero-based position into every entry from
    // the previous clip's end to its own end, both included, and later clips overwrite earlier
    // ones. For 150 then 100, the second clip spans 150 to 250 and writes only entry 2. Unwritten
    // entries stay 0, which looks the same as the first clip.
    const Case cases[] = {
        {"one clip of 250", {{0, 250}}, {0, 0, 0, 0}, 250},
        {"150 then 100: entry 1 stays with the first", {{0, 150}, {0, 100}}, {0, 0, 1, 0}, 250},
        {"100 then 100: the shared entry holds the later", {{0, 100}, {0, 100}}, {0, 1, 1, 0}, 200},
        {"clip from 120 to 180 writes nothing", {{0, 120}, {0, 60}}, {0, 0, 0}, 180},
        // A clip's span starts where the previous one ended, gap included.
        {"a gap before the second clip", {{0, 50}, {150, 100}}, {0, 1, 1, 1}, 300},
        {"length 0 at a multiple of 100", {{0, 100}, {0, 0}}, {0, 1, 0}, 100},
    };
    for (const Case& c : cases) {
        Doc d("<Track1>" + clips(c.clips) + "</Track1>");
        const Track& t = d.track(1);
        for (std::size_t s = 0; s < c.entries.size(); ++s)
            EXPECT_EQ(t.index[s], c.entries[s]) << c.what << ", entry " << s;
        EXPECT_EQ(t.end_time, c.end) << c.what;
    }
}

TEST(Track, IndexStopsAt720AndTrackHolds255Clips) {
    // The second clip runs from 71850 to 72150, crossing time 72000, where entry 720 would lie.
    // Entry 719 is the last one written, but the end time is still counted in full.
    Doc d("<Track1>" + clips({{0, 71850}, {0, 300}}) + "</Track1>"
          "<Track2>" + clips(std::vector<std::pair<int, int>>(300, {0, 10})) + "</Track2>");
    const Track& t = d.track(1);
    EXPECT_EQ(t.index[719], 1);
    EXPECT_EQ(t.index[718], 0);
    EXPECT_EQ(t.end_time, 72150u);
    EXPECT_EQ(t.clips.at(2)->end_time, 72150u);
    const Track& t2 = d.track(2);
    EXPECT_EQ(t2.clips.count(), 255u);
    // Only the 255 clips kept count, 255 x 10; the dropped ones do not extend the track.
    EXPECT_EQ(t2.end_time, 2550u);
    EXPECT_EQ(t2.index[25], 250);  // time 2500 ends position 249 and starts position 250
}

TEST(Track, SecondItemForATrackStartsAgainAtZero) {
    Doc d("<Track1>" + clips({{0, 300}}) + "</Track1><Track1>" + clips({{0, 150}}) + "</Track1>");
    const Track& t = d.track(1);
    // The clips of both items share one list, but the second item's times start from 0 again. Its
    // clip overwrites entries 0 and 1, while entry 2 still names the first clip, and the track's
    // end remains the larger of the two, 300.
    ASSERT_EQ(t.clips.count(), 2u);
    EXPECT_EQ(t.clips.at(2)->end_time, 150u);
    EXPECT_EQ(t.end_time, 300u);
    EXPECT_EQ(t.index[0], 1);
    EXPECT_EQ(t.index[1], 1);
    EXPECT_EQ(t.index[2], 0);
}

TEST(Track, ClipLookup) {
    // Clips: [0, 250], gap, [300, 420], then [420, 500] right after.
    Doc d("<Track1>" + clips({{0, 250}, {50, 120}, {0, 80}}) + "</Track1>");
    Track& t = d.track(1);
    struct Case {
        std::uint32_t time;
        int position;  // 0: nothing shown
        std::uint32_t start;
    };
    // Positions here count from 1, unlike the index entries. At T = 421, entry 4 still names clip
    // 2, which covers 400 but ends at 420, so the lookup has to go on to clip 3. At T = 251, entry
    // 2 names clip 1, already over, and clip 2 does not start until 300.
    const Case cases[] = {
        {0, 1, 0},     {249, 1, 0},   {250, 1, 0},  // the end time still selects the clip
        {251, 0, 0},   {299, 0, 0},                 // in the gap before clip 2
        {300, 2, 300}, {419, 2, 300}, {420, 2, 300},
        {421, 3, 420}, {500, 3, 420},  // a clip end on a multiple of 100 with nothing after it
        {501, 0, 0},   {100000, 0, 0},
    };
    for (const Case& c : cases) {
        const ClipAt at = find_clip(t, c.time);
        // Position is compared only when a clip was found; otherwise 0 stands for no clip.
        EXPECT_EQ(at.clip != nullptr ? at.position : 0, c.position) << "T = " << c.time;
        if (at.clip != nullptr) {
            EXPECT_EQ(at.start, c.start) << "T = " << c.time;
        }
    }
}

TEST(Track, ClipEndingOnAHundredHandsItsLastUnitToTheNext) {
    // Clip 1 ends at 200 and clip 2 starts right there: entry 2 names clip 2,
    // so T = 200 shows clip 2; with a gap before clip 2 it shows nothing.
    Doc d("<Track1>" + clips({{0, 200}, {0, 50}}) + "</Track1>"
          "<Track2>" + clips({{0, 200}, {10, 50}}) + "</Track2>");
    EXPECT_EQ(find_clip(d.track(1), 199).position, 1);
    EXPECT_EQ(find_clip(d.track(1), 200).position, 2);
    // Clip 2's span starts at 200, gap included, so it takes over entry 2 although it is not shown
    // before 210. Clip 1 is then no longer found at its own end time.
    EXPECT_EQ(find_clip(d.track(2), 200).clip, nullptr);
    EXPECT_EQ(find_clip(d.track(2), 210).position, 2);
}

TEST(Track, LookupBeyondTheIndexAndOnEmptyTracks) {
    Doc d("<Track1>" + clips({{0, 80000}}) + "</Track1>");
    EXPECT_EQ(find_clip(d.track(1), 71999).position, 1);
    // The clip lasts until 80000, but 72000 falls on entry 720, past the end of the index, so
    // nothing is found.
    EXPECT_EQ(find_clip(d.track(1), 72000).clip, nullptr);
    // An empty track's index holds zeros, which would name a first clip; the lookup must notice
    // that there is none.
    EXPECT_EQ(find_clip(d.track(2), 0).clip, nullptr);
}

}  // namespace
}  // namespace qv
