// Materials whose generated texts are equal share the program of the earliest
// of them, each keeping its own uniform slots.
#include <gtest/gtest.h>

#include "display/gl_caps.h"
#include "material/material.h"
#include "unit/material_test_support.h"

namespace qv {
namespace {

using namespace materialtest;

// Each call appends one material to the demo, and the numbers expected in shared_from count these
// calls from 1. The element tree dies on return, so the Material must not point into it. Tests
// keep the returned pointers across later calls, which needs records that do not move as the table
// grows.
Material* add(Demo& demo, const std::vector<Child>& children, bool glsl = true) {
    const XmlTree root = material_element("m", children);
    return parse_material(material_tables(demo), element_of(root), glsl, true, GlCaps{});
}

TEST(MaterialSharing, EqualTextsShareTheEarliestOwner) {
    auto demo = create_demo();
    const auto rest = colour("1", "0.5", "0", "1");
    Material* a = add(*demo, {dynamic("red", "1"), constant("green", "0.5")});
    // The number of the Variable is not part of the text, and 0.5000001 comes out as the same text
    // as 0.5, so this material still matches the first. The 0.6 further down does not.
    Material* b = add(*demo, {dynamic("red", "2"), constant("green", "0.5000001")});
    Material* c = add(*demo, {dynamic("red", "3"), constant("green", "0.5")});
    Material* d = add(*demo, {dynamic("red", "3"), constant("green", "0.6")});
    EXPECT_EQ(a->generated->shared_from, 0);
    EXPECT_EQ(b->generated->shared_from, 1);
    // Refers to material 1 and not to 2, although both match: a sharer never points at another
    // sharer, so one step finds the owner.
    EXPECT_EQ(c->generated->shared_from, 1);
    EXPECT_EQ(d->generated->shared_from, 0);
    EXPECT_EQ(a->generated->vertex_text, b->generated->vertex_text);
    // Each keeps the Variable that feeds its own "u1".
    EXPECT_EQ(a->generated->slots[0], 1u);
    EXPECT_EQ(b->generated->slots[0], 2u);
    EXPECT_EQ(c->generated->slots[0], 3u);

    EXPECT_EQ(chosen_program(*a, material_tables(*demo)), a->generated.get());
    EXPECT_EQ(chosen_program(*b, material_tables(*demo)), a->generated.get());
    EXPECT_EQ(chosen_program(*c, material_tables(*demo)), a->generated.get());
    // With shared_from at 0 the material uses its own program.
    EXPECT_EQ(chosen_program(*d, material_tables(*demo)), d->generated.get());
}

TEST(MaterialSharing, OnlyGeneratedProgramsOfOtherMaterialsAreCandidates) {
    auto demo = create_demo();
    const auto white = colour("1", "1", "1", "1");
    // Fixed-function and user-program materials have no generated program.
    add(*demo, white, false);
    Material* user = add(*demo, white + std::vector<Child>{byte("enable_glsl", "1")});
    Material* first = add(*demo, white);
    Material* second = add(*demo, white);
    EXPECT_FALSE(user->generated);
    EXPECT_EQ(chosen_program(*user, material_tables(*demo)), &user->user);
    EXPECT_EQ(first->generated->shared_from, 0);
    // The owner is number 3 because the fixed-function and user-program materials before it take
    // numbers 1 and 2 even though they cannot be shared.
    EXPECT_EQ(second->generated->shared_from, 3);
    EXPECT_EQ(find_shared_program(*first, material_tables(*demo)), 0);  // never itself, nor a later sharer
    EXPECT_EQ(find_shared_program(*second, material_tables(*demo)), 3);
}

TEST(MaterialSharing, DifferentLengthsOrTextsDoNotShare) {
    auto demo = create_demo();
    Material* a = add(*demo, colour("1", "1", "1", "1"));
    Material* b = add(*demo, colour("1", "1", "1", "10"));  // one byte longer
    Material* c = add(*demo, colour("1", "1", "1", "2"));   // same length
    EXPECT_EQ(b->generated->shared_from, 0);
    EXPECT_EQ(c->generated->shared_from, 0);
    // Equal sizes here prove that the 2 in place of the 1 was told apart by content and not by
    // length.
    EXPECT_EQ(a->generated->vertex_text.size(), c->generated->vertex_text.size());
}

}  // namespace
}  // namespace qv
