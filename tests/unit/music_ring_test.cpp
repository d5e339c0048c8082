// The music ring's arithmetic and its two sides, driven by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "music/music_ring.h"

namespace qv {
namespace {

struct PositionCase {
    std::uint32_t read_pos;
    std::uint32_t write_pos;
    std::uint32_t free_space;
    std::uint32_t available;
};

TEST(MusicRing, FreeSpaceAndAvailableData) {
    const PositionCase cases[] = {
        {0, 8192, 253952, 8192},           // the start: 8192 bytes of lead
        {0, 0, 262144, 0},                 // equal positions: all free, nothing to play
        {100000, 100000, 262144, 0},
        {100000, 50000, 50000, 212144},    // writer behind the reader (wrapped)
        {200000, 10000, 190000, 72144},    // writer wrapped past the end
        {10000, 200000, 72144, 190000},
        {0, 262143, 1, 262143},
        {262143, 0, 262143, 1},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "read " << c.read_pos << " write " << c.write_pos);
        EXPECT_EQ(ring_free_space(c.read_pos, c.write_pos), c.free_space);
        EXPECT_EQ(ring_available(c.read_pos, c.write_pos), c.available);
    }
}

TEST(MusicRing, ChunkSizeByFreeSpace) {
    const std::uint32_t cases[][2] = {
        {0, 0},          {8192, 0},          {8193, 2048},       {32767, 2048},
        {32768, 4096},   {65535, 4096},      {65536, 8192},      {131071, 8192},
        {131072, 16384}, {262143, 16384},    {262144, 16384},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ring_chunk_size(c[0]), c[1]) << "free " << c[0];
        // Whatever is written leaves more than 6144 bytes free behind it.
        if (c[1] != 0) {
            EXPECT_GT(c[0] - c[1], 6144u) << "free " << c[0];
        }
    }
}

// A decoder that counts its calls and delivers `left` samples in all, each the
// running sample number plus one.
struct FakeDecoder {
    std::vector<int> requests;
    int left = 1 << 30;
    int next = 1;
    static int decode(void* user, std::int16_t* out, int count) {
        auto* d = static_cast<FakeDecoder*>(user);
        d->requests.push_back(count);
        const int n = count < d->left ? count : d->left;
        for (int i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(d->next++);
        d->left -= n;
        return n;
    }
};

std::int16_t sample_at(const MusicRing& ring, std::uint32_t byte_pos) {
    return ring.samples[byte_pos / 2];
}

TEST(MusicRing, ResetLeadsWithSilence) {
    auto ring = std::make_unique<MusicRing>();
    ring->samples.fill(7);
    ring->read_pos = 1234;
    ring_reset(*ring);
    EXPECT_EQ(ring->read_pos.load(), 0u);
    EXPECT_EQ(ring->write_pos.load(), 8192u);
    for (std::int16_t s : ring->samples) ASSERT_EQ(s, 0);
}

TEST(MusicRing, WriterFillsChunksAtWritePos) {
    auto ring = std::make_unique<MusicRing>();
    ring_reset(*ring);
    FakeDecoder dec;
    // 253952 bytes free: 16384-byte chunks.
    EXPECT_EQ(ring_write(*ring, FakeDecoder::decode, &dec), 16384u);
    EXPECT_EQ(ring->write_pos.load(), 8192u + 16384u);
    ASSERT_EQ(dec.requests, std::vector<int>{8192});
    EXPECT_EQ(sample_at(*ring, 8190), 0);
    EXPECT_EQ(sample_at(*ring, 8192), 1);
    EXPECT_EQ(sample_at(*ring, 8192 + 16382), 8192);

    // Nearly full: only 8192 bytes free, nothing is written.
    ring->write_pos = 262144 - 8192;
    dec.requests.clear();
    EXPECT_EQ(ring_write(*ring, FakeDecoder::decode, &dec), 0u);
    EXPECT_TRUE(dec.requests.empty());
    EXPECT_EQ(ring->write_pos.load(), 262144u - 8192u);
}

TEST(MusicRing, WriterSplitsAChunkAtTheEnd) {
    auto ring = std::make_unique<MusicRing>();
    ring_reset(*ring);
    ring->read_pos = 100000;
    ring->write_pos = 256000;  // 106144 free: 8192-byte chunk, 6144 before the end
    FakeDecoder dec;
    EXPECT_EQ(ring_write(*ring, FakeDecoder::decode, &dec), 8192u);
    EXPECT_EQ(dec.requests, (std::vector<int>{3072, 1024}));
    EXPECT_EQ(ring->write_pos.load(), 2048u);
    EXPECT_EQ(sample_at(*ring, 256000), 1);
    EXPECT_EQ(sample_at(*ring, 262142), 3072);
    EXPECT_EQ(sample_at(*ring, 0), 3073);
    EXPECT_EQ(sample_at(*ring, 2046), 4096);
    EXPECT_EQ(sample_at(*ring, 2048), 0);
}

TEST(MusicRing, PastTheEndOfTheStreamTheRingGetsSilence) {
    auto ring = std::make_unique<MusicRing>();
    ring_reset(*ring);
    ring->samples.fill(-5);  // stale contents from an earlier lap
    FakeDecoder dec;
    dec.left = 100;
    EXPECT_EQ(ring_write(*ring, FakeDecoder::decode, &dec), 16384u);
    EXPECT_EQ(sample_at(*ring, 8192 + 198), 100);
    for (std::uint32_t b = 8192 + 200; b < 8192 + 16384; b += 2) ASSERT_EQ(sample_at(*ring, b), 0) << b;
    // The next chunk decodes nothing at all: silence throughout.
    EXPECT_EQ(ring_write(*ring, FakeDecoder::decode, &dec), 16384u);
    for (std::uint32_t b = 8192 + 16384; b < 8192 + 32768; b += 2) ASSERT_EQ(sample_at(*ring, b), 0) << b;
}

TEST(MusicRing, ReaderWaitsForMoreThanOneBuffer) {
    auto ring = std::make_unique<MusicRing>();
    ring_reset(*ring);
    std::vector<std::uint8_t> out(32768, 0xAA);
    // 8192 bytes ready: an underrun period, silence, nothing consumed.
    EXPECT_FALSE(ring_read(*ring, out.data(), 32768));
    for (std::uint8_t b : out) ASSERT_EQ(b, 0);
    EXPECT_EQ(ring->read_pos.load(), 0u);

    FakeDecoder dec;
    ring_write(*ring, FakeDecoder::decode, &dec);  // 8192 + 16384 bytes ready
    std::fill(out.begin(), out.end(), 0xAA);
    EXPECT_FALSE(ring_read(*ring, out.data(), 32768));
    EXPECT_EQ(ring->read_pos.load(), 0u);
    ring->write_pos = 8192 + 24576;  // exactly 32768 ready: still too little
    EXPECT_FALSE(ring_read(*ring, out.data(), 32768));
    ring->write_pos = 8192 + 24578;  // 32770 ready: one buffer is copied
    EXPECT_TRUE(ring_read(*ring, out.data(), 32768));
    EXPECT_EQ(ring->read_pos.load(), 32768u);
    for (int i = 0; i < 8192; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], 0) << i;
    std::int16_t first = 0;
    std::memcpy(&first, out.data() + 8192, 2);
    EXPECT_EQ(first, 1);
}

