// Bitmaps, cube maps, fonts, Effect2D textures and procedural outputs loaded
// in the demo window (a child process, so that extensions can be hidden from
// the driver), read back from GL, and released again.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include "display/gl_setup.h"
#include "package/package.h"
#include "tool/package_writer.h"
#include "support/image.h"
#include "support/process.h"
#include "texture/dynamic_texture.h"

namespace qvtest {
namespace {

using Png = Picture;

// Calls value for each byte, with the channels of a pixel side by side. value is a plain function
// pointer, so a lambda passed here must not capture anything.
Png make_png(int w, int h, int channels, std::uint8_t (*value)(int x, int y, int c)) {
    Png p{w, h, channels, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * channels)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) p.px[(static_cast<std::size_t>(y) * w + x) * channels + c] = value(x, y, c);
        }
    }
    return p;
}

// The writer hands its output to the callback, which appends it to out through the context
// pointer. The last argument is the row stride; rows are packed without padding.
std::string encode(const Png& p) {
    std::string out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &out, p.w, p.h, p.channels, p.px.data(), p.w * p.channels);
    return out;
}

// Red repeats after 256 columns, so green tells the two parts apart: column 298 gives 42 and 107,
// column 42 gives 42 and 7. Blue is the row.
std::uint8_t rgb300(int x, int y, int c) {
    return static_cast<std::uint8_t>(c == 0 ? (x & 0xFF) : c == 1 ? (x >> 8) * 100 + 7 : y);
}
std::uint8_t grey_alpha(int x, int y, int c) { return static_cast<std::uint8_t>(c == 0 ? x * 4 + y : 255 - y * 7); }
std::uint8_t odd_rows(int x, int y, int) { return static_cast<std::uint8_t>(x * 3 + y * 50); }

const char* const kFaces[6] = {"f0.png", "f1.png", "f2.png", "f3.png", "f4.png", "f5.png"};

// Items are later reported by kind and position, so bitmap 4 is the missing file and cube map 2
// the one with a face of another size. Moving an item here means changing the names in
// check_common.
std::string document() {
    std::string d = R"(<Demo title="textures"><Items>
<Variable name="v" type="0" loop_type="0"><s type="1" length="100000"><p>1</p><p>5</p></s></Variable>
<Bitmap filename="rgb300.png" texture_format="0" texture_filter="1"/>
<Bitmap filename="la.png" texture_format="3" texture_filter="2"/>
<Bitmap filename="odd.png" texture_format="2" texture_filter="0"/>
<Bitmap filename="missing.png" texture_format="0" texture_filter="3"/>
<Cubemap name="sky" texture_format="0" texture_filter="1" xp="f0.png" xn="f1.png" yp="f2.png" yn="f3.png" zp="f4.png" zn="f5.png"/>
<Cubemap name="bad" texture_format="0" texture_filter="0" xp="f0.png" xn="f1.png" yp="f2.png" yn="rgb300.png" zp="f4.png" zn="f5.png"/>
<Font name="glyphs">)";
    for (int i = 0; i < 87; ++i) d += R"(<g model="1" material="1" bitmap="1" offset="0.5" width="1"/>)";
    d += R"(</Font>
<Effect2D name="e0" type="0" resolution="64x64" bpp="8"><p>1</p><p>1</p></Effect2D>
<Effect2D name="e1" type="1" resolution="128x128" bpp="24"><p>1</p></Effect2D>
<Effect2D name="e2" type="2" resolution="64x64" bpp="24"><p>1</p></Effect2D>
<Effect2D name="e3" type="3" resolution="256x256" bpp="8" texture_format="2"><p>1</p></Effect2D>
<Effect2D name="e4" type="4" resolution="1024x1024" bpp="24"/>
<Layer type="0"><r>0.2</r><g>0.4</g><b>0.6</b></Layer>
<ProceduralTexture type="255" texture_filter="2"><a>2</a></ProceduralTexture>
<ProceduralTexture type="101" layer_id="1"><a>0</a><output>1</output><output>3</output><p>0</p><p>1</p></ProceduralTexture>
<ProceduralTexture type="255" texture_filter="3" texture_format="9"><a>2</a></ProceduralTexture>
</Items></Demo>)";
    return d;
}

