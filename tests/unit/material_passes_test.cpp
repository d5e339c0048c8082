// The fixed-function pass plan: one pass, or the base pass and the
// third-texture pass when the hardware cannot combine three textures.
#include <gtest/gtest.h>

#include "display/gl_caps.h"
#include "material/material.h"

namespace qv {
namespace {

// Stage 3 differs from stage 1 in each of the five per-stage arrays, for example texture 9 against
// 7 and cgenmode 2 against 0, so a test can see whether a stage really moved. Keep this so when
// changing the values.
Material three_textures() {
    Material m;
    copy_field(m.name, "three");
    m.red = DynamicValue::from_float(0.25f);
    m.fogtype = 2;
    m.light1 = 4;
    m.backface_culling = 1;
    m.blend_function = 3;
    m.texture = {7, 8, 9};
    m.wrapmode = {0, 1, 1};
    m.cgenmode = {0, 1, 2};
    m.rotation = {0, 0, 1};
    m.function = {2, 3, 0};
    return m;
}

TEST(FixedPasses, SinglePassUnlessThreeTexturesNeedIt) {
    struct Case {
        std::uint8_t units, nv, ati;
        std::uint32_t texture3;
        bool single;
    };
    // Three units with either combine flag are enough for one pass. Four units with no flag, or
    // both flags with two units, are not. The last two rows have texture3 at 0, so one pass does
    // even without either flag.
    const Case cases[] = {
        {4, 1, 0, 9, true},  {4, 0, 1, 9, true},  {3, 1, 1, 9, true},
        {4, 0, 0, 9, false}, {2, 1, 1, 9, false}, {2, 0, 0, 9, false},
        {2, 0, 0, 0, true},  {4, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.units) << " units nv " << int(c.nv) << " ati "
                                        << int(c.ati) << " texture3 " << c.texture3);
        GlCaps caps;
        caps.texture_units = c.units;
        caps.nv_combine4 = c.nv;
        caps.ati_combine3 = c.ati;
        Material m = three_textures();
        m.texture[2] = c.texture3;
        build_fixed_passes(m, caps);
        // Stops the test when no plan was made, since the next lines read through m.passes.
        ASSERT_TRUE(m.passes);
        EXPECT_EQ(m.passes->single, c.single);
        // A single plan has a count of 0, not 1, because it holds no copies; fixed_pass_materials
        // still answers 1 for it.
        EXPECT_EQ(m.passes->count, c.single ? 0 : 2);
        EXPECT_EQ(m.passes->base != nullptr, !c.single);
        EXPECT_EQ(m.passes->third != nullptr, !c.single);

        std::array<const Material*, 2> order{};
        const int n = fixed_pass_materials(m, order);
        EXPECT_EQ(n, c.single ? 1 : 2);
        if (c.single) {
            // Addresses are compared, so an equal copy would not pass.
            EXPECT_EQ(order[0], &m);
        }
    }
}

TEST(FixedPasses, TheTwoCopies) {
    GlCaps caps;
    caps.texture_units = 2;
    Material m = three_textures();
    build_fixed_passes(m, caps);
    ASSERT_FALSE(m.passes->single);
    // Both references point at what the plan holds now and must not be used after the second build
    // below, which empties base and third.
    const Material& base = *m.passes->base;
    const Material& third = *m.passes->third;

    // Pass 1: the material without its third texture.
    EXPECT_EQ(base.texture[0], 7u);
    EXPECT_EQ(base.texture[1], 8u);
    EXPECT_EQ(base.texture[2], 0u);
    EXPECT_EQ(base.function[0], 2);
    EXPECT_EQ(base.blend_function, 3);

    // Pass 2: stage 3 moved to stage 1, added on top.
    EXPECT_EQ(third.texture[0], 9u);
    EXPECT_EQ(third.wrapmode[0], 1);
    EXPECT_EQ(third.cgenmode[0], 2);
    EXPECT_EQ(third.rotation[0], 1);
    EXPECT_EQ(third.function[0], 0);
    EXPECT_EQ(third.texture[1], 0u);
    EXPECT_EQ(third.texture[2], 0u);
    // The material's blend_function of 3 stays with the base pass alone; here 1 replaces it.
    EXPECT_EQ(third.blend_function, 1);

    // Everything else is the material's own, and the copies own nothing.
    for (const Material* c : {&base, &third}) {
        EXPECT_EQ(field_view(c->name), "three");
        EXPECT_EQ(c->red.constant(), 0.25f);
        EXPECT_EQ(c->fogtype, 2);
        EXPECT_EQ(c->light1, 4u);
        EXPECT_EQ(c->backface_culling, 1);
        EXPECT_FALSE(c->passes);
        EXPECT_FALSE(c->generated);
    }

    std::array<const Material*, 2> order{};
    ASSERT_EQ(fixed_pass_materials(m, order), 2);
    EXPECT_EQ(order[0], &base);
    EXPECT_EQ(order[1], &third);

    // Building again with capable hardware drops the copies.
    caps.texture_units = 4;
    caps.ati_combine3 = 1;
    build_fixed_passes(m, caps);
    EXPECT_TRUE(m.passes->single);
    EXPECT_FALSE(m.passes->base);
    EXPECT_FALSE(m.passes->third);
}

// A missing plan counts as one pass, so a Material that never went through build_fixed_passes
// still gives a usable order.
TEST(FixedPasses, MaterialWithoutPlanDrawsItself) {
    Material m;
    std::array<const Material*, 2> order{};
    EXPECT_EQ(fixed_pass_materials(m, order), 1);
    EXPECT_EQ(order[0], &m);
}

}  // namespace
}  // namespace qv
