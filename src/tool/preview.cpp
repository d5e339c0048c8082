// qvtool preview: a window playing a demo for its author, with its music:
// pause, seek, a loop range, an overlay, and the demo reloaded whenever its
// files change (the last good demo stays while the new one has errors).
#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/log.h"
#include "loader/track.h"
#include "music/music.h"
#include "tool/overlay_font.h"
#include "tool/shader_check.h"
#include "tool/session.h"
#include "tool/source.h"
#include "tool/tool.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// What the command line asked for. doc points into argv and is not owned.
struct PreviewArgs {
    const char* doc = nullptr;
    std::uint32_t width = 960, height = 540;
    bool fixed = false;
    DemoTime time = 0;
    bool paused = false;
    bool verbose = false;
};

const char* kUsage = "usage: qvtool preview SRC|PKG [--size WxH] [--fixed] [--time T] [--paused] [-v]";

// Times count hundredths of a second: 6150 is 1 minute and 150 hundredths, shown as "6150
// (1:01.50)".
std::string clock_text(DemoTime t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%u (%u:%02u.%02u)", t, t / 6000u, t / 100u % 60u, t % 100u);
    return buf;
}

// A signature of the files that make the demo: their paths, sizes and times.
std::uint64_t files_signature(const std::string& path) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) {
        // Each value is folded into the running hash before the multiplication, so the result
        // depends on the order of the values as well as on the values.
        h ^= v;
        h *= 1099511628211ull;
    };
    auto add = [&](const fs::path& p) {
        std::error_code ec;
        // The error code keeps a file that vanishes meanwhile from throwing. The calls then return
        // their error values, which change the signature like any other edit.
        const auto size = fs::file_size(p, ec);
        const auto time = fs::last_write_time(p, ec).time_since_epoch().count();
        for (const char c : p.generic_string()) mix(static_cast<unsigned char>(c));
        mix(static_cast<std::uint64_t>(size));
        mix(static_cast<std::uint64_t>(time));
    };
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::vector<fs::path> files;
        for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_regular_file(ec)) files.push_back(it->path());
        }
        // Directory iteration has no fixed order, so without the sort an unchanged folder could
        // give a different signature.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) add(f);
    } else {
        add(path);
    }
    return h;
}

// The demo clock of the preview: runs with the millisecond ticks unless paused.
class PreviewClock {
public:
    DemoTime now() const {
        // Ticks are milliseconds and the clock counts hundredths, so 250 ms after set(100) the
        // time is 125. The unsigned subtraction stays right when the tick counter wraps.
        return paused_ ? base_ : base_ + static_cast<DemoTime>((SDL_GetTicks() - ticks_) / 10u);
    }
    // Moves the base and the tick reference together; changing only one would make the time jump.
    void set(DemoTime t) {
        base_ = t;
        ticks_ = SDL_GetTicks();
    }
    void pause(bool paused) {
        set(now());
        // The current time becomes the base before the flag changes. Pausing therefore freezes the
        // time shown, and resuming doesn't count the time spent paused.
        paused_ = paused;
    }
    bool paused() const { return paused_; }

private:
    DemoTime base_ = 0;
    Uint32 ticks_ = 0;
    bool paused_ = false;
};

// Ties the window, the demo session, the clock and the music together. The clock is the master:
// drawing asks it for the time, and the music is moved to match it after a load, a seek or a loop.
// Keys and file changes act on this state between frames, all from run().
class Preview {
public:
    explicit Preview(const PreviewArgs& a) : args_(a), doc_(a.doc) {}
    // The body runs before the members are destroyed, so the music stops while the session still
    // exists.
    ~Preview() { music_stop(); }

