#pragma once
// Compiling the materials' own shaders of a document and placing the driver's
// messages at their lines in the document. Needs: a current GL context with
// the GL 2.0 shader entry points.
#include <string>
#include <vector>

#include "tool/check.h"
#include "tool/diagnostics.h"

namespace qv {

// Compiles and links each material's own shaders; every message of the driver
// becomes a diagnostic of `file` at the place in `text` it points to.
void check_own_shaders(const std::string& file, const std::string& text, const std::vector<OwnShaders>& shaders,
                       Diagnostics& out);

}  // namespace qv
