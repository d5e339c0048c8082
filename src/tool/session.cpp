/*
 * Puts a demo on screen for the tool: starting brings up video, the window and GL state, then
 * loads a document. The options packed at window opening are kept and reused by loading, drawing
 * and clearing, so a later reload runs in the same shader mode. A new document is opened
 * completely before the shown one is dropped, and only then makes its GL objects. Drawing,
 * clearing and reading back share one view rectangle computed from the window size and aspect.
 */
#include "tool/session.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>

#include "display/gl_check.h"
#include "display/gl_setup.h"
#include "display/video.h"
#include "render/compose.h"
#include "tool/tool.h"

namespace qv {

DemoSession::~DemoSession() {
    document_.reset();
    if (window_) shutdown_video();
}

bool DemoSession::open_window(const SessionOptions& o, std::string& error) {
    options_ = RunOptions{};
    options_.width = o.width;
    options_.height = o.height;
    options_.aspect = o.aspect > 0.0f ? o.aspect : static_cast<float>(o.width) / static_cast<float>(o.height);
    options_.flags = static_cast<std::uint8_t>((o.vbo ? OPT_VBO : 0) | (o.glsl ? OPT_GLSL : 0) |
                                               (o.force_pbo ? OPT_FORCE_PBO : 0));
    if (open_demo_window(options_, caps_, WindowWishes{.hidden = o.hidden, .log_caps = o.verbose}) != 0) {
        error = "cannot open a GL window";
        return false;
    }
    // Set only after the window really opened, so the destructor does not shut down video for a
    // session that failed earlier.
    window_ = true;
    view_ = compute_view_rect(options_.width, options_.height, options_.aspect);
    init_gl_state(caps_.fbo != 0, o.glsl, view_);
    return true;
}

bool DemoSession::start(const SessionOptions& options, const std::string& doc, DocPart part, std::string& error) {
    if (tool_video_init() != 0) {
        error = std::string("video init failed: ") + SDL_GetError();
        return false;
    }
    return open_window(options, error) && load(doc, part, error);
}

void DemoSession::replace(std::unique_ptr<ToolDocument> next) {
    LoadOptions load;
    load.glsl_mode = (options_.flags & OPT_GLSL) != 0 ? 1 : 0;
    // The GL objects of the old document go before the new one makes its own.
    document_.reset();
    next->load_both(caps_, load);
    document_ = std::move(next);
}

bool DemoSession::load(const std::string& doc, DocPart part, std::string& error) {
    auto next = std::make_unique<ToolDocument>();
    // Opening comes before replace(), so a document that fails here leaves the shown one
    // untouched.
    if (!next->open(doc.c_str(), part, error)) return false;
    replace(std::move(next));
    return true;
}

bool DemoSession::restart(std::string& error) {
    if (!document_) return false;
    auto next = std::make_unique<ToolDocument>();
    if (!document_->reopen_into(*next, error)) return false;
    replace(std::move(next));
    return true;
}

void DemoSession::clear() const {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // glClear is limited by the scissor box, so with the test on, the bars around the view would
    // keep old pixels. The view's viewport and the test are put back afterwards for drawing.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, static_cast<GLsizei>(options_.width), static_cast<GLsizei>(options_.height));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(view_.x, view_.y, view_.width, view_.height);
    glEnable(GL_SCISSOR_TEST);
}

int DemoSession::draw(DemoTime time) {
    if (!document_) return 0;
    return compose_frame(document_->demo(), time, options_.width, options_.height, view_, caps_,
                         (options_.flags & OPT_GLSL) != 0);
}

void DemoSession::read_view(std::vector<std::uint8_t>& rgb) const {
    const std::size_t stride = static_cast<std::size_t>(view_.width) * 3;
    rgb.resize(stride * view_.height);
    std::vector<std::uint8_t> rows(rgb.size());
    // With GL's default alignment of 4, a 642 pixel wide view would get rows of 1928 bytes instead
    // of the 1926 that stride assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(view_.x, view_.y, view_.width, view_.height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl_check("reading back the view");
    // GL rows run bottom to top.
    for (std::size_t y = 0; y < view_.height; ++y) {
        // For a height of 360, output row 0 is copied from GL row 359 and output row 359 from GL
        // row 0.
        std::copy_n(rows.data() + (view_.height - 1 - y) * stride, stride, rgb.data() + y * stride);
    }
}

void DemoSession::swap() const { swap_window(); }

}  // namespace qv
