#pragma once
// Material records: render state, colours and texture stages.

namespace qv {

struct Material {};

}  // namespace qv