// One package is built for the whole suite. Each test then has a child process load it under a
// different driver setup, and compares the printed report and the dumped images with what the
// document above should give.
class TextureGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        const std::string src = dir_->file("src");
        std::filesystem::create_directories(src);
        qv::PackageSourceList list;
        auto add = [&](const std::string& name, const std::string& bytes) {
            write_file(src + "/" + name, bytes);
            list.add(name, src + "/");
        };
        const std::string doc = document();
        const auto z = qv::compress_entry(reinterpret_cast<const std::uint8_t*>(doc.data()), doc.size());
        ASSERT_TRUE(z.has_value());
        add("demo.xmlz", std::string(z->begin(), z->end()));
        add("rgb300.png", encode(make_png(300, 200, 3, rgb300)));
        add("la.png", encode(make_png(64, 32, 2, grey_alpha)));
        add("odd.png", encode(make_png(301, 3, 1, odd_rows)));
        for (int i = 0; i < 6; ++i) {
            // A captureless lambda can still read a static, so the face number reaches the pixel
            // function this way. It is assigned in each round, since an initializer would run only
            // once. Face 5 gets 200, 201, 202.
            static int face;
            face = i;
            add(kFaces[i], encode(make_png(16, 16, 3, [](int, int, int c) { return static_cast<std::uint8_t>(face * 40 + c); })));
        }
        ASSERT_TRUE(qv::write_package(list, dir_->file("t.dpk").c_str()));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Runs the loader in the demo window; returns the report lines by their first word and number.
    std::map<std::string, std::string> run(const std::string& name, const std::string& args,
                                           const std::vector<std::string>& env) {
        // dumped() reads from this folder, so it shows the latest run; each run uses a name of its
        // own.
        dump_ = dir_->file(name);
        std::filesystem::create_directories(dump_);
        std::vector<std::string> e = env;
        e.push_back("SDL_AUDIODRIVER=dummy");
        const ProcessResult r = run_command(shell_quote(tool_path()) + " gltextures " + shell_quote(dir_->file("t.dpk")) +
                                                " --dump " + shell_quote(dump_) + " " + args,
                                            "", e);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::map<std::string, std::string> lines;
        for (const std::string& line : split_lines(r.out)) {
            // Splits at the first colon: the text before it becomes the key, and + 2 skips the
            // colon and the blank. Lines without a colon are dropped, and a repeated key keeps its
            // last value.
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
        }
        return lines;
    }
    Png dumped(const std::string& name) { return read_png(dump_ + "/" + name + ".png", 0); }

    // Checks everything that does not depend on the capabilities.
    void check_common(std::map<std::string, std::string>& l, bool npot, bool pbo) {
        // A line that the report lacks reads as an empty string through operator[], so the
        // comparison fails and the remaining checks still run. The dumps read below are those of
        // the latest run().
        EXPECT_EQ(l["caps"], std::string("npot=") + (npot ? "1" : "0") + " pbo=" + (pbo ? "1" : "0"));
        // Bitmaps: RGB 300 x 200, resampled without non-power-of-two textures.
        EXPECT_EQ(l["bitmap 1"], npot ? "300x200x3 texture 300x200 levels 1 pixels freed"
                                      : "256x128x3 texture 256x128 levels 1 pixels freed");
        const Png b1 = dumped("bitmap-1");
        ASSERT_EQ(b1.channels, 4);
        // Without: column 255 from trunc(255 x 1.171875) = 298, row 127 from trunc(127 x 1.5625) = 198.
        const int dx = npot ? 298 : 255, dy = npot ? 198 : 127;
        // Both choices of dx and dy lead back to source pixel (298, 198), near the far corner, so
        // one expectation serves both cases: 42, 107, 198.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(b1.at(dx, dy)[c], rgb300(298, 198, c)) << c;
        // Grey and alpha with its mipmap chain of 7 levels.
        EXPECT_EQ(l["bitmap 2"], "64x32x2 texture 64x32 levels 7 pixels freed");
        const Png b2 = dumped("bitmap-2");
        // Read back as RGBA, luminance arrives in red.
        EXPECT_EQ(b2.at(5, 3)[0], grey_alpha(5, 3, 0));
        EXPECT_EQ(b2.at(5, 3)[3], grey_alpha(5, 3, 1));
        const Png b2m = dumped("bitmap-2-1");
        ASSERT_EQ(b2m.w, 32);
        // Texel (5, 2) of level 1 covers columns 10 and 11 of rows 4 and 5: 44 + 48 + 45 + 49 =
        // 186, and 186 >> 2 = 46, with the fraction dropped.
        const int avg = (grey_alpha(10, 4, 0) + grey_alpha(11, 4, 0) + grey_alpha(10, 5, 0) + grey_alpha(11, 5, 0)) >> 2;
        EXPECT_EQ(b2m.at(5, 2)[0], avg);
        // Luminance rows of 301 bytes arrive unskewed.
        EXPECT_EQ(l["bitmap 3"], npot ? "301x3x1 texture 301x3 levels 1 pixels freed"
                                      : "256x32x1 texture 256x32 levels 1 pixels freed");
        const Png b3 = dumped("bitmap-3");
        // Without non-power-of-two textures the three rows are stretched to 32, and the value
        // compared is 299 x 3 + 2 x 50 = 997, which wraps to 229.
        if (npot) {
            // With an unpack alignment of 4 each row would be taken as 304 bytes, so row 1 would
            // start 3 bytes late. Start, middle and end of all three rows are compared.
            for (int y = 0; y < 3; ++y) {
                for (int x : {0, 150, 300}) EXPECT_EQ(b3.at(x, y)[0], odd_rows(x, y, 0)) << x << "," << y;
            }
        } else {
            // Column 255 from trunc(255 x 1.17578125) = 299, row 31 from trunc(31 x 0.09375) = 2.
            EXPECT_EQ(b3.at(255, 31)[0], odd_rows(299, 2, 0));
        }
        EXPECT_EQ(l["bitmap 4"], "0x0x0 texture 0x0 levels 0 pixels freed");
        // Cube maps.
        EXPECT_EQ(l["cubemap 1"], "16x16x3 faces 6 held 0");
        for (int i = 0; i < 6; ++i) {
            const Png face = dumped("cubemap-1-" + std::to_string(i));
            ASSERT_EQ(face.w, 16) << i;
            // The faces lie 40 apart, so two that are swapped cannot pass.
            EXPECT_EQ(face.at(7, 9)[0], i * 40) << i;
            EXPECT_EQ(face.at(7, 9)[2], i * 40 + 2) << i;
        }
        // One face of another size, 300 x 200 beside 16 x 16, rejects the whole cube map, not just
        // that face.
        EXPECT_EQ(l["cubemap 2"], "0x0x0 faces 0 held 0");
        EXPECT_EQ(l["font 1"], "glyphs 87 last 1 1 1 0.5 1");
        // Effect2D textures, values from Variable 1 (t + 5).
        const char* with_pbo = pbo ? "yes" : "no";
        EXPECT_EQ(l["effect 1"], std::string("type 0 64x64 bpp 8 texture 64x64 pbo ") + with_pbo + " last_time 65535");
        // Both parameters read Variable 1, which is 5 at time 0 and 105 at time 100. The corner
        // equals their sum, 10 and later 210; (3, 2) is higher by 3 + 2 and reads 15.
        EXPECT_EQ(dumped("effect-1-0").at(0, 0)[0], 10);
        EXPECT_EQ(dumped("effect-1-0").at(3, 2)[0], 15);
        EXPECT_EQ(dumped("effect-1-1").at(0, 0)[0], 210);
        EXPECT_EQ(l["effect 2"], std::string("type 1 128x128 bpp 24 texture 128x128 pbo ") + with_pbo + " last_time 65535");
        EXPECT_EQ(l["effect 3"], std::string("type 2 64x64 bpp 24 texture 64x64 pbo ") + with_pbo + " last_time 65535");
        EXPECT_EQ(l["effect 4"], std::string("type 3 256x256 bpp 8 texture 256x256 pbo ") + with_pbo + " last_time 65535");
        // The document asks for 1024 x 1024 and gets 512 x 512.
        EXPECT_EQ(l["effect 5"], std::string("type 4 512x512 bpp 24 texture 512x512 pbo ") + with_pbo + " last_time 65535");
        for (int n = 1; n <= 5; ++n) EXPECT_EQ(l["effect " + std::to_string(n) + " refreshed"], "1 0 last_time 100") << n;
        const Png bands = dumped("effect-5-0");
        EXPECT_EQ(bands.at(0, 0)[0], 254);
        EXPECT_EQ(bands.at(0, 0)[1], 28);
        EXPECT_EQ(bands.at(0, 0)[2], 255);
        // The uploads hold exactly what the generators make.
        auto expect_generated = [&](const std::string& name, std::uint8_t type, unsigned n, unsigned bpp,
                                    const std::vector<float>& times, qv::DynamicTextureState* state) {
            // The same generator runs here in the test process, and its image is compared with the
            // dump for each time. Only u[0] is set, the other parameters stay 0. The dump has four
            // bytes per texel whatever bpp is, and with 8 bits only the first is compared.
            std::vector<std::uint8_t> img(qv::dynamic_texture_bytes(n, n, bpp));
            for (std::size_t i = 0; i < times.size(); ++i) {
                float u[qv::kEffectParams] = {times[i] + 5.0f};
                qv::dynamic_texture_generate(type, n, n, bpp, u, state, img.data());
                const Png got = dumped(name + "-" + std::to_string(i));
                ASSERT_EQ(got.w, static_cast<int>(n)) << name;
                const unsigned ch = bpp == 8 ? 1 : 3;
                // Differences are counted and checked once, so a wrong image gives one message
                // instead of thousands.
                int differ = 0;
                for (unsigned p = 0; p < n * n; ++p) {
                    for (unsigned c = 0; c < ch; ++c) differ += got.px[p * 4 + c] != img[p * ch + c];
                }
                EXPECT_EQ(differ, 0) << name << " generation " << i;
            }
        };
        expect_generated("effect-2", 1, 128, 24, {0, 100}, nullptr);
        expect_generated("effect-4", 3, 256, 8, {0, 100}, nullptr);
        // Both generations of this type share one state, so it has to start fresh and see the two
        // times in the same order as in the child.
        qv::DynamicTextureStatePtr spread = qv::dynamic_texture_init_state(2, 64, 64, 24);
        expect_generated("effect-3", 2, 64, 24, {0, 100}, spread.get());
        // Procedural outputs: levels 0-8 with filter 2, level 0 alone with filter 3.
        EXPECT_EQ(l["proc 1"], "levels 9 min 0x2703");
        EXPECT_EQ(l["proc 3"], "levels 1 min 0x2703");
        const Png proc = dumped("proc-1");
        // The layer's 0.2, 0.4 and 0.6 times 255.
        EXPECT_EQ(proc.at(100, 200)[0], 51);
        EXPECT_EQ(proc.at(100, 200)[1], 102);
        EXPECT_EQ(proc.at(100, 200)[2], 153);
        EXPECT_EQ(l["gl errors after loading"], "0");
        // Bitmaps 4, cube maps 2, Effect2D 5, outputs 2.
        EXPECT_EQ(l["released"], "0 of 13 textures still alive, gl errors 0");
    }

    static TempDir* dir_;
    std::string dump_;
};
TempDir* TextureGl::dir_ = nullptr;

