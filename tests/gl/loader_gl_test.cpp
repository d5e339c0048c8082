// Loading with a GL context: model buffer objects and their release, and the
// player loading a whole package and ending on its own.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "loader/loader.h"
#include "package/package.h"
#include "tool/package_writer.h"
#include "support/player.h"
#include "support/process.h"

namespace qvtest {
namespace {

// Builds the bytes of a model entry: a four-byte header (v low byte, v high byte, t, zero), then
// 24 + 8 * t bytes for each vertex, then two bytes for each index. With v = 4, t = 2 and six
// indices that is 4 + 40 * 4 + 12 = 176 bytes. v has to fit 16 bits and t a single byte. Indices
// are not checked against v, which is how the tests make broken models.
std::vector<std::uint8_t> model_bytes(unsigned v, unsigned t, const std::vector<std::uint16_t>& indices) {
    std::vector<std::uint8_t> b(4 + (8 * t + 24) * v + 2 * indices.size(), 0);
    b[0] = static_cast<std::uint8_t>(v);
    b[1] = static_cast<std::uint8_t>(v >> 8);
    b[2] = static_cast<std::uint8_t>(t);
    // Vertex i sits at (i, i % 2, 0): (0, 0, 0), (1, 1, 0), (2, 0, 0) and so on. The rest of the
    // vertex data keeps the zeros the vector was filled with.
    for (unsigned i = 0; i < v; ++i) {
        const float p[3] = {static_cast<float>(i), static_cast<float>(i % 2), 0.0f};
        std::memcpy(&b[4 + 12 * i], p, 12);
    }
    // Indices go in low byte first whatever the host's byte order, right behind the (8 * t + 24) *
    // v bytes of vertex data.
    for (std::size_t k = 0; k < indices.size(); ++k) {
        b[4 + (8 * t + 24) * v + 2 * k] = static_cast<std::uint8_t>(indices[k]);
        b[4 + (8 * t + 24) * v + 2 * k + 1] = static_cast<std::uint8_t>(indices[k] >> 8);
    }
    return b;
}

// Gives the result as a string because write_test_package takes entry contents in that form; when
// compress_entry has no result the string is empty.
std::string compressed(const std::vector<std::uint8_t>& bytes) {
    const auto entry = qv::compress_entry(bytes.data(), bytes.size());
    return entry ? std::string(entry->begin(), entry->end()) : std::string();
}
// Takes the document text byte for byte, without a terminating zero.
std::string compressed(const std::string& text) {
    return compressed(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Writes the named entries into dir/src/ and packs them into dir/NAME.
void write_test_package(const TempDir& dir, const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
    // The loose files stay in dir/src/ after packing; a test that must read from the package alone
    // has to remove them itself.
    const std::string src = dir.file("src");
    std::filesystem::create_directories(src);
    qv::PackageSourceList list;
    for (const auto& [entry, bytes] : entries) {
        write_file(src + "/" + entry, bytes);
        list.add(entry, src + "/");
    }
    // A failed ASSERT returns from this helper but not from the test that called it.
    ASSERT_TRUE(qv::write_package(list, dir.file(name).c_str()));
}

// Gives each test a hidden window with a current GL context and the GLEW entry points loaded,
// which the buffer calls need.
class GlContext : public ::testing::Test {
protected:
    // A failed ASSERT here makes googletest skip the test body but still run TearDown, so window_
    // and context_ may be null there.
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("loader test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
        const GLenum rc = glewInit();
        ASSERT_TRUE(rc == GLEW_OK || rc == 4) << rc;  // 4: no GLX display (EGL context)
    }
    // Releases in the reverse order of creation: the context before its window, and SDL last.
    void TearDown() override {
        if (context_ != nullptr) SDL_GL_DeleteContext(context_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// Reads the size GL holds for a buffer. The -1 remains if the query fails, so a failure cannot
// pass for an empty buffer. The target is left bound to 0, whatever was bound before.
GLint buffer_size(GLenum target, GLuint name) {
    glBindBuffer(target, name);
    GLint size = -1;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glBindBuffer(target, 0);
    return size;
}

// Loads two good and two unusable models, compares the GL buffers with the model data, then
// destroys the document and checks that the buffer names are gone.
TEST_F(GlContext, ModelBuffersAreCreatedAndDeletedWithTheDocument) {
    TempDir dir;
    write_test_package(dir, "m.dpk",
                       {{"two.mdl", compressed(model_bytes(4, 2, {0, 1, 2, 2, 3, 0}))},
                        {"three.mdl", compressed(model_bytes(3, 3, {0, 1, 2}))},
                        {"bad.mdl", compressed(model_bytes(3, 1, {0, 1, 3}))}});
    std::FILE* f = std::fopen(dir.file("m.dpk").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    qv::DemoLoader loader;
    // bad.mdl has three vertices but uses index 3, one past the last, and none.mdl is not in the
    // package at all.
    qv::load_document(loader, "<d><s><Model filename=\"two.mdl\"/><Model filename=\"three.mdl\"/>"
                              "<Model filename=\"bad.mdl\"/><Model filename=\"none.mdl\"/></s></d>");
    qv::GlCaps caps;
    caps.vbo = 1;
    qv::LoadOptions options;
    // Loading advances by one step a call until the progress reaches 100; the package file has to
    // stay open until then.
    while (qv::step_loader(loader, f, caps, options) < 100) {
    }
    std::fclose(f);
    qv::Demo& demo = *loader.demo;
    // The unusable models still take their places, so the numbers of the models after them do not
    // shift. Numbering starts at 1.
    ASSERT_EQ(demo.models.count(), 4u);

    const qv::Mesh& two = demo.models.at(1)->mesh;
    // Sizes in bytes for four vertices: 12 a vertex for three floats, 8 for two, and 6 indices * 2
    // = 12 in the last slot. -1 marks the slot that must have no buffer, because this model has
    // two coordinate sets and not three.
    const GLint expected_two[6] = {12 * 4, 8 * 4, 8 * 4, -1, 12 * 4, 12};
    std::vector<GLuint> names;
    for (int k = 0; k < 6; ++k) {
        if (expected_two[k] < 0) {
            EXPECT_EQ(two.buffers[k], 0u) << k;
            continue;
        }
        ASSERT_NE(two.buffers[k], 0u) << k;
        EXPECT_TRUE(glIsBuffer(two.buffers[k])) << k;
        // Slot 5 holds the indices, so it is queried through the element array target.
        EXPECT_EQ(buffer_size(k == 5 ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, two.buffers[k]),
                  expected_two[k]) << k;
        names.push_back(two.buffers[k]);
    }
    // With three coordinate sets no slot is left out: six buffers are expected.
    const qv::Mesh& three = demo.models.at(2)->mesh;
    for (int k = 0; k < 6; ++k) {
        ASSERT_NE(three.buffers[k], 0u) << k;
        names.push_back(three.buffers[k]);
    }
    EXPECT_EQ(buffer_size(GL_ARRAY_BUFFER, three.buffers[qv::MESH_BUFFER_TEXCOORD2]), 8 * 3);
    // Models 3 and 4 are the unusable ones; they must not own any buffer.
    for (int n = 3; n <= 4; ++n)
        for (std::uint32_t b : demo.models.at(static_cast<std::size_t>(n))->mesh.buffers) EXPECT_EQ(b, 0u);

    // Binding 0 is restored after the upload.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    // The names were copied out beforehand, so they can still be tested once the meshes that held
    // them are gone. The context must be current here for GL to delete the buffers.
    qv::destroy_document(loader, caps);
    for (GLuint name : names) EXPECT_FALSE(glIsBuffer(name)) << name;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The document shown while the demo loads. It names one good model and one whose index 9 lies far
// beyond its three vertices.
const char* kLoadingDoc =
    "<loading title=\"Loading\">"
    "<Items>"
    "<Variable name=\"bar\"><s type=\"1\" length=\"100\"><p>0.01</p><p>0</p></s></Variable>"
    "<Light name=\"bg\"><a><v value=\"0\"/><v value=\"0\"/><v value=\"0\"/></a>"
    "<d><v value=\"0.1\"/><v value=\"0.1\"/><v type=\"dynamic\" value=\"1\"/></d></Light>"
    "<Model filename=\"quad.mdl\"/><Model filename=\"broken_loading.mdl\"/>"
    "<Scene name=\"bar\"><o type=\"0\" object=\"1\" material=\"0\">"
    "<v value=\"0\"/><v value=\"0\"/><v value=\"-5\"/><v value=\"0\"/><v value=\"0\"/><v value=\"0\"/>"
    "<v type=\"dynamic\" value=\"1\"/><v value=\"1\"/><v value=\"1\"/></o></Scene>"
    "<Track1><c id=\"1\" length=\"100\" clearcolor=\"1\" clearcolorbuffer=\"1\" clearzbuffer=\"1\">"
    "<v/><v/><v/><v/><v/><v/><v value=\"60\"/><v value=\"100\"/><v value=\"1.777\"/></c></Track1>"
    "</Items></loading>";

// The demo itself. It shares quad.mdl with the loading document, names a music file that is never
// written, and has one model entry that is not compressed data. Its clips have finite lengths, so
// playback can come to an end.
const char* kDemoDoc =
    "<demo title=\"End to end\" enable_texture_combiners=\"1\">"
    "<Objects>"
    "<Variable name=\"spin\"><s type=\"4\" length=\"500\"><p>0</p><p>0</p><p>250</p><p>180</p><p>500</p><p>360</p></s></Variable>"
    "<Variable name=\"pulse\" loop_type=\"2\" loop_begin=\"0\" loop_end=\"100\"><s type=\"3\" length=\"100\"><p>1</p><p>0.1</p><p>0</p><p>1</p></s></Variable>"
    "<Light name=\"key\"><a><v value=\"0.2\"/><v value=\"0.2\"/><v value=\"0.2\"/></a>"
    "<d><v type=\"dynamic\" value=\"2\"/><v value=\"1\"/><v value=\"1\"/></d>"
    "<p><v value=\"0\"/><v value=\"10\"/><v value=\"0\"/></p></Light>"
    "<QVTexture type=\"1\" id=\"3\"/>"
    "<Model filename=\"quad.mdl\"/><Model filename=\"cube.mdl\"/><Model filename=\"broken_demo.mdl\"/>"
    "</Objects>"
    "<Music file=\"nothing.ogg\" offset=\"0\"/>"
    "<Scenes>"
    "<Scene name=\"one\"><o type=\"0\" object=\"2\" material=\"0\">"
    "<v/><v/><v/><v/><v type=\"dynamic\" value=\"1\"/><v/><v value=\"1\"/><v value=\"1\"/><v value=\"1\"/>"
    "<vis value=\"0\"/><off value=\"0\"/><f value=\"0\"/>"
    "<m type=\"0\"><p value=\"2\"/><p value=\"2\"/><p value=\"1\"/></m></o></Scene>"
    "<Track1><c id=\"1\" length=\"300\" clearcolor=\"1\" clearcolorbuffer=\"1\">"
    "<v value=\"0\"/><v value=\"0\"/><v value=\"10\"/><v/><v/><v/><v value=\"45\"/><v value=\"100\"/><v value=\"1.777\"/></c></Track1>"
    "<Track2><c id=\"1\" space_before=\"100\" length=\"50\" type=\"0\"/></Track2>"
    "</Scenes></demo>";

// Runs the real player as a separate process on a package written here and judges it by its exit
// code and printed lines.
TEST(PlayerLoading, LoadsBothDocumentsAndEndsOnItsOwn) {
    TempDir dir;
    std::vector<std::uint8_t> cube = model_bytes(8, 1, {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4});
    write_test_package(dir, "demo.dpk",
                       {{"loading.xmlz", compressed(std::string(kLoadingDoc))},
                        {"demo.xmlz", compressed(std::string(kDemoDoc))},
                        {"quad.mdl", compressed(model_bytes(4, 2, {0, 1, 2, 2, 3, 0}))},
                        {"cube.mdl", compressed(cube)},
                        {"broken_loading.mdl", compressed(model_bytes(3, 1, {0, 1, 9}))},
                        {"broken_demo.mdl", "not zlib at all"}});
    // With the loose sources gone, the package is the only place in the directory that holds the
    // entries.
    run_command("rm -rf " + shell_quote(dir.file("src")));
    // SDL's dummy audio driver spares the test from needing a sound device.
    const ProcessResult r = run_player(dir.path(), {"SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = split_lines(r.out);
    // After the capability block: the package, one line from each document's
    // loading (their broken models), music lines if any (the music file is
    // absent), and the report of a playback that ended on its own.
    const auto found = std::find(lines.begin(), lines.end(), "Found demo.dpk.");
    ASSERT_NE(found, lines.end()) << r.out;
    // Four lines at least: the package line, two broken models and the final report. This also
    // guards the reads of found[1] and found[2] below.
    ASSERT_GE(lines.end() - found, 4) << r.out;
    EXPECT_EQ(found[1], "Bad model entry broken_loading.mdl: index beyond the vertex count; loaded empty.");
    EXPECT_EQ(found[2], "Bad model entry broken_demo.mdl: damaged compressed data; loaded empty.");
    // The demo's clip is drawn until it ends, then playback stops on its own.
    EXPECT_EQ(lines.back().rfind("Average frame rate was ", 0), 0u) << lines.back();
}

}  // namespace
}  // namespace qvtest
