/*
 * Fits the 16:9 drawing area into the window and puts GL into its starting state, including the
 * matrices and the one framebuffer object that shared_fbo hands out.
 */
#include "display/gl_setup.h"

#include <GL/glew.h>

#include "display/gl_check.h"
#include "display/matrix.h"

namespace qv {
namespace {
GLuint g_shared_fbo = 0;
}  // namespace

ViewRect compute_view_rect(std::uint32_t w, std::uint32_t h, float aspect) {
    ViewRect r;
    // A display narrower than 16:9 gets bars above and below: 1024 x 768 at aspect 4/3 gives 768 *
    // 0.5625 = 432, times 4/3 = 576 rows, and y = (768 - 576) / 2 = 96.
    if (static_cast<double>(aspect) < 1.7777777777) {
        const float half = static_cast<float>(h) * 0.5625f;
        const auto height = static_cast<std::int32_t>(aspect * half);
        r.width = static_cast<std::uint16_t>(w);
        r.height = static_cast<std::uint16_t>(height);
        r.x = 0;
        r.y = static_cast<std::uint16_t>((static_cast<std::int32_t>(h) - height) / 2);
    } else {
        // Otherwise the bars are at the sides: width 2000 at aspect 2 gives 1777 columns and x =
        // 111.
        const float factor = 1.7777778f / aspect;
        const auto width = static_cast<std::int32_t>(factor * static_cast<float>(w));
        r.height = static_cast<std::uint16_t>(h);
        r.width = static_cast<std::uint16_t>(width);
        r.y = 0;
        r.x = static_cast<std::uint16_t>((static_cast<std::int32_t>(w) - width) / 2);
    }
    return r;
}

std::uint32_t shared_fbo() { return g_shared_fbo; }

void init_gl_state(bool fbo, bool glsl, const ViewRect& view) {
    glHint(GL_TEXTURE_COMPRESSION_HINT, GL_NICEST);
    if (fbo) glGenFramebuffersEXT(1, &g_shared_fbo);
    matrix_init();
    glViewport(view.x, view.y, view.width, view.height);
    // glClear ignores the viewport but obeys the scissor box, so this keeps clears out of the
    // bars.
    glScissor(view.x, view.y, view.width, view.height);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    if (!glsl) {
        glShadeModel(GL_SMOOTH);
        glEnable(GL_COLOR_MATERIAL);
        const GLfloat no_ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, no_ambient);
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    }
    gl_check("in the GL default state set-up");
}

}  // namespace qv
