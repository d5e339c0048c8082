// Scene drawing on the software renderer: what the shader path leaves enabled
// after an object, whatever the material's own shader declares.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "display/gl_setup.h"
#include "gl/material_gl_context.h"
#include "loader/loader.h"
#include "render/compose.h"

namespace qv {
namespace {

using namespace materialtest;

constexpr ViewRect kView{0, 0, 64, 64};

// A genmesh object (the radial ripple, which has texture coordinates) drawn
// with a material of its own shader texts, textured from an Effect2D through
// the mesh's coordinates.
std::string document(const std::string& vertex_shader) {
    // The vertex shader goes into the XML text as it stands, so it must not contain characters
    // that need escaping, such as '<' or '&'.
    std::string d =
        "<Effect2D name=\"ramps\" type=\"0\" resolution=\"64x64\" bpp=\"24\"/>"
        "<QVTexture type=\"2\" id=\"1\"/>"
        "<Genmesh name=\"ripple\" type=\"1\"/>"
        "<Material name=\"own\"><enable_glsl value=\"1\"/><red type=\"static\" value=\"1\"/>"
        "<texture1 value=\"1\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"2\"/>"
        "<vertex_shader>" + vertex_shader + "</vertex_shader>"
        "<fragment_shader>uniform sampler2D Texture0; varying vec2 t;"
        " void main() { gl_FragColor = texture2D(Texture0, t); }</fragment_shader></Material>"
        "<Scene name=\"s\"><o name=\"ripple\" type=\"1\" object=\"1\" material=\"1\">";
    for (const char* v : {"0", "0", "-3", "0", "0", "0", "1", "1", "1"}) d += std::string("<v value=\"") + v + "\"/>";
    d += "</o></Scene><Track1><c id=\"1\" space_before=\"0\" length=\"100\" type=\"0\" clearcolorbuffer=\"1\" "
         "clearzbuffer=\"1\">";
    // The clip is 100 long from time 0, so the frame the test composes at 50 falls inside it.
    for (const char* v : {"0", "0", "0", "0", "0", "0", "60", "100", "1"}) d += std::string("<v value=\"") + v + "\"/>";
    return d + "</c></Track1>";
}

class DrawSceneTest : public GlContextTest {
protected:
    // The base class goes first, since the GL state can only be set once there is a context.
    void SetUp() override {
        GlContextTest::SetUp();
        init_gl_state(false, true, kView);
    }
    // The document is destroyed while the context still exists. GL keeps a deleted program alive
    // for as long as it is in use, so the current one is released as well.
    void TearDown() override {
        if (loader_.demo != nullptr) destroy_document(loader_, caps_);
        glUseProgram(0);
        GlContextTest::TearDown();
    }

    Demo& load(const std::string& items) {
        const std::string text = "<d><s>" + items + "</s></d>";
        load_document(loader_, text.c_str());
        LoadOptions options;
        options.glsl_mode = 1;
        // The loader works step by step and returns its progress; the document is complete at 100.
        while (step_loader(loader_, nullptr, caps_, options) < 100) {
        }
        return *loader_.demo;
    }

    GlCaps caps_{};
    DemoLoader loader_;
};

struct ShaderCase {
    const char* what;
    const char* vertex_shader;
};

TEST_F(DrawSceneTest, NoAttributeArrayStaysEnabledAfterAnObject) {
    const ShaderCase cases[] = {
        {"with a position",
         "attribute vec4 Position; attribute vec2 TexCoordIn1; uniform mat4 Projection; uniform mat4 Modelview;"
         " varying vec2 t; void main() { t = TexCoordIn1; gl_Position = Projection * Modelview * Position; }"},
        // Nothing sound can be drawn without the position; the texture
        // coordinates the material enabled must not stay on either.
        {"without a position",
         "attribute vec2 TexCoordIn1; varying vec2 t;"
         " void main() { t = TexCoordIn1; gl_Position = vec4(TexCoordIn1, 0.0, 1.0); }"},
    };
    for (const ShaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture has a single loader, so the second case has to drop the first one's document
        // before loading its own. References into the old demo end here.
        if (loader_.demo != nullptr) destroy_document(loader_, caps_);
        Demo& demo = load(document(c.vertex_shader));
        ASSERT_TRUE(lines_.empty()) << lines_.front();
        const ShaderProgram& program = demo.materials.at(1)->user;
        // A location of -1 would mean the linked shader does not use the coordinates. No array
        // would then be enabled for them, and the check below would pass without proving anything.
        ASSERT_NE(program.locations.texcoord[0], -1);
        // The result counts the tracks drawn, so it is 1 for the shader without a position too.
        EXPECT_EQ(compose_frame(demo, 50, 64, 64, kView, caps_, true), 1);
        // Asks about every attribute slot GL offers, not just those this program uses, so an array
        // left on at any other location shows up as well.
        const GLint attributes = get_int(GL_MAX_VERTEX_ATTRIBS);
        for (GLint a = 0; a < attributes; ++a) {
            // Starts as GL_TRUE, so a query that fails and stores nothing makes the test fail.
            GLint enabled = GL_TRUE;
            glGetVertexAttribiv(static_cast<GLuint>(a), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            EXPECT_EQ(enabled, GL_FALSE) << "attribute " << a;
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

}  // namespace
}  // namespace qv
