#pragma once
// The tracks of the timeline: clip indexing and the clip lookup by time.
#include <cstdint>

#include "loader/demo.h"

namespace qv {

// The track number N of an item named "Track" followed by N (decimal, strtol
// rules), or 0 when the name does not begin with "Track".
std::int32_t track_number(const char* item_name);

// Records that clip `position` (0-based) of track `track` (0-based) runs from
// `start` to `end`: sets the clip's end time, raises the track's end time, and
// points every index entry s with start <= 100 s <= end (below 720) at it.
void index_clip(Timeline& timeline, int track, int position, std::uint32_t start,
                std::uint32_t end);

struct ClipAt {
    const Clip* clip = nullptr;  // nullptr: the track shows nothing at that time
    int position = 0;            // 1-based position in the track's table
    std::uint32_t start = 0;     // previous clip's end time (0 for the first) + space_before
};

// The clip a track shows at time t: starts at the clip that index entry t / 100
// names and scans forward past clips that ended before t; nothing when t lies in
// the gap before that clip or beyond the last one. Times at or beyond 72000 are
// outside the index and show nothing.
ClipAt find_clip(const Track& track, DemoTime t);

}  // namespace qv
