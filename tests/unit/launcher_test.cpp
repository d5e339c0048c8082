// The launcher's reactions to input, its result and its picture, without a window.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/embedded.h"
#include "launcher/launcher.h"

namespace qv {
namespace {

// Feeds hand-made input events to the launcher and checks its reply to each step, the options it
// ends up with and the pixels it paints, so no window or mouse is needed. The launcher keeps its
// state between calls, so a test has to call launcher_init before events count and launcher_free
// when done. The pixel vector handed to launcher_init is the one that later launcher_handle calls
// paint into. Separate tests check the blending helpers on tiny buffers, and the last test uses
// one of them to build the reference picture it compares against.
InputEvent ev(std::uint8_t kind, int x = 0, int y = 0) {
    InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    return e;
}
// Two presses with no release between them stand for a button that is still held, so a run of
// presses is a drag.
InputEvent press(int x, int y) { return ev(INPUT_PRESS, x, y); }
// The position is always 0, 0, so whether a release starts the program has to follow from the
// presses before it, not from where the release is reported.
InputEvent release() { return ev(INPUT_RELEASE, 0, 0); }

// One event and the reply launcher_handle must give to it, LAUNCH_IDLE meaning that nothing
// visible changed.
struct Step {
    InputEvent event;
    int reply;
};

// A named run of steps and the options expected after the last one. Width and height 0 mean that
// no listed resolution was picked, and aspect 0 that no ratio was picked either.
struct HandleCase {
    const char* name;
    std::vector<Step> steps;
    std::uint32_t width, height;
    float aspect;
    std::uint8_t flags;
};

// The flags a fresh launcher reports. Cases mask single bits out of this value, so a new default
// option has to be added here too.
constexpr std::uint8_t kDefaultFlags = OPT_GLSL | OPT_FULLSCREEN | OPT_ANTIALIAS | OPT_MUSIC | OPT_VBO;
// Centres of things in the window.
constexpr int kStartX = 197 + 122, kStartY = 188 + 30;
// Halfway across the resolution list, which starts at x = 8 and is 161 wide.
constexpr int kResX = 8 + 80;
// Gives a y near the middle of a resolution entry, which must be 0 to 11. The spacing is uneven
// (26, 31, 31, 32 ...), hence the table: entry 4 gives 8 + 120 + 14 = 142.
int res_y(int entry) {
    static const int off[] = {0, 26, 57, 88, 120, 151, 181, 213, 244, 275, 306, 338};
    return 8 + off[entry] + 14;
}

// The buffer is a member because the launcher goes on painting into it after launcher_init
// returns. TearDown frees the launcher before the vector is destroyed.
class LauncherHandle : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body.
    void SetUp() override { ASSERT_EQ(launcher_init(pixels_), 0); }
    void TearDown() override { launcher_free(); }
    std::vector<std::uint8_t> pixels_;
};

TEST_F(LauncherHandle, EventSequences) {
    // A listed resolution without a chosen ratio reports its own width / height, while a chosen
    // ratio wins over it: 800 x 600 after a click on 16:10 still reports 1.6.
    const HandleCase cases[] = {
        {"nothing touched: the defaults", {}, 0, 0, 0.0f, kDefaultFlags},
        {"click the fullscreen box",
         {{press(289, 20), LAUNCH_REDRAW}, {release(), LAUNCH_IDLE}},
         0, 0, 0.0f, kDefaultFlags & ~OPT_FULLSCREEN},
        {"box edges are inside: top-left of antialiasing, bottom-right of music",
         {{press(282, 44), LAUNCH_REDRAW}, {release(), LAUNCH_IDLE},
          {press(283 + 15, 75 + 15), LAUNCH_REDRAW}, {release(), LAUNCH_IDLE}},
         0, 0, 0.0f, kDefaultFlags & ~(OPT_ANTIALIAS | OPT_MUSIC)},
        {"one pixel past a box misses it",
         {{press(283 + 16, 106 + 7), LAUNCH_IDLE}, {release(), LAUNCH_IDLE}},
         0, 0, 0.0f, kDefaultFlags},
        {"a held button toggles a box once; a second click toggles it back",
         {{press(290, 113), LAUNCH_REDRAW}, {press(290, 113), LAUNCH_IDLE},
          {press(290, 113), LAUNCH_IDLE}, {release(), LAUNCH_IDLE},
          {press(290, 113), LAUNCH_REDRAW}, {release(), LAUNCH_IDLE},
          {press(290, 113), LAUNCH_REDRAW}, {release(), LAUNCH_IDLE}},
         0, 0, 0.0f, kDefaultFlags & ~OPT_VBO},
        {"dragging over the boxes does not toggle them",
         {{press(400, 170), LAUNCH_IDLE}, {press(289, 20), LAUNCH_IDLE},
          {press(289, 51), LAUNCH_IDLE}, {release(), LAUNCH_IDLE}},
         0, 0, 0.0f, kDefaultFlags},
        {"drag down the resolution list",
         {{press(kResX, res_y(0)), LAUNCH_IDLE}, {press(kResX, res_y(1)), LAUNCH_REDRAW},
          {press(kResX, res_y(1) + 3), LAUNCH_IDLE}, {press(kResX, res_y(2)), LAUNCH_REDRAW},
          {press(kResX, res_y(3)), LAUNCH_REDRAW}, {press(kResX, res_y(4)), LAUNCH_REDRAW},
          {press(kResX, res_y(5)), LAUNCH_REDRAW}, {press(kResX, res_y(6)), LAUNCH_REDRAW},
          {press(kResX, res_y(7)), LAUNCH_REDRAW}, {press(kResX, res_y(8)), LAUNCH_REDRAW},
          {press(kResX, res_y(9)), LAUNCH_REDRAW}, {press(kResX, res_y(10)), LAUNCH_REDRAW},
          {press(kResX, res_y(11)), LAUNCH_REDRAW}, {release(), LAUNCH_IDLE}},
         3840, 2160, 3840.0f / 2160.0f, kDefaultFlags},
        {"entry bounds: y = list y misses, an entry's own top row belongs to the one above",
         {{press(kResX, 8), LAUNCH_IDLE},
          {press(kResX, 8 + 57), LAUNCH_REDRAW},       // entry 1 (57 is entry 2's top)
          {press(kResX, 8 + 57 + 1), LAUNCH_REDRAW},   // entry 2
          {press(kResX, 8 + 338 + 29), LAUNCH_REDRAW},  // bottom edge of the last bar: entry 11
          {press(kResX, 8 + 338 + 30), LAUNCH_IDLE},    // below the list
          {press(8 + 161, 200), LAUNCH_REDRAW},         // right edge: entry 6
          {press(8 + 162, 100), LAUNCH_IDLE},           // past it
          {release(), LAUNCH_IDLE}},
         1440, 900, 1440.0f / 900.0f, kDefaultFlags},
        {"a click on the top edge of the aspect list selects nothing there",
         {{press(220, 8 + 61 + 5), LAUNCH_REDRAW}, {release(), LAUNCH_IDLE},
          {press(220, 8), LAUNCH_IDLE}, {release(), LAUNCH_IDLE},
          {press(kResX, res_y(4)), LAUNCH_REDRAW}, {release(), LAUNCH_IDLE}},
         1280, 720, 1.7777778f, kDefaultFlags},
        {"aspect 4:3 and 16:10 on a listed resolution",
         {{press(220, 8 + 30 + 5), LAUNCH_REDRAW}, {press(220, 8 + 92 + 5), LAUNCH_REDRAW},
          {release(), LAUNCH_IDLE}, {press(kResX, res_y(2)), LAUNCH_REDRAW}, {release(), LAUNCH_IDLE}},
         800, 600, 1.6f, kDefaultFlags},
        {"automatic aspect with the desktop size stays 0; 4:3 is kept as chosen",
         {{press(220, 8 + 30 + 5), LAUNCH_REDRAW}, {release(), LAUNCH_IDLE}},
         0, 0, 1.3333334f, kDefaultFlags},
        {"rendering path: fixed function",
         {{press(300, 315 + 10), LAUNCH_REDRAW}, {release(), LAUNCH_IDLE}},
         0, 0, 0.0f, kDefaultFlags & ~OPT_GLSL},
        {"release on the start button starts",
         {{press(kStartX, kStartY), LAUNCH_REDRAW}, {press(kStartX + 50, kStartY + 10), LAUNCH_IDLE},
          {release(), LAUNCH_START}},
         0, 0, 0.0f, kDefaultFlags},
        {"start button edges are inside",
         {{press(197, 188), LAUNCH_REDRAW}, {press(197 + 245, 188 + 60), LAUNCH_IDLE},
          {release(), LAUNCH_START}},
         0, 0, 0.0f, kDefaultFlags},
        {"press start, drag off, release: no start; the next click starts",
         {{press(kStartX, kStartY), LAUNCH_REDRAW}, {press(kStartX, 188 + 61), LAUNCH_REDRAW},
          {press(kStartX, 188 + 61), LAUNCH_IDLE}, {press(kStartX, kStartY), LAUNCH_IDLE},
          {release(), LAUNCH_IDLE},
          {press(kStartX, kStartY), LAUNCH_REDRAW}, {release(), LAUNCH_START}},
         0, 0, 0.0f, kDefaultFlags},
        {"dragging from start onto a list disarms first, then selects",
         {{press(kStartX, kStartY), LAUNCH_REDRAW}, {press(kResX, res_y(3)), LAUNCH_REDRAW},
          {press(kResX, res_y(3)), LAUNCH_REDRAW}, {press(kResX, res_y(3)), LAUNCH_IDLE},
          {release(), LAUNCH_IDLE}},
         1024, 768, 1024.0f / 768.0f, kDefaultFlags},
        {"a press that starts outside and slides onto start does not arm it",
         {{press(400, 170), LAUNCH_IDLE}, {press(kStartX, kStartY), LAUNCH_IDLE},
          {release(), LAUNCH_IDLE}},
         0, 0, 0.0f, kDefaultFlags},
        {"quit, expose, draw and nothing",
         {{ev(INPUT_NONE), LAUNCH_IDLE}, {ev(INPUT_EXPOSE), LAUNCH_REDRAW},
          {ev(INPUT_DRAW), LAUNCH_REDRAW}, {ev(INPUT_QUIT), LAUNCH_QUIT}, {ev(77), LAUNCH_IDLE}},
         0, 0, 0.0f, kDefaultFlags},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from the defaults again, with no launcher_free in between. Without it,
        // boxes toggled and entries picked by one case would leak into the next.
        ASSERT_EQ(launcher_init(pixels_), 0);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            // Not fatal, so the remaining steps still run and the result is still compared after a
            // wrong reply.
            EXPECT_EQ(launcher_handle(s.event), s.reply)
                << "step " << i << " kind " << int(s.event.kind) << " at " << s.event.x << ","
                << s.event.y;
        }
        // Read after the last step whatever its reply was, so the choices must outlive a start or
        // a quit.
        const RunOptions o = launcher_result();
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
        // An exact float comparison: the expected ratios must round to the very same float as the
        // launcher's.
        EXPECT_EQ(o.aspect, c.aspect);
        // Compares the whole flag set, so a click that also flips some other option fails too.
        EXPECT_EQ(o.flags, c.flags);
    }
}

