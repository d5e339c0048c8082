// The GL textures behind built-in texture numbers, dynamic ones brought up
// to date once per time.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "display/gl_caps.h"
#include "display/gl_setup.h"
#include "gl/material_gl_context.h"
#include "material/material.h"
#include "texture/dynamic_texture.h"
#include "unit/material_test_support.h"

namespace qv {
namespace {

using namespace materialtest;

// Checks that a material stage naming a built-in texture by number ends up with the right GL
// texture on its texture unit. The fixture builds a demo with one-pixel procedural, bitmap and
// cube map textures and an Effect2D target, and gives them the numbers 1 to 4, with 5 pointing at
// a bitmap that is not there. The tests parse materials from such stages, apply them at a chosen
// time in fixed or shader mode, and read the result back from GL. The demo is new for each test
// but the context is shared by the suite, so TearDown deletes the GL objects.
GLuint new_texture(GLenum target) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    const unsigned char pixel[3] = {255, 0, 0};
    if (target == GL_TEXTURE_CUBE_MAP) {
        // A cube map takes its images per face, and the six face enums are consecutive from
        // POSITIVE_X.
        for (int f = 0; f < 6; ++f)
            glTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGB, 1, 1, 0, GL_RGB,
                         GL_UNSIGNED_BYTE, pixel);
    } else {
        glTexImage2D(target, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    }
    glBindTexture(target, 0);
    return name;
}

class MaterialTexturesTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        init_gl_state(false, false, ViewRect{0, 0, 64, 64});
        demo_ = create_demo();
        caps_.texture_units = 4;
        caps_.nv_combine4 = 1;

        demo_->procedural_textures.add();
        demo_->procedural_textures.at(1)->texture = procedural_ = new_texture(GL_TEXTURE_2D);
        // The containers count from 1, so two bitmaps are added to make number 2 exist.
        demo_->bitmaps.add();
        demo_->bitmaps.add();
        demo_->bitmaps.at(2)->texture = bitmap_ = new_texture(GL_TEXTURE_2D);
        demo_->cubemaps.add();
        demo_->cubemaps.at(1)->texture = cubemap_ = new_texture(GL_TEXTURE_CUBE_MAP);

        // An Effect2D target whose first parameter grows with time.
        const std::uint16_t grows = add_variable(*demo_, 0.0f, 1.0f);
        demo_->effects.add();
        Effect2D& e = *demo_->effects.at(1);
        e.type = 0;
        e.width = e.height = 64;
        e.bpp = 24;
        e.param_vars[0] = grows;
        e.param_vars[1] = grows;
        dynamic_texture_create(e, demo_->variables, false);
        // No test here draws at 65535, so the first draw at time 120 sees a different last_time
        // and has to regenerate the texture.
        e.last_time = 65535;

        // The first number picks the kind of source and the second the index within that kind;
        // stages refer to the resulting numbers 1 to 5.
        add_qvtexture(*demo_, 0, 1);   // 1: procedural texture 1
        add_qvtexture(*demo_, 1, 2);   // 2: bitmap 2
        add_qvtexture(*demo_, 3, 1);   // 3: cube map 1
        add_qvtexture(*demo_, 2, 1);   // 4: Effect2D target 1
        add_qvtexture(*demo_, 1, 7);   // 5: a bitmap that does not exist
    }

    // Runs while the suite's context is still current, which the GL deletes need. The base
    // TearDown must still be called: it detaches the log sink, which points at this fixture's
    // lines_.
    void TearDown() override {
        const GLuint names[3] = {procedural_, bitmap_, cubemap_};
        glDeleteTextures(3, names);
        for (std::size_t n = 1; n <= demo_->materials.count(); ++n) release_material(*demo_->materials.at(n));
        glDeleteTextures(1, &demo_->effects.at(1)->texture);
        GlContextTest::TearDown();
    }

    // The XML tree lives only for this call, while the returned material is used until TearDown
    // releases all materials in the demo.
    Material* parse(const std::vector<Child>& children, bool glsl) {
        const XmlTree root = material_element("m", children);
        return parse_material(material_tables(*demo_), element_of(root), glsl, true, caps_);
    }

    // Leaves the queried unit active, so a later glBindTexture or glIsEnabled acts on that unit
    // unless the caller selects another one.
    static GLint bound(int unit, GLenum binding) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        return get_int(binding);
    }

    std::unique_ptr<Demo> demo_;
    GlCaps caps_;
    GLuint procedural_ = 0, bitmap_ = 0, cubemap_ = 0;
};

