#pragma once
// The incremental loader: one DemoLoader per document, consuming one item per step.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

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
// A missing entry gives an empty Demo and a loader that is finished from the start.
void read_document(std::FILE* package_file, const char* entry_name, DemoLoader& loader);

// The same from a document text already in memory; null stands for a missing entry.
void load_document(DemoLoader& loader, const char* text);

// Consumes one item; returns the percentage done (100 once finished).
int step_loader(DemoLoader& loader, std::FILE* package_file, const GlCaps& caps,
                const LoadOptions& options);

// Evaluates the procedural textures and frees image memory no longer needed.
void finish_document(DemoLoader& loader, const LoadOptions& options);

// Frees the parse tree, then the Demo with every record, heap block and GL
// object created for it. caps say which buffer objects exist. Safe on a loader
// that never read a document, and a second call does nothing.
void destroy_document(DemoLoader& loader, const GlCaps& caps);

// Accessors for the run phases.
inline Demo* loader_demo(DemoLoader& loader) { return loader.demo.get(); }
inline std::string_view loader_music_file(const DemoLoader& loader) {
    return loader.demo ? field_view(loader.demo->music_file) : std::string_view();
}
inline std::int32_t loader_music_offset(const DemoLoader& loader) {
    return loader.demo ? loader.demo->music_offset : 0;
}

}  // namespace qv