TEST(LauncherState, NotReadyBeforeInitAndAfterFree) {
    // Puts the launcher in the freed state whatever ran before, and shows that freeing with
    // nothing initialised is allowed.
    launcher_free();
    EXPECT_EQ(launcher_handle(ev(INPUT_DRAW)), LAUNCH_NOT_READY);
    // Even a quit request gets the not-ready reply, so a caller can't count on LAUNCH_QUIT before
    // launcher_init.
    EXPECT_EQ(launcher_handle(ev(INPUT_QUIT)), LAUNCH_NOT_READY);
    std::vector<std::uint8_t> pixels;
    launcher_init(pixels);
    // launcher_init sizes the caller's empty vector itself: 460 x 384 pixels of three bytes.
    EXPECT_EQ(pixels.size(), 460u * 384u * 3u);
    EXPECT_EQ(launcher_handle(ev(INPUT_QUIT)), LAUNCH_QUIT);
    launcher_free();
    EXPECT_EQ(launcher_handle(ev(INPUT_PRESS, 289, 20)), LAUNCH_NOT_READY);
}

TEST(LauncherPixels, AddingAGrayImage) {
    // 3 x 2 buffer; a 2 x 2 image added at (1, 0) and one partly outside.
    std::vector<std::uint8_t> rgb = {
        10, 20, 30,  0, 100, 254,    50, 60, 70,
        1, 2, 3,     200, 255, 0,    9, 9, 9,
    };
    // One byte per pixel, row by row: the top row is 0, 3 and the bottom row 100, 255.
    GrayImage img;
    img.width = 2;
    img.height = 2;
    img.pixels = {0, 3, 100, 255};
    // Covers columns 1 and 2 of both rows. The pixel under 100 shows the clamp: 200 + 70 stops at
    // 255, while its blue channel goes from 0 to 70.
    add_gray_image(rgb, 3, 2, img, 1, 0);
    // g = 0 leaves the pixel; 3 * 0.7 = 2.1 adds 2; 100 * 0.7 adds 70; 255 * 0.7 = 178.5 adds 178.
    const std::vector<std::uint8_t> expected = {
        10, 20, 30,  0, 100, 254,    52, 62, 72,
        1, 2, 3,     255, 255, 70,   187, 187, 187,
    };
    EXPECT_EQ(rgb, expected);

    // These two calls add to the result of the first one, as the buffer is not reset.
    add_gray_image(rgb, 3, 2, img, 2, 1);  // only its top-left pixel (0) lands
    add_gray_image(rgb, 3, 2, img, -1, -1);  // only its bottom-right pixel (255) lands at (0, 0)
    // 10 + 178 = 188, and the blue channel below is 30 + 178 = 208.
    EXPECT_EQ(rgb[0], 188);
    EXPECT_EQ(rgb[2], 208);
    // Pixel 5 is column 2 of row 1, where the gray value 0 landed, so it keeps its 187.
    EXPECT_EQ(rgb[3 * 5], 187);
}

