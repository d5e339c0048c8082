#pragma once
// The package: one file holding the two documents and the entries they name.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "display/gl_caps.h"
#include "loader/loader.h"

namespace qv {

struct PackageLoaderState {
    std::FILE* file = nullptr;
    DemoLoader loading;  // "loading.xmlz"
    DemoLoader demo;     // "demo.xmlz"
    LoadOptions options;
};

struct Package {
    std::string file_name;
    std::unique_ptr<PackageLoaderState> state;
};

enum PackageStatus : int {
    PACKAGE_FOUND = 0,
    PACKAGE_NOT_FOUND = 1,
    PACKAGE_CANNOT_OPEN = 2,
};

// Finds the first file in "." whose name qualifies, opens it and reads both documents.
int find_package(Package& package, bool glsl_mode, bool keep_pixels, bool active_path_only);

// Closes the file and destroys both documents with their GL objects. Safe after
// any result of find_package, and a second call does nothing.
void close_package(Package& package, const GlCaps& caps);

}  // namespace qv
