// The material code's view of the rest of the document: Lights, and the one
// blend table of both drawing paths.
#include <GL/glew.h>

#include "material/material_internal.h"

namespace qv {

// Turns stored light values and blend numbers into what the drawing code needs. A light value is
// evaluated at the given time, its mask bit telling a constant from a Variable number; an index
// outside 0-8 gives 0. A blend number selects a table row whose equation and factors go to GL.
float light_value(const MaterialTables& tables, const Light& light, int k, DemoTime time) {
    if (k < 0 || k > 8) return 0.0f;
    const bool dynamic = ((light.dynamic_mask >> k) & 1u) != 0;
    return dynamic_value_at(light.values[static_cast<std::size_t>(k)], dynamic, tables.variables, time);
}

namespace {

struct BlendRow {
    GLenum source;
    GLenum destination;
    GLenum equation;
};
// The row index is the blend function number. Row 4 yields destination minus source times its
// alpha.
constexpr BlendRow kBlendRows[5] = {
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD},
    {GL_ONE, GL_ONE, GL_FUNC_ADD},
    {GL_ONE, GL_ZERO, GL_FUNC_ADD},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD},
    {GL_SRC_ALPHA, GL_ONE, GL_FUNC_REVERSE_SUBTRACT},
};

}  // namespace

void apply_blend_function(std::uint8_t function, BlendEquationCall call) {
    if (function >= 5) return;
    const BlendRow& row = kBlendRows[function];
    if (call == BlendEquationCall::where_advertised_ext_first) {
        // Without the extension the equation stays as it was, but the factors below are still set.
        if (GLEW_EXT_blend_subtract) {
            if (glBlendEquationEXT != nullptr) {
                glBlendEquationEXT(row.equation);
            } else if (glBlendEquation != nullptr) {
                glBlendEquation(row.equation);
            }
        }
    } else if (glBlendEquation != nullptr) {
        glBlendEquation(row.equation);
    } else if (glBlendEquationEXT != nullptr) {
        glBlendEquationEXT(row.equation);
    }
    glBlendFunc(row.source, row.destination);
}

}  // namespace qv
