// The clip a track shows at a time, found through the track's per-second index:
// gaps, clip boundaries, clips spanning several seconds, several clips in one
// second, and the end of the index at 72000.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "loader/loader.h"
#include "loader/track.h"
#include "support/loaded_document.h"
#include "render/compose.h"

namespace qv {
namespace {

// The items inside one section of a document.
struct Doc : qvtest::LoadedDocument {
    explicit Doc(const std::string& items) : LoadedDocument("<d><s>" + items + "</s></d>") {}
};

std::string clips(const std::vector<std::pair<int, int>>& space_and_length) {
    std::string s;
    for (auto [space, length] : space_and_length)
        s += "<c id=\"1\" space_before=\"" + std::to_string(space) + "\" length=\"" + std::to_string(length) +
             "\"/>";
    return s;
}

struct Case {
    std::uint32_t time;
    std::size_t position;  // 0: the track shows nothing
    std::uint32_t start;
};

void check(const Track& track, const std::vector<Case>& cases, const char* what) {
    for (const Case& c : cases) {
        const ClipAt a = find_clip(track, c.time);
        EXPECT_EQ(static_cast<std::size_t>(a.position), c.position) << what << ", T = " << c.time;
        if (c.position != 0) {
            EXPECT_EQ(a.start, c.start) << what << ", T = " << c.time;
        }
    }
}

TEST(ActiveClip, TableOfTimes) {
    // Spans [running start, end] of the clips and where each one starts:
    //   1: [0, 250], starts at 0           entries 0, 1, 2
    //   2: [250, 400], starts at 380       entries 3, 4 (4 is taken over by clip 3)
    //   3: [400, 440], starts at 410       entry 4
    //   4: [440, 460], starts at 440       no entry
    //   5: [460, 500], starts at 465       entry 5 (taken over by clip 6)
    //   6: [500, 72100], starts at 500     entries 5 ... 719
    Doc d("<Track1>" + clips({{0, 250}, {130, 20}, {10, 30}, {0, 20}, {5, 35}, {0, 71600}}) + "</Track1>");
    check(d.track(1),
          {
              {0, 1, 0}, {99, 1, 0}, {100, 1, 0}, {150, 1, 0}, {249, 1, 0},
              {250, 1, 0},  // the end time is part of the clip
              {251, 0, 0}, {300, 0, 0}, {379, 0, 0},  // in the gap before clip 2
              {380, 2, 380}, {399, 2, 380},
              // Clip 2 ends on 400 and clip 3 follows after a gap: entry 4 names
              // clip 3, so at 400 the track is already in clip 3's gap.
              {400, 0, 0}, {409, 0, 0},
              {410, 3, 410}, {440, 3, 410},  // four clips in the second 400 ... 499
              {441, 4, 440}, {460, 4, 440},
              {461, 0, 0}, {464, 0, 0},
              {465, 5, 465}, {499, 5, 465},
              // Clip 5 ends on 500 with clip 6 right after: 500 shows clip 6.
              {500, 6, 500}, {501, 6, 500}, {36000, 6, 500},
              {71999, 6, 500},
              // The index ends at 72000, although clip 6 runs to 72100.
              {72000, 0, 0}, {72100, 0, 0}, {100000, 0, 0}, {0xFFFFFFFFu, 0, 0},
          },
          "track 1");
}

TEST(ActiveClip, FirstClipAfterAGapAndTimesAfterTheLastClip) {
    // Track 1: one clip starting at 250 and ending at 350; entries 0 ... 3 name it.
    // Track 2: a clip of 120 to 180 that writes no entry, after one of 0 to 120.
    Doc d("<Track1>" + clips({{250, 100}}) + "</Track1><Track2>" + clips({{0, 120}, {0, 60}}) + "</Track2>");
    check(d.track(1),
          {{0, 0, 0}, {249, 0, 0}, {250, 1, 250}, {350, 1, 250}, {351, 0, 0},
           {1000, 0, 0},  // entries never written point at clip 1, which ended long before
           {71999, 0, 0}},
          "track 1");
    check(d.track(2), {{120, 1, 0}, {121, 2, 120}, {150, 2, 120}, {180, 2, 120}, {181, 0, 0}}, "track 2");
    // A track without clips shows nothing.
    check(d.track(3), {{0, 0, 0}, {100, 0, 0}, {71999, 0, 0}}, "track 3");
}

TEST(ActiveClip, ClipEndingOnAHundredWithTheNextRightAfter) {
    // Two clips of 100: time 100 belongs to the second (entry 1 names it), 99 to the first.
    Doc d("<Track1>" + clips({{0, 100}, {0, 100}}) + "</Track1>");
    check(d.track(1), {{99, 1, 0}, {100, 2, 100}, {200, 2, 100}, {201, 0, 0}}, "track 1");
}

}  // namespace
}  // namespace qv
