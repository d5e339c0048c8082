// The per-frame genmesh update: parameter Variables evaluated at the object time.
#include <gtest/gtest.h>

#include "display/gl_setup.h"
#include "genmesh/genmesh.h"
#include "genmesh/genmesh_state.h"
#include "loader/loader.h"
#include "core/variable.h"

namespace qv {
namespace {

class GenmeshFrameTest : public ::testing::Test {
protected:

    // A one-segment Variable: kind 1 (x * slope + offset) over a long segment.
    std::uint16_t linear(float slope, float offset) {
        const std::uint16_t slot = variables.add();
        Variable& v = *variables.at(variables.count());
        v.segment_count = 1;
        v.segment_kind[0] = 1;
        v.segment_length[0] = 100000;
        v.params[0][0] = slope;
        v.params[0][1] = offset;
        return slot;
    }
    std::uint16_t genmesh(std::uint8_t type, std::initializer_list<std::uint16_t> params) {
        const std::uint16_t slot = genmeshes.add();
        Genmesh& g = *genmeshes.at(genmeshes.count());
        g.type = type;
        int k = 0;
        for (std::uint16_t p : params) g.parameters[k++] = p;
        genmesh_create(g);
        return slot;
    }

    SlotTable<Genmesh> genmeshes;
    SlotTable<Variable> variables;
};

TEST_F(GenmeshFrameTest, EvaluatesTheTypesParametersAtTheTime) {
    const std::uint16_t time_var = linear(1.0f, 0.0f);   // value = time
    const std::uint16_t two = linear(0.0f, 2.0f);        // constant 2
    const std::uint16_t n = genmesh(3, {time_var, two, 999});  // p2 does not resolve: 0
    update_genmesh(genmeshes, variables, n, 5);
    const Mesh& m = genmeshes.at(n)->mesh;
    ASSERT_EQ(m.vertex_count, 6);  // five segments at time 5
    // p2 = 0: radius sin(0) * 2 = 0, depth cos(0) * 2 = 2.
    EXPECT_EQ(m.positions[3 * 1 + 1], -2.0f);
    EXPECT_EQ(m.positions[3 * 1], 0.0f);
    update_genmesh(genmeshes, variables, n, 8);
    EXPECT_EQ(m.vertex_count, 9);
}

TEST_F(GenmeshFrameTest, ReadsOnlyAsManyParametersAsTheTypeUses) {
    const std::uint16_t a = linear(0.0f, 10.0f);
    const std::uint16_t b = linear(0.0f, 1.0f);
    const std::uint16_t water = genmesh(0, {a, b});
    update_genmesh(genmeshes, variables, water, 7);
    EXPECT_EQ(variables.at(a)->cached_time, 7u);
    EXPECT_EQ(variables.at(b)->cached_time, 0xFFFFFFFFu);  // never evaluated
    EXPECT_EQ(std::get<WaterState>(genmeshes.at(water)->state->data).last_step, 10);
}

TEST_F(GenmeshFrameTest, NumberZeroOrBeyondTheTableDoesNothing) {
    const std::uint16_t n = genmesh(3, {});
    update_genmesh(genmeshes, variables, 0, 5);
    update_genmesh(genmeshes, variables, 2, 5);
    update_genmesh(genmeshes, variables, 4096, 5);
    EXPECT_EQ(genmeshes.at(n)->mesh.vertex_count, 0);
    // Parameters of 0 read as 0.0: a three-segment cone.
    update_genmesh(genmeshes, variables, n, 5);
    EXPECT_EQ(genmeshes.at(n)->mesh.vertex_count, 4);
}

// A document with Variables and one Genmesh of each type, loaded item by
// item, drawn at a few times and torn down.
TEST_F(GenmeshFrameTest, DocumentLoadsUpdatesAndTearsDown) {
    const char* text =
        "<Demo title=\"t\"><Things>"
        "<Variable name=\"time\"><s type=\"1\" length=\"100000\"><a>0.1</a><a>0</a></s></Variable>"
        "<Variable name=\"one\"><s type=\"0\" length=\"100000\"><a>1</a></s></Variable>"
        "<Genmesh name=\"water\" type=\"0\"><p>1</p></Genmesh>"
        "<Genmesh name=\"ripple\" type=\"1\"><p>1</p></Genmesh>"
        "<Genmesh name=\"fan\" type=\"2\"><p>1</p><p>2</p></Genmesh>"
        "<Genmesh name=\"cone\" type=\"3\"><p>1</p><p>2</p><p>2</p></Genmesh>"
        "<Genmesh name=\"band\" type=\"4\"><p>0</p><p>2</p><p>2</p><p>2</p></Genmesh>"
        "<Genmesh name=\"other\" type=\"12\"><p>1</p></Genmesh>"
        "</Things></Demo>";
    DemoLoader loader;
    const GlCaps caps{};
    const LoadOptions options{};
    load_document(loader, text);
    int percent = 0;
    for (int i = 0; i < 20 && percent < 100; ++i) percent = step_loader(loader, nullptr, caps, options);
    ASSERT_EQ(percent, 100);
    finish_document(loader, options);
    Demo& demo = *loader.demo;
    ASSERT_EQ(demo.genmeshes.count(), 6u);
    EXPECT_EQ(demo.variables.references(1), 5);
    for (std::uint32_t t : {0u, 10u, 35u, 100u}) {
        for (std::uint16_t n = 1; n <= 6; ++n) update_genmesh(demo.genmeshes, demo.variables, n, t);
    }
    // At time 100 the cone has 10 segments; the band (window 0 .. 1, seed 1)
    // shows the first fixed layout whole.
    EXPECT_EQ(demo.genmeshes.at(4)->mesh.vertex_count, 11);
    EXPECT_EQ(demo.genmeshes.at(5)->mesh.vertex_count,
              20 * band_piece_count(fixed_band_layout(0)));
    EXPECT_EQ(std::get<WaterState>(demo.genmeshes.at(1)->state->data).last_step, 10);
    EXPECT_EQ(demo.genmeshes.at(6)->mesh.vertex_count, 0);
    destroy_document(loader, caps);
    EXPECT_EQ(loader.demo, nullptr);
}

}  // namespace
}  // namespace qv