TEST(MusicRing, ReaderWrapsAtTheEnd) {
    auto ring = std::make_unique<MusicRing>();
    for (std::size_t i = 0; i < ring->samples.size(); ++i) {
        ring->samples[i] = static_cast<std::int16_t>(i & 0x7fff);
    }
    ring->read_pos = 262144 - 4096;
    ring->write_pos = 40000;
    std::vector<std::uint8_t> out(32768);
    ASSERT_TRUE(ring_read(*ring, out.data(), 32768));
    EXPECT_EQ(ring->read_pos.load(), 32768u - 4096u);
    std::int16_t s = 0;
    std::memcpy(&s, out.data(), 2);
    EXPECT_EQ(s, static_cast<std::int16_t>(((262144 - 4096) / 2) & 0x7fff));
    std::memcpy(&s, out.data() + 4096, 2);
    EXPECT_EQ(s, 0);
    std::memcpy(&s, out.data() + 32766, 2);
    EXPECT_EQ(s, static_cast<std::int16_t>((32768 - 4096 - 2) / 2));
}

TEST(MusicRing, ReaderNeverTakesMoreThanIsReady) {
    // A device asking for a larger buffer than is ready gets silence instead
    // of bytes the writer still owns.
    auto ring = std::make_unique<MusicRing>();
    ring_reset(*ring);
    ring->write_pos = 8192 + 40000;  // 48192 ready
    std::vector<std::uint8_t> out(65536, 0xAA);
    EXPECT_FALSE(ring_read(*ring, out.data(), 65536));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[65535], 0);
    EXPECT_EQ(ring->read_pos.load(), 0u);
    // Taking everything would empty the ring into equal positions: also refused.
    EXPECT_FALSE(ring_read(*ring, out.data(), 48192));
    EXPECT_TRUE(ring_read(*ring, out.data(), 48190));
}

}  // namespace
}  // namespace qv