TEST_F(TextureGl, FullDriver) {
    auto l = run("full", "", {});
    check_common(l, true, true);
}

TEST_F(TextureGl, WithoutNonPowerOfTwoTextures) {
    auto l = run("nonpot", "", {"MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_non_power_of_two"});
    check_common(l, false, false);
    // Hiding that one extension also turns pixel buffers off, as the check above expects; the
    // switch brings them back while textures are still resampled.
    l = run("nonpot-pbo", "--forcepbo", {"MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_non_power_of_two"});
    check_common(l, false, true);
}

// The users of --forcepbo have drivers below OpenGL 2.1 that offer pixel
// buffers; below 1.5 only the ARB names of the buffer entry points exist. Under
// X and without a display (an EGL context, whose creation leaves an error flag
// behind on these versions): no GL error either way.
TEST_F(TextureGl, PixelBuffersForcedOnOldDrivers) {
    for (const char* version : {"1.4", "1.3", "2.0"}) {
        for (const bool offscreen : {false, true}) {
            SCOPED_TRACE(std::string(version) + (offscreen ? " offscreen" : " x11"));
            std::vector<std::string> env = {std::string("MESA_GL_VERSION_OVERRIDE=") + version};
            // An empty DISPLAY keeps the child away from the X server, and SDL then works with its
            // offscreen driver.
            if (offscreen) env.insert(env.end(), {"DISPLAY=", "SDL_VIDEODRIVER=offscreen", kNoLeakCheck});
            auto l = run(std::string("forced-") + version + (offscreen ? "-offscreen" : ""), "--forcepbo", env);
            check_common(l, true, true);
        }
    }
}

// Only the pbo entries of the report may change: sizes and pixels must come out as with the full
// driver.
TEST_F(TextureGl, WithoutPixelBufferObjects) {
    auto l = run("nopbo", "", {"MESA_EXTENSION_OVERRIDE=-GL_ARB_pixel_buffer_object"});
    check_common(l, true, false);
}

}  // namespace
}  // namespace qvtest
