// The sanitizer build's leak check in a process that has used the GL driver:
// the driver's own allocations at exit are not reported, a leak of ours is.
// A probe test (disabled, so it runs only when asked for) opens a GL context,
// compiles and draws, shuts SDL down (which unloads the driver) and, when
// asked, leaks a block; this program starts it as a test program of its own
// and reads the verdict.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/process.h"

namespace qvtest {
namespace {

// Kept reachable until the probe drops it on purpose.
char* volatile g_probe_block = nullptr;

__attribute__((noinline)) void leak_a_block_of_ours() {
    g_probe_block = new char[4321];
    g_probe_block = nullptr;
}

GLuint compile(GLenum kind, const char* text) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

TEST(LeakProbe, DISABLED_UseTheGlDriverThenShutDown) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("leak probe", 0, 0, 32, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    const GLenum rc = glewInit();
    ASSERT_TRUE(rc == GLEW_OK || rc == 4) << rc;  // 4: no GLX display (EGL context)
    // Enough driver work to make it allocate: a program compiled, linked and used.
    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, "void main() { gl_Position = ftransform(); }"));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = vec4(1.0); }"));
    glLinkProgram(program);
    glUseProgram(program);
    glBegin(GL_TRIANGLES);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(0, 1);
    glEnd();
    glFinish();
    glUseProgram(0);
    glDeleteProgram(program);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (std::getenv("QV_LEAK_PROBE_LEAK") != nullptr) leak_a_block_of_ours();
}

#if defined(QV_SANITIZE_BUILD) && !defined(_WIN32)
struct ChildRun {
    int status = -1;
    std::string output;
};

// Runs the probe as a test program of its own, started as ctest starts one
// (it sorts its own sanitizer reports).
ChildRun run_probe(bool leak) {
    std::string line = std::string("env -u QV_SANITIZER_SUPERVISED ASAN_OPTIONS=detect_leaks=1 ") +
                       (leak ? "QV_LEAK_PROBE_LEAK=1 " : "") + "/proc/" +
                       std::to_string(getpid()) + "/exe --gtest_also_run_disabled_tests " +
                       "--gtest_filter=LeakProbe.DISABLED_UseTheGlDriverThenShutDown 2>&1";
    ChildRun r;
    std::FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    r.status = pclose(p);
    return r;
}

TEST(SanitizerLeakCheck, TheDriversAllocationsPassAndOursFail) {
    const ChildRun clean = run_probe(false);
    EXPECT_EQ(clean.status, 0) << "a process that only used the GL driver was reported:\n" << clean.output;

    const ChildRun leaky = run_probe(true);
    EXPECT_NE(leaky.status, 0) << leaky.output;
    EXPECT_NE(leaky.output.find("Direct leak of 4321 byte(s)"), std::string::npos) << leaky.output;
    EXPECT_NE(leaky.output.find("leak_a_block_of_ours"), std::string::npos) << leaky.output;
}
#endif

}  // namespace
}  // namespace qvtest
