/*
 * Decides which OpenGL features the renderer may use. query_gl_driver collects what the driver
 * offers, and decide_gl_caps combines that with the run options, optionally logging its reasons.
 * The decision makes no GL calls, so it can be run on a hand-filled GlDriverInfo. Extension names
 * pass through a filter first, letting an environment variable hide some of them.
 */
#include "display/gl_caps.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace qv {
namespace {
const char kRuler[] =
    "==========================================================================";
// The array also holds the terminator, hence 75 for 74 characters.
static_assert(sizeof kRuler == 75, "the ruler is 74 characters");
}  // namespace

GlCaps decide_gl_caps(const RunOptions& options, const GlDriverInfo& driver, bool log) {
    GlCaps caps;
    // Shadows the global log_line so that the log flag silences the messages without affecting the
    // decisions. The call inside needs its qv:: prefix to reach the real function.
    auto log_line = [log](const char* format, auto... args) {
        if (log) qv::log_line(format, args...);
    };
    log_line("%s", kRuler);
    if (options.flags & OPT_VBO) {
        if (driver.vbo) {
            log_line("VBO support detected.");
            caps.vbo = 1;
        } else {
            log_line("No VBO support.");
        }
    }
    if (!driver.pbo) {
        // Pixel buffers need the extension plus either OpenGL 2.1 or the force option; forcing
        // cannot replace a missing extension.
        log_line("No PBO support.");
    } else if (driver.gl_2_1 || (options.flags & OPT_FORCE_PBO)) {
        log_line("PBO support detected.");
        caps.pbo = 1;
    } else {
        log_line(
            "PBO support detected, but it may be slow (opengl version is lower than 2.1), so i "
            "disable it. Use -forcepbo to enable it.");
    }
    if (driver.npot) {
        log_line("NPOT texture support detected.");
        caps.npot = 1;
    } else {
        log_line("No NPOT texture support.");
    }
    if (driver.fbo) {
        log_line("EXT_framebuffer_object support detected.");
        caps.fbo = 1;
    } else {
        log_line("No EXT_framebuffer_object support.");
    }
    int units = driver.max_texture_units;
    if (units < 0) units = 0;
    // Clamped to 0..4 before narrowing: 8 units become 4, and a negative count becomes 0.
    caps.texture_units = static_cast<std::uint8_t>(units < 4 ? units : 4);
    // The first match wins: GLSL leaves both combiner fields at 0, and the NV extension is
    // preferred when both are present.
    if (options.flags & OPT_GLSL) {
        log_line("Using GLSL shaders.");
    } else if (driver.nv_combine4) {
        log_line("Using %d texture units + NV_texture_env_combine4.", caps.texture_units);
        caps.nv_combine4 = 1;
    } else if (driver.ati_combine3) {
        log_line("Using %d texture units + ATI_texture_env_combine3.", caps.texture_units);
        caps.ati_combine3 = 1;
    } else {
        log_line("Using %d texture units", caps.texture_units);
    }
    log_line("%s", kRuler);
    return caps;
}

// Buffer objects joined the core in OpenGL 1.5, so older drivers offer them only through the
// ARB-suffixed functions.
bool needs_arb_buffer_entry_points(const GlCaps& caps, const GlDriverInfo& driver) {
    return (caps.vbo != 0 || caps.pbo != 0) && !driver.gl_1_5;
}

// Looks for a whole name in a list separated by blanks, tabs or commas. A null list or an empty
// name matches nothing.
bool extension_listed(const char* list, const char* name) {
    if (list == nullptr || name == nullptr || *name == '\0') return false;
    const std::size_t len = std::strlen(name);
    const char* p = list;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != ',') ++p;
        // Comparing lengths first stops a prefix from matching: GL_ARB_vertex is not found in a
        // list holding GL_ARB_vertex_buffer_object. Trailing separators give a zero-length word,
        // which matches no name.
        if (static_cast<std::size_t>(p - start) == len && std::strncmp(start, name, len) == 0)
            return true;
    }
    return false;
}

namespace {
bool has_extension(const char* name) {
    // Hidden names are reported as unsupported before GLEW is asked. With the variable unset,
    // getenv returns null and nothing is hidden.
    if (extension_listed(std::getenv("QV_HIDE_GL_EXTENSIONS"), name)) return false;
    return glewIsSupported(name) == GL_TRUE;
}
}  // namespace

// Needs a current GL context with GLEW initialised, because the version flags and extension
// queries read what GLEW loaded.
GlDriverInfo query_gl_driver() {
    GlDriverInfo d;
    d.gl_1_3 = GLEW_VERSION_1_3;
    d.gl_1_5 = GLEW_VERSION_1_5;
    d.gl_2_1 = GLEW_VERSION_2_1;
    d.vbo = has_extension("GL_ARB_vertex_buffer_object");
    d.pbo = has_extension("GL_ARB_pixel_buffer_object");
    d.npot = has_extension("GL_ARB_texture_non_power_of_two");
    d.fbo = has_extension("GL_EXT_framebuffer_object");
    d.nv_combine4 = has_extension("GL_NV_texture_env_combine4");
    d.ati_combine3 = has_extension("GL_ATI_texture_env_combine3");
    // Starts at 0 so that a failed query, which leaves the variable untouched, reads as no units.
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    d.max_texture_units = units;
    return d;
}

}  // namespace qv
