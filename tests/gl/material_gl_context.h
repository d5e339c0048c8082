#pragma once
// A hidden window with a GL context for the material tests, one per test suite,
// and a log capture.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "display/gl_setup.h"

namespace qv::materialtest {

class GlContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("material test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64,
                                   64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
        const GLenum r = glewInit();
        ASSERT_TRUE(r == GLEW_OK || r == 4 /* no GLX display: EGL context, entry points loaded */);
    }
    // The video subsystem stays up until the process ends: quitting it closes the
    // display, which unloads the GL driver, and the sanitizer build's leak check
    // could then no longer tell the driver's own allocations (suppressed) from
    // the program's. The next suite's SDL_InitSubSystem only counts up.
    static void TearDownTestSuite() {
        if (context_ != nullptr) SDL_GL_DeleteContext(context_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        context_ = nullptr;
        window_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(context_, nullptr);
        while (glGetError() != GL_NO_ERROR) {
        }
        lines_.clear();
        set_log_sink(
            [](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); },
            &lines_);
    }
    void TearDown() override { set_log_sink(nullptr, nullptr); }

    std::vector<std::string> lines_;

    static inline SDL_Window* window_ = nullptr;
    static inline SDL_GLContext context_ = nullptr;
};

inline GLint get_int(GLenum pname) {
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
}

inline GLint env_int(GLenum pname) {
    GLint v = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, pname, &v);
    return v;
}

}  // namespace qv::materialtest
