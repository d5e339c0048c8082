#include "launcher/input.h"

#include <SDL.h>

namespace qv {

InputEvent poll_input() {
    InputEvent ev;
    SDL_Event e;
    const bool took_event = SDL_PollEvent(&e) != 0;
    if (took_event) {
        if (e.type == SDL_QUIT) {
            ev.kind = INPUT_QUIT;
            return ev;
        }
        if (e.type == SDL_MOUSEBUTTONUP) {
            ev.kind = INPUT_RELEASE;
            SDL_GetMouseState(&ev.x, &ev.y);
            return ev;
        }
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            ev.kind = INPUT_EXPOSE;
            return ev;
        }
        // A click or key tap shorter than one poll interval is over before the
        // state below is read; its down event still counts.
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
            ev.kind = INPUT_PRESS;
            ev.x = e.button.x;
            ev.y = e.button.y;
            return ev;
        }
        if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
            ev.kind = INPUT_QUIT;
            return ev;
        }
    }
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (keys != nullptr && keys[SDL_SCANCODE_ESCAPE]) {
        ev.kind = INPUT_QUIT;
        return ev;
    }
    const Uint32 buttons = SDL_GetMouseState(&ev.x, &ev.y);
    // The button state is newer than any event still queued: while events are
    // pending (the program fell behind), a held button would be counted ahead
    // of the clicks queued before it, so it is read only once the queue is empty.
    if (!took_event && (buttons & SDL_BUTTON(SDL_BUTTON_LEFT))) ev.kind = INPUT_PRESS;
    return ev;
}

bool poll_quit() {
    bool quit = false;
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (e.type == SDL_QUIT) quit = true;
        if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) quit = true;
    }
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    return quit || (keys != nullptr && keys[SDL_SCANCODE_ESCAPE]);
}

}  // namespace qv
