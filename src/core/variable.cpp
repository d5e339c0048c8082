/*
 * Computes animated values from a time. evaluate_variable folds the time into the loop, finds the
 * segment it falls in, and applies that segment's formula to the time since the segment began. The
 * result is kept in the record itself, so evaluation modifies the Variable. Cells and numbered
 * lookups end in the same path, with constants returned directly.
 */
#include "core/variable.h"

#include <cmath>
#include <cstring>


namespace qv {
namespace {

// A loop bound as an unsigned time: truncated toward zero and wrapped to 32
// bits, so -5 becomes 2^32 - 5. Values beyond any integer time (and NaN) give 0
// instead of an undefined conversion.
std::uint32_t loop_bound(float f) {
    // The range test is negated because comparisons with NaN are false, which sends NaN to the 0
    // branch. The limits lie just inside the signed 64-bit range.
    if (!(f > -9.2e18f && f < 9.2e18f)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(f));
}

}  // namespace

SegmentTime variable_segment_time(const Variable& v, DemoTime t) {
    if (v.loop_type != LOOP_NONE) {
        const std::uint32_t b = loop_bound(v.loop_begin);
        const std::uint32_t e = loop_bound(v.loop_end);
        const std::uint32_t p = e - b;
        // A span of 0 would divide by zero: such a loop is no loop.
        if (p != 0 && t > e) {
            if (v.loop_type == LOOP_REPEAT) {
                // With a loop from 100 to 300, time 350 becomes 100 + 250 % 200 = 150. Time 300
                // itself is not folded.
                t = b + (t - b) % p;
            } else if (v.loop_type == LOOP_PING_PONG) {
                // 2p in 64 bits: a span of 2^31 or more must not wrap to 0.
                const std::uint64_t period = 2u * static_cast<std::uint64_t>(p);
                const std::uint64_t m = static_cast<std::uint64_t>(t - b) % period;
                t = static_cast<std::uint32_t>(m <= p ? m : period - m);
            }
        }
    }
    const int count = v.segment_count > kVariableSegments ? kVariableSegments : v.segment_count;
    int i = 0;
    // A time equal to the length still belongs to the segment. With lengths 100 and 50, time 100
    // is segment 0 at 100 and time 120 is segment 1 at 20. Time 200 runs past the end and is held
    // at segment 1, time 50.
    while (t > v.segment_length[i]) {
        t -= v.segment_length[i];
        ++i;
        if (i >= count) {
            i = count - 1;
            t = v.segment_length[i];
            break;
        }
    }
    return SegmentTime{i, t};
}

float evaluate_spline(const std::array<float, kSegmentParams>& p, float x) {
    float X[16];
    float Y[16];
    // Extra knots before the first key repeat its value, so the curve starts flat and the
    // neighbour lookups below stay inside the arrays.
    X[0] = -999999.0f;
    Y[0] = p[1];
    X[1] = p[0] - 1.0f;
    Y[1] = p[1];
    X[2] = p[0];
    Y[2] = p[1];
    for (int k = 1; k < 12; ++k) {
        X[k + 2] = p[2 * k];
        Y[k + 2] = p[2 * k + 1];
        // Knots must ascend by at least 1. A key that comes too early is moved to one past its
        // predecessor and takes its value, so zeroed keys after a last key at 100 become 101, 102
        // and so on, holding that key's value.
        if (X[k + 1] + 1.0f > X[k + 2]) {
            X[k + 2] = X[k + 1] + 1.0f;
            Y[k + 2] = Y[k + 1];
        }
    }
    X[14] = X[13] + 999999.0f;
    Y[14] = Y[13];
    X[15] = 9999999.0f;
    Y[15] = Y[13];

    // a becomes the first knot at or after x, making X[a - 1] to X[a] the interval to interpolate.
    int a = 15;
    for (int j = 1; j <= 14; ++j) {
        if (x <= X[j]) {
            a = j;
            break;
        }
    }
    if (a == 1) return p[1];
    if (a == 15) return Y[13];

    const float d = X[a] - X[a - 1];
    // The reversed denominator flips the slope's sign, so m0 extends the previous interval's line
    // backwards by d; m1 extends the next one forwards. This gives evenly spaced points for uneven
    // keys.
    const float m0 = (Y[a - 1] - Y[a - 2]) / (X[a - 2] - X[a - 1]) * d + Y[a - 1];
    const float m1 = (Y[a + 1] - Y[a]) / (X[a + 1] - X[a]) * d + Y[a];
    const float s = (x - X[a - 1]) / d;
    const float s2 = s * s;
    // Catmull-Rom cubic through m0, Y[a - 1], Y[a] and m1. It gives exactly Y[a - 1] at s = 0 and
    // Y[a] at s = 1, so adjoining intervals meet.
    return 0.5f * ((4.0f * Y[a] - 5.0f * Y[a - 1] + 2.0f * m0 - m1) * s2 + 2.0f * Y[a - 1] +
                   ((3.0f * (Y[a - 1] - Y[a]) + m1 - m0) * s2 + (Y[a] - m0)) * s);
}

float evaluate_segment(std::uint8_t kind, const std::array<float, kSegmentParams>& p, float x) {
    switch (kind) {
        case SEGMENT_CONSTANT:
            return p[0];
        case SEGMENT_LINEAR:
            return x * p[0] + p[1];
        case SEGMENT_PARABOLA: {
            const float d = x - p[1];
            return d * d * p[0] + p[2];
        }
        case SEGMENT_SINE:
            return std::sin(x * p[1] - p[2]) * p[0] + p[3];
        case SEGMENT_SPLINE:
            return evaluate_spline(p, x);
        case SEGMENT_GROWING_SINE:
            return std::sin(x * p[1] - p[2]) * (x * p[0] + p[4]) + p[3];
        default:
            return 1.0f;
    }
}

float evaluate_variable(Variable& v, DemoTime t) {
    if (v.segment_count == 0) return 1.0f;
    // The cache is keyed by time alone. Code that changes segments or loop must clear cache_valid,
    // or the same t returns the old value.
    if (v.cache_valid && t == v.cached_time) return v.cached_value;
    v.cached_time = t;
    const SegmentTime st = variable_segment_time(v, t);
    const float x = static_cast<float>(st.t);
    const float value = evaluate_segment(v.segment_kind[st.segment], v.params[st.segment], x);
    v.cached_value = value;
    v.cache_valid = true;
    return value;
}

float variable_value_at(SlotTable<Variable>& variables, std::uint32_t number, DemoTime t) {
    Variable* v = variables.at(number);
    return v != nullptr ? evaluate_variable(*v, t) : 0.0f;
}

float dynamic_value_at(DynamicValue value, bool dynamic, SlotTable<Variable>& variables, DemoTime t) {
    if (!dynamic) return value.constant();
    return variable_value_at(variables, value.variable(), t);
}

}  // namespace qv
