/*
 * Runs the options screen by composing its picture in memory and copying it to an SDL window. One
 * static state holds the decoded images, the widgets and the user's choices. Input changes that
 * state, compose() rebuilds the RGB buffer from it, and launcher_present uploads the buffer. The
 * window is opened first, then launcher_init prepares the state; before that launcher_handle
 * answers only LAUNCH_NOT_READY. launcher_result reads the choices from the same state, so it has
 * to run before launcher_free resets it.
 */
#include "launcher/launcher.h"

#include <SDL.h>
#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/log.h"
#include "display/video.h"
#include "launcher/embedded.h"

namespace qv {
namespace {

constexpr std::size_t kPixelCount = static_cast<std::size_t>(kLauncherWidth) * kLauncherHeight;
// 460 * 384 * 3 = 529920 bytes, rows packed without padding, which is what the width * 3 pitch of
// the texture updates relies on.
constexpr std::size_t kBufferSize = kPixelCount * 3;

// Resolution entries 0 ... 11 (entry 0: the desktop size, filled in later).
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 12> kResolutions = {{
    {0, 0}, {640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024},
    {1440, 900}, {1600, 900}, {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160},
}};
// Aspect entries 1 ... 3 (entry 0: automatic).
constexpr std::array<float, 4> kAspects = {0.0f, 1.3333334f, 1.7777778f, 1.6f};

// Indexes LauncherState::boxes; launcher_init places the boxes and launcher_result turns them into
// option flags through these same values.
enum BoxIndex { BOX_FULLSCREEN = 0, BOX_ANTIALIAS = 1, BOX_MUSIC = 2, BOX_VBO = 3 };

// The widgets point at the GrayImage members of this same object. A copy of a filled state would
// still point at the images of the one it was copied from.
struct LauncherState {
    bool ready = false;
    bool held = false;  // left button seen down and not yet released
    // Not owned: the caller's pixel vector, which has to outlive every compose().
    std::vector<std::uint8_t>* buffer = nullptr;
    std::vector<std::uint8_t> background;  // composed once, 460 x 384 RGB
    GrayImage resolution_bar, aspect_bar, shader_bar, check_mark, start_pressed;
    LauncherWidget resolution, aspect, shader;
    std::array<LauncherWidget, 4> boxes;
    LauncherWidget start;
};

// The single instance never moves, which keeps the widgets' image pointers valid for as long as
// they are used.
LauncherState& state() {
    static LauncherState s;
    return s;
}

// Decodes a built-in image with `channels` channels. A missing or unexpected
// image becomes a black one of the expected size, so nothing reads past it.
std::vector<std::uint8_t> decode_image(std::string_view name, int channels, int width,
                                       int height) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                             static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> pixels(size, 0);
    const EmbeddedFile* file = find_embedded_file(name);
    if (file == nullptr) return pixels;
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load_from_memory(file->data, static_cast<int>(file->size), &w, &h,
                                                &n, channels);
    // The copy takes exactly size bytes, so the decoded dimensions must match first. stb_image has
    // already converted the data to the requested channel count; n only reports what the file
    // held.
    if (data != nullptr && w == width && h == height) std::memcpy(pixels.data(), data, size);
    stbi_image_free(data);
    return pixels;
}

GrayImage decode_gray(std::string_view name, int width, int height) {
    GrayImage image;
    image.pixels = decode_image(name, 1, width, height);
    image.width = width;
    image.height = height;
    return image;
}

// N is deduced from the offset table, so count always agrees with the offsets copied; the
// assertion keeps them within the widget's 12 slots. Only the address of bar is kept.
template <std::size_t N>
LauncherWidget make_list(const GrayImage& bar, std::uint16_t x, std::uint16_t y,
                         const std::uint16_t (&offsets)[N], std::uint8_t value) {
    static_assert(N <= 12);
    LauncherWidget w;
    w.image = &bar;
    w.x = x;
    w.y = y;
    w.value = value;
    w.count = static_cast<std::uint8_t>(N);
    for (std::size_t i = 0; i < N; ++i) w.offsets[i] = offsets[i];
    return w;
}

LauncherWidget make_widget(const GrayImage& image, std::uint16_t x, std::uint16_t y,
                           std::uint8_t value) {
    LauncherWidget w;
    w.image = &image;
    w.x = x;
    w.y = y;
    w.value = value;
    return w;
}

// A list passes the offset of its selected entry, which moves the one highlight bar to that row;
// the other widgets pass 0.
void add_widget(std::vector<std::uint8_t>& buffer, const LauncherWidget& w, int offset) {
    add_gray_image(buffer, kLauncherWidth, kLauncherHeight, *w.image, w.x, w.y + offset);
}

// Rebuilds the whole picture from the clean background. Widgets are added to the pixels rather
// than painted over them, so composing onto the previous picture would brighten it each time and
// leave old selections visible. The buffer must already be set and hold at least the background's
// size, as launcher_init arranges.
void compose(LauncherState& s) {
    std::vector<std::uint8_t>& buffer = *s.buffer;
    std::copy(s.background.begin(), s.background.end(), buffer.begin());
    for (const LauncherWidget* list : {&s.resolution, &s.aspect, &s.shader}) {
        add_widget(buffer, *list, list->offsets[list->value]);
    }
    for (const LauncherWidget& box : s.boxes) {
        if (box.value != 0) add_widget(buffer, box, 0);
    }
    if (s.start.value != 0) add_widget(buffer, s.start, 0);
}

// Both edges included.
bool inside(const LauncherWidget& w, int x, int y) {
    return w.x <= x && x <= w.x + w.image->width && w.y <= y && y <= w.y + w.image->height;
}

// The entry of `list` under (x, y): -1 when the list is missed, including its top edge.
int list_entry_at(const LauncherWidget& list, int x, int y) {
    const int bar_width = list.image->width;
    const int bar_height = list.image->height;
    if (x < list.x || x > list.x + bar_width) return -1;
    if (y < list.y || y > list.y + list.offsets[list.count - 1] + bar_height) return -1;
    // Scans from the bottom so the first offset above y wins, and a gap between bars belongs to
    // the entry above it. In the resolution list (y 8, offsets 0, 26, 57, ...) a click at y 40 is
    // not below 8 + 57 = 65 but is below 8 + 26 = 34, giving entry 1.
    for (int i = list.count - 1; i >= 0; --i) {
        if (y > list.y + list.offsets[static_cast<std::size_t>(i)]) return i;
    }
    return -1;
}

// Called for each poll that reports the left button down, so one click can arrive many times.
// Boxes and the start button react only to the first press, otherwise a held button would toggle a
// box on every poll. Lists are tested on every press, so dragging moves the selection. The start
// button is merely armed here; launcher_handle launches on release.
int handle_press(LauncherState& s, int x, int y) {
    const bool on_start = inside(s.start, x, y);
    if (!s.held) {
        s.held = true;
        for (LauncherWidget& box : s.boxes) {
            if (inside(box, x, y)) {
                box.value = box.value != 0 ? 0 : 1;
                compose(s);
                return LAUNCH_REDRAW;
            }
        }
        if (on_start && s.start.value == 0) {
            s.start.value = 1;
            compose(s);
            return LAUNCH_REDRAW;
        }
    }
    // Leaving the start button while held disarms it until the next click.
    if (!on_start && s.start.value != 0) {
        s.start.value = 0;
        compose(s);
        return LAUNCH_REDRAW;
    }
    for (LauncherWidget* list : {&s.resolution, &s.aspect, &s.shader}) {
        const int entry = list_entry_at(*list, x, y);
        if (entry < 0) continue;
        // Holding the button on the selected entry needs no new picture.
        if (entry == list->value) return LAUNCH_IDLE;
        list->value = static_cast<std::uint8_t>(entry);
        compose(s);
        return LAUNCH_REDRAW;
    }
    return LAUNCH_IDLE;
}

}  // namespace

