// qvtool capture: every frame of a span of the demo at an exact clock, drawn
// in a hidden window, with the music of the span; into a folder of PNG frames
// and a WAV file, or through ffmpeg into a video. Drawing, reading back and
// encoding overlap: frames are encoded on worker threads while the next ones
// are drawn.
#include "tool/capture.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "core/log.h"
#include "core/platform.h"
#include "music/music.h"
#include "tool/image_file.h"
#include "tool/session.h"
#include "tool/tool.h"

namespace qv {

std::uint32_t capture_frame_count(const CaptureSpan& span) {
    // Also keeps the subtraction below from wrapping when the span is reversed.
    if (span.to <= span.from || span.fps == 0) return 0;
    const std::uint64_t scaled = static_cast<std::uint64_t>(span.to - span.from) * span.fps;
    // The clock counts hundredths of a second, and the count is rounded up so that a partial last
    // frame is included. At 30 frames a second, 0 to 250 gives 75 frames and 0 to 101 gives 31.
    // The product is formed in 64 bits so a long span does not overflow.
    return static_cast<std::uint32_t>((scaled + 99) / 100);
}

DemoTime capture_frame_time(const CaptureSpan& span, std::uint32_t k) {
    // Each time is computed from k, not by adding a rounded step, so the error does not build up:
    // at 30 frames a second the times are 0, 3, 6, 10. The division needs a nonzero rate, which
    // capture_frame_count has ruled out by returning 0 frames.
    return span.from + static_cast<DemoTime>(static_cast<std::uint64_t>(k) * 100u / span.fps);
}

std::int64_t music_frame_at(DemoTime t, std::int32_t offset_ms) {
    const std::int64_t scaled = static_cast<std::int64_t>(offset_ms) * 441;  // tenths of a frame
    // Division in C++ rounds toward zero, so negative offsets are handled separately to round
    // down: 1 ms is 44.1 frames and gives 44, -1 ms gives -45.
    const std::int64_t offset_frames = scaled >= 0 ? scaled / 10 : -((-scaled + 9) / 10);
    // One clock unit is 441 frames at 44100 Hz. A positive offset lowers the result, which can go
    // below zero: time 0 with an offset of 1000 ms gives -44100.
    return static_cast<std::int64_t>(t) * 441 - offset_frames;
}

bool write_wav(const std::string& path, const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    // Writes the bytes by shifting, lowest first, so the header does not depend on the machine's
    // byte order.
    auto le32 = [](std::uint8_t* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // The fixed fields describe 16-bit PCM with two channels and 4 bytes per frame, so samples
    // must hold interleaved left and right values. The zeros are sizes and rates filled in below.
    std::uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                               16,  0,   0,   0,   1, 0, 2, 0, 0,   0,   0,   0,   0,   0,   0,   0,
                               4,   0,   16,  0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36, plus the
    // samples.
    le32(header + 4, 36 + data_bytes);
    le32(header + 24, rate);
    le32(header + 28, rate * 4);
    le32(header + 40, data_bytes);
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    // Samples are little-endian in the file, as in memory on the machines built for.
    if (ok && !samples.empty()) ok = std::fwrite(samples.data(), 2, samples.size(), f) == samples.size();
    // Buffered data may reach the disk only at fclose, so its failure counts as a failed write.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

namespace {

// Frames waiting for a worker, in order. Bounded, so drawing waits for
// encoding rather than filling memory.
class FrameQueue {
public:
    explicit FrameQueue(std::size_t capacity) : capacity_(capacity) {}

    void push(std::uint32_t k, std::vector<std::uint8_t> pixels) {
        std::unique_lock<std::mutex> lock(mutex_);
        // A failure ends the wait as well, so the drawing thread is not held up by a full queue.
        // The frame is then added beyond the capacity, and the caller's loop stops at its next
        // failed() check.
        space_.wait(lock, [this] { return frames_.size() < capacity_ || failed_; });
        frames_.emplace_back(k, std::move(pixels));
        ready_.notify_one();
    }

    // The next frame; false when the queue is closed and empty.
    bool pop(std::uint32_t& k, std::vector<std::uint8_t>& pixels) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested again after each wake-up, which covers spurious ones and frames
        // already taken by another worker.
        ready_.wait(lock, [this] { return !frames_.empty() || closed_; });
        // Emptiness decides, not closed_, so frames still queued when close() is called are handed
        // out before workers are told to stop.
        if (frames_.empty()) return false;
        k = frames_.front().first;
        pixels = std::move(frames_.front().second);
        frames_.pop_front();
        // One slot became free, so waking one waiting push is enough.
        space_.notify_one();
        return true;
    }

    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        // Each waiting worker has to see closed_ and leave, so they are all woken, whereas push
        // wakes one worker for one frame.
        ready_.notify_all();
    }

    // The flag is never cleared. It stops the drawing loop but does not close the queue, so
    // workers go on popping until close().
    void fail() {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        space_.notify_all();
    }
    bool failed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }

private:
    std::size_t capacity_;
    std::deque<std::pair<std::uint32_t, std::vector<std::uint8_t>>> frames_;
    // Guards frames_, closed_ and failed_. capacity_ is set in the constructor and only read
    // afterwards.
    std::mutex mutex_;
    // ready_ tells workers of a new frame or of closing; space_ tells push of a free slot or of a
    // failure.
    std::condition_variable ready_, space_;
    bool closed_ = false;
    bool failed_ = false;
};

std::string frame_name(std::uint32_t k) {
    char name[32];
    // Frames count from 0 but names from 1, so frame 0 is frame-00001.png. The zero padding keeps
    // names in frame order when sorted, and it must agree with the frame-%05d.png pattern printed
    // at the end of tool_capture.
    std::snprintf(name, sizeof name, "frame-%05u.png", k + 1);
    return name;
}

std::string shell_word(const std::string& s) {
    if (s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./%") ==
        std::string::npos) {
        return s;
    }
    std::string out = "'";
    // A single quote cannot appear inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string clock_text(double seconds) {
    // Rounds to the nearest second before splitting, so 89.6 prints as 1:30 and the seconds never
    // show as 60.
    const int s = static_cast<int>(seconds + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    return buf;
}

struct CaptureArgs {
    const char* doc = nullptr;
    std::string out;
    std::uint32_t fps = 30;
    std::uint32_t width = 1280, height = 720;
    DemoTime from = 0;
    DemoTime to = 0;
    // Tells an explicit --to from an omitted one, since 0 is also the default of to. Without --to
    // the span runs to demo_end.
    bool have_to = false;
    bool fixed = false;
    bool verbose = false;
};

const char* kUsage = "usage: qvtool capture SRC|PKG -o OUT [--fps N] [--size WxH] [--from T0] [--to T1] [--fixed] [-v]";

// Returns 0 to go on, or the result of tool_fail for the command to return. An option that lacks
// its value fails its has_value test and is reported as an unexpected argument.
int parse(int argc, char** argv, CaptureArgs& a) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        std::string why;
        if (arg == "-o" && has_value) {
            a.out = argv[++i];
        } else if (arg == "--fps" && has_value) {
            // At 100 frames a second, neighbouring frames are one clock unit apart. A higher rate
            // would give several frames the same time in capture_frame_time.
            if (!parse_arg_uint(argv[++i], 100, a.fps) || a.fps == 0) {
                return tool_fail("bad frame rate '%s' (1 to 100 frames a second)", argv[i]);
            }
        } else if (arg == "--size" && has_value) {
            if (!parse_arg_size(argv[++i], 8192, a.width, a.height)) return tool_fail("bad size '%s' (WxH)", argv[i]);
        } else if (arg == "--from" && has_value) {
            if (!parse_arg_time(argv[++i], a.from, why)) return tool_fail("bad --from: %s", why.c_str());
        } else if (arg == "--to" && has_value) {
            if (!parse_arg_time(argv[++i], a.to, why)) return tool_fail("bad --to: %s", why.c_str());
            a.have_to = true;
        } else if (arg == "--fixed") {
            a.fixed = true;
        } else if (arg == "-v") {
            a.verbose = true;
        } else if (arg[0] != '-' && a.doc == nullptr) {
            a.doc = argv[i];
        } else {
            return tool_fail("unexpected argument '%s' (%s)", argv[i], kUsage);
        }
    }
    if (a.doc == nullptr || a.out.empty()) return tool_fail("%s", kUsage);
    return 0;
}

