#pragma once
#include <cstdint>

namespace qv {

enum OptFlag : std::uint8_t {
    OPT_GLSL = 0x01,
    OPT_FULLSCREEN = 0x02,
    OPT_ANTIALIAS = 0x04,
    OPT_MUSIC = 0x08,
    OPT_VBO = 0x10,
    OPT_FORCE_PBO = 0x20,
};

// The user's choices, carried from the launcher to the rest of the program.
struct RunOptions {
    std::uint32_t width = 0;   // 0: desktop width
    std::uint32_t height = 0;  // 0: desktop height
    float aspect = 0.0f;       // physical display width / height; 0: derive
    std::uint8_t flags = 0;
};

// The 16:9 area of the window in which the demo is drawn.
struct ViewRect {
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
};

// Whether the first command-line argument asks for pixel buffer objects regardless
// of the OpenGL version (only its first nine characters are compared).
bool is_force_pbo_argument(int argc, const char* const* argv);

}  // namespace qv