std::vector<std::uint8_t> compose_launcher_background(const std::uint8_t* rgb,
                                                      const std::uint8_t* shade,
                                                      const std::uint8_t* glow,
                                                      std::size_t pixel_count) {
    std::vector<std::uint8_t> out(pixel_count * 3);
    for (std::size_t p = 0; p < pixel_count; ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            // 0.00390625 is 1/256, so shade 128 halves a channel: 200 with shade 128 and glow 30
            // gives 100 + 30 = 130. Shade 255 still darkens slightly, taking 255 to 254.
            const double lit = static_cast<double>(rgb[p * 3 + c]) * static_cast<double>(shade[p]) *
                               0.00390625;
            const int value = static_cast<int>(lit) + glow[p];
            out[p * 3 + c] = static_cast<std::uint8_t>(std::min(255, value));
        }
    }
    return out;
}

void add_gray_image(std::vector<std::uint8_t>& rgb, int buffer_width, int buffer_height,
                    const GrayImage& image, int x, int y) {
    for (int r = 0; r < image.height; ++r) {
        const int by = y + r;
        if (by < 0 || by >= buffer_height) continue;
        for (int c = 0; c < image.width; ++c) {
            const int bx = x + c;
            if (bx < 0 || bx >= buffer_width) continue;
            const double g = image.pixels[static_cast<std::size_t>(r) * static_cast<std::size_t>(image.width) +
                                          static_cast<std::size_t>(c)];
            const std::size_t at = (static_cast<std::size_t>(by) * static_cast<std::size_t>(buffer_width) +
                                    static_cast<std::size_t>(bx)) * 3;
            // Guards against a vector shorter than the stated buffer dimensions.
            if (at + 3 > rgb.size()) continue;
            for (std::size_t ch = 0; ch < 3; ++ch) {
                const double sum = g * 0.7 + static_cast<double>(rgb[at + ch]);
                // For example g = 101 over a channel of 50 gives 70.7 + 50, stored as 120; g = 255
                // over 100 gives 278, clamped to 255.
                rgb[at + ch] = static_cast<std::uint8_t>(std::min(255, static_cast<int>(sum)));
            }
        }
    }
}

