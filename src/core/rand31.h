#pragma once
// A seedable generator of 31-bit random numbers (0 .. 2^31 - 1): an additive
// lagged-Fibonacci generator (lags 31 and 3) whose 31 words of state are filled
// from the seed with the minimal-standard multiplicative generator, then run
// 310 times before the first output. The same seed gives the same sequence on
// every platform, which keeps generated layouts identical between builds.
#include <array>
#include <cstdint>

namespace qv {

class Rand31 {
public:
    static constexpr std::int32_t kMax = 0x7fffffff;

    explicit Rand31(std::uint32_t seed = 1) { reseed(seed); }

    void reseed(std::uint32_t seed) {
        std::int32_t word = static_cast<std::int32_t>(seed == 0 ? 1u : seed);
        r_[0] = static_cast<std::uint32_t>(word);
        for (int i = 1; i < 31; ++i) {
            // 16807 * word mod (2^31 - 1) without overflow (Schrage's method).
            const std::int32_t hi = word / 127773;
            const std::int32_t lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0) word += 2147483647;
            r_[i] = static_cast<std::uint32_t>(word);
        }
        front_ = 3;
        rear_ = 0;
        for (int i = 0; i < 310; ++i) next();
    }

    // The next number, 0 .. kMax.
    std::int32_t next() {
        r_[front_] += r_[rear_];
        const std::uint32_t result = r_[front_] >> 1;
        if (++front_ == 31) front_ = 0;
        if (++rear_ == 31) rear_ = 0;
        return static_cast<std::int32_t>(result);
    }

private:
    std::array<std::uint32_t, 31> r_{};
    int front_ = 3;
    int rear_ = 0;
};

}  // namespace qv
