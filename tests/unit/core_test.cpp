/*
 * Exercises small shared pieces of the program: record tables addressed by position, nested log
 * redirection, a freshly created demo, bounded text fields, lenient number parsing and two run
 * helpers. The tests share no objects, so each builds what it needs and can run alone. The log
 * test redirects shared output, and its scopes put that back before it ends. Many checks sit on
 * edges: position 0, a full table, a full field, a number too large, a duration of zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/run.h"
#include "display/run_options.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/slot_table.h"
#include "loader/demo.h"

namespace qv {
namespace {

struct Rec {
    int a;
    float b;
};

// Positions count from 1, which leaves 0 free to mean "no record", both as an argument and as a
// result.
TEST(SlotTable, AppendsAndResolvesByPosition) {
    SlotTable<Rec> t;
    EXPECT_EQ(t.count(), 0u);
    EXPECT_EQ(t.at(1), nullptr);
    EXPECT_EQ(t.at(0), nullptr);
    EXPECT_EQ(t.add(), 1);
    EXPECT_EQ(t.add(), 2);
    EXPECT_EQ(t.add(), 3);
    t.at(3)->a = 33;
    EXPECT_EQ(t.at(3)->a, 33);
    EXPECT_EQ(t.at(1)->a, 0);  // records start zeroed
    EXPECT_EQ(t.at(1)->b, 0.0f);
    EXPECT_EQ(t.at(4), nullptr);
    EXPECT_EQ(t.at(5000), nullptr);
    EXPECT_EQ(t.slot_at(2), 2);
    EXPECT_EQ(t.slot_at(4), 0);
    // Only 2 names a live record here; references to 0 and 9999 must leave the counts alone.
    t.add_reference(0);
    t.add_reference(2);
    t.add_reference(9999);
    EXPECT_EQ(t.references(2), 1);
    EXPECT_EQ(t.references(0), 0);
}

TEST(SlotTable, CapacitiesAndFullHint) {
    SlotTable<Rec> big;
    for (int i = 1; i <= 4096; ++i) ASSERT_EQ(big.add(), i);
    EXPECT_EQ(big.next_free_hint(), 4097u);
    EXPECT_EQ(big.add(), 0);
    EXPECT_EQ(big.count(), 4096u);
    EXPECT_NE(big.at(4096), nullptr);

    SmallSlotTable<Rec> small;
    for (int i = 1; i <= 255; ++i) ASSERT_EQ(small.add(), i);
    // After 255 records the next position would be 256, which is 0 in eight bits; the big table's
    // hint goes on to 4097 instead.
    EXPECT_EQ(small.next_free_hint(), 0u);
    EXPECT_EQ(small.add(), 0);
    EXPECT_EQ(small.count(), 255u);
}

// Each scope puts back the output it replaced, innermost first.
TEST(LogOutputScope, RestoresTheOutputItReplaced) {
    std::vector<std::string> outer;
    std::vector<std::string> inner;
    // The lambda captures nothing; the vector to fill arrives through user, so one writer serves
    // both scopes.
    const LogWriter collect = [](const char* text, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text);
    };
    {
        const ScopedLogOutput first(LogOutput{collect, nullptr, &outer});
        log_line("one");
        {
            const ScopedLogOutput second(LogOutput{collect, nullptr, &inner});
            log_line("two");
            show_error("three");
        }
        log_line("four");
    }
    EXPECT_EQ(outer, (std::vector<std::string>{"one", "four"}));
    EXPECT_EQ(inner, (std::vector<std::string>{"two", "three"}));
}

TEST(Demo, CreationValues) {
    auto demo = create_demo();
    EXPECT_EQ(field_view(demo->music_file), "no_music");
    EXPECT_EQ(field_view(demo->loading_screen_file), "no_loading_screen");
    EXPECT_EQ(field_view(demo->title), "");
    EXPECT_EQ(demo->music_offset, 0);
    ASSERT_NE(demo->timeline, nullptr);
    for (const Track& t : demo->timeline->tracks) {
        EXPECT_EQ(t.end_time, 0u);
        EXPECT_EQ(t.clips.count(), 0u);
        EXPECT_EQ(t.index[0], 0);
        EXPECT_EQ(t.index[719], 0);
    }
    EXPECT_EQ(demo->scenes.count() + demo->materials.count() + demo->variables.count() +
                  demo->fonts.count(),
              0u);
    EXPECT_EQ(demo->lights.at(1), nullptr);
}

TEST(Fields, BoundedCopyAndNumbers) {
    TextField<4> f;
    copy_field(f, "abcdef");
    EXPECT_EQ(field_view(f), "abcd");  // fills the field, no terminator
    // A short text after a full field must not leave the old "bcd" behind it.
    copy_field(f, "x");
    EXPECT_EQ(field_view(f), "x");
    copy_field(f, nullptr);
    EXPECT_EQ(field_view(f), "");

    EXPECT_EQ(parse_int("  -42xyz"), -42);
    EXPECT_EQ(parse_int("+7"), 7);
    EXPECT_EQ(parse_int("abc"), 0);
    EXPECT_EQ(parse_int(nullptr), 0);
    EXPECT_EQ(parse_int("99999999999"), INT32_MAX);
    // Narrowing to 16 bits keeps the value modulo 65536: 70000 becomes 4464.
    EXPECT_EQ(static_cast<std::uint16_t>(parse_int("70000")), 70000 - 65536);
    // The exponent is read and parsing stops at the q: 1.5 * 10 = 15.
    EXPECT_EQ(parse_float(" 1.5e1q"), 15.0f);
    EXPECT_EQ(parse_float(""), 0.0f);
    EXPECT_EQ(parse_float("0.1"), 0.1f);
}

TEST(RunPhases, ForcePboArgument) {
    const char* none[] = {"qvplay"};
    const char* exact[] = {"qvplay", "-forcepbo"};
    const char* longer[] = {"qvplay", "-forcepboXYZ"};
    const char* shorter[] = {"qvplay", "-forcepb"};
    // Only the first argument after the program name counts, and it matches by prefix.
    const char* second[] = {"qvplay", "x", "-forcepbo"};
    EXPECT_FALSE(is_force_pbo_argument(1, none));
    EXPECT_TRUE(is_force_pbo_argument(2, exact));
    EXPECT_TRUE(is_force_pbo_argument(2, longer));
    EXPECT_FALSE(is_force_pbo_argument(2, shorter));
    EXPECT_FALSE(is_force_pbo_argument(3, second));
}

TEST(RunPhases, AverageFrameRate) {
    EXPECT_EQ(average_frame_rate(0, 1000), 0.0f);
    EXPECT_FLOAT_EQ(average_frame_rate(60, 1000), 60.0f);
    // An exact comparison: scaling to seconds first and dividing afterwards fixes the rounding.
    EXPECT_EQ(average_frame_rate(100, 2000), 100.0f / (2000.0f * 0.001f));
    EXPECT_EQ(average_frame_rate(5, 0), 0.0f);  // no division by zero
}

}  // namespace
}  // namespace qv