TEST(LauncherPixels, ComposingTheBackground) {
    const std::uint8_t rgb[] = {200, 100, 255,   255, 255, 255,   3, 0, 128};
    // Shade and glow hold one byte per pixel, applied alike to its three colour channels.
    const std::uint8_t shade[] = {128, 255, 1};
    const std::uint8_t glow[] = {0, 10, 255};
    // 200 * 128 / 256 = 100; 100 * 128 / 256 = 50; 255 * 128 / 256 = 127.5 -> 127;
    // 255 * 255 / 256 = 254.00390625 -> 254, + 10 -> 255 (clamped from 264);
    // 3 * 1 / 256 -> 0, + 255 = 255; 128 / 256 -> 0, + 255.
    const std::vector<std::uint8_t> expected = {100, 50, 127, 255, 255, 255, 255, 255, 255};
    // The last argument counts pixels, not bytes: 3 here for nine bytes of colour.
    EXPECT_EQ(compose_launcher_background(rgb, shade, glow, 3), expected);
    const std::uint8_t dark_glow[] = {0, 0, 0};
    // With no glow to hide it, the division by 256 shows: even full shade 255 turns 255 into 254.
    const std::vector<std::uint8_t> expected_no_glow = {100, 50, 127, 254, 254, 254, 0, 0, 0};
    EXPECT_EQ(compose_launcher_background(rgb, shade, dark_glow, 3), expected_no_glow);
}

