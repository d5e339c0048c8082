// Reading the texture items of a document without GL: Layer and
// ProceduralTexture records, Effect2D and Font fields, image decoding.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <string>
#include <vector>

#include "display/gl_setup.h"
#include "loader/demo.h"
#include "loader/item_readers.h"
#include "loader/loader.h"
#include "package/xml.h"
#include "texture/image_decode.h"
#include "texture/texture_items.h"

namespace qv {
namespace {

// The first element of a parsed fragment, kept alive with its tree.
struct Fragment {
    XmlTree tree;
    // Points into tree, so it is valid only as long as the Fragment itself.
    const XmlNode* item = nullptr;
    explicit Fragment(const std::string& text) : tree(parse_xml(text.c_str())) {
        // A failed parse leaves item null, which a test can assert on before it hands the item to
        // a reader.
        item = tree ? tree->first_child : nullptr;
    }
};

std::string repeat(const std::string& piece, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += piece;
    return s;
}

class TextureItems : public ::testing::Test {
protected:
    void SetUp() override {
        // A new demo for each test makes item numbers start at 1 and reference counts at 0, which
        // the tests rely on.
        demo = create_demo();
    }
    std::unique_ptr<Demo> demo;
};

TEST_F(TextureItems, LayerParametersFromChildrenInOrder) {
    // The child names do not matter, only their order. The third value has a leading space and a
    // trailing letter, and must still be read as 0.2.
    Fragment f(R"(<Layer type="0" name="sky"><a>1</a><b>0.5</b><c> 0.2x</c></Layer>)");
    ASSERT_NE(f.item, nullptr);
    const std::uint32_t n = read_layer(demo->layers, f.item);
    ASSERT_EQ(n, 1u);
    const Layer& layer = *demo->layers.at(n);
    EXPECT_EQ(layer.type, 0u);
    EXPECT_EQ(field_view(layer.name), "sky");
    EXPECT_EQ(layer.params[0], 1.0f);
    EXPECT_EQ(layer.params[1], 0.5f);
    EXPECT_EQ(layer.params[2], 0.2f);
    EXPECT_EQ(layer.params[3], 0.0f);
    ASSERT_NE(layer.pixels, nullptr);
    // The pixels are made while the layer is read. Channels are cut to whole bytes: 0.5 x 255 =
    // 127.5 gives 127.
    EXPECT_EQ(layer.pixels[0], 255);
    EXPECT_EQ(layer.pixels[1], 127);
    EXPECT_EQ(layer.pixels[2], 51);
    // The last byte of the image is the blue of the last pixel, so the fill has to reach the end.
    EXPECT_EQ(layer.pixels[256 * 256 * 3 - 1], 51);

    // 30 children keep 25 parameters; a long name is cut at 32 bytes.
    Fragment g("<Layer type=\"5\" name=\"" + std::string(40, 'n') + "\">" + repeat("<p>2</p>", 30) + "</Layer>");
    const Layer& many = *demo->layers.at(read_layer(demo->layers, g.item));
    // Index 24 is the last of the 25 parameters; the five children after it must not be written
    // anywhere.
    EXPECT_EQ(many.params[24], 2.0f);
    EXPECT_EQ(field_view(many.name), std::string(32, 'n'));

    // A type without a generator leaves a black image.
    Fragment h(R"(<Layer type="9"><p>1</p></Layer>)");
    const Layer& unknown = *demo->layers.at(read_layer(demo->layers, h.item));
    // ASSERT stops at the first wrong byte; EXPECT could report up to 196608 failures.
    for (int i = 0; i < 256 * 256 * 3; ++i) ASSERT_EQ(unknown.pixels[i], 0);
}

TEST_F(TextureItems, ProceduralChildrenGiveInputsOutputsAndParameters) {
    // Children are taken by position: the first is input A whatever its name, the second is input
    // B only if it is named input, then comes an unbroken run of outputs, and the rest are
    // parameters.
    Fragment f(R"(<ProceduralTexture type="207" name="mix" layer_id="3" texture_format="1" texture_filter="2"
        xpos="-5" ypos="7"><a>4</a><input>5</input><output>6</output><output>7</output><p>0.5</p>
        <output>8</output><x>2</x></ProceduralTexture>)");
    const ProceduralTexture& mix = *demo->procedural_textures.at(read_procedural_texture(demo->procedural_textures, f.item, false));
    EXPECT_EQ(mix.type, 207);
    EXPECT_EQ(std::string(mix.name.data()), "mix");
    EXPECT_EQ(mix.layer_id, 0u);  // read only up to type 200
    EXPECT_EQ(mix.texture_format, 1);
    EXPECT_EQ(mix.texture_filter, 2);
    EXPECT_EQ(mix.xpos, -5);
    EXPECT_EQ(mix.ypos, 7);
    EXPECT_EQ(mix.input_a, 4u);
    EXPECT_EQ(mix.input_b, 5u);
    ASSERT_EQ(mix.output_count, 2);
    // Outputs keep the node numbers as written in the document. Nodes 6 and 7 do not exist here,
    // so reading a record must not depend on them.
    EXPECT_EQ(mix.outputs[0], 6u);
    EXPECT_EQ(mix.outputs[1], 7u);
    EXPECT_EQ(mix.params[0], 0.5f);
    EXPECT_EQ(mix.params[1], 8.0f);  // an "output" after the parameters is a parameter
    EXPECT_EQ(mix.params[2], 2.0f);
    // Reading only records the node. Its image is made later by finish_textures, when the nodes it
    // refers to have been read.
    EXPECT_EQ(mix.state, PROC_PENDING);
    EXPECT_EQ(mix.pixels, nullptr);

    // The second child is not "input": no input B, it starts the outputs and parameters.
    Fragment g(R"(<ProceduralTexture type="101" layer_id="3"><in>3</in><output>2</output><p>1.5</p></ProceduralTexture>)");
    const ProceduralTexture& add = *demo->procedural_textures.at(read_procedural_texture(demo->procedural_textures, g.item, false));
    EXPECT_EQ(add.layer_id, 3u);
    // The name "in" does no harm for the first child, but the same name in second place would not
    // count as input B.
    EXPECT_EQ(add.input_a, 3u);
    EXPECT_EQ(add.input_b, 0u);
    ASSERT_EQ(add.output_count, 1);
    EXPECT_EQ(add.outputs[0], 2u);
    EXPECT_EQ(add.params[0], 1.5f);

    // An output node reads only its first child.
    Fragment h(R"(<ProceduralTexture type="255" layer_id="3"><a>9</a><input>5</input><output>1</output><p>3</p></ProceduralTexture>)");
    const ProceduralTexture& out = *demo->procedural_textures.at(read_procedural_texture(demo->procedural_textures, h.item, false));
    EXPECT_EQ(out.input_a, 9u);
    EXPECT_EQ(out.input_b, 0u);
    EXPECT_EQ(out.output_count, 0);
    EXPECT_EQ(out.params[0], 0.0f);
    EXPECT_EQ(out.layer_id, 0u);
    EXPECT_EQ(out.texture, 0u);  // no GL here
}

TEST_F(TextureItems, ProceduralBounds) {
    // No children at all.
    Fragment empty(R"(<ProceduralTexture type="201" name="x"/>)");
    const ProceduralTexture& e = *demo->procedural_textures.at(read_procedural_texture(demo->procedural_textures, empty.item, false));
    EXPECT_EQ(e.input_a, 0u);
    EXPECT_EQ(e.output_count, 0);

    // 300 outputs keep the first 255; the parameters after them are still read,
    // at most 9; a 40-character name keeps 34 and its terminator.
    std::string text = "<ProceduralTexture type=\"202\" name=\"" + std::string(40, 'q') + "\"><a>1</a>";
    // Output i holds the value i, so the kept entries show which children they came from.
    for (int i = 1; i <= 300; ++i) text += "<output>" + std::to_string(i) + "</output>";
    text += repeat("<p>4</p>", 12) + "</ProceduralTexture>";
    Fragment big(text);
    const ProceduralTexture& b = *demo->procedural_textures.at(read_procedural_texture(demo->procedural_textures, big.item, false));
    EXPECT_EQ(b.output_count, 255);
    // The last kept slot, index 254, holds the 255th output; the 45 after it are dropped, but
    // still have to be passed over to reach the parameters.
    EXPECT_EQ(b.outputs[254], 255u);
    for (int i = 0; i < kProceduralParams; ++i) EXPECT_EQ(b.params[i], 4.0f) << i;
    // Reading the name as a C string is allowed only because the terminator at index 34 is
    // guaranteed, even for a name that was cut.
    EXPECT_EQ(std::string(b.name.data()), std::string(34, 'q'));
    EXPECT_EQ(b.name[34], '\0');
}

TEST_F(TextureItems, FinishingEvaluatesAndFreesUnlessKept) {
    Fragment layer(R"(<Layer type="0"><r>0.2</r><g>0.4</g><b>0.6</b></Layer>)");
    // The nodes are read in the reverse of the order they depend on: node 1 reads 2, node 2 reads
    // 3, and node 3 reads the layer. One pass in reading order would find the inputs not ready, so
    // finishing has to follow the dependencies.
    Fragment out(R"(<ProceduralTexture type="255"><a>2</a></ProceduralTexture>)");
    Fragment inv(R"(<ProceduralTexture type="201"><a>3</a><output>1</output></ProceduralTexture>)");
    Fragment src(R"(<ProceduralTexture type="101" layer_id="1"><a>0</a><output>2</output><p>0</p><p>1</p></ProceduralTexture>)");
    for (bool keep : {false, true}) {
        // Each round needs a new demo: the inputs are written as fixed numbers, and nodes finished
        // in the first round would no longer be pending.
        demo = create_demo();
        read_layer(demo->layers, layer.item);
        read_procedural_texture(demo->procedural_textures, out.item, false);
        read_procedural_texture(demo->procedural_textures, inv.item, false);
        read_procedural_texture(demo->procedural_textures, src.item, false);
        finish_textures(demo->procedural_textures, demo->layers, keep);
        if (keep) {
            const ProceduralTexture& o = *demo->procedural_textures.at(1);
            ASSERT_NE(o.pixels, nullptr);
            // The layer is (51, 102, 153); node 3 passes it on, node 2 inverts it and node 1
            // copies it, which gives (204, 153, 102).
            EXPECT_EQ(o.pixels[0], 255 - 51);
            EXPECT_EQ(o.pixels[1], 255 - 102);
            EXPECT_EQ(o.pixels[2], 255 - 153);
            EXPECT_NE(demo->layers.at(1)->pixels, nullptr);
        } else {
            // Without keep the layer images go as well as the node images, so nothing may read
            // pixels after finishing.
            for (std::size_t n = 1; n <= 3; ++n) EXPECT_EQ(demo->procedural_textures.at(n)->pixels, nullptr);
            EXPECT_EQ(demo->layers.at(1)->pixels, nullptr);
        }
        // The state tells that a node was evaluated; a null pixels pointer does not, since a
        // finished node may have had its image freed.
        for (std::size_t n = 1; n <= 3; ++n) EXPECT_EQ(demo->procedural_textures.at(n)->state, PROC_DONE);
    }
}

TEST_F(TextureItems, EffectSizesAndParameters) {
    struct Case {
        const char* resolution;
        const char* bpp;
        unsigned size, bits;
    };
    // Both strings must match exactly: a space before or after, or a value not on the list, gives
    // the default of 512 or 24. The two fall back separately, so "100x100" with "8" gives 512 at 8
    // bits.
    const Case cases[] = {{"64x64", "8", 64, 8},       {"128x128", "24", 128, 24}, {"256x256", nullptr, 256, 24},
                          {"512x512", "16", 512, 24},  {"100x100", "8", 512, 8},   {nullptr, " 8", 512, 24},
                          {"64x64 ", "8 ", 512, 24},   {"32x32", "", 512, 24}};
    for (const Case& c : cases) {
        const EffectSize s = effect_size(c.resolution, c.bpp);
        EXPECT_EQ(s.width, c.size) << (c.resolution ? c.resolution : "(none)");
        EXPECT_EQ(s.height, c.size);
        EXPECT_EQ(s.bpp, c.bits) << (c.bpp ? c.bpp : "(none)");
    }

    Fragment f(R"(<Effect2D name="fx" type="3" texture_format="2" texture_filter="0" resolution="128x128" bpp="8">
        <p>4</p><p>2</p><q>7</q><p>9</p></Effect2D>)");
    Effect2D e;
    read_effect2d_fields(e, demo->variables, f.item);
    EXPECT_EQ(field_view(e.name), "fx");
    EXPECT_EQ(e.type, 3);
    EXPECT_EQ(e.texture_format, 2);
    EXPECT_EQ(e.width, 128);
    EXPECT_EQ(e.height, 128);
    EXPECT_EQ(e.bpp, 8);
    EXPECT_EQ(e.last_time, 65535u);
    EXPECT_EQ(e.param_vars[0], 4);
    EXPECT_EQ(e.param_vars[1], 2);
    // Reading stops at the first child that is not a p, so the 9 after the q is not stored in any
    // slot.
    EXPECT_EQ(e.param_vars[2], 0);
    EXPECT_EQ(e.param_vars[3], 0);
    // Storing a parameter also counts a reference on that variable; the unread 9 must therefore
    // leave its count at 0.
    EXPECT_EQ(demo->variables.references(4), 1);
    EXPECT_EQ(demo->variables.references(2), 1);
    EXPECT_EQ(demo->variables.references(9), 0);

    Fragment many("<Effect2D>" + repeat("<p>1</p>", 40) + "</Effect2D>");
    Effect2D m;
    read_effect2d_fields(m, demo->variables, many.item);
    for (int k = 0; k < kEffectParams; ++k) EXPECT_EQ(m.param_vars[k], 1) << k;
    // 40 children name variable 1, but only the 32 that are stored may count as references.
    EXPECT_EQ(demo->variables.references(1), 32);
    EXPECT_EQ(m.width, 512);
    EXPECT_EQ(m.bpp, 24);
}

TEST_F(TextureItems, FontGlyphTable) {
    std::string text = "<Font name=\"serif\">";
    for (int i = 0; i < 90; ++i) {
        // Each field gets a value worked out from i, so a glyph read from the wrong child or
        // attribute shows up.
        text += "<g model=\"" + std::to_string(i + 1) + "\" material=\"" + std::to_string(200 + i) + "\" bitmap=\"" +
                std::to_string(i % 3) + "\" offset=\"" + std::to_string(i) + ".5\" width=\"0.25\"/>";
    }
    text += "</Font>";
    Fragment f(text);
    Font font;
    read_font_fields(font, demo->models, demo->bitmaps, f.item);
    EXPECT_EQ(field_view(font.name), "serif");
    EXPECT_EQ(font.models[0], 1);
    // Index 86 is the last of the 87 glyphs: model 86 + 1 = 87, material 200 + 86 = 286, bitmap 86
    // % 3 = 2 and offset 86.5.
    EXPECT_EQ(font.models[86], 87);
    EXPECT_EQ(font.materials[86], 286);
    EXPECT_EQ(font.bitmaps[86], 2u);
    EXPECT_EQ(font.offsets[86], 86.5f);
    EXPECT_EQ(font.widths[0], 0.25f);
    EXPECT_EQ(demo->models.references(87), 1);
    EXPECT_EQ(demo->models.references(88), 0);  // the 88th child is ignored
    // Bitmap 1 belongs to the glyphs 1, 4, up to 85, which are 29. Counting the ignored children
    // too would give 30, because 88 % 3 is also 1.
    EXPECT_EQ(demo->bitmaps.references(1), 29);

    // Missing glyph children stay 0.
    Fragment few(R"(<Font name="mini"><g model="5"/></Font>)");
    Font small;
    read_font_fields(small, demo->models, demo->bitmaps, few.item);
    EXPECT_EQ(small.models[0], 5);
    EXPECT_EQ(small.models[1], 0);
    // The table must be cleared to the end, not just after the last child, as the layout reads
    // widths for any glyph.
    EXPECT_EQ(small.widths[86], 0.0f);
}

std::string png_bytes(int w, int h, int channels, const std::vector<std::uint8_t>& pixels) {
    std::string out;
    // The writer hands its output to the callback, which appends it to the string passed as
    // context. The last argument is the row length in bytes, w x channels, so rows are packed
    // without padding.
    stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
                           &out, w, h, channels, pixels.data(), w * channels);
    return out;
}

TEST_F(TextureItems, DecodesImagesInTheirOwnChannelCount) {
    for (int channels : {1, 2, 3, 4}) {
        std::vector<std::uint8_t> px(3 * 2 * channels);
        // The largest image has 24 bytes and 23 x 11 = 253 still fits a byte, so no two bytes are
        // equal and a swapped channel or row is noticed.
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 11);
        const std::string png = png_bytes(3, 2, channels, px);
        const DecodedImage img = decode_image(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
        ASSERT_NE(img.pixels, nullptr) << channels;
        EXPECT_EQ(img.width, 3u);
        EXPECT_EQ(img.height, 2u);
        EXPECT_EQ(img.channels, static_cast<unsigned>(channels));
        // PNG is lossless, so the bytes must come back exactly, without being converted to another
        // channel count.
        for (std::size_t i = 0; i < px.size(); ++i) EXPECT_EQ(img.pixels[i], px[i]);
    }
    const std::string garbage = "not an image at all";
    EXPECT_EQ(decode_image(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size()).pixels, nullptr);
    EXPECT_EQ(decode_image(nullptr, 0).width, 0u);
    // A null package must give an empty image, just as data that cannot be decoded does.
    EXPECT_EQ(decode_image_entry(nullptr, "x.png").channels, 0u);
}

TEST_F(TextureItems, PowerOfTwoFitting) {
    DecodedImage img;
    img.width = 300;
    img.height = 200;
    img.channels = 1;
    img.pixels = std::make_unique<std::uint8_t[]>(300 * 200);
    for (int y = 0; y < 200; ++y) {
        // One pixel differs from the rest, at the place the last pixel of the smaller image is
        // taken from: 255 x 300 / 256 gives 298 and 127 x 200 / 128 gives 198.
        for (int x = 0; x < 300; ++x) img.pixels[y * 300 + x] = static_cast<std::uint8_t>(x == 298 && y == 198 ? 7 : 1);
    }
    fit_to_pow2(img);
    // Each side goes down to a power of two on its own, 300 to 256 and 200 to 128, so the
    // proportions may change.
    EXPECT_EQ(img.width, 256u);
    EXPECT_EQ(img.height, 128u);
    // The exact 7 shows that a single source pixel is copied; averaging with its neighbours of 1
    // would give less.
    EXPECT_EQ(img.pixels[127 * 256 + 255], 7);
    EXPECT_EQ(img.pixels[0], 1);

    DecodedImage square;
    square.width = square.height = 64;
    square.channels = 3;
    square.pixels = std::make_unique<std::uint8_t[]>(64 * 64 * 3);
    // Keeping the address shows that the buffer was neither replaced nor copied, which comparing
    // pixels could not tell.
    const std::uint8_t* before = square.pixels.get();
    fit_to_pow2(square);
    EXPECT_EQ(square.pixels.get(), before);  // already a power of two: untouched

    DecodedImage none;  // nothing decoded: stays 0 x 0
    fit_to_pow2(none);
    EXPECT_EQ(none.width, 0u);
    EXPECT_EQ(none.pixels, nullptr);
}

}  // namespace
}  // namespace qv
