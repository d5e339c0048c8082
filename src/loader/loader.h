#pragma once
// The incremental loader: one DemoLoader per document, consuming one item per step.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "display/gl_caps.h"
#include "loader/demo.h"
#include "package/xml.h"

namespace qv {

struct LoadOptions {
    std::uint8_t glsl_mode = 0;
    std::uint8_t keep_pixels = 0;
    std::uint8_t active_path_only = 1;
};

struct DemoLoader {
    XmlTree root;
    std::int32_t total = 0;
    std::int32_t done = 0;
    const XmlNode* section = nullptr;
    const XmlNode* item = nullptr;
    std::unique_ptr<Demo> demo;
};

// Reads, inflates and parses the compressed document entry and creates its Demo.
void read_document(std::FILE* package_file, const char* entry_name, DemoLoader& loader);

// Consumes one item; returns the percentage done (100 once finished).
int step_loader(DemoLoader& loader, std::FILE* package_file, const GlCaps& caps,
                const LoadOptions& options);

// Evaluates the procedural textures and frees image memory no longer needed.
void finish_document(DemoLoader& loader, const LoadOptions& options);

}  // namespace qv
