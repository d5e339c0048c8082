// The music ring's writer and reader on two threads with no lock, built with
// ThreadSanitizer: any unordered access to the ring bytes or the positions is
// reported as a data race and fails the run. The reader also checks that the
// stream arrives whole and in order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "music/music_ring.h"

namespace qv {
namespace {

int counting_decoder(void* user, std::int16_t* out, int count) {
    auto* next = static_cast<std::uint16_t*>(user);
    for (int i = 0; i < count; ++i) out[i] = static_cast<std::int16_t>((*next)++);
    return count;
}

TEST(MusicRingThreads, WriterAndReaderExchangeWithoutRaces) {
    auto ring = std::make_unique<MusicRing>();
    ring_reset(*ring);
    std::atomic<bool> done{false};
    std::uint64_t written = 0;

    std::thread writer([&] {
        std::uint16_t next = 1;
        while (!done.load(std::memory_order_relaxed)) {
            const std::uint32_t n = ring_write(*ring, counting_decoder, &next);
            written += n;
            if (n == 0) std::this_thread::yield();
        }
    });

    constexpr std::uint32_t kPeriod = 32768;
    constexpr int kPeriods = 200;  // 6.5 MB, the ring laps about 25 times
    std::vector<std::uint8_t> period(kPeriod);
    std::uint16_t expect = 1;
    std::uint64_t lead_left = kRingLead;
    int copied = 0;
    int underruns = 0;
    bool in_order = true;
    while (copied < kPeriods && in_order) {
        if (!ring_read(*ring, period.data(), kPeriod)) {
            ++underruns;
            for (std::uint8_t b : period) in_order = in_order && b == 0;
            std::this_thread::yield();
            continue;
        }
        ++copied;
        std::uint32_t at = 0;
        for (; lead_left > 0 && at < kPeriod; ++at, --lead_left) in_order = in_order && period[at] == 0;
        for (; at < kPeriod; at += 2) {
            std::int16_t s = 0;
            std::memcpy(&s, period.data() + at, 2);
            if (s != static_cast<std::int16_t>(expect)) {
                ADD_FAILURE() << "sample " << s << " where " << static_cast<std::int16_t>(expect)
                              << " was due, period " << copied;
                in_order = false;
                break;
            }
            ++expect;
        }
    }
    done = true;
    writer.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(copied, kPeriods);
    EXPECT_GE(written, static_cast<std::uint64_t>(kPeriods) * kPeriod - kRingLead);
    RecordProperty("underruns", underruns);
}

}  // namespace
}  // namespace qv
