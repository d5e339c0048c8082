#include "render/compose.h"

namespace qv {

int compose_frame(Demo& /*demo*/, std::uint32_t /*time*/, std::uint32_t /*width*/,
                  std::uint32_t /*height*/, const ViewRect& /*view*/, const GlCaps& /*caps*/,
                  bool /*glsl*/) {
    return 0;
}

}  // namespace qv
