// Capturing: the frame clock for the common frame rates, the music frame at a
// demo time, and the WAV file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "tool/capture.h"

namespace qv {
namespace {

// Holds the capture arithmetic to tables of worked values and the WAV writer to exact bytes. Demo
// time counts hundredths of a second, so a span of 100 at 24 frames per second has 24 frames. The
// clock test compares the frame count first, then the listed times, then walks the whole span to
// check the spacing, because the later checks index frames by that count.
TEST(CaptureClock, FramesFallOnWholeUnitsWithoutGapsOrRepeats) {
    struct Case {
        DemoTime from, to;
        std::uint32_t fps, frames;
        std::vector<DemoTime> first;  // times of the first frames
        DemoTime last;                // time of the last frame
    };
    // Frame k falls at from + 100 * k / fps, rounded down: at 24 fps frame 6 is at 25 and frame 7
    // at 29 (29.17). The count rounds up: 10 units at 24 fps are 2.4 frames, hence 3.
    const Case cases[] = {
        {0, 100, 24, 24, {0, 4, 8, 12, 16, 20, 25, 29}, 95},
        {0, 100, 25, 25, {0, 4, 8, 12}, 96},
        {0, 100, 30, 30, {0, 3, 6, 10, 13, 16, 20}, 96},
        {0, 100, 60, 60, {0, 1, 3, 5, 6, 8, 10}, 98},
        // Spans that do not divide evenly: the last frame is the last one before the end.
        {1000, 1010, 24, 3, {1000, 1004, 1008}, 1008},
        {1000, 1013, 30, 4, {1000, 1003, 1006, 1010}, 1010},
        {7, 8, 25, 1, {7}, 7},
        {500, 500, 30, 0, {}, 0},
        {500, 400, 30, 0, {}, 0},
        {0, 7000, 60, 4200, {0, 1, 3}, 6998},
    };
    for (const Case& c : cases) {
        const CaptureSpan span{c.from, c.to, c.fps};
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " at " + std::to_string(c.fps));
        ASSERT_EQ(capture_frame_count(span), c.frames);
        for (std::size_t k = 0; k < c.first.size(); ++k) {
            EXPECT_EQ(capture_frame_time(span, static_cast<std::uint32_t>(k)), c.first[k]) << k;
        }
        // An empty or reversed span has no last frame, and the unsigned c.frames - 1 would wrap
        // around.
        if (c.frames == 0) continue;
        EXPECT_EQ(capture_frame_time(span, c.frames - 1), c.last);
        for (std::uint32_t k = 1; k < c.frames; ++k) {
            const DemoTime step = capture_frame_time(span, k) - capture_frame_time(span, k - 1);
            // Steps lie between 100 / fps rounded down and rounded up, so 4 or 5 units at 24 fps.
            EXPECT_TRUE(step >= 100 / c.fps && step <= (100 + c.fps - 1) / c.fps) << k;
        }
        EXPECT_LT(capture_frame_time(span, c.frames - 1), c.to);
    }
}

TEST(CaptureClock, MusicFrameAtADemoTime) {
    EXPECT_EQ(music_frame_at(0, 0), 0);
    EXPECT_EQ(music_frame_at(100, 0), 44100);
    EXPECT_EQ(music_frame_at(100, 1000), 0);  // the music starts one second in
    // Before the music starts the frame number is negative: 22050 - 44100.
    EXPECT_EQ(music_frame_at(50, 1000), -22050);
    EXPECT_EQ(music_frame_at(1, 3), 441 - 132);  // 3 ms is 132.3 frames
    EXPECT_EQ(music_frame_at(0, -10), 441);
}

TEST(CaptureWav, HeaderAndSamples) {
    qvtest::TempDir dir;
    const std::vector<std::int16_t> samples = {1, -1, 32767, -32768, 0, 256};
    ASSERT_TRUE(write_wav(dir.file("a.wav"), samples, 44100));
    const std::string bytes = qvtest::read_file(dir.file("a.wav"));
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into the
    // higher bits.
    auto le32 = [&bytes](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
    };
    // The RIFF size leaves out its own 8-byte chunk header: 56 - 8 = 48.
    EXPECT_EQ(le32(4), 36u + 12u);
    EXPECT_EQ(le32(24), 44100u);
    // Four bytes per frame means two 16-bit channels, so the six samples make three frames.
    EXPECT_EQ(le32(28), 44100u * 4);
    EXPECT_EQ(le32(40), 12u);
    // The explicit length is needed because the expected bytes contain zeros.
    EXPECT_EQ(bytes.substr(44), std::string("\x01\x00\xff\xff\xff\x7f\x00\x80\x00\x00\x00\x01", 12));
}

}  // namespace
}  // namespace qv
