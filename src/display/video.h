#pragma once
// The window module: one window at a time (first the launcher's, then the demo
// window), the launcher's 2D renderer and texture, and the GL context.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "display/run_options.h"
#include "display/gl_caps.h"

namespace qv {

struct VideoState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;      // launcher only
    SDL_Texture* texture = nullptr;        // launcher only
    SDL_GLContext gl_context = nullptr;
    std::vector<std::uint8_t> launcher_pixels;  // 460 x 384 RGB
    int desktop_width = 640;
    int desktop_height = 480;
};

// How the caller wants the demo window: the player's is shown and logs the
// capability decisions; the tools open a hidden one and log them on request.
struct WindowWishes {
    bool hidden = false;
    bool log_caps = true;
};

// The module's state (exists once per run).
VideoState& video_state();

// Replaces the launcher window by the demo window with its GL context and
// decides the GlCaps. Returns 0 on success, 1 on failure (already shown to the user).
int open_demo_window(RunOptions& options, GlCaps& caps, const WindowWishes& wishes = {});

void swap_window();

// Releases the context, the launcher objects and the window, then SDL.
void shutdown_video();

}  // namespace qv
