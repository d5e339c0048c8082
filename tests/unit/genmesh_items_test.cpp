// "Genmesh" items: reading name, type and "p" children, and the teardown.
#include <gtest/gtest.h>

#include <string>

#include "display/gl_setup.h"
#include "genmesh/genmesh.h"
#include "genmesh/genmesh_state.h"
#include "package/doc_read.h"
#include "loader/item_readers.h"
#include "loader/loader.h"

namespace qv {
namespace {

// Fixture that hand-builds item trees under one root and reads them into its own Demo. GoogleTest
// constructs a new fixture for each test, so slot numbers and reference counts never carry over
// from one test to the next.
class GenmeshItemTest : public ::testing::Test {
protected:

    // Appends at the end of the sibling chain, so children are read in the order they were added.
    // A null name or text leaves that field of the new node as constructed.
    XmlNode* child(XmlNode* parent, const char* name, const char* text = nullptr) {
        auto* node = new XmlNode();
        if (name != nullptr) node->name = name;
        if (text != nullptr) node->text = text;
        node->parent = parent;
        // Following the address of each link lets an empty child list and a longer one be extended
        // by the same assignment.
        XmlNode** link = &parent->first_child;
        while (*link != nullptr) link = &(*link)->next_sibling;
        *link = node;
        return node;
    }
    // A null argument leaves the attribute out altogether, which differs from giving it an empty
    // value.
    XmlNode* item(const char* name, const char* type) {
        XmlNode* node = child(root.get(), "Genmesh");
        if (name != nullptr) node->attributes.push_back({"name", std::string(name)});
        if (type != nullptr) node->attributes.push_back({"type", std::string(type)});
        return node;
    }
    // The variables table is passed too, because reading a "p" child also counts a reference to
    // the Variable it names.
    void read(const XmlNode* node) {
        read_genmesh(demo->genmeshes, demo->variables, node);
    }
    // Slots are numbered from 1, so count() is the number of the newest one. At least one item
    // must have been read.
    Genmesh& last() { return *demo->genmeshes.at(demo->genmeshes.count()); }

