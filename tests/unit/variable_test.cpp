// Variable evaluation: segments, loops, the six kinds, the spline and the cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/variable.h"

namespace qv {
namespace {

// Builds variables by hand and checks the value they give at chosen times. Evaluation folds the
// time by the loop, finds the segment it falls in, applies that segment's formula to the time
// inside it, and keeps the last time and result in the variable. Many cases use a linear segment
// of slope 1 and offset 0, so the value returned is the folded time itself. Because of the cache,
// a parameter changed after an evaluation shows only once another time has been evaluated.
struct Seg {
    std::uint8_t kind;
    std::uint32_t length;
    std::vector<float> params;
};

Variable make_variable(std::initializer_list<Seg> segs, std::uint8_t loop_type = 0,
                       float loop_begin = 0.0f, float loop_end = 0.0f) {
    Variable v;
    for (const Seg& s : segs) {
        // The count doubles as the index of the next free segment. Writes go by index, so callers
        // must keep segments and parameters within the arrays of Variable.
        const int k = v.segment_count++;
        v.segment_kind[k] = s.kind;
        v.segment_length[k] = s.length;
        for (std::size_t j = 0; j < s.params.size(); ++j) v.params[k][j] = s.params[j];
    }
    v.loop_type = loop_type;
    v.loop_begin = loop_begin;
    v.loop_end = loop_end;
    return v;
}

std::uint32_t bits(float f) {
    std::uint32_t b;
    // Copies the representation, so comparing results is stricter than ==: 0.0 and -0.0 differ,
    // and equal NaN patterns match.
    std::memcpy(&b, &f, 4);
    return b;
}

struct TimeCase {
    const char* what;
    std::uint32_t t;
    float expected;
};

// Segment 0 shows its own time x; segment 1 shows 1000 + x.
TEST(Variable, SegmentBoundariesBelongToTheEndingSegment) {
    // Segment 0 covers times 0 to 100 and segment 1 covers 101 to 150, where x runs from 1 to 50.
    // The value at x = 0 of segment 1, which is 1000, is therefore not seen at the boundary.
    Variable v = make_variable({{SEGMENT_LINEAR, 100, {1, 0}}, {SEGMENT_LINEAR, 50, {1, 1000}}});
    const TimeCase cases[] = {
        {"start", 0, 0.0f},
        {"end of segment 0 is still segment 0", 100, 100.0f},
        {"next unit starts segment 1 at x = 1", 101, 1001.0f},
        {"end of the last segment", 150, 1050.0f},
        {"beyond the end holds the end value", 1000, 1050.0f},
        {"largest time", 0xFFFFFFFFu, 1050.0f},
    };
    for (const TimeCase& c : cases) EXPECT_EQ(evaluate_variable(v, c.t), c.expected) << c.what;
}

TEST(Variable, LoopsFoldOnlyTimesPastTheEnd) {
    struct LoopCase {
        const char* what;
        std::uint8_t type;
        float begin, end;
        std::uint32_t t;
        float expected;
    };
    // Repeat gives begin + (t - begin) mod span: 301 becomes 100 + 201 mod 200 = 101. Ping-pong
    // works modulo twice the span and mirrors the second half: for 200..500 the span is 300, 501 -
    // 200 = 301 lies in the second half, and 600 - 301 = 299 is returned without begin. In the
    // zero-span repeat row, 100.2 and 100.7 both truncate to 100.
    const LoopCase cases[] = {
        {"repeat: end itself unchanged", LOOP_REPEAT, 100, 300, 300, 300},
        {"repeat: one past the end", LOOP_REPEAT, 100, 300, 301, 101},
        {"repeat: a whole span past", LOOP_REPEAT, 100, 300, 500, 100},
        {"repeat: before begin unchanged", LOOP_REPEAT, 100, 300, 50, 50},
        {"ping-pong 0..100 at 150", LOOP_PING_PONG, 0, 100, 150, 50},
        {"ping-pong 0..100 at 199", LOOP_PING_PONG, 0, 100, 199, 1},
        {"ping-pong 0..100 at 200", LOOP_PING_PONG, 0, 100, 200, 0},
        {"ping-pong 0..100 at 250", LOOP_PING_PONG, 0, 100, 250, 50},
        {"ping-pong does not add begin back", LOOP_PING_PONG, 200, 500, 501, 299},
        {"bounds truncate toward zero", LOOP_REPEAT, 100.9f, 300.9f, 301, 101},
        {"other loop types do nothing", 3, 100, 300, 500, 500},
        {"zero span is no loop", LOOP_REPEAT, 100.2f, 100.7f, 500, 500},
        {"zero span ping-pong is no loop", LOOP_PING_PONG, 40, 40, 90, 90},
    };
    for (const LoopCase& c : cases) {
        // The segment is far longer than any time in the table, so the end-of-segment hold cannot
        // hide a wrong fold.
        Variable v = make_variable({{SEGMENT_LINEAR, 100000, {1, 0}}}, c.type, c.begin, c.end);
        EXPECT_EQ(evaluate_variable(v, c.t), c.expected) << c.what;
    }
}

TEST(Variable, HugeLoopSpansDoNotDivideByZero) {
    // A ping-pong span of 2^31 doubles to 2^32, which must not wrap to 0:
    // 2^32 - 16 folds to 2^32 - (2^32 - 16) = 16.
    Variable v = make_variable({{SEGMENT_LINEAR, 100, {1, 0}}}, LOOP_PING_PONG, 0.0f,
                               2147483648.0f);
    EXPECT_EQ(evaluate_variable(v, 0xFFFFFFF0u), 16.0f);
    // Bounds no integer can hold read as 0: a zero span, so no loop.
    Variable w = make_variable({{SEGMENT_LINEAR, 100000, {1, 0}}}, LOOP_REPEAT, 1e30f, -1e30f);
    EXPECT_EQ(evaluate_variable(w, 12345), 12345.0f);
}

TEST(Variable, SegmentKinds) {
    struct KindCase {
        const char* what;
        std::uint8_t kind;
        std::vector<float> p;
        std::uint32_t x;
        float expected;
    };
    // For both sines, parameter 1 scales x, parameter 2 is subtracted and parameter 3 is added at
    // the end. The growing sine replaces the fixed amplitude with x * p[0] + p[4]. An unknown kind
    // gives 1 and ignores its parameter.
    const KindCase cases[] = {
        {"constant", SEGMENT_CONSTANT, {4.5f}, 17, 4.5f},
        {"linear 2x + 3", SEGMENT_LINEAR, {2, 3}, 10, 23.0f},
        {"parabola (x - 3)^2 * 2 + 1", SEGMENT_PARABOLA, {2, 3, 1}, 5, 9.0f},
        {"sine", SEGMENT_SINE, {2, 0.5f, 1, 3}, 4, std::sin(4.0f * 0.5f - 1.0f) * 2.0f + 3.0f},
        {"growing sine", SEGMENT_GROWING_SINE, {0.25f, 0.5f, 1, 3, 2}, 4,
         std::sin(4.0f * 0.5f - 1.0f) * (4.0f * 0.25f + 2.0f) + 3.0f},
        {"unknown kind", 6, {5}, 3, 1.0f},
        {"unknown kind 255", 255, {5}, 3, 1.0f},
    };
    for (const KindCase& c : cases) {
        Variable v = make_variable({{c.kind, 1000, c.p}});
        // The comparison is by bits, and the sine expectations are written in float arithmetic.
        // Evaluating in double or regrouping the terms in evaluate_variable can change the last
        // bit and fail this.
        EXPECT_EQ(bits(evaluate_variable(v, c.x)), bits(c.expected)) << c.what;
    }
}

TEST(Variable, NoSegmentsIsOneAndLeavesTheCache) {
    Variable v;
    EXPECT_EQ(evaluate_variable(v, 5), 1.0f);
    EXPECT_FALSE(v.cache_valid);
    EXPECT_EQ(v.cached_time, 0xFFFFFFFFu);
}

TEST(Variable, CacheReturnsTheSameBitsWithoutComputing) {
    Variable v = make_variable({{SEGMENT_LINEAR, 1000, {2, 3}}});
    EXPECT_EQ(evaluate_variable(v, 10), 23.0f);
    v.params[0][1] = 100.0f;  // only a recomputation would see this
    EXPECT_EQ(evaluate_variable(v, 10), 23.0f);
    // The new time forces a computation with the changed offset: 2 * 11 + 100 = 122. It also
    // replaces the cached entry, so time 10 is computed again below and gives 120 instead of the
    // old 23.
    EXPECT_EQ(evaluate_variable(v, 11), 122.0f);
    EXPECT_EQ(evaluate_variable(v, 10), 120.0f);
}

TEST(Variable, FirstEvaluationComputesEvenAtTheLargestTime) {
    // A clip with a negative offset evaluates at 2^32 - 1 at its start.
    Variable v = make_variable({{SEGMENT_CONSTANT, 10, {6}}});
    // This time equals the cached_time seen on a variable that has stored nothing, so cache_valid,
    // not the time alone, has to decide whether there is a hit.
    EXPECT_EQ(evaluate_variable(v, 0xFFFFFFFFu), 6.0f);
}

// Keys (0,0) (10,10) (20,20) (30,30), the rest (0,0): the trailing keys become
// flat points at 31, 32, ... 38 with value 30.
std::vector<float> line_keys() {
    // 24 floats are 12 pairs of time and value; the first eight floats fill four keys and leave
    // eight keys at (0, 0).
    std::vector<float> p(24, 0.0f);
    const float k[] = {0, 0, 10, 10, 20, 20, 30, 30};
    for (int i = 0; i < 8; ++i) p[i] = k[i];
    return p;
}

TEST(Variable, SplineValues) {
    Variable v = make_variable({{SEGMENT_SPLINE, 100000, line_keys()}});
    const TimeCase cases[] = {
        {"first key", 0, 0.0f},
        {"on the straight part", 15, 15.0f},
        {"key value at its time", 20, 20.0f},
        // a = 5, d = 10, m0 = 10, m1 = 30, s = 0.5:
        // 0.5 * (10 * 0.25 + 40 + (-10 * 0.25 + 20) * 0.5) = 25.625
        {"bends into the flat tail", 25, 25.625f},
        {"last key", 30, 30.0f},
        {"flat tail", 35, 30.0f},
        {"long last interval", 5000, 30.0f},
        {"beyond the last interval", 2000000, 30.0f},
    };
    for (const TimeCase& c : cases) EXPECT_EQ(evaluate_variable(v, c.t), c.expected) << c.what;
}

TEST(Variable, SplineBeforeFirstKeyAndAllKeysAtZero) {
    std::vector<float> p(24, 0.0f);
    p[0] = 10;  // first key at time 10 with value 2, then (20, 4) and (40, 1)
    p[1] = 2;
    p[2] = 20;
    p[3] = 4;
    p[4] = 40;
    p[5] = 1;
    // The unused keys at time 0 come after the key at 40, so they are forced to 41, 42 and so on
    // and keep the value 1.
    Variable v = make_variable({{SEGMENT_SPLINE, 1000, p}});
    const TimeCase cases[] = {
        {"before the first key", 0, 2.0f},
        {"one before the first key", 9, 2.0f},
        {"at the first key", 10, 2.0f},
        {"at the second key", 20, 4.0f},
        {"at the third key", 40, 1.0f},
    };
    for (const TimeCase& c : cases) EXPECT_EQ(evaluate_variable(v, c.t), c.expected) << c.what;

    std::vector<float> flat(24, 0.0f);
    for (int k = 0; k < 12; ++k) flat[2 * k + 1] = static_cast<float>(k + 1);  // values ignored after y0
    Variable w = make_variable({{SEGMENT_SPLINE, 1000, flat}});
    // All keys share time 0, so the later eleven are forced to times 1 to 11 and take over the
    // first value. Times 11 and 12 test the last forced key and the stretch beyond it.
    for (std::uint32_t t : {0u, 1u, 5u, 11u, 12u, 500u}) EXPECT_EQ(evaluate_variable(w, t), 1.0f) << t;
}

TEST(Variable, SplineKeysOutOfOrderAreForcedForward) {
    // Keys (10, 1), (5, 9): the second key is not after the first, so it
    // becomes the point (11, 1): the curve stays at 1.
    std::vector<float> p(24, 0.0f);
    p[0] = 10;
    p[1] = 1;
    p[2] = 5;
    p[3] = 9;
    Variable v = make_variable({{SEGMENT_SPLINE, 1000, p}});
    for (std::uint32_t t : {0u, 10u, 11u, 12u, 100u}) EXPECT_EQ(evaluate_variable(v, t), 1.0f) << t;
}

TEST(Variable, SegmentTimeWithLoopAndSegments) {
    // Repeat 50..250 over segments of 100 and 200.
    Variable v = make_variable({{SEGMENT_LINEAR, 100, {1, 0}}, {SEGMENT_LINEAR, 200, {1, 1000}}},
                               LOOP_REPEAT, 50, 250);
    // Folding comes before the search for a segment: 60 lies within the first 100 units, so the
    // answer is segment 0 although 260 itself would fall in segment 1.
    const SegmentTime a = variable_segment_time(v, 260);  // 50 + (210 mod 200) = 60
    EXPECT_EQ(a.segment, 0);
    EXPECT_EQ(a.t, 60u);
    const SegmentTime b = variable_segment_time(v, 449);  // 50 + 199 = 249 → segment 1 at 149
    EXPECT_EQ(b.segment, 1);
    EXPECT_EQ(b.t, 149u);
}

TEST(DynamicValueAt, ConstantsVariablesAndUnresolvedNumbers) {
    SlotTable<Variable> vars;
    const auto n = vars.add();
    *vars.at(n) = make_variable({{SEGMENT_LINEAR, 1000, {2, 3}}});
    EXPECT_EQ(dynamic_value_at(DynamicValue::from_float(4.25f), false, vars, 10), 4.25f);
    EXPECT_EQ(dynamic_value_at(DynamicValue::from_variable(1), true, vars, 10), 23.0f);
    // Numbers that name no slot give 0, unlike an existing variable without segments, which gives
    // 1.
    EXPECT_EQ(dynamic_value_at(DynamicValue::from_variable(0), true, vars, 10), 0.0f);
    EXPECT_EQ(dynamic_value_at(DynamicValue::from_variable(2), true, vars, 10), 0.0f);
    EXPECT_EQ(dynamic_value_at(DynamicValue::from_variable(0xFFFFFFFFu), true, vars, 10), 0.0f);
    // The same bits as a constant are a float, not a number.
    EXPECT_EQ(bits(dynamic_value_at(DynamicValue::from_variable(1), false, vars, 10)), 1u);
}

}  // namespace
}  // namespace qv
