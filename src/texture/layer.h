#pragma once
// Layer records: one generated 256 x 256 RGB image each.

namespace qv {

struct Layer {};

}  // namespace qv
