#pragma once
// Variable records: animated values made of up to 16 segments laid end to end,
// with an optional loop, and the value of DynamicValue cells. Needs: nothing.
#include <array>
#include <cstdint>

#include "core/demo_time.h"
#include "core/dynamic_value.h"
#include "core/fields.h"
#include "core/slot_table.h"

namespace qv {

constexpr int kVariableSegments = 16;
constexpr int kSegmentParams = 24;

enum SegmentKind : std::uint8_t {
    SEGMENT_CONSTANT = 0,
    SEGMENT_LINEAR = 1,
    SEGMENT_PARABOLA = 2,
    SEGMENT_SINE = 3,
    SEGMENT_SPLINE = 4,
    SEGMENT_GROWING_SINE = 5,
};

enum LoopType : std::uint8_t {
    LOOP_NONE = 0,
    LOOP_REPEAT = 1,
    LOOP_PING_PONG = 2,
};

struct Variable {
    TextField<32> name{};
    std::uint8_t type = 0;  // stored only
    std::uint8_t segment_count = 0;
    std::array<std::uint8_t, kVariableSegments> segment_kind{};
    std::array<std::uint32_t, kVariableSegments> segment_length{};
    std::array<std::array<float, kSegmentParams>, kVariableSegments> params{};
    std::uint8_t loop_type = 0;
    float loop_begin = 0.0f;
    float loop_end = 0.0f;
    // One-entry cache of the last evaluation. The time starts at the largest
    // value, but only `cache_valid` says a value was computed: a clip with a
    // negative offset can evaluate at that very time.
    float cached_value = 0.0f;
    DemoTime cached_time = 0xFFFFFFFFu;
    bool cache_valid = false;
};

// The value of the Variable at time t. A Variable without segments is 1.0 (and
// its cache is left alone); otherwise the result is cached by time, so calling
// it again with the same t returns the same bits without computing.
float evaluate_variable(Variable& variable, DemoTime t);

// The time within the Variable's active segment for time t, after the loop
// fold, and that segment's index. Needs segment_count > 0.
struct SegmentTime {
    int segment = 0;
    DemoTime t = 0;  // within the segment
};
SegmentTime variable_segment_time(const Variable& variable, DemoTime t);

// The formula of one segment kind at x (time within the segment).
float evaluate_segment(std::uint8_t kind, const std::array<float, kSegmentParams>& p, float x);

// The 12-key spline of P0..P23 as (time, value) keys, at x.
float evaluate_spline(const std::array<float, kSegmentParams>& p, float x);

// The value of a cell at time t: the constant when not dynamic, otherwise the
// Variable evaluated at t. A Variable number that does not resolve reads as 0.
float dynamic_value_at(DynamicValue value, bool dynamic, SlotTable<Variable>& variables, DemoTime t);

// Variable number n evaluated at t; a number that does not resolve reads as 0.
float variable_value_at(SlotTable<Variable>& variables, std::uint32_t number, DemoTime t);

}  // namespace qv
