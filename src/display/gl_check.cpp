/*
 * Watches GL's error flags for the first failure of a run and writes it to the log as one line.
 * gl_check_start switches the one shared state on and hooks the driver's debug callback. From then
 * on gl_check hands its place text to check, which reads the flags and joins an error with the
 * message the callback has kept. Once an error is reported, further gl_check calls return early
 * until gl_check_start or gl_check_stop clears the state.
 */
#include "display/gl_check.h"

#include <GL/glew.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"

namespace qv {
namespace {

enum class DebugOutput { none, khr, arb };

// The checker's state (exists once per run).
struct GlCheckState {
    bool on = false;
    bool reported = false;
    // Remembers which callback was installed, so that gl_check_stop undoes that one.
    DebugOutput debug = DebugOutput::none;
    std::string driver_message;  // the first error message the driver sent since the last check
};

GlCheckState& state() {
    static GlCheckState s;
    return s;
}

void GLAPIENTRY on_debug_message(GLenum /*source*/, GLenum type, GLuint /*id*/, GLenum /*severity*/,
                                 GLsizei length, const GLchar* message, const void* /*user*/) {
    GlCheckState& s = state();
    // The first error message wins until check empties the string; warnings and other message
    // types are ignored.
    if (type != GL_DEBUG_TYPE_ERROR || !s.driver_message.empty() || message == nullptr) return;
    s.driver_message = length >= 0 ? std::string(message, static_cast<std::size_t>(length)) : std::string(message);
    // Trailing newlines, blanks and null characters are cut, as they would break up the single log
    // line.
    while (!s.driver_message.empty() &&
           (s.driver_message.back() == '\n' || s.driver_message.back() == ' ' || s.driver_message.back() == '\0')) {
        s.driver_message.pop_back();
    }
}

// The driver's messages arrive during the call that caused them, so the
// message kept at a check belongs to the error found there.
DebugOutput install_debug_output() {
    if (GLEW_KHR_debug && glDebugMessageCallback != nullptr) {
        glDebugMessageCallback(&on_debug_message, nullptr);
        glEnable(GL_DEBUG_OUTPUT);
        // Synchronous output makes the driver call back before the failing GL call returns;
        // without it the message could come after the check that needs it.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        return DebugOutput::khr;
    }
    if (GLEW_ARB_debug_output && glDebugMessageCallbackARB != nullptr) {
        glDebugMessageCallbackARB(&on_debug_message, nullptr);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB);
        return DebugOutput::arb;
    }
    return DebugOutput::none;
}

void check(const char* where_format, va_list args) {
    GlCheckState& s = state();
    const GLenum first = glGetError();
    if (first == GL_NO_ERROR) {
        // A message without an error flag is dropped here, so that it can't be attached to a
        // later, unrelated error.
        s.driver_message.clear();
        return;
    }
    // Drain the other flags an implementation may keep.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // The place text is formatted only once an error is found; anything beyond 511 characters is
    // cut off.
    char where[512];
    std::vsnprintf(where, sizeof where, where_format, args);
    if (s.driver_message.empty()) {
        log_line("GL error %s (0x%04X) %s", gl_error_name(first), first, where);
    } else {
        log_line("GL error %s (0x%04X) %s: %s", gl_error_name(first), first, where, s.driver_message.c_str());
    }
    s.reported = true;
    s.driver_message.clear();
}

}  // namespace

bool gl_check_requested() {
    const char* v = std::getenv("QV_CHECK_GL_ERRORS");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

void gl_check_start(const char* where_format, ...) {
    GlCheckState& s = state();
    s.on = true;
    s.reported = false;
    s.driver_message.clear();
    s.debug = install_debug_output();
    va_list args;
    va_start(args, where_format);
    // An error already pending here counts as the run's first, so gl_check then stays silent.
    check(where_format, args);
    va_end(args);
}

void gl_check_stop() {
    GlCheckState& s = state();
    if (s.debug == DebugOutput::khr) {
        glDisable(GL_DEBUG_OUTPUT);
        glDebugMessageCallback(nullptr, nullptr);
    } else if (s.debug == DebugOutput::arb) {
        glDebugMessageCallbackARB(nullptr, nullptr);
    }
    s = GlCheckState{};
}

bool gl_check_on() { return state().on; }

void gl_check(const char* where_format, ...) {
    const GlCheckState& s = state();
    if (!s.on || s.reported) return;
    va_list args;
    va_start(args, where_format);
    check(where_format, args);
    va_end(args);
}

const char* gl_error_name(unsigned code) {
    switch (code) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        default: return "unknown error";
    }
}

}  // namespace qv
