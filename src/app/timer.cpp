/*
 * Measures milliseconds by subtracting a stored start tick; unsigned subtraction stays correct
 * when the tick counter wraps once.
 */
#include "app/timer.h"

#include <SDL.h>

namespace qv {

std::unique_ptr<FrameTimer> timer_new() {
    auto t = std::make_unique<FrameTimer>();
    t->start = SDL_GetTicks();
    return t;
}

void timer_reset(FrameTimer& timer) { timer.start = SDL_GetTicks(); }

std::uint32_t timer_elapsed(const FrameTimer& timer) {
    return static_cast<std::uint32_t>(SDL_GetTicks() - timer.start);
}

}  // namespace qv
