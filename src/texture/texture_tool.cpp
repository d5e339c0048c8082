// qvtool commands of the texture module: single layer and dynamic-texture
// images, and the procedural textures of a whole document, all without GL.
#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <filesystem>
#include <optional>

#include "app/tool.h"
#include "core/file_read.h"
#include "display/gl_setup.h"
#include "loader/demo.h"
#include "loader/doc_read.h"
#include "package/package.h"
#include "package/xml.h"
#include "texture/dynamic_texture.h"
#include "texture/layer.h"
#include "texture/procedural.h"
#include "texture/texture_items.h"
#include "texture/texture_tool.h"

namespace qv {

namespace {

// The length check comes first because s.size() - n would wrap round for a string shorter than the
// suffix. The comparison is case-sensitive, so "A.PNG" does not match ".png".
bool ends_with(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The whole text must be consumed: end == text means nothing was converted, which rejects an empty
// argument, and a leftover character rejects "1.5x". *out is written on success alone, so a
// caller's default survives a failed parse.
bool parse_float_arg(const char* text, float* out) {
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text, &end);
    if (end == text || *end != '\0') return false;
    *out = v;
    return true;
}

bool parse_uint_arg(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    // strtoul would skip leading blanks and accept a sign, turning "-1" into a huge value, so the
    // first character has to be a digit. This also rejects an empty argument.
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    // On overflow strtoul returns ULONG_MAX and sets errno. Where unsigned long has 32 bits, that
    // value equals the 0xFFFFFFFF limit tool_layer passes, so v > max alone would let it through.
    if (*end != '\0' || errno != 0 || v > max) return false;
    *out = v;
    return true;
}

// Keeps init_tables / free_tables paired for one command.
struct TablesScope {
    TablesScope() { init_tables(); }
    ~TablesScope() { free_tables(); }
    // A copy would run free_tables a second time without an init_tables of its own.
    TablesScope(const TablesScope&) = delete;
    TablesScope& operator=(const TablesScope&) = delete;
};

// Splits "-o OUT" (anywhere) and the other arguments.
bool take_output(int argc, char** argv, std::string* out, std::vector<const char*>* rest) {
    // "3 -o a.png 1" gives out = "a.png" and rest = {"3", "1"}. The entries of rest keep their
    // order and point into argv, so nothing is copied.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            // Refuses an -o with no value after it and a second -o once a path has been taken.
            if (i + 1 >= argc || !out->empty()) return false;
            *out = argv[++i];
        } else {
            // Negative numbers such as "-0.5" land here too, since "-o" is the sole option
            // recognised. The number parsers judge them later.
            rest->push_back(argv[i]);
        }
    }
    return !out->empty();
}

}  // namespace

std::optional<std::string> read_document_text(const char* path, bool loading_screen, std::string* error) {
    std::string text;
    if (!read_whole_file(path, text)) {
        *error = std::string("cannot read '") + path + "'";
        return std::nullopt;
    }
    // The size test guards the three index reads, so a file shorter than the signature is returned
    // as plain text.
    if (text.size() >= 3 && text[0] == 'D' && text[1] == 'P' && text[2] == '\x01') {
        const char* entry_name = loading_screen ? "loading.xmlz" : "demo.xmlz";
        // The package is opened again as a stream because the entry reader takes a FILE*; the text
        // read above served to recognise the signature.
        std::FILE* f = std::fopen(path, "rb");
        if (f == nullptr) {
            *error = std::string("cannot open '") + path + "'";
            return std::nullopt;
        }
        auto entry = read_compressed_entry(f, entry_name);
        // Closing before the result is tested releases the stream on both the success and the
        // failure path.
        std::fclose(f);
        if (!entry) {
            *error = std::string("'") + path + "' holds no readable " + entry_name;
            return std::nullopt;
        }
        // The text is copied into a string of its own because entry is destroyed on return.
        return std::string(entry->text());
    }
    return text;
}

