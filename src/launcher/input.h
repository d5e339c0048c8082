#pragma once
#include <cstdint>

namespace qv {

enum InputKind : std::uint8_t {
    INPUT_DRAW = 0,
    INPUT_PRESS = 1,
    INPUT_RELEASE = 2,
    INPUT_QUIT = 3,
    INPUT_EXPOSE = 4,
    INPUT_NONE = 5,
};

struct InputEvent {
    std::uint8_t kind = INPUT_NONE;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Takes at most one pending event: window close and Escape pressed are
// INPUT_QUIT, a left button going down is INPUT_PRESS at its position, any
// button going up is INPUT_RELEASE at the current mouse position, an exposed
// window is INPUT_EXPOSE. Otherwise a held Escape key is INPUT_QUIT, and, when
// no event was pending, a held left button is INPUT_PRESS at the current mouse
// position.
InputEvent poll_input();

// For the loops that only ask whether to stop (loading and playback): takes
// every pending event and answers true when among them the window was closed
// or Escape went down, or when Escape is held now. A quick tap is therefore
// seen at the next call however many other events were queued ahead of it,
// never frames later.
bool poll_quit();

}  // namespace qv
