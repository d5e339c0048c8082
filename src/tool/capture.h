#pragma once
// Capturing a demo: which frames at which clock times, the music of the span,
// and the WAV file it is written to. The command itself is in capture.cpp.
// Needs: nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "core/demo_time.h"

namespace qv {

// Frames at `fps` from `from` up to (not including) `to`: frame k shows the
// clock at from + k * 100 / fps time units, the quotient rounded down, so no
// frame is dropped or shown twice (for fps up to 100).
struct CaptureSpan {
    DemoTime from = 0;
    DemoTime to = 0;
    std::uint32_t fps = 30;
};

std::uint32_t capture_frame_count(const CaptureSpan& span);
DemoTime capture_frame_time(const CaptureSpan& span, std::uint32_t k);

// The music frame (44100 a second) heard at demo time t when the music starts
// at `offset_ms` on the demo clock: t x 441 - offset x 44.1, rounded down.
std::int64_t music_frame_at(DemoTime t, std::int32_t offset_ms);

// Writes 16-bit stereo samples as a WAV file at `rate` frames a second.
bool write_wav(const std::string& path, const std::vector<std::int16_t>& samples, std::uint32_t rate);

}  // namespace qv
