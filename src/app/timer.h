#pragma once
#include <cstdint>
#include <memory>

namespace qv {

// Millisecond timer over SDL's tick counter; elapsed time wraps after about 49 days.
struct FrameTimer {
    std::uint32_t start = 0;
};

std::unique_ptr<FrameTimer> timer_new();
void timer_reset(FrameTimer& timer);
std::uint32_t timer_elapsed(const FrameTimer& timer);

}  // namespace qv