bool ends_with_any(const std::string& s, std::initializer_list<const char*> endings) {
    return std::any_of(endings.begin(), endings.end(), [&s](const char* e) { return ends_with(s, e); });
}

// The last moment any track shows something.
DemoTime demo_end(Demo& demo) {
    DemoTime end = 0;
    for (const Track& t : demo.timeline->tracks) end = std::max(end, t.end_time);
    // Limits the default end to 72000 hundredths of a second, which is 12 minutes.
    return std::min<DemoTime>(end, 72000);
}

}  // namespace

int tool_capture(int argc, char** argv) {
    CaptureArgs a;
    if (const int rc = parse(argc, argv, a); rc != 0) return rc;
    // The ending alone chooses the mode; an output name with another ending is taken as a folder.
    const bool video = ends_with_any(a.out, {".mp4", ".mkv", ".webm"});
    std::string ffmpeg;
    if (video) {
        // Looked up before the session starts, so a missing program is reported without loading
        // the document.
        ffmpeg = platform_find_program("ffmpeg");
        if (ffmpeg.empty()) {
            return tool_fail("writing %s needs ffmpeg, which is not installed: install the Debian package "
                             "ffmpeg (sudo apt-get install ffmpeg), or capture into a folder",
                             a.out.c_str());
        }
    }
    // Needs a name: an unnamed object would be destroyed at the end of this statement, not when
    // the function returns.
    const LogToStderr log;
    SessionOptions options;
    options.width = a.width;
    options.height = a.height;
    options.glsl = !a.fixed;
    options.verbose = a.verbose;
    DemoSession session;
    std::string error;
    if (!session.start(options, a.doc, DocPart::demo, error)) return tool_fail("%s", error.c_str());

    CaptureSpan span{a.from, a.have_to ? a.to : demo_end(session.demo()), a.fps};
    const std::uint32_t frames = capture_frame_count(span);
    if (frames == 0) return tool_fail("nothing to capture from %u to %u", span.from, span.to);

    // The sound of the span, exactly: (to - from) x 441 frames.
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string music = session.music_path();
    std::string wav;
    if (!music.empty()) {
        const std::vector<std::int16_t> sound =
            decode_music_span(music.c_str(), music_frame_at(span.from, session.demo().music_offset),
                              (span.to - span.from) * 441u);
        // If nothing was decoded, wav stays empty, and the later steps take that to mean a capture
        // without sound.
        if (!sound.empty()) {
            if (video) {
                // ffmpeg reads the sound from a file because its standard input carries the
                // frames. The random number keeps captures running at the same time from sharing a
                // name.
                wav = (fs::temp_directory_path(ec) / ("qvtool-capture-" + std::to_string(std::random_device{}()) + ".wav"))
                          .string();
            } else {
                // The WAV is written before the frame folder is set up below, so the folder has to
                // be created here already.
                fs::create_directories(a.out, ec);
                wav = (fs::path(a.out) / "audio.wav").string();
            }
            if (!write_wav(wav, sound, kMusicRate)) return tool_fail("cannot write %s", wav.c_str());
        }
    }
    // Deletes the temporary WAV on each return from here on, including the error returns. For a
    // folder capture the path is empty, so audio.wav is kept.
    struct RemoveTemporary {
        std::string path;
        ~RemoveTemporary() {
            std::error_code e;
            if (!path.empty()) fs::remove(path, e);
        }
    } remove_wav{video ? wav : std::string()};

    const ViewRect& view = session.view();
    ChildPipe encoder;
    if (video) {
        // Raw frames carry no header, so pixel format, size and rate must be given, and before the
        // -i they describe. The size comes from the view, which is what read_view delivers, and
        // "-" stands for standard input.
        std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo",
                                         "-pix_fmt", "rgb24", "-s",
                                         std::to_string(view.width) + "x" + std::to_string(view.height),
                                         "-framerate", std::to_string(a.fps), "-i", "-"};
        if (!wav.empty()) args.insert(args.end(), {"-i", wav});
        const bool webm = ends_with(a.out, ".webm");
        args.insert(args.end(), {"-c:v", webm ? "libvpx-vp9" : "libx264", "-pix_fmt", "yuv420p"});
        // The preset and quality values here are meant for libx264, so the WebM encoder does not
        // get them.
        if (!webm) args.insert(args.end(), {"-preset", "veryfast", "-crf", "18"});
        if (!wav.empty()) args.insert(args.end(), {"-c:a", webm ? "libopus" : "aac", "-b:a", "192k"});
        // Places the index at the start of an MP4, so playback can begin before the whole file has
        // arrived.
        if (ends_with(a.out, ".mp4")) args.insert(args.end(), {"-movflags", "+faststart"});
        args.push_back(a.out);
        if (!encoder.start(args)) return tool_fail("cannot start %s", ffmpeg.c_str());
    } else {
        fs::create_directories(a.out, ec);
        if (!fs::is_directory(a.out, ec)) return tool_fail("cannot create directory '%s'", a.out.c_str());
    }

    // Workers: PNG files in any order, or the video pipe in frame order.
    FrameQueue queue(8);
    std::vector<std::thread> workers;
    // The video pipe needs frames in order, so it gets a single worker, while PNG files are
    // independent and can use each core. hardware_concurrency may return 0 when unknown, hence the
    // minimum of 1.
    const unsigned count = video ? 1u : std::max(1u, std::thread::hardware_concurrency());
    for (unsigned w = 0; w < count; ++w) {
        workers.emplace_back([&] {
            std::uint32_t k = 0;
            std::vector<std::uint8_t> pixels;
            while (queue.pop(k, pixels)) {
                const bool ok = video ? encoder.write(pixels.data(), pixels.size())
                                      : write_png_fast((fs::path(a.out) / frame_name(k)).string(), view.width,
                                                       view.height, 3, pixels.data());
                // The worker does not leave after an error. It keeps taking frames until the queue
                // is closed, so the queue still drains.
                if (!ok) queue.fail();
            }
        });
    }

    const bool progress = platform_stderr_is_terminal();
    const auto started = std::chrono::steady_clock::now();
    auto last_report = started;
    // Drawing and reading back stay on this thread; the workers receive nothing but finished
    // pixels.
    for (std::uint32_t k = 0; k < frames && !queue.failed(); ++k) {
        session.draw(capture_frame_time(span, k));
        std::vector<std::uint8_t> pixels;
        session.read_view(pixels);
        // The buffer is moved into the queue, not copied, which is why each frame starts with a
        // new vector.
        queue.push(k, std::move(pixels));
        const auto now = std::chrono::steady_clock::now();
        // Reports at most about four times a second, plus once for the last frame so that the bar
        // ends full.
        if (progress && (now - last_report > std::chrono::milliseconds(250) || k + 1 == frames)) {
            last_report = now;
            const double seconds = std::chrono::duration<double>(now - started).count();
            const double rate = seconds > 0.0 ? (k + 1) / seconds : 0.0;
            const int width = 30;
            // Rounded down to whole cells: 15 of 60 frames fill 7 of 30. As k + 1 never exceeds
            // frames, width - filled cannot go negative.
            const int filled = static_cast<int>(static_cast<double>(k + 1) / frames * width);
            std::fprintf(stderr, "\r[%s%s] %u/%u frames %5.1f fps %s left ", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                         std::string(static_cast<std::size_t>(width - filled), '.').c_str(), k + 1, frames, rate,
                         clock_text(rate > 0.0 ? (frames - k - 1) / rate : 0.0).c_str());
        }
    }
    // Has to come before the joins: a worker waiting on an empty queue returns only after it is
    // closed.
    queue.close();
    for (std::thread& t : workers) t.join();
    if (progress) std::fputc('\n', stderr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Tested again after the joins, because a worker may fail on a queued frame after the drawing
    // loop has ended.
    if (queue.failed()) {
        encoder.finish();
        return tool_fail("cannot write %s", a.out.c_str());
    }
    if (video) {
        // ffmpeg can accept each frame and still fail while completing the file, so its result
        // decides whether the capture succeeded.
        if (encoder.finish() != 0) return tool_fail("ffmpeg could not write %s", a.out.c_str());
        std::printf("%s\n", a.out.c_str());
    } else {
        std::printf("%s/frame-00001.png ... %s\n", a.out.c_str(), frame_name(frames - 1).c_str());
        if (!wav.empty()) std::printf("%s\n", wav.c_str());
        // The printed command quotes its paths with shell_word so it can be pasted into a shell.
        // It repeats the capture's frame rate, because PNG files do not carry one and the sound
        // would drift otherwise.
        const std::string pattern = (fs::path(a.out) / "frame-%05d.png").string();
        std::printf("join them with:\n  ffmpeg -framerate %u -i %s", a.fps, shell_word(pattern).c_str());
        if (!wav.empty()) std::printf(" -i %s", shell_word(wav).c_str());
        std::printf(" -c:v libx264 -pix_fmt yuv420p%s %s\n", wav.empty() ? "" : " -c:a aac",
                    shell_word(a.out + ".mp4").c_str());
    }
    // Goes to stderr, which leaves standard output with the result paths and the join command.
    std::fprintf(stderr, "captured %u frames (%u to %u, %u a second) in %.1f s: %.1f frames a second\n", frames,
                 span.from, span.to, a.fps, seconds, seconds > 0.0 ? frames / seconds : 0.0);
    return 0;
}

}  // namespace qv