    // Each frame handles keys, carries out a pending seek, looks for changed files, applies the
    // loop, starts waiting music, draws and swaps. A seek comes before the drawing so that the
    // same frame shows the new position.
    int run() {
        SessionOptions options;
        options.width = args_.width;
        options.height = args_.height;
        options.glsl = !args_.fixed;
        options.hidden = false;
        options.verbose = args_.verbose;
        std::string error;
        if (!session_.open_window(options, error)) return tool_fail("%s", error.c_str());
        name_ = fs::path(doc_).lexically_normal().filename().string();
        if (name_.empty()) name_ = doc_;
        // The clock is set before the first load because reload() places the music by it.
        clock_.set(args_.time);
        if (args_.paused) clock_.pause(true);
        reload();
        watched_ = files_signature(doc_);
        auto last_watch = std::chrono::steady_clock::now();
        auto fps_since = last_watch;
        int frames = 0;
        while (!quit_) {
            handle_events();
            // Seek keys only record a target, so several presses in one batch of events cost a
            // single restart.
            if (pending_seek_) {
                pending_seek_ = false;
                restart_at(seek_to_);
            }
            const auto now = std::chrono::steady_clock::now();
            // Taking the signature visits every watched file, so it is done about four times a
            // second and not on each frame.
            if (now - last_watch > std::chrono::milliseconds(250)) {
                last_watch = now;
                const std::uint64_t s = files_signature(doc_);
                if (s != watched_) {
                    // Stored before the reload, so a version with errors is checked once and not
                    // again until something changes.
                    watched_ = s;
                    std::printf("preview: files changed, reloading\n");
                    reload();
                }
            }
            DemoTime t = clock_.now();
            // The end is exclusive: a loop from 100 to 300 goes back as soon as the clock reaches
            // 300. The time is read again because the restart moved the clock.
            if (looping_ && t >= loop_end_) {
                restart_at(loop_begin_);
                t = clock_.now();
            }
            // With a music offset of 2000 ms, waiting music starts once t reaches 200. While
            // paused it stays waiting.
            if (music_waiting_ && !clock_.paused() && static_cast<std::int64_t>(t) * 10 >= music_offset()) {
                music_pause(false);
                music_waiting_ = false;
            }
            int drawn = 0;
            if (session_.loaded()) {
                drawn = session_.draw(t);
            } else {
                session_.clear();
            }
            // Nothing drawn after the start is taken as the end of the demo. Pausing stops the
            // clock there and also keeps the message from repeating on each frame.
            if (drawn == 0 && session_.loaded() && !clock_.paused() && t > 0) {
                clock_.pause(true);
                music_pause(true);
                std::printf("preview: the demo ends at %s: paused\n", clock_text(t).c_str());
                std::fflush(stdout);
            }
            if (overlay_) draw_overlay(t);
            session_.swap();
            update_title(t);
            ++frames;
            const double seconds = std::chrono::duration<double>(now - fps_since).count();
            if (seconds >= 1.0) {
                // Averaged over the time that really passed: 90 frames in 1.5 seconds give 60.
                fps_ = frames / seconds;
                frames = 0;
                fps_since = now;
            }
            // Nothing moves while paused, so the loop gives up some processor time but still
            // answers keys and watches files.
            if (clock_.paused()) SDL_Delay(10);
        }
        return 0;
    }

private:
    std::int64_t music_offset() const { return session_.loaded() ? demo_offset_ : 0; }

    // Checks the files first and touches the session only when the check succeeds, which is what
    // keeps the last good demo on screen. The clock isn't reset, so a new version carries on at
    // the current position.
    void reload() {
        Diagnostics problems;
        // The sink holds problems by reference and is used only during the check below, so shader
        // findings join the same sorted report.
        const ShaderSink shaders = [&problems](const std::string& file, const std::string& text,
                                               const std::vector<OwnShaders>& s) {
            check_own_shaders(file, text, s, problems);
        };
        const bool ok = check_any(doc_, problems, shaders);
        problems.sort();
        const std::string report = problems.text();
        std::fwrite(report.data(), 1, report.size(), stdout);
        std::string error;
        if (!ok) {
            std::printf("preview: %zu error%s: %s\n", problems.errors(), problems.errors() == 1 ? "" : "s",
                        session_.loaded() ? "still showing the last good demo" : "nothing to show yet");
            errors_ = true;
        } else if (!session_.load(doc_, DocPart::demo, error)) {
            std::printf("preview: %s\n", error.c_str());
            errors_ = true;
        } else {
            errors_ = false;
            demo_offset_ = session_.demo().music_offset;
            std::printf("preview: loaded %s at %s\n", doc_.c_str(), clock_text(clock_.now()).c_str());
            // The old music goes before the new file is opened, since the demo may now name
            // another file or none. sync_music() comes last because the clock kept running during
            // the load.
            music_stop();
            const std::string music = session_.music_path();
            has_music_ = !music.empty() && music_open_path(music.c_str()) == 0;
            sync_music();
        }
        std::fflush(stdout);
    }