// The built-in images decoded here, independently of the launcher.
std::vector<std::uint8_t> decode(const char* name, int channels, int* w, int* h) {
    // An unknown name fails the test but returns an empty vector, since a function that returns a
    // value can't use the ASSERT macros.
    const EmbeddedFile* f = find_embedded_file(name);
    EXPECT_NE(f, nullptr) << name;
    if (f == nullptr) return {};
    int n = 0;
    // The channels argument sets the layout of the output, while n receives the count stored in
    // the file.
    unsigned char* data = stbi_load_from_memory(f->data, static_cast<int>(f->size), w, h, &n, channels);
    EXPECT_NE(data, nullptr) << name;
    // Copies the pixels, so that stb's own buffer can be released right after.
    std::vector<std::uint8_t> out(data, data + (*w) * (*h) * channels);
    stbi_image_free(data);
    return out;
}

TEST(LauncherPixels, BuiltInImagesHaveTheirSizes) {
    struct Want {
        const char* name;
        int channels, width, height;
    };
    // The sizes agree with the hit areas clicked in EventSequences: the 161-wide bar with the
    // right edge at 8 + 161, the 245 x 60 start image with the corner at 197 + 245, 188 + 60.
    const Want wants[] = {
        {"background.jpg", 3, 460, 384}, {"shade.png", 1, 460, 384},
        {"glow.png", 1, 460, 384},       {"bar_resolution.png", 1, 161, 29},
        {"bar_aspect.png", 1, 81, 28},   {"bar_shader.png", 1, 230, 29},
        {"check.png", 1, 15, 15},        {"start_pressed.png", 1, 245, 60},
    };
    for (const Want& want : wants) {
        const EmbeddedFile* f = find_embedded_file(want.name);
        ASSERT_NE(f, nullptr) << want.name;
        int w = 0, h = 0, n = 0;
        // Reads the size and the file's own channel count without decoding the pixels.
        ASSERT_EQ(stbi_info_from_memory(f->data, static_cast<int>(f->size), &w, &h, &n), 1) << want.name;
        EXPECT_EQ(w, want.width) << want.name;
        EXPECT_EQ(h, want.height) << want.name;
        EXPECT_EQ(n, want.channels) << want.name;
    }
    EXPECT_EQ(find_embedded_file("missing.png"), nullptr);
}