    XmlTree root{new XmlNode()};
    std::unique_ptr<Demo> demo = create_demo();
    GlCaps caps{};
    LoadOptions options{};
};

TEST_F(GenmeshItemTest, ReadsNameTypeAndParameters) {
    XmlNode* node = item("waves", "1");
    child(node, "p", "3");
    child(node, "q", "9");  // not a parameter
    child(node, "p", " 5");
    child(node, "P", "6");  // names are exact
    child(node, "p", "70000");  // narrowed to 16 bits
    // An empty "p" still takes a slot, so the 2 that follows lands at index 4, not 3.
    child(node, "p");           // no text: 0
    child(node, "p", "2");
    read(node);
    ASSERT_EQ(demo->genmeshes.count(), 1u);
    Genmesh& g = last();
    EXPECT_EQ(field_view(g.name), "waves");
    EXPECT_EQ(g.type, 1);
    // 70000 - 65536 = 4464 is what remains in 16 bits. The "q" and "P" children leave no gap in
    // the array.
    const std::uint16_t expected[] = {3, 5, 70000 & 0xFFFF, 0, 2};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(g.parameters[n], expected[n]) << n;
    for (int n = 5; n < kGenmeshParameterSlots; ++n) EXPECT_EQ(g.parameters[n], 0);
    EXPECT_EQ(demo->variables.references(3), 1);
    EXPECT_EQ(demo->variables.references(5), 1);
    EXPECT_EQ(demo->variables.references(2), 1);
    EXPECT_EQ(demo->variables.references(9), 0);
    // Created as a ripple grid.
    ASSERT_NE(g.state, nullptr);
    EXPECT_TRUE(std::holds_alternative<RippleState>(g.state->data));
    // The grid is 30 by 30 vertices.
    EXPECT_EQ(g.mesh.vertex_count, 900);
}

TEST_F(GenmeshItemTest, ReadsAParsedItem) {
    XmlTree doc = parse_xml(
        "<Genmesh name=\"band\" type=\"4\"><p>3</p><note>x</note><p>12</p><p>0</p><p>4</p>"
        "</Genmesh>");
    const XmlNode* node = doc->first_child;
    ASSERT_TRUE(node_named(node, "Genmesh"));
    read(node);
    Genmesh& g = last();
    EXPECT_EQ(field_view(g.name), "band");
    EXPECT_EQ(g.type, 4);
    // The note between the first two parameters takes no slot, while the explicit 0 does.
    const std::uint16_t expected[] = {3, 12, 0, 4, 0};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(g.parameters[n], expected[n]) << n;
}

TEST_F(GenmeshItemTest, AtMostThirtyTwoParametersAndNarrowedFields) {
    XmlNode* node = item("a_name_that_is_longer_than_thirty_two_bytes", "260");
    for (int n = 1; n <= 40; ++n) child(node, "p", std::to_string(n).c_str());
    read(node);
    Genmesh& g = last();
    // The name is cut after 32 bytes.
    EXPECT_EQ(field_view(g.name), "a_name_that_is_longer_than_thirt");
    EXPECT_EQ(g.type, 4);  // 260 keeps its low 8 bits
    EXPECT_TRUE(std::holds_alternative<BandState>(g.state->data));
    EXPECT_EQ(g.parameters[31], 32);
    // Parameters 33 to 40 are dropped before they count a reference.
    EXPECT_EQ(demo->variables.references(33), 0);

    // Without attributes the item still takes a slot, with an empty name and type 0, the water
    // surface.
    XmlNode* bare = item(nullptr, nullptr);
    read(bare);
    EXPECT_EQ(demo->genmeshes.count(), 2u);
    EXPECT_EQ(field_view(last().name), "");
    EXPECT_EQ(last().type, 0);
    EXPECT_TRUE(std::holds_alternative<WaterState>(last().state->data));

    XmlNode* odd = item("odd", "7");
    read(odd);
    EXPECT_TRUE(std::holds_alternative<EmptyState>(last().state->data));
    EXPECT_EQ(last().mesh.vertex_count, 0);
}

TEST_F(GenmeshItemTest, FullTableSkipsTheItem) {
    // Type 7 has no generator and gets an empty mesh, so filling the table builds no geometry.
    XmlNode* node = item("x", "7");
    for (std::size_t n = 0; n < SlotTable<Genmesh>::capacity; ++n) read(node);
    ASSERT_EQ(demo->genmeshes.count(), SlotTable<Genmesh>::capacity);
    XmlNode* extra = item("extra", "0");
    child(extra, "p", "1");
    read(extra);
    EXPECT_EQ(demo->genmeshes.count(), SlotTable<Genmesh>::capacity);
    // A skipped item must leave no trace: a reference counted for it would belong to no slot.
    EXPECT_EQ(demo->variables.references(1), 0);
    EXPECT_EQ(field_view(last().name), "x");
}

TEST_F(GenmeshItemTest, TeardownReleasesEveryType) {
    for (const char* type : {"0", "1", "2", "3", "4", "9"}) {
        XmlNode* node = item("m", type);
        child(node, "p", "1");
        read(node);
    }
    // Bring each one to a non-trivial shape first.
    for (std::size_t n = 1; n <= demo->genmeshes.count(); ++n) {
        Genmesh& g = *demo->genmeshes.at(n);
        genmesh_update(g, {2.5f, 0.4f, 1.0f, 1.0f});
        // For the cone, going from 2.5 to 40 raises the segments from 3 to 40, so its arrays are
        // reallocated before the release.
        genmesh_update(g, {40.0f, 0.9f, 5.0f, 1.0f});
        g.mesh.line_indices.assign(8, 1);
    }
    release_genmeshes(demo->genmeshes);
    for (std::size_t n = 1; n <= demo->genmeshes.count(); ++n) {
        const Genmesh& g = *demo->genmeshes.at(n);
        EXPECT_EQ(g.state, nullptr);
        EXPECT_EQ(g.mesh.vertex_count, 0);
        EXPECT_EQ(g.mesh.index_count, 0u);
        EXPECT_EQ(g.mesh.positions, nullptr);
        EXPECT_EQ(g.mesh.normals, nullptr);
        EXPECT_EQ(g.mesh.indices, nullptr);
        EXPECT_TRUE(g.mesh.line_indices.empty());
    }
    release_genmeshes(demo->genmeshes);  // twice: nothing freed twice
    // Destroying the Demo here runs its cleanup over already released meshes within the test body.
    demo.reset();
}

}  // namespace
}  // namespace qv
