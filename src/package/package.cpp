#include "package/package.h"

namespace qv {

int find_package(Package& package, bool /*glsl_mode*/, bool /*keep_pixels*/,
                 bool /*active_path_only*/) {
    package.file_name.clear();
    package.state.reset();
    return PACKAGE_NOT_FOUND;
}

void close_package(Package& package, const GlCaps& /*caps*/) {
    package.file_name.clear();
    if (!package.state) return;
    if (package.state->file != nullptr) std::fclose(package.state->file);
    package.state.reset();
}

}  // namespace qv