TEST(LauncherPixels, PictureFollowsTheChoices) {
    int w = 0, h = 0;
    const std::vector<std::uint8_t> bg = decode("background.jpg", 3, &w, &h);
    const std::vector<std::uint8_t> shade = decode("shade.png", 1, &w, &h);
    const std::vector<std::uint8_t> glow = decode("glow.png", 1, &w, &h);
    // The picture with no marks or bars on it, which is what must show wherever nothing is
    // selected.
    const std::vector<std::uint8_t> base = compose_launcher_background(bg.data(), shade.data(), glow.data(), 460 * 384);
    int cw = 0, ch = 0, bw = 0, bh = 0;
    const std::vector<std::uint8_t> check = decode("check.png", 1, &cw, &ch);
    const std::vector<std::uint8_t> bar = decode("bar_resolution.png", 1, &bw, &bh);

    // Checks the three channels of one pixel against the background plus an overlay value. A gray
    // of -1 means that no overlay may be there.
    auto expect_pixel = [&](const std::vector<std::uint8_t>& pixels, int x, int y, int gray) {
        for (int c = 0; c < 3; ++c) {
            const std::size_t at = (static_cast<std::size_t>(y) * 460 + static_cast<std::size_t>(x)) * 3 + c;
            int want = base[at];
            // The same sum as in add_gray_image: gray 100 over 200 gives 270, clamped to 255.
            if (gray >= 0) want = std::min(255, static_cast<int>(gray * 0.7 + want));
            EXPECT_EQ(pixels[at], want) << x << "," << y << " channel " << c;
        }
    };
    // Brightest pixel of the check mark and a middle pixel of the bar.
    int cx = 0, cy = 0;
    // The strict comparison keeps the first of several equally bright pixels.
    for (int i = 0; i < cw * ch; ++i) {
        if (check[static_cast<std::size_t>(i)] > check[static_cast<std::size_t>(cy * cw + cx)]) {
            cx = i % cw;
            cy = i / cw;
        }
    }
    // A faint pixel could hardly tell a ticked box from an empty one. Above 100 the mark adds at
    // least 70 before clamping.
    ASSERT_GT(check[static_cast<std::size_t>(cy * cw + cx)], 100);
    // The exact centre of the 161 x 29 bar.
    const int bar_x = 80, bar_y = 14;
    const int bar_gray = bar[static_cast<std::size_t>(bar_y * bw + bar_x)];
    ASSERT_GT(bar_gray, 20);

    std::vector<std::uint8_t> pixels;
    launcher_init(pixels);
    // launcher_init only clears the buffer. The picture appears with the first INPUT_DRAW.
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 0; }));
    launcher_handle(ev(INPUT_DRAW));
    // Defaults: every box ticked, resolution entry 0 selected.
    expect_pixel(pixels, 282 + cx, 13 + cy, check[static_cast<std::size_t>(cy * cw + cx)]);
    // The box at y = 106 is the one for OPT_VBO, which stays ticked throughout this test.
    expect_pixel(pixels, 283 + cx, 106 + cy, check[static_cast<std::size_t>(cy * cw + cx)]);
    expect_pixel(pixels, 8 + bar_x, 8 + bar_y, bar_gray);
    // 120 is the offset of entry 4 in res_y, so no bar may show there yet.
    expect_pixel(pixels, 8 + bar_x, 8 + 120 + bar_y, -1);
    expect_pixel(pixels, 440, 160, -1);  // under nothing

    // Untick fullscreen and move the resolution bar to entry 4.
    launcher_handle(press(289, 20));
    // Ends the click, so that the next press counts as a new one and not as a drag.
    launcher_handle(release());
    // Five rows below the top of entry 4, as the top row itself would still pick entry 3.
    launcher_handle(press(88, 8 + 120 + 5));
    launcher_handle(release());
    // The old mark and bar must be gone, so a change has to rebuild the picture from the
    // background and not just add to it.
    expect_pixel(pixels, 282 + cx, 13 + cy, -1);
    expect_pixel(pixels, 283 + cx, 106 + cy, check[static_cast<std::size_t>(cy * cw + cx)]);
    expect_pixel(pixels, 8 + bar_x, 8 + bar_y, -1);
    expect_pixel(pixels, 8 + bar_x, 8 + 120 + bar_y, bar_gray);

    // An expose shows the same picture again without composing.
    pixels[0] = 0x5a;
    // The marker byte survives only if the buffer is left alone, yet the reply still asks the
    // caller to show it.
    EXPECT_EQ(launcher_handle(ev(INPUT_EXPOSE)), LAUNCH_REDRAW);
    EXPECT_EQ(pixels[0], 0x5a);
    // Done while the pixel vector is still alive, as the launcher paints into it.
    launcher_free();
}

}  // namespace
}  // namespace qv