    // Starts the demo over at `t`: the frame is the one a fresh render gives.
    void restart_at(DemoTime t) {
        std::string error;
        if (session_.loaded() && !session_.restart(error)) std::printf("preview: %s\n", error.c_str());
        // The clock is set after the restart, so the time the restart took is not skipped in the
        // demo. The music follows, as it is placed by the clock.
        clock_.set(t);
        sync_music();
    }

    void seek(std::int64_t t) {
        // The sum is signed and wide so that going back from 30 by 100 gives -70 and is clamped to
        // 0; a DemoTime would wrap. The upper limit of 72000 is 12 minutes.
        seek_to_ = static_cast<DemoTime>(std::clamp<std::int64_t>(t, 0, 72000));
        pending_seek_ = true;
    }

    // The music at the clock's position: decoding restarts there.
    void sync_music() {
        if (!has_music_) return;
        // In milliseconds from the start of the music. At clock 100 with an offset of 2000 this is
        // -1000: the music is placed at 0 and held until the clock reaches 200.
        const std::int64_t at = static_cast<std::int64_t>(clock_.now()) * 10 - music_offset();
        music_seek(static_cast<std::uint32_t>(std::max<std::int64_t>(at, 0)));
        music_waiting_ = at < 0;
        music_pause(clock_.paused() || music_waiting_);
    }

    void handle_events() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) quit_ = true;
            if (e.type != SDL_KEYDOWN) continue;
            // Read once per event, so the key acts on the time at which it is handled and the
            // message shows that same time.
            const DemoTime t = clock_.now();
            switch (e.key.keysym.sym) {
                case SDLK_ESCAPE: quit_ = true; break;
                case SDLK_SPACE:
                    clock_.pause(!clock_.paused());
                    // Music still waiting for its offset must not start with the space key; run()
                    // starts it when its time comes.
                    if (!music_waiting_) music_pause(clock_.paused());
                    std::printf("preview: %s at %s\n", clock_.paused() ? "paused" : "playing", clock_text(t).c_str());
                    break;
                case SDLK_LEFT: seek(static_cast<std::int64_t>(t) - 100); break;
                case SDLK_RIGHT: seek(static_cast<std::int64_t>(t) + 100); break;
                case SDLK_PAGEUP: seek(static_cast<std::int64_t>(t) - 1000); break;
                case SDLK_PAGEDOWN: seek(static_cast<std::int64_t>(t) + 1000); break;
                case SDLK_HOME: seek(0); break;
                case SDLK_LEFTBRACKET:
                    loop_begin_ = t;
                    std::printf("preview: loop from %s\n", clock_text(t).c_str());
                    break;
                case SDLK_RIGHTBRACKET:
                    loop_end_ = t;
                    std::printf("preview: loop to %s\n", clock_text(t).c_str());
                    break;
                case SDLK_l:
                    // Refuses an empty or reversed range, which would send the demo back to its
                    // start on each frame.
                    if (loop_end_ > loop_begin_) {
                        looping_ = !looping_;
                        std::printf("preview: loop %s\n", looping_ ? "on" : "off");
                    } else {
                        std::printf("preview: set a loop with [ and ] first (its end after its start)\n");
                    }
                    break;
                case SDLK_r: reload(); break;
                case SDLK_F1: overlay_ = !overlay_; break;
                default: break;
            }
            std::fflush(stdout);
        }
    }

    void update_title(DemoTime t) {
        std::string title = "qvtool preview: " + name_ + " " + clock_text(t);
        if (clock_.paused()) title += " paused";
        if (looping_) title += " loop " + std::to_string(loop_begin_) + "-" + std::to_string(loop_end_);
        if (errors_) title += " errors";
        // The window system is called only when the text differs. While paused the title usually
        // stays the same from frame to frame.
        if (title == title_) return;
        title_ = title;
        SDL_SetWindowTitle(SDL_GL_GetCurrentWindow(), title.c_str());
    }

    void text_line(int x, int y, const std::string& text) {
        // The raster position takes over the current colour at this call, so glColor must come
        // before text_line().
        glWindowPos2i(x, y);
        for (const char c : text) {
            const auto rows = overlay_glyph(c);
            std::uint8_t bottom_up[kOverlayGlyphHeight];
            // glBitmap expects the bottom row first, while the font stores the top row first.
            for (int r = 0; r < kOverlayGlyphHeight; ++r) bottom_up[r] = rows[static_cast<std::size_t>(kOverlayGlyphHeight - 1 - r)];
            // The raster position moves on by 6 pixels, the glyph's 5 and a gap of 1, which places
            // the next character.
            glBitmap(kOverlayGlyphWidth, kOverlayGlyphHeight, 0.0f, 0.0f, kOverlayGlyphWidth + 1.0f, 0.0f, bottom_up);
        }
    }

    // The time, the frame rate and the clip each track shows, over the picture.
    void draw_overlay(DemoTime t) {
        // GLEW leaves the pointer null when the driver lacks the function; the overlay is then
        // left out.
        if (glWindowPos2i == nullptr) return;
        std::vector<std::string> lines;
        char fps[32];
        std::snprintf(fps, sizeof fps, "%.1f FPS", fps_);
        lines.push_back("TIME " + clock_text(t));
        lines.emplace_back(fps);
        if (session_.loaded()) {
            Demo& demo = session_.demo();
            for (int k = 0; k < kTrackCount; ++k) {
                const ClipAt at = find_clip(demo.timeline->tracks[static_cast<std::size_t>(k)], t);
                if (at.clip == nullptr) continue;
                lines.push_back("TRACK " + std::to_string(k + 1) + ": CLIP " + std::to_string(at.position) +
                                " SCENE " + std::to_string(at.clip->scene));
            }
        }
        if (looping_) lines.push_back("LOOP " + std::to_string(loop_begin_) + "-" + std::to_string(loop_end_));
        // The demo may leave a shader program, textures, lighting, fog or depth testing switched
        // on, and these would change or hide the text. The null checks cover contexts without
        // shaders or multitexturing.
        if (glUseProgram != nullptr) glUseProgram(0);
        for (int unit = 0; unit < 3 && glActiveTexture != nullptr; ++unit) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_CUBE_MAP);
        }
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glDisable(GL_DEPTH_TEST);
        // Glyph rows are single bytes. With the default alignment of 4, each row would be read 4
        // bytes after the last, past the end of the small array.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const ViewRect& v = session_.view();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Window coordinates grow upwards: in a view 540 high at y 0, the first line sits at
            // 526 and the next at 516.
            const int y = v.y + v.height - 14 - static_cast<int>(i) * 10;
            glColor3f(0.0f, 0.0f, 0.0f);
            // A black copy one pixel to the right and below goes first, so the text stays readable
            // on bright pictures.
            text_line(v.x + 7, y - 1, lines[i]);
            glColor3f(1.0f, 0.9f, 0.3f);
            text_line(v.x + 6, y, lines[i]);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }

    PreviewArgs args_;
    std::string doc_;
    std::string name_;
    DemoSession session_;
    PreviewClock clock_;
    std::uint64_t watched_ = 0;
    // Copied from the demo after each successful load, in milliseconds.
    std::int64_t demo_offset_ = 0;
    bool has_music_ = false;
    // Set while the clock is before the point where the music begins; the music is then open but
    // held at its start.
    bool music_waiting_ = false;
    bool quit_ = false;
    bool errors_ = false;
    bool overlay_ = false;
    bool looping_ = false;
    DemoTime loop_begin_ = 0, loop_end_ = 0;
    bool pending_seek_ = false;
    DemoTime seek_to_ = 0;
    double fps_ = 0.0;
    std::string title_;
};

}  // namespace

