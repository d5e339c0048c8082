/*
 * Carries the program from the launcher's window to the demo window and releases everything at the
 * end. The handles live in one VideoState, where null means that the object does not exist.
 * open_demo_window works in a fixed order: window, context, GLEW, first clears, then the
 * capability decisions, with a retry without antialiasing when the window or the context can't be
 * made. shutdown_video also cleans up after an open that failed halfway.
 */
#include "display/video.h"

#include <GL/glew.h>

#include "core/log.h"
#include "display/gl_check.h"

namespace qv {

VideoState& video_state() {
    static VideoState state;
    return state;
}

namespace {

// The texture and the renderer go before the window they draw to. Resetting the pointers lets both
// open_demo_window and shutdown_video call this, the second time for the demo window.
void destroy_launcher_objects(VideoState& v) {
    if (v.texture != nullptr) SDL_DestroyTexture(v.texture);
    if (v.renderer != nullptr) SDL_DestroyRenderer(v.renderer);
    if (v.window != nullptr) SDL_DestroyWindow(v.window);
    v.texture = nullptr;
    v.renderer = nullptr;
    v.window = nullptr;
}

// GLEW reports "no GLX display" when the context comes from EGL (SDL's
// offscreen driver) even though every entry point was loaded.
bool glew_init_ok(GLenum result) {
    return result == GLEW_OK || result == 4 /* GLEW_ERROR_NO_GLX_DISPLAY */;
}

int fail_no_window() {
    VideoState& v = video_state();
    // A small plain window serves as a probe: if it opens, the requested mode is blamed, otherwise
    // the driver. It stays in the state until shutdown_video destroys it, so callers must hold no
    // window when they get here.
    v.window = SDL_CreateWindow("Quorvane Engine", SDL_WINDOWPOS_UNDEFINED,
                                SDL_WINDOWPOS_UNDEFINED, 320, 240, SDL_WINDOW_OPENGL);
    if (v.window != nullptr) {
        show_error("Error: failed to create opengl context, please try another resolution.");
    } else {
        show_error("Error: failed to create opengl context, please install OpenGL driver.");
    }
    return 1;
}

// The mesh and dynamic-texture code call the core names of the buffer-object
// entry points; below OpenGL 1.5 only the ARB names are loaded.
void use_arb_buffer_entry_points() {
    // GLEW's names are function pointer variables, which is why they can be assigned. glewInit
    // must have run, since it fills the ARB pointers copied here.
    glGenBuffers = glGenBuffersARB;
    glBindBuffer = glBindBufferARB;
    glBufferData = glBufferDataARB;
    glBufferSubData = glBufferSubDataARB;
    glMapBuffer = glMapBufferARB;
    glUnmapBuffer = glUnmapBufferARB;
    glDeleteBuffers = glDeleteBuffersARB;
}

}  // namespace

int open_demo_window(RunOptions& options, GlCaps& caps, const WindowWishes& wishes) {
    VideoState& v = video_state();
    destroy_launcher_objects(v);

    const bool antialias = (options.flags & OPT_ANTIALIAS) != 0;
    // SDL reads these attributes when it creates a window, so they have to be set before create
    // runs.
    if (antialias) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 2);
    }
    // One missing dimension replaces both, so 1920 x 0 becomes the desktop size. The results go
    // back into the caller's options; a 640 x 480 desktop with no aspect given yields 1.333.
    if (options.width == 0 || options.height == 0) {
        options.width = static_cast<std::uint32_t>(v.desktop_width);
        options.height = static_cast<std::uint32_t>(v.desktop_height);
        if (static_cast<double>(options.aspect) < 0.001) {
            options.aspect = static_cast<float>(options.width) / static_cast<float>(options.height);
        }
    }
    Uint32 window_flags = SDL_WINDOW_OPENGL;
    if (wishes.hidden) window_flags |= SDL_WINDOW_HIDDEN;
    if (options.flags & OPT_FULLSCREEN) window_flags |= SDL_WINDOW_FULLSCREEN;

    auto create = [&] {
        return SDL_CreateWindow("Quorvane Engine", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                static_cast<int>(options.width), static_cast<int>(options.height),
                                window_flags);
    };
    v.window = create();
    if (v.window == nullptr) {
        if (!antialias) return fail_no_window();
        log_line("Failed to create opengl context, trying without antialiasing.");
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        v.window = create();
        if (v.window == nullptr) return fail_no_window();
        log_line("Success! :)");
    }
    if (options.flags & OPT_FULLSCREEN) SDL_ShowCursor(0);
    SDL_SetWindowTitle(v.window, "Quorvane Engine v1.6");

    v.gl_context = SDL_GL_CreateContext(v.window);
    if (v.gl_context == nullptr && antialias) {
        // A multisampled pixel format may exist for the window yet not for the
        // context; retry the way a failed window is retried.
        log_line("Failed to create opengl context, trying without antialiasing.");
        // The pixel format is fixed when a window is created, so dropping multisampling takes a
        // new window, not just a new context.
        SDL_DestroyWindow(v.window);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        v.window = create();
        if (v.window != nullptr) {
            if (options.flags & OPT_FULLSCREEN) SDL_ShowCursor(0);
            SDL_SetWindowTitle(v.window, "Quorvane Engine v1.6");
            v.gl_context = SDL_GL_CreateContext(v.window);
            if (v.gl_context != nullptr) log_line("Success! :)");
        }
    }
    if (v.gl_context == nullptr) {
        if (v.window != nullptr) SDL_DestroyWindow(v.window);
        v.window = nullptr;
        return fail_no_window();
    }
    // SDL_GL_CreateContext has made the context current, which glewInit needs to look up entry
    // points. From here on a failure leaves window and context for shutdown_video to release.
    if (!glew_init_ok(glewInit())) {
        show_error("Error: OpenGL 1.3 required, please install a proper OpenGL driver.");
        return 1;
    }
    // Creating a context through EGL (SDL's offscreen driver) asks it for
    // GL_MAJOR_VERSION, which contexts below OpenGL 3.0 answer with
    // GL_INVALID_ENUM: the program's own GL work starts with clear error flags.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }

    // Clearing and swapping twice blackens both buffers of a double-buffered window, so no
    // leftover image shows while loading.
    glViewport(0, 0, static_cast<GLsizei>(options.width), static_cast<GLsizei>(options.height));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(v.window);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(v.window);

    caps = GlCaps{};
    const GlDriverInfo driver = query_gl_driver();
    if (!driver.gl_1_3) {
        show_error("Error: OpenGL 1.3 required, please install a proper OpenGL driver.");
        return 1;
    }
    caps = decide_gl_caps(options, driver, wishes.log_caps);
    if (needs_arb_buffer_entry_points(caps, driver)) use_arb_buffer_entry_points();
    if (gl_check_requested()) gl_check_start("while opening the demo window");
    return 0;
}

void swap_window() {
    VideoState& v = video_state();
    if (v.window != nullptr) SDL_GL_SwapWindow(v.window);
}

void shutdown_video() {
    VideoState& v = video_state();
    // The order matters: gl_check_stop may still call GL and needs the context, the context goes
    // before its window, and SDL_Quit comes after all other SDL calls.
    if (gl_check_on()) gl_check_stop();
    if (v.gl_context != nullptr) SDL_GL_DeleteContext(v.gl_context);
    v.gl_context = nullptr;
    destroy_launcher_objects(v);
    v.launcher_pixels.clear();
    v.launcher_pixels.shrink_to_fit();
    SDL_Quit();
}

}  // namespace qv
