#include "music/music_ring.h"

#include <algorithm>
#include <cstring>

namespace qv {
namespace {

// Decodes `bytes` bytes at byte offset `at`; silence where the stream has ended.
void decode_into(MusicRing& ring, std::uint32_t at, std::uint32_t bytes, RingDecoder decode,
                 void* user) {
    std::int16_t* out = ring.samples.data() + at / 2;
    const int count = static_cast<int>(bytes / 2);
    int got = decode(user, out, count);
    got = std::clamp(got, 0, count);
    std::fill(out + got, out + count, std::int16_t{0});
}

}  // namespace

void ring_reset(MusicRing& ring) {
    ring.samples.fill(0);
    ring.read_pos.store(0, std::memory_order_relaxed);
    ring.write_pos.store(kRingLead, std::memory_order_relaxed);
}

std::uint32_t ring_write(MusicRing& ring, RingDecoder decode, void* user) {
    const std::uint32_t read_pos = ring.read_pos.load(std::memory_order_acquire);
    const std::uint32_t write_pos = ring.write_pos.load(std::memory_order_relaxed);
    const std::uint32_t chunk = ring_chunk_size(ring_free_space(read_pos, write_pos));
    if (chunk == 0) return 0;
    const std::uint32_t first = std::min(chunk, kRingSize - write_pos);
    decode_into(ring, write_pos, first, decode, user);
    if (first < chunk) decode_into(ring, 0, chunk - first, decode, user);
    ring.write_pos.store((write_pos + chunk) % kRingSize, std::memory_order_release);
    return chunk;
}

bool ring_read(MusicRing& ring, std::uint8_t* out, std::uint32_t len) {
    const std::uint32_t write_pos = ring.write_pos.load(std::memory_order_acquire);
    const std::uint32_t read_pos = ring.read_pos.load(std::memory_order_relaxed);
    const std::uint32_t available = ring_available(read_pos, write_pos);
    // Copying more than is ready would hand out bytes the writer owns; copying
    // all that is ready would make the positions equal, which reads as empty.
    if (available <= kCallbackBytes || len >= available) {
        std::memset(out, 0, len);
        return false;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(ring.samples.data());
    const std::uint32_t first = std::min(len, kRingSize - read_pos);
    std::memcpy(out, bytes + read_pos, first);
    std::memcpy(out + first, bytes, len - first);
    ring.read_pos.store((read_pos + len) % kRingSize, std::memory_order_release);
    return true;
}

}  // namespace qv