// Reads the options, then sets up logging and video before the window is made. An option without
// its value doesn't match its branch and ends in the usage message, as does a second document.
int tool_preview(int argc, char** argv) {
    PreviewArgs a;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string why;
        if (arg == "--size" && i + 1 < argc) {
            if (!parse_arg_size(argv[++i], 8192, a.width, a.height)) return tool_fail("bad size '%s' (WxH)", argv[i]);
        } else if (arg == "--time" && i + 1 < argc) {
            if (!parse_arg_time(argv[++i], a.time, why)) return tool_fail("bad time: %s", why.c_str());
        } else if (arg == "--fixed") {
            a.fixed = true;
        } else if (arg == "--paused") {
            a.paused = true;
        } else if (arg == "-v") {
            a.verbose = true;
        } else if (arg[0] != '-' && a.doc == nullptr) {
            a.doc = argv[i];
        } else {
            return tool_fail("%s", kUsage);
        }
    }
    if (a.doc == nullptr) return tool_fail("%s", kUsage);
    // Declared before the preview, so it is destroyed after it and still there during its
    // teardown.
    const LogToStderr log;
    if (tool_video_init() != 0) return tool_fail("video init failed: %s", SDL_GetError());
    Preview preview(a);
    return preview.run();
}

}  // namespace qv
