#pragma once
// Optional GL error checking, for finding the loading step or the clip that
// leaves a GL error behind. Off unless turned on (the demo window turns it on
// when the environment variable QV_CHECK_GL_ERRORS is 1); while off, gl_check
// returns at once and GL is never asked. Needs: a GL context while on.
//
// While on, every gl_check reads the GL error flags and, where the driver has
// GL_KHR_debug or GL_ARB_debug_output, the driver's own message for the error.
// The first error of the run is logged as one line, for example
//     GL error GL_INVALID_VALUE (0x0501) in the frame at time 50, track 1, clip 1 (kind 0, scene 1): <driver message>
// and nothing is checked after it.

namespace qv {

// Whether QV_CHECK_GL_ERRORS asks for the checks (its value is exactly "1").
bool gl_check_requested();

// Turns the checks on for the current context: installs the driver's debug
// message output when there is one. Errors already pending are checked as
// `where_format` (printf) says.
void gl_check_start(const char* where_format, ...) __attribute__((format(printf, 1, 2)));

// Turns the checks off again and forgets the reported error (for tests, and
// before the context goes away).
void gl_check_stop();

bool gl_check_on();

// Reads the error flags; on the first error logs one line with the place
// `where_format` (printf) describes.
void gl_check(const char* where_format, ...) __attribute__((format(printf, 1, 2)));

// "GL_INVALID_ENUM" ... for the GL error codes, "unknown error" otherwise.
const char* gl_error_name(unsigned code);

}  // namespace qv
