// poll_input on SDL's dummy video driver, with events pushed into the queue.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "launcher/input.h"
#include "support/process.h"

namespace qv {
namespace {

class PollInput : public testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("SDL_VIDEODRIVER");
        had_driver_ = old != nullptr;
        if (had_driver_) old_driver_ = old;
        qvtest::set_env("SDL_VIDEODRIVER", "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_Quit();
        if (had_driver_) qvtest::set_env("SDL_VIDEODRIVER", old_driver_);
        else qvtest::unset_env("SDL_VIDEODRIVER");
    }
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static SDL_Event mouse_button(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event key_down(SDL_Scancode code) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = code;
        return e;
    }

private:
    bool had_driver_ = false;
    std::string old_driver_;
};

TEST_F(PollInput, OneEventPerPoll) {
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_Event exposed;
    SDL_zero(exposed);
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_Event moved = exposed;
    moved.window.event = SDL_WINDOWEVENT_MOVED;

    push(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 120, 45));
    push(mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 121, 46));
    push(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6));
    push(mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 6));
    push(exposed);
    push(moved);
    push(key_down(SDL_SCANCODE_A));
    push(key_down(SDL_SCANCODE_ESCAPE));
    push(quit);

    struct Want {
        std::uint8_t kind;
        int x, y;
    };
    // A release reports the current mouse position (0, 0 here: the dummy
    // driver has no pointer), not the event's. Events that mean nothing to
    // the launcher fall through to the key and button state (nothing held).
    const Want wants[] = {
        {INPUT_PRESS, 120, 45}, {INPUT_RELEASE, 0, 0}, {INPUT_NONE, 0, 0}, {INPUT_RELEASE, 0, 0},
        {INPUT_EXPOSE, 0, 0},   {INPUT_NONE, 0, 0},    {INPUT_NONE, 0, 0}, {INPUT_QUIT, 0, 0},
        {INPUT_QUIT, 0, 0},     {INPUT_NONE, 0, 0},
    };
    for (std::size_t i = 0; i < std::size(wants); ++i) {
        const InputEvent got = poll_input();
        EXPECT_EQ(got.kind, wants[i].kind) << "poll " << i;
        EXPECT_EQ(got.x, wants[i].x) << "poll " << i;
        EXPECT_EQ(got.y, wants[i].y) << "poll " << i;
    }
}

// The loading and playback loops ask only whether to stop: an Escape press or
// a close request queued behind any number of other events is answered by the
// next call, and the queue is empty afterwards.
TEST_F(PollInput, QuitSeenBehindAnyQueuedEvents) {
    SDL_Event exposed;
    SDL_zero(exposed);
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_Event escape_up = key_down(SDL_SCANCODE_ESCAPE);
    escape_up.type = SDL_KEYUP;
    escape_up.key.state = SDL_RELEASED;

    EXPECT_FALSE(poll_quit());  // nothing queued, nothing held

    for (int i = 0; i < 40; ++i) push(exposed);
    push(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 4));
    push(key_down(SDL_SCANCODE_A));
    EXPECT_FALSE(poll_quit());
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);

    // A tap: the key is up again before the poll, only its down event tells.
    for (int i = 0; i < 40; ++i) push(exposed);
    push(key_down(SDL_SCANCODE_ESCAPE));
    push(escape_up);
    push(exposed);
    EXPECT_TRUE(poll_quit());
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
    EXPECT_FALSE(poll_quit());  // acted on once, not again later

    for (int i = 0; i < 40; ++i) push(exposed);
    push(quit);
    EXPECT_TRUE(poll_quit());
    EXPECT_FALSE(poll_quit());

    push(escape_up);  // a release alone is no press
    EXPECT_FALSE(poll_quit());
}

}  // namespace
}  // namespace qv
