#pragma once
// Variable records: animated values made of segments.

namespace qv {

struct Variable {};

}  // namespace qv