int open_launcher_window(int width, int height) {
    if (SDL_Init(SDL_INIT_VIDEO) == -1) return 1;
    VideoState& v = video_state();
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0) {
        v.desktop_width = mode.w;
        v.desktop_height = mode.h;
    }
    // A click that also activates the window still counts: otherwise a click on
    // a launcher that is not yet focused is dropped (and one that arrives while
    // the launcher is busy starting up, right behind the focus change).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_CreateWindowAndRenderer(width, height, 0, &window, &renderer);
    // Either pointer may be set without the other, so each is released on its own before failing.
    // The shared video state is written only after this check.
    if (window == nullptr || renderer == nullptr) {
        log_line("Video init failed!");
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        return 1;
    }
    v.window = window;
    v.renderer = renderer;
    v.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_TARGET,
                                  width, height);
    v.launcher_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3,
                             0);
    if (v.texture != nullptr) SDL_UpdateTexture(v.texture, nullptr, v.launcher_pixels.data(), width * 3);
    SDL_RenderClear(renderer);
    if (v.texture != nullptr) SDL_RenderCopy(renderer, v.texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    SDL_SetWindowTitle(window, "Quorvane Engine v1.6");
    // poll_input takes one event per call and reads the held button only when none was pending, so
    // queued motion events would delay clicks and dragging. Positions come from button events or
    // SDL_GetMouseState instead.
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    return 0;
}

int launcher_init(std::vector<std::uint8_t>& pixels) {
    LauncherState& s = state();
    // Grows but never shrinks the buffer, since compose() copies a full background into it without
    // a size check.
    if (pixels.size() < kBufferSize) pixels.resize(kBufferSize, 0);
    s.buffer = &pixels;

    const std::vector<std::uint8_t> background =
        decode_image("background.jpg", 3, kLauncherWidth, kLauncherHeight);
    const std::vector<std::uint8_t> shade = decode_image("shade.png", 1, kLauncherWidth, kLauncherHeight);
    const std::vector<std::uint8_t> glow = decode_image("glow.png", 1, kLauncherWidth, kLauncherHeight);
    s.background = compose_launcher_background(background.data(), shade.data(), glow.data(), kPixelCount);

    s.resolution_bar = decode_gray("bar_resolution.png", 161, 29);
    s.aspect_bar = decode_gray("bar_aspect.png", 81, 28);
    s.shader_bar = decode_gray("bar_shader.png", 230, 29);
    s.check_mark = decode_gray("check.png", 15, 15);
    s.start_pressed = decode_gray("start_pressed.png", 245, 60);

    static constexpr std::uint16_t kResolutionOffsets[] = {0,   26,  57,  88,  120, 151,
                                                           181, 213, 244, 275, 306, 338};
    static constexpr std::uint16_t kAspectOffsets[] = {0, 30, 61, 92};
    static constexpr std::uint16_t kShaderOffsets[] = {0, 31};
    // The widgets store pointers to the images decoded above. The defaults are entry 0 for
    // resolution and aspect, entry 1 for the shader list, and every box ticked.
    s.resolution = make_list(s.resolution_bar, 8, 8, kResolutionOffsets, 0);
    s.aspect = make_list(s.aspect_bar, 182, 8, kAspectOffsets, 0);
    s.shader = make_list(s.shader_bar, 206, 315, kShaderOffsets, 1);
    s.boxes[BOX_FULLSCREEN] = make_widget(s.check_mark, 282, 13, 1);
    s.boxes[BOX_ANTIALIAS] = make_widget(s.check_mark, 282, 44, 1);
    s.boxes[BOX_MUSIC] = make_widget(s.check_mark, 283, 75, 1);
    s.boxes[BOX_VBO] = make_widget(s.check_mark, 283, 106, 1);
    s.start = make_widget(s.start_pressed, 197, 188, 0);
    s.held = false;
    s.ready = true;
    return 0;
}