TEST_F(MaterialTexturesTest, BuiltInTexturesBindTheirGlTextures) {
    const std::vector<Child> stages = {stage(1, "1", "0", "0", "0", "0"), stage(2, "2", "0", "0", "0", "1"),
                                       stage(3, "3", "0", "2", "0", "0")};
    for (bool glsl : {false, true}) {
        SCOPED_TRACE(glsl ? "shader" : "fixed");
        Material* m = parse(colour("1", "1", "1", "1") + stages, glsl);
        if (glsl) {
            apply_shader_material(*m, material_tables(*demo_), 0, 0, 0, caps_, TexCoordSources{});
        } else {
            apply_fixed_material(*m, material_tables(*demo_), 0, 0, 0, caps_, TexCoordSources{});
        }
        // Stage numbers count from 1 and texture units from 0, so stage 1 is read on unit 0 and
        // stage 3, the cube map, on unit 2.
        EXPECT_EQ(bound(0, GL_TEXTURE_BINDING_2D), static_cast<GLint>(procedural_));
        EXPECT_EQ(bound(1, GL_TEXTURE_BINDING_2D), static_cast<GLint>(bitmap_));
        EXPECT_EQ(bound(2, GL_TEXTURE_BINDING_CUBE_MAP), static_cast<GLint>(cubemap_));
        glUseProgram(0);
    }

    // A built-in texture naming a missing bitmap binds no texture, but the
    // stage is still used.
    Material* missing = parse({stage(1, "5", "0", "0", "0", "2")}, false);
    // A real texture is bound first, so that reading 0 afterwards shows that applying the material
    // removed it.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, bitmap_);
    apply_fixed_material(*missing, material_tables(*demo_), 0, 0, 0, caps_, TexCoordSources{});
    EXPECT_EQ(bound(0, GL_TEXTURE_BINDING_2D), 0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Detects regeneration by writing a marker texel into the generated texture: if the marker
// survives a draw, the image was not rebuilt. Both materials name texture 4, one in fixed and one
// in shader mode, so they share the same Effect2D target and its last_time.
TEST_F(MaterialTexturesTest, DynamicTextureIsRegeneratedOncePerTime) {
    Material* a = parse({stage(1, "4", "0", "0", "0", "2")}, false);
    Material* b = parse({stage(1, "4", "1", "0", "0", "2")}, true);
    Effect2D& e = *demo_->effects.at(1);
    const unsigned char marker[3] = {1, 2, 3};
    auto mark = [&] {
        glBindTexture(GL_TEXTURE_2D, e.texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, marker);
    };
    // Reads the whole 64 by 64 image back, since glGetTexImage cannot fetch a part, and compares
    // its first texel, the one mark() wrote. RGB needs 64 * 64 * 3 = 12288 bytes, which fits the
    // buffer of 16384.
    auto marked = [&] {
        std::vector<unsigned char> pixels(64 * 64 * 4);
        glBindTexture(GL_TEXTURE_2D, e.texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels[0] == 1 && pixels[1] == 2 && pixels[2] == 3;
    };

    apply_fixed_material(*a, material_tables(*demo_), 0, 0, 120, caps_, TexCoordSources{});
    EXPECT_EQ(e.last_time, 120u);
    EXPECT_EQ(bound(0, GL_TEXTURE_BINDING_2D), static_cast<GLint>(e.texture));
    mark();
    // Another material using it at the same time does not regenerate it.
    apply_shader_material(*b, material_tables(*demo_), 0, 0, 120, caps_, TexCoordSources{});
    EXPECT_TRUE(marked());
    EXPECT_EQ(bound(0, GL_TEXTURE_BINDING_2D), static_cast<GLint>(e.texture));
    glUseProgram(0);
    // A new time does.
    apply_fixed_material(*a, material_tables(*demo_), 0, 0, 121, caps_, TexCoordSources{});
    EXPECT_EQ(e.last_time, 121u);
    EXPECT_FALSE(marked());
}

}  // namespace
}  // namespace qv