bool write_image_file(const std::string& path, unsigned width, unsigned height, unsigned channels,
                      const std::uint8_t* pixels) {
    if (ends_with(path, ".png")) {
        // The last argument is the byte distance between rows; width * channels states that rows
        // follow one another without padding.
        return stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height),
                              static_cast<int>(channels), pixels, static_cast<int>(width * channels)) != 0;
    }
    const bool grey = channels == 1;
    // The ending and channel count are checked before fopen, so a mismatch such as one channel
    // with ".ppm" fails without creating or truncating a file.
    if (!(grey ? ends_with(path, ".pgm") : (channels == 3 && ends_with(path, ".ppm")))) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P%c\n%u %u\n255\n", grey ? '5' : '6', width, height);
    const std::size_t size = static_cast<std::size_t>(width) * height * channels;
    const bool ok = std::fwrite(pixels, 1, size, f) == size;
    // fclose stands first so that it runs even after a short write. It also flushes buffered data,
    // so a disk that fills up at that point is still reported as a failure.
    return std::fclose(f) == 0 && ok;
}

int tool_layer(int argc, char** argv) {
    std::string out;
    std::vector<const char*> args;
    // The upper limit of one type plus kLayerParams values bounds the index i - 1 used to fill
    // layer.params below.
    if (!take_output(argc, argv, &out, &args) || args.empty() || args.size() > 1 + kLayerParams) {
        return tool_fail("usage: qvtool layer TYPE [P0 ... P24] -o OUT");
    }
    // The image has three channels, so ".pgm" is not offered. Checking here reports a bad name
    // before the layer is computed.
    if (!ends_with(out, ".ppm") && !ends_with(out, ".png")) {
        return tool_fail("output '%s' must end in .ppm or .png", out.c_str());
    }
    unsigned long type = 0;
    if (!parse_uint_arg(args[0], 0xFFFFFFFFul, &type)) return tool_fail("bad layer type '%s'", args[0]);
    Layer layer;
    layer.type = static_cast<std::uint32_t>(type);
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Argument i fills parameter i - 1 because args[0] is the type. Parameters left off the
        // command line keep the values a new Layer starts with.
        if (!parse_float_arg(args[i], &layer.params[i - 1])) return tool_fail("bad parameter '%s'", args[i]);
    }
    // The caller supplies the buffer: three bytes for each of kLayerSize x kLayerSize pixels,
    // zeroed by make_unique, and it must exist before layer_generate runs.
    layer.pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(kLayerSize) * kLayerSize * 3);
    {
        // The inner block releases the tables as soon as the pixels are done, before the file is
        // written.
        TablesScope tables;
        layer_generate(layer, kLayerSize);
    }
    if (!write_image_file(out, kLayerSize, kLayerSize, 3, layer.pixels.get())) {
        return tool_fail("cannot write '%s'", out.c_str());
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

int tool_effect(int argc, char** argv) {
    std::string out;
    std::vector<const char*> args;
    // Type, depth, size and the first value are required, and a fifth argument supplies the second
    // value. The limit of five keeps the index i - 3 at 0 or 1.
    if (!take_output(argc, argv, &out, &args) || args.size() < 4 || args.size() > 5) {
        return tool_fail("usage: qvtool effect TYPE BPP SIZE U0 [U1] -o OUT");
    }
    unsigned long type = 0, bpp = 0, size = 0;
    if (!parse_uint_arg(args[0], 255, &type)) return tool_fail("bad generator type '%s'", args[0]);
    // The parser's limit of 24 still admits values such as 16, so the two accepted depths are
    // tested separately.
    if (!parse_uint_arg(args[1], 24, &bpp) || (bpp != 8 && bpp != 24)) {
        return tool_fail("bits per pixel must be 8 or 24, not '%s'", args[1]);
    }
    if (!parse_uint_arg(args[2], 4096, &size) || size == 0) return tool_fail("bad size '%s' (1 to 4096)", args[2]);
    // Zero-filled so that U1 is 0 when it is omitted.
    float values[kEffectParams] = {};
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (!parse_float_arg(args[i], &values[i - 3])) return tool_fail("bad value '%s'", args[i]);
    }
    // Eight bits make a one-channel image and 24 bits a three-channel one, which decides between
    // ".pgm" and ".ppm". PNG takes either.
    const char* want = bpp == 8 ? ".pgm" : ".ppm";
    if (!ends_with(out, want) && !ends_with(out, ".png")) {
        return tool_fail("output '%s' must end in %s or .png", out.c_str(), want);
    }
    const auto n = static_cast<unsigned>(size);
    std::vector<std::uint8_t> image(dynamic_texture_bytes(n, n, static_cast<unsigned>(bpp)));
    {
        TablesScope tables;
        // Declared after tables, so the state is destroyed first, while the tables still exist.
        DynamicTextureStatePtr state =
            dynamic_texture_init_state(static_cast<std::uint8_t>(type), n, n, static_cast<unsigned>(bpp));
        dynamic_texture_generate(static_cast<std::uint8_t>(type), n, n, static_cast<unsigned>(bpp), values,
                                 state.get(), image.data());
    }
    if (!write_image_file(out, n, n, bpp == 8 ? 1 : 3, image.data())) {
        return tool_fail("cannot write '%s'", out.c_str());
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

int tool_textures(int argc, char** argv) {
    const char* doc = nullptr;
    std::string dir;
    bool loading = false;
    bool png = false;
    for (int i = 0; i < argc; ++i) {
        // A second -o, or one with no value, matches no branch and ends in the usage message,
        // because the document branch refuses words starting with '-'.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc && dir.empty()) {
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "--loading") == 0) {
            loading = true;
        } else if (std::strcmp(argv[i], "--png") == 0) {
            png = true;
        } else if (argv[i][0] != '-' && doc == nullptr) {
            doc = argv[i];
        } else {
            return tool_fail("usage: qvtool textures DOC -o DIR [--loading] [--png]");
        }
    }
    if (doc == nullptr || dir.empty()) return tool_fail("usage: qvtool textures DOC -o DIR [--loading] [--png]");

    std::string error;
    const std::optional<std::string> text = read_document_text(doc, loading, &error);
    if (!text) return tool_fail("%s", error.c_str());
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The result is judged by whether the directory exists now, so one that was already there is
    // accepted. The error_code forms keep both calls from throwing.
    if (!std::filesystem::is_directory(dir, ec)) return tool_fail("cannot create directory '%s'", dir.c_str());

    // Unlike in the single-image commands, the tables stay until the function returns. Being
    // declared before demo, they are freed after it.
    TablesScope tables;
    const XmlTree root = parse_xml(text->c_str());
    std::unique_ptr<Demo> demo = create_demo();
    // One walk reads layers and procedural textures in document order. Items with other names are
    // ignored.
    for_each_item(root.get(), [&demo](const XmlNode* item) {
        if (node_named(item, "Layer")) {
            read_layer_record(*demo, item);
        } else if (node_named(item, "ProceduralTexture")) {
            read_procedural_record(*demo, item, false);
        }
    });
    // Evaluation waits until the walk is over, so the complete layer and texture lists are
    // available whatever order the document gives them in.
    procedural_evaluate_all(demo->procedural_textures, demo->layers, kLayerSize, nullptr);

    const char* ext = png ? ".png" : ".ppm";
    // Reports its own error and returns false, so the loops below just return an exit code. A path
    // is printed only once its file has been written.
    auto write = [&](const char* stem, std::size_t number, const std::uint8_t* pixels) {
        const std::string path = dir + "/" + stem + std::to_string(number) + ext;
        if (!write_image_file(path, kLayerSize, kLayerSize, 3, pixels)) {
            tool_fail("cannot write '%s'", path.c_str());
            return false;
        }
        std::printf("%s\n", path.c_str());
        return true;
    };
    for (std::size_t n = 1; n <= demo->layers.count(); ++n) {
        const Layer* layer = demo->layers.at(n);
        // Numbers start at 1 and follow the position in the list, not the count of files. If entry
        // 2 has no pixels, the output is layer-1 and layer-3, so file numbers still match the
        // document.
        if (layer->pixels != nullptr && !write("layer-", n, layer->pixels.get())) return 2;
    }
    for (std::size_t n = 1; n <= demo->procedural_textures.count(); ++n) {
        const ProceduralTexture* node = demo->procedural_textures.at(n);
        if (node->pixels != nullptr && !write("proc-", n, node->pixels.get())) return 2;
    }
    return 0;
}

}  // namespace qv
