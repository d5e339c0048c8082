#pragma once
// The music ring: 16-bit stereo samples decoded ahead of the audio callback.
// The decoder thread is the only writer of write_pos and the callback the only
// writer of read_pos; each reads the other's position. The bytes from read_pos
// up to write_pos belong to the reader, the rest to the writer. The positions
// are published with release stores and read with acquire loads, so the bytes
// a side hands over are complete before the other side sees them. No lock.
#include <array>
#include <atomic>
#include <cstdint>

namespace qv {

constexpr std::uint32_t kRingSize = 0x40000;      // bytes
constexpr std::uint32_t kRingLead = 8192;         // silence ahead of the first samples
constexpr std::uint32_t kCallbackBytes = 32768;   // one device buffer: 8192 stereo frames
constexpr std::uint32_t kWriteThreshold = 8192;   // a chunk needs more free space than this

// Bytes the writer may fill. Equal positions mean the whole ring is free.
constexpr std::uint32_t ring_free_space(std::uint32_t read_pos, std::uint32_t write_pos) {
    return read_pos > write_pos ? read_pos - write_pos : read_pos + kRingSize - write_pos;
}

// Bytes the callback may copy.
constexpr std::uint32_t ring_available(std::uint32_t read_pos, std::uint32_t write_pos) {
    return write_pos >= read_pos ? write_pos - read_pos : write_pos + kRingSize - read_pos;
}

// Bytes to decode next for `free_space` free bytes; 0 when too little is free.
// Larger chunks when more is free, so a starved ring refills quickly. Every
// chunk leaves more than 6144 bytes free behind it; an entirely free ring also
// gets the largest chunk, because filling it whole would make the positions
// equal again, which reads as empty.
constexpr std::uint32_t ring_chunk_size(std::uint32_t free_space) {
    if (free_space <= kWriteThreshold) return 0;
    if (free_space < 32768) return 2048;
    if (free_space < 65536) return 4096;
    if (free_space < 131072) return 8192;
    return 16384;
}

struct MusicRing {
    std::array<std::int16_t, kRingSize / 2> samples{};
    std::atomic<std::uint32_t> read_pos{0};
    std::atomic<std::uint32_t> write_pos{kRingLead};
};

// Decodes up to `count` interleaved 16-bit stereo samples into `out`; returns
// how many it stored (fewer, down to 0, at the end of the stream).
using RingDecoder = int (*)(void* user, std::int16_t* out, int count);

// Zeroes the ring and puts the positions at their start (read 0, write 8192).
// Only while neither side runs.
void ring_reset(MusicRing& ring);

// One writer step: when more than 8192 bytes are free, decodes a chunk into the
// ring at write_pos (in two calls when it wraps), fills whatever the decoder
// did not deliver with silence and publishes the new write_pos. Returns the
// chunk size in bytes, 0 when nothing was written.
std::uint32_t ring_write(MusicRing& ring, RingDecoder decode, void* user);

// One callback period: when more than 32768 bytes, and at least `len`, are
// ready, copies `len` bytes from read_pos (wrapping) and publishes the new
// read_pos; otherwise writes silence and leaves the ring alone. Returns whether
// samples were copied.
bool ring_read(MusicRing& ring, std::uint8_t* out, std::uint32_t len);

}  // namespace qv
