// The winding band's track: the three fixed layouts and the generated ones.
//
// A segment is 100 units of track. Its first run goes straight at the
// segment's heading up to the first bend; at each bend the heading turns one
// step (1/64 turn) at a time, |turn| steps, and ends one step further (turn + 1
// for a positive turn, turn - 1 for a negative one); a straight run follows up
// to the next bend or the segment's end. The next segment starts at the heading
// the last bend left, so the rows of a table chain into one band.
#include <ctime>
#include <cstdlib>

#include "genmesh/genmesh_state.h"

namespace qv {
namespace {

// Layout 1: an easy start, S-curves, a three-segment corkscrew around the
// tunnel (segments 8-10), wide sweeps and a slow unwinding finish.
const TrackLayout kLayout1 = {{
    // heading, bends, {bend positions},    {turns}
    { 0, 3, {28, 72, 86,  0}, {  8,   5,  -7,   0}},  //  0
    { 7, 2, {66, 74,  0,  0}, { -5,   7,   0,   0}},  //  1
    { 9, 1, {40,  0,  0,  0}, {  3,   0,   0,   0}},  //  2
    {13, 2, {20, 60,  0,  0}, { -6,  -6,   0,   0}},  //  3
    {63, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  //  4
    {63, 3, {15, 45, 75,  0}, {  4,   4,   4,   0}},  //  5
    {14, 2, {30, 70,  0,  0}, { 10,  -3,   0,   0}},  //  6
    {21, 1, {50,  0,  0,  0}, {-12,   0,   0,   0}},  //  7
    { 8, 4, {10, 35, 60, 85}, {  6,   6,   6,   6}},  //  8
    {36, 4, {10, 35, 60, 85}, {  6,   6,   6,   6}},  //  9
    { 0, 4, {10, 35, 60, 85}, {  6,   6,   6,   6}},  // 10
    {28, 2, {25, 50,  0,  0}, { -2,  -2,   0,   0}},  // 11
    {22, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  // 12
    {22, 2, {33, 66,  0,  0}, { 12, -13,   0,   0}},  // 13
    {21, 4, {20, 40, 60, 80}, { -3,   3,  -3,   3}},  // 14
    {21, 1, {45,  0,  0,  0}, { 15,   0,   0,   0}},  // 15
    {37, 2, { 5, 95,  0,  0}, { -9,  -9,   0,   0}},  // 16
    {17, 1, {50,  0,  0,  0}, {  1,   0,   0,   0}},  // 17
    {19, 3, {30, 55, 80,  0}, { -7,   5,  -7,   0}},  // 18
    { 9, 4, {12, 24, 36, 48}, {  2,   2,   2,   2}},  // 19
    {21, 1, {70,  0,  0,  0}, {-16,   0,   0,   0}},  // 20
    { 4, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  // 21
    { 4, 2, {25, 75,  0,  0}, {  9,   9,   0,   0}},  // 22
    {24, 2, {40, 60,  0,  0}, { -4,   4,   0,   0}},  // 23
    {24, 3, {15, 30, 45,  0}, { -8,  -8,  -8,   0}},  // 24
    {61, 1, {80,  0,  0,  0}, { 11,   0,   0,   0}},  // 25
    { 9, 3, {20, 50, 80,  0}, {  5, -10,   5,   0}},  // 26
    {10, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  // 27
    {10, 1, {33,  0,  0,  0}, { -1,   0,   0,   0}},  // 28
    { 8, 2, {10, 90,  0,  0}, { 14, -14,   0,   0}},  // 29
    { 8, 3, {28, 56, 84,  0}, {  3,   6,   9,   0}},  // 30
    {29, 2, {45, 55,  0,  0}, {-11, -11,   0,   0}},  // 31
    { 5, 1, {60,  0,  0,  0}, {  7,   0,   0,   0}},  // 32
    {13, 4, { 8, 38, 68, 98}, { -5,  -5,  -5,  -5}},  // 33
    {53, 1, {50,  0,  0,  0}, { 13,   0,   0,   0}},  // 34
    { 3, 2, {22, 44,  0,  0}, { -6,   6,   0,   0}},  // 35
    { 3, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  // 36
    { 3, 2, {35, 65,  0,  0}, { 10,  10,   0,   0}},  // 37
    {25, 3, {18, 54, 90,  0}, { -2,  -4,  -6,   0}},  // 38
    {10, 1, {50,  0,  0,  0}, { -3,   0,   0,   0}},  // 39
}};

// Layout 2: a long climbing spiral that slows to a stop (segments 0-8), winds
// back the other way ever faster (9-17), snaps round (17-18) and then spirals
// again in bursts with short straights between them.
const TrackLayout kLayout2 = {{
    // heading, bends, {bend positions},    {turns}
    { 0, 4, {10, 30, 50, 70}, {  5,   5,   5,   5}},  //  0
    {24, 4, {10, 30, 50, 70}, {  5,   5,   5,   5}},  //  1
    {48, 4, {20, 40, 60, 80}, {  4,   4,   4,   4}},  //  2
    { 4, 4, {20, 40, 60, 80}, {  4,   4,   4,   4}},  //  3
    {24, 3, {25, 50, 75,  0}, {  3,   3,   3,   0}},  //  4
    {36, 3, {25, 50, 75,  0}, {  3,   3,   3,   0}},  //  5
    {48, 2, {33, 66,  0,  0}, {  2,   2,   0,   0}},  //  6
    {54, 1, {50,  0,  0,  0}, {  1,   0,   0,   0}},  //  7
    {56, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  //  8
    {56, 1, {50,  0,  0,  0}, { -1,   0,   0,   0}},  //  9
    {54, 2, {33, 66,  0,  0}, { -2,  -2,   0,   0}},  // 10
    {48, 3, {25, 50, 75,  0}, { -3,  -3,  -3,   0}},  // 11
    {36, 4, {20, 40, 60, 80}, { -4,  -4,  -4,  -4}},  // 12
    {16, 4, {12, 37, 62, 87}, { -6,  -6,  -6,  -6}},  // 13
    {52, 4, {12, 37, 62, 87}, { -6,  -6,  -6,  -6}},  // 14
    {24, 4, {12, 37, 62, 87}, { -8,  -8,  -8,  -8}},  // 15
    {52, 2, {30, 60,  0,  0}, {-10, -10,   0,   0}},  // 16
    {30, 1, {50,  0,  0,  0}, {-16,   0,   0,   0}},  // 17
    {13, 1, {50,  0,  0,  0}, { 15,   0,   0,   0}},  // 18
    {29, 2, {30, 60,  0,  0}, { 10,  10,   0,   0}},  // 19
    {51, 4, {15, 30, 45, 60}, {  7,   7,   7,   7}},  // 20
    {19, 4, {15, 30, 45, 60}, {  7,   7,   7,   7}},  // 21
    {51, 2, {40, 80,  0,  0}, {  3,  -3,   0,   0}},  // 22
    {51, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  // 23
    {51, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  // 24
    {51, 4, {10, 20, 30, 40}, {  2,   2,   2,   2}},  // 25
    {63, 4, {50, 60, 70, 80}, {  2,   2,   2,   2}},  // 26
    {11, 4, { 5, 25, 45, 65}, {  9,   9,   9,   9}},  // 27
    {51, 4, { 5, 25, 45, 65}, {  9,   9,   9,   9}},  // 28
    {27, 1, {50,  0,  0,  0}, {-12,   0,   0,   0}},  // 29
    {14, 2, {25, 75,  0,  0}, {-12, -12,   0,   0}},  // 30
    {52, 2, {30, 70,  0,  0}, {  6,  -6,   0,   0}},  // 31
    {52, 2, {20, 80,  0,  0}, { -6,   6,   0,   0}},  // 32
    {52, 4, {16, 32, 48, 64}, { -5,  -5,  -5,  -5}},  // 33
    {28, 4, {16, 32, 48, 64}, { -5,  -5,  -5,  -5}},  // 34
    { 4, 1, {40,  0,  0,  0}, {  4,   0,   0,   0}},  // 35
    { 9, 2, {40, 90,  0,  0}, {  4,   4,   0,   0}},  // 36
    {19, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  // 37
    {19, 1, {60,  0,  0,  0}, { -2,   0,   0,   0}},  // 38
    {16, 3, {30, 60, 90,  0}, {  1,   1,   1,   0}},  // 39
}};

// Layout 3: a slalom of sharp alternating flicks and straights, with a double
// loop round the tunnel at segments 26-27.
const TrackLayout kLayout3 = {{
    // heading, bends, {bend positions},    {turns}
    { 0, 4, {20, 40, 60, 80}, { 12, -13,  12, -13}},  //  0
    {62, 1, {50,  0,  0,  0}, {  3,   0,   0,   0}},  //  1
    { 2, 4, {20, 40, 60, 80}, {-13,  12, -13,  12}},  //  2
    { 0, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  //  3
    { 0, 2, {10, 90,  0,  0}, { 15, -16,   0,   0}},  //  4
    {63, 1, {30,  0,  0,  0}, {  8,   0,   0,   0}},  //  5
    { 8, 1, {60,  0,  0,  0}, { -8,   0,   0,   0}},  //  6
    {63, 3, {25, 50, 75,  0}, { 14, -15,  14,   0}},  //  7
    {13, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  //  8
    {13, 2, {45, 55,  0,  0}, { -7,   7,   0,   0}},  //  9
    {13, 2, {15, 85,  0,  0}, { 10, -10,   0,   0}},  // 10
    {13, 4, { 5, 15, 25, 35}, {-16, -16,  15,  15}},  // 11
    {11, 1, {50,  0,  0,  0}, {  1,   0,   0,   0}},  // 12
    {13, 1, {70,  0,  0,  0}, { -1,   0,   0,   0}},  // 13
    {11, 2, {30, 70,  0,  0}, { 13, -13,   0,   0}},  // 14
    {11, 4, {20, 40, 60, 80}, { -4,   8,  -8,   4}},  // 15
    {11, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  // 16
    {11, 3, {33, 66, 98,  0}, { 11, -11,  11,   0}},  // 17
    {23, 1, {50,  0,  0,  0}, {-11,   0,   0,   0}},  // 18
    {11, 4, {10, 30, 50, 70}, {  6, -12,  12,  -6}},  // 19
    {11, 1, {25,  0,  0,  0}, {-16,   0,   0,   0}},  // 20
    {58, 1, {75,  0,  0,  0}, { 15,   0,   0,   0}},  // 21
    {10, 3, {40, 50, 60,  0}, { -3,  -3,  -3,   0}},  // 22
    {62, 3, {40, 50, 60,  0}, {  3,   3,   3,   0}},  // 23
    {10, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  // 24
    {10, 2, {12, 87,  0,  0}, {-14,  14,   0,   0}},  // 25
    {10, 4, {20, 40, 60, 80}, { 15,  15,  15,  15}},  // 26
    {10, 4, {20, 40, 60, 80}, { 15,  15,  15,  15}},  // 27
    {10, 1, {50,  0,  0,  0}, { -9,   0,   0,   0}},  // 28
    { 0, 3, {30, 60, 90,  0}, { -5,  10,  -5,   0}},  // 29
    {63, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  // 30
    {63, 1, {45,  0,  0,  0}, {  7,   0,   0,   0}},  // 31
    { 7, 1, {45,  0,  0,  0}, { -7,   0,   0,   0}},  // 32
    {63, 4, { 8, 28, 48, 68}, {-12,  13, -12,  13}},  // 33
    { 1, 2, {50, 98,  0,  0}, {  2,  -2,   0,   0}},  // 34
    { 1, 2, {35, 70,  0,  0}, {  9,  -9,   0,   0}},  // 35
    { 1, 2, { 1, 50,  0,  0}, {-15,  15,   0,   0}},  // 36
    { 1, 4, {20, 40, 60, 80}, { -6,  -6,   6,   6}},  // 37
    { 1, 0, { 0,  0,  0,  0}, {  0,   0,   0,   0}},  // 38
    { 1, 1, {50,  0,  0,  0}, { -1,   0,   0,   0}},  // 39
}};
// Maps any heading into 0..63. The remainder of a negative number is negative in C++, hence the
// second step: -3 gives -3 + 64 = 61, while 64 gives 0 and 70 gives 6.
std::uint16_t wrap_heading(std::int32_t h) {
    return static_cast<std::uint16_t>(((h % 64) + 64) % 64);
}

// Fills every segment with one to four bends at rising positions. Each bend draws its position
// first and its turn second, and a segment that ends early has used one more draw for the rejected
// position. All segments share one generator, so adding, removing or reordering a draw changes the
// whole track that follows for a given seed.
void generate_layout(TrackLayout& segments, Rand31& random) {
    std::int32_t heading = 0;
    for (int i = 0; i < kTrackSegments; ++i) {
        TrackSegment& s = segments[i];
        if (i > 0) {
            const TrackSegment& before = segments[i - 1];
            // Replays the previous segment's bends to find where it ended, so that the band
            // continues without a kink. The fixed tables obey the same rule: segment 0 of layout 1
            // starts at 0 with turns 8, 5 and -7, which leads to 9, 15 and 7, and 7 is the heading
            // of segment 1.
            heading = before.heading;
            for (int j = 0; j < before.bend_count; ++j) {
                const std::int32_t t = before.turns[j];
                // The heading moves one step more than the turn says, in the turn's own direction:
                // 8 advances it by 9 and -7 sets it back by 8. A turn of 0 would fall into the
                // second case and move it by -1, which is why the generator below never stores
                // one.
                heading = wrap_heading(t > 0 ? heading + t + 1 : heading + t - 1);
            }
        }
        // Starting from a fresh segment keeps values of an earlier layout out of the entries
        // beyond bend_count, which the loop below doesn't write.
        s = TrackSegment{};
        s.heading = static_cast<std::uint16_t>(heading);
        // Four is the upper limit; the loop lowers it when the next bend no longer fits.
        s.bend_count = 4;
        for (int j = 0; j < 4; ++j) {
            std::int32_t position;
            if (j == 0) {
                // For a non-negative draw the first bend lies in 1..98, so it always fits and a
                // generated segment has at least one bend.
                position = random.next() % 98 + 1;
            } else {
                // Later bends follow 5 to 54 units after the one before, again for non-negative
                // draws. From position 40 a draw of 77 adds 38 + 5 and gives 83; a draw of 30 then
                // adds 15 + 5 and gives 103, which is past 98 and ends the segment.
                position = s.bend_positions[j - 1] + (random.next() % 100) / 2 + 5;
                if (position > 98) {
                    // The rejected bend has index j, so j is also the number of bends kept. Its
                    // position is not stored and no turn is drawn for it.
                    s.bend_count = static_cast<std::uint8_t>(j);
                    break;
                }
            }
            s.bend_positions[j] = static_cast<std::uint16_t>(position);
            // The range is -16..15 for non-negative draws: 0 gives -16 and 31 gives 15. A draw of
            // 16 would give no turn at all and is changed to 1, so 1 comes up for two of the 32
            // remainders.
            std::int32_t turn = random.next() % 32 - 16;
            if (turn == 0) turn = 1;
            s.turns[j] = static_cast<std::int16_t>(turn);
        }
    }
}

}  // namespace

const TrackLayout& fixed_band_layout(int index) {
    static const TrackLayout* const layouts[3] = {&kLayout1, &kLayout2, &kLayout3};
    // An index outside the tables is clamped to the nearest one: -1 picks layout 1 and 7 picks
    // layout 3. The tables are static, so the returned reference stays valid for the whole run.
    return *layouts[index < 0 ? 0 : index > 2 ? 2 : index];
}

void init_band_segments(BandState& band, std::int32_t seed) {
    band.seed = seed;
    // Seeds 1 to 3 select the fixed tables, shifted by one to the index 0 to 2. Every other value
    // goes to the generator, including 0 and negative seeds; the conversion to unsigned turns -1
    // into 4294967295.
    if (seed >= 1 && seed <= 3) {
        // This copies the table into the band, so later changes to band.segments leave the fixed
        // layout as it is.
        band.segments = fixed_band_layout(seed - 1);
    } else {
        Rand31 random(static_cast<std::uint32_t>(seed));
        generate_layout(band.segments, random);
    }
    // Geometry made for an earlier layout no longer matches the new segments, so the vertex and
    // index data are reset along with the size that goes with them.
    band.positions = {};
    band.normals = {};
    band.indices = {};
    band.block_bytes = 0;
}

// Counts the pieces of the whole track: a segment with n bends has n + 1 straight runs, and each
// bend adds one piece per turn step. Segment 0 of layout 1 has 3 bends with turns 8, 5 and -7,
// which makes 4 + 20 = 24 pieces, while a segment without bends counts as 1. Bend positions play
// no part, as they change the length of the runs but not their number.
std::int64_t band_piece_count(const TrackLayout& segments) {
    std::int64_t pieces = 0;
    for (const TrackSegment& s : segments) {
        // Only four turns exist per segment in the layouts, so a larger count is cut to 4 before
        // it is used as the loop limit below.
        const int bends = s.bend_count < 4 ? s.bend_count : 4;
        pieces += bends + 1;
        // The sign only gives the direction, so the absolute value is added. The extra step that
        // the heading takes at the end of a bend is not a piece of its own and isn't counted. A
        // generated segment therefore has at most 5 + 4 * 16 = 69 pieces.
        for (int j = 0; j < bends; ++j) pieces += std::abs(static_cast<std::int32_t>(s.turns[j]));
    }
    return pieces;
}

}  // namespace qv
