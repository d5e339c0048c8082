#pragma once
// The incremental loader: one DemoLoader per document, consuming one item per
// step; and the Package, the open package file with its two documents.
// Needs: a GL context while stepping (items create GL objects; without one the
// GL calls do nothing and everything computed on the CPU is still there).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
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

// The loader's walk over a document's sections and items. The walk starts
// inside the first section, whatever its name; of the later sections, one
// named exactly "Music" is read for its attributes, and so is a
// "LoadingScreen" section right after a "Music" section or where the "Music"
// test failed; the section after a "LoadingScreen" section is always an item
// section. Every other section gives its children as items.
enum class WalkStep : std::uint8_t { item, music, loading_screen, end };

struct DocumentWalk {
    const XmlNode* section = nullptr;  // the section being walked; null once finished
    const XmlNode* item = nullptr;     // the next item of that section
    std::uint8_t phase = 0;            // where a step after a "Music" or "LoadingScreen" section resumes
};

// The walk of a parsed document (the root parse_xml returns; null: nothing).
DocumentWalk start_walk(const XmlNode* root);

// The next step: an item, or a "Music" or "LoadingScreen" section to read
// (its node in `node`), or the end.
WalkStep walk_next(DocumentWalk& walk, const XmlNode*& node);

struct DemoLoader {
    XmlTree root;
    std::int32_t total = 0;
    std::int32_t done = 0;
    DocumentWalk walk;  // walk.section is null when the loader is finished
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

// The package the player plays: its open file and both documents.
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

// Finds the first package in "." (package/package.h, open_first_package),
// opens it and reads both documents ("loading.xmlz" into state->loading,
// "demo.xmlz" into state->demo). Returns PACKAGE_FOUND (state created, file
// open), PACKAGE_NOT_FOUND or PACKAGE_CANNOT_OPEN.
int find_package(Package& package, bool glsl_mode, bool keep_pixels, bool active_path_only);

// find_package looking in `directory` instead of "."; file_name stays the bare
// entry name.
int find_package_in(Package& package, const char* directory, bool glsl_mode, bool keep_pixels,
                    bool active_path_only);

// Closes the file and destroys both documents with their GL objects. Safe after
// any result of find_package, and a second call does nothing.
void close_package(Package& package, const GlCaps& caps);

}  // namespace qv
