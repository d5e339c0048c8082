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

// Takes at most one pending event; with none, reports a held Escape key as
// INPUT_QUIT and a held left button as INPUT_PRESS.
InputEvent poll_input();

}  // namespace qv
