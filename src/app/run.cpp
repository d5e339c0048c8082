/*
 * Takes the player from launcher to shutdown in a fixed order: launcher, demo window, package
 * search, GL state, loading, playback. The package holds two documents: the loading screen is
 * loaded completely first, then drawn while the main demo loads in short slices. Playback runs
 * until compose_frame() draws nothing or the user quits. Once a package search has been made, each
 * way out closes the package before the video and frees the launcher last.
 */
#include "app/run.h"

#include <SDL.h>

#include <cstring>

#include "app/player_log.h"
#include "core/log.h"
#include "display/run_options.h"
#include "app/timer.h"
#include "display/gl_check.h"
#include "display/gl_setup.h"
#include "display/video.h"
#include "launcher/launcher.h"
#include "music/music.h"
#include "loader/loader.h"
#include "package/package.h"
#include "render/compose.h"

namespace qv {

// Looks at the first argument only and compares nine characters, so a longer word that starts with
// -forcepbo also counts.
bool is_force_pbo_argument(int argc, const char* const* argv) {
    return argc > 1 && argv[1] != nullptr && std::strncmp(argv[1], "-forcepbo", 9) == 0;
}

// For example, 300 frames in 5000 ms give 300 / 5 = 60. The zero test avoids a division by zero.
float average_frame_rate(unsigned frames, unsigned elapsed_ms) {
    if (elapsed_ms == 0) return 0.0f;
    return static_cast<float>(frames) / (static_cast<float>(elapsed_ms) * 0.001f);
}

namespace {

// A finished (or never started) loader answers 100 without stepping.
int step_document(DemoLoader& loader, PackageLoaderState& state, const GlCaps& caps) {
    if (loader.walk.section == nullptr) return 100;
    return step_loader(loader, state.file, caps, state.options);
}

// package is null when the demo window failed to open, before any package existed.
void end_run(Package* package, const GlCaps& caps) {
    if (package != nullptr) close_package(*package, caps);
    shutdown_video();
    launcher_free();
}

}  // namespace

int run_player(int argc, const char* const* argv) {
    const bool force_pbo = is_force_pbo_argument(argc, argv);
    install_player_log();
    log_line("Quorvane Engine v1.6");

    if (open_launcher_window(kLauncherWidth, kLauncherHeight) != 0) return 0;
    if (launcher_run() == LAUNCH_QUIT) {
        shutdown_video();
        launcher_free();
        return 0;
    }
    log_line("Starting demo!");

    RunOptions options = launcher_result();
    // Added after launcher_result(), which supplies the whole option set and would otherwise
    // overwrite the flag.
    if (force_pbo) options.flags |= OPT_FORCE_PBO;
    GlCaps caps;
    if (open_demo_window(options, caps) != 0) {
        end_run(nullptr, caps);
        return 0;
    }

    Package package;
    const int status = find_package(package, (options.flags & OPT_GLSL) != 0, false, true);
    if (status != PACKAGE_FOUND) {
        if (status == PACKAGE_NOT_FOUND) {
            log_line("Sux... no dpk file.");
        } else if (status == PACKAGE_CANNOT_OPEN) {
            log_line("Cannot open dpk file.");
        } else {
            log_line("Unknown loader error.");
        }
        end_run(&package, caps);
        return 0;
    }
    log_line("Found %s.", package.file_name.c_str());

    const ViewRect view = compute_view_rect(options.width, options.height, options.aspect);
    const bool glsl = (options.flags & OPT_GLSL) != 0;
    init_gl_state(caps.fbo != 0, glsl, view);

    PackageLoaderState& state = *package.state;
    // No frame is drawn here: the loading screen is itself a document and has to be complete
    // before it can show progress.
    while (step_document(state.loading, state, caps) < 100) {
    }
    finish_document(state.loading, state.options);

    // Escape (or closing the window) while the demo loads quits at once: the
    // loading loop polls after each loading frame, and once more after the
    // last finishing step, so a press never waits for playback to be acted on.
    auto timer = timer_new();
    int percent = 0;
    // The loading screen's clock is the loading percentage.
    auto draw_loading_frame = [&](DemoTime time) {
        compose_frame(*state.loading.demo, time, options.width, options.height, view, caps, glsl);
        swap_window();
        gl_check("after the buffer swap of the loading frame at %u percent", time);
    };
    bool quit = false;
    for (;;) {
        // Steps run until 50 ms have passed, then one frame is drawn. A step is not interrupted,
        // so a long one delays the frame. The timer restarts after drawing, so drawing does not
        // eat into the next slice. Once loading is done, steps keep answering 100 until the slice
        // ends.
        if (timer_elapsed(*timer) < 50) {
            percent = step_document(state.demo, state, caps);
            continue;
        }
        draw_loading_frame(static_cast<DemoTime>(percent));
        timer_reset(*timer);
        if (poll_quit()) {
            quit = true;
            break;
        }
        if (percent > 99) break;
    }
    if (!quit) {
        draw_loading_frame(100);
        draw_loading_frame(100);
        finish_document(state.demo, state.options);
        quit = poll_quit();
    }
    if (quit) {
        log_line("Loading stopped at %d%%.", percent);
        // Destroys the timer object, unlike timer_reset(), which restarts its clock.
        timer.reset();
        end_run(&package, caps);
        return 0;
    }

    Demo& demo = *state.demo.demo;
    if ((options.flags & OPT_MUSIC) != 0) {
        const std::string music_name(field_view(demo.music_file));
        // A failed open clears the flag, so the demo plays without music and the later start and
        // stop calls are skipped.
        if (music_open(music_name.c_str()) != 0) options.flags &= static_cast<std::uint8_t>(~OPT_MUSIC);
    }
    const auto music_offset = static_cast<std::uint32_t>(demo.music_offset);

    // Restarts the clock so that playback begins at time 0, without the loading time.
    timer_reset(*timer);
    unsigned frames = 0;
    bool music_started = false;
    for (;;) {
        const std::uint32_t now = timer_elapsed(*timer);  // milliseconds
        // Demo time counts hundredths of a second, so 12345 ms becomes 1234. The music offset
        // below is compared with the timer directly, in milliseconds.
        const DemoTime clock = now / 10;
        const int drawn = compose_frame(demo, clock, options.width, options.height, view, caps, glsl);
        if (drawn == 0) break;
        ++frames;
        if ((options.flags & OPT_MUSIC) != 0 && !music_started &&
            music_offset < timer_elapsed(*timer)) {
            SDL_PauseAudio(0);
            music_started = true;
        }
        swap_window();
        gl_check("after the buffer swap of the frame at time %u", clock);
        if (poll_quit()) break;
    }

    // Read before the cleanup, so shutdown time does not lower the reported rate.
    const std::uint32_t elapsed = timer_elapsed(*timer);
    log_line("Average frame rate was %.2f fps.",
             static_cast<double>(average_frame_rate(frames, elapsed)));

    timer.reset();
    close_package(package, caps);
    if ((options.flags & OPT_MUSIC) != 0) music_stop();
    shutdown_video();
    launcher_free();
    return 0;
}

}  // namespace qv
