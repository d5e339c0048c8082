#pragma once
// A 32-bit cell holding either a float constant or a Variable number. Whether
// it is dynamic is kept outside the cell, in a mask owned by the record.
#include <cstdint>
#include <cstring>

namespace qv {

struct XmlNode;

struct DynamicValue {
    std::uint32_t bits = 0;

    static DynamicValue from_float(float f) {
        DynamicValue v;
        std::memcpy(&v.bits, &f, sizeof f);
        return v;
    }
    static DynamicValue from_variable(std::uint32_t number) {
        DynamicValue v;
        v.bits = number;
        return v;
    }
    float constant() const {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    std::uint32_t variable() const { return bits; }
};

}  // namespace qv
