/*
 * Fills the shared cosine table once, in a function-local static, so threads arriving together
 * wait for the finished table.
 */
#include "core/cos_table.h"

#include <array>
#include <cmath>

namespace qv {

const float* cos_table() {
    static const std::array<float, kCosTableSize> table = [] {
        std::array<float, kCosTableSize> t{};
        t[0] = 1.0f;
        for (int i = 1; i < kCosTableSize; ++i) {
            // Entry 1024 is a quarter turn, nearly 0.
            t[static_cast<std::size_t>(i)] = static_cast<float>(
                std::cos(static_cast<double>(static_cast<float>(i)) * 0.0015339807861328126));
        }
        return t;
    }();
    return table.data();
}

}  // namespace qv
