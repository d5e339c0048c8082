#pragma once
#include <cstdint>

#include "display/run_options.h"

namespace qv {

// Which optional GL paths the program uses; filled once when the window opens.
struct GlCaps {
    std::uint8_t vbo = 0;
    std::uint8_t pbo = 0;
    std::uint8_t npot = 0;
    std::uint8_t texture_units = 0;
    std::uint8_t nv_combine4 = 0;
    std::uint8_t ati_combine3 = 0;
    std::uint8_t fbo = 0;
};

// What the driver offers, as far as the capability decisions are concerned.
struct GlDriverInfo {
    bool gl_1_3 = false;
    bool gl_1_5 = false;
    bool gl_2_1 = false;
    bool vbo = false;   // GL_ARB_vertex_buffer_object
    bool pbo = false;   // GL_ARB_pixel_buffer_object
    bool npot = false;  // GL_ARB_texture_non_power_of_two
    bool fbo = false;   // GL_EXT_framebuffer_object
    bool nv_combine4 = false;   // GL_NV_texture_env_combine4
    bool ati_combine3 = false;  // GL_ATI_texture_env_combine3
    int max_texture_units = 0;  // GL_MAX_TEXTURE_UNITS
};

// Decides the GlCaps from the options and the driver, logging (with `log`) one
// line per decision in a fixed order between two rulers of 74 "=". Needs no GL.
GlCaps decide_gl_caps(const RunOptions& options, const GlDriverInfo& driver, bool log = true);

// Whether the buffer-object entry points (generate, bind, data, sub-data, map,
// unmap, delete) must be routed to their GL_ARB_vertex_buffer_object names:
// vertex or pixel buffers are in use on a driver below OpenGL 1.5, where the
// core names are not loaded. Pixel buffers use the same entry points.
bool needs_arb_buffer_entry_points(const GlCaps& caps, const GlDriverInfo& driver);

// Reads the driver's version and extension flags from GLEW on the current
// context. Extensions named in the environment variable QV_HIDE_GL_EXTENSIONS
// (separated by blanks) are reported as missing.
GlDriverInfo query_gl_driver();

// Whether an extension name appears in a blank-separated list.
bool extension_listed(const char* list, const char* name);

}  // namespace qv