int launcher_handle(const InputEvent& event) {
    LauncherState& s = state();
    if (!s.ready) return LAUNCH_NOT_READY;
    switch (event.kind) {
        case INPUT_DRAW:
            compose(s);
            return LAUNCH_REDRAW;
        case INPUT_EXPOSE:
            // The buffer still holds the last picture, so presenting it again is enough.
            return LAUNCH_REDRAW;
        case INPUT_QUIT:
            return LAUNCH_QUIT;
        case INPUT_RELEASE:
            s.held = false;
            // start.value is still set only if the pointer did not leave the button in a press
            // seen since the click; handle_press clears it otherwise.
            return s.start.value != 0 ? LAUNCH_START : LAUNCH_IDLE;
        case INPUT_PRESS:
            return handle_press(s, event.x, event.y);
        default:
            return LAUNCH_IDLE;
    }
}

int launcher_present() {
    VideoState& v = video_state();
    if (v.window == nullptr || v.renderer == nullptr || v.texture == nullptr ||
        v.launcher_pixels.size() < kBufferSize) {
        return 1;
    }
    SDL_UpdateTexture(v.texture, nullptr, v.launcher_pixels.data(), kLauncherWidth * 3);
    SDL_RenderClear(v.renderer);
    SDL_RenderCopy(v.renderer, v.texture, nullptr, nullptr);
    SDL_RenderPresent(v.renderer);
    return 0;
}

RunOptions launcher_result() {
    const LauncherState& s = state();
    RunOptions o;
    // Entry 0 leaves width and height at their RunOptions defaults.
    if (s.resolution.value >= 1 && s.resolution.value < kResolutions.size()) {
        o.width = kResolutions[s.resolution.value].first;
        o.height = kResolutions[s.resolution.value].second;
    }
    // An explicit aspect entry wins over the resolution. With the automatic entry, 1280 x 1024
    // gives 1.25; a zero height skips the division and keeps the default aspect.
    if (s.aspect.value >= 1 && s.aspect.value < kAspects.size()) {
        o.aspect = kAspects[s.aspect.value];
    } else if (o.height != 0) {
        o.aspect = static_cast<float>(o.width) / static_cast<float>(o.height);
    }
    std::uint8_t flags = 0;
    if (s.shader.value != 0) flags |= OPT_GLSL;
    if (s.boxes[BOX_FULLSCREEN].value != 0) flags |= OPT_FULLSCREEN;
    if (s.boxes[BOX_ANTIALIAS].value != 0) flags |= OPT_ANTIALIAS;
    if (s.boxes[BOX_MUSIC].value != 0) flags |= OPT_MUSIC;
    if (s.boxes[BOX_VBO].value != 0) flags |= OPT_VBO;
    o.flags = flags;
    return o;
}

void launcher_free() {
    LauncherState& s = state();
    // Also clears ready and the buffer pointer, so launcher_init must run again before further
    // input is handled.
    s = LauncherState{};
}

int launcher_run() {
    launcher_init(video_state().launcher_pixels);
    // Nothing has been composed yet, so a synthetic draw event produces the first picture.
    InputEvent draw;
    draw.kind = INPUT_DRAW;
    launcher_handle(draw);
    launcher_present();
    for (;;) {
        const int reply = launcher_handle(poll_input());
        if (reply == LAUNCH_START || reply == LAUNCH_QUIT) return reply;
        if (reply == LAUNCH_REDRAW) launcher_present();
        SDL_Delay(30);
    }
}

}  // namespace qv
