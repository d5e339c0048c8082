#pragma once
// Demo source folders and what qvtool makes of them. A source folder holds
//   demo.xml       the demo document (required)
//   loading.xml    the loading screen (optional)
//   models/*.obj   meshes: models/NAME.obj becomes the model entry NAME.mdl
//                  (a ready NAME.mdl in models/ is taken as it is)
//   images/*       PNG and JPEG images, stored as the entries of their names
//   music/*.ogg    the music the demo document's "Music" section names
// The documents may name items where numbers are expected; building writes
// the numbers. Needs: nothing.
#include <functional>
#include <string>
#include <vector>

#include "tool/check.h"
#include "tool/diagnostics.h"
#include "tool/package_writer.h"

namespace qv {

// Receives each document's own shaders, with the document's label and text
// (for compiling them with a GL context and placing the driver's messages).
using ShaderSink =
    std::function<void(const std::string& file, const std::string& text, const std::vector<OwnShaders>& shaders)>;

// `name` inside the folder `base`, keeping the folder as the author spelled
// it, so messages name files the way the command line did.
std::string join_path(const std::string& base, const std::string& name);

// The folder holding `path`, as spelled in `path`; "." for a bare file name.
std::string folder_of(const std::string& path);

// Whether a path is a source folder (a folder holding demo.xml).
bool is_source_folder(const std::string& path);

// Where the music file `name` of a demo is, in `folder` or its "music"
// subfolder: a source folder looks in "music" first, a package's folder beside
// the package first. "" when neither holds it; then `looked`, when given, names
// both places.
std::string find_music(const std::string& folder, const std::string& name, bool source_folder,
                       std::string* looked = nullptr);

// Whether a path is a file that begins with the package signature.
bool is_package_file(const std::string& path);

// The entries of a source folder, found by the layout above, with `base` as
// the folder (also used for a single document file: its folder).
EntryLookup source_entries(const std::string& base);

// The entries of a package, found in its directory; the music beside the
// package or in music/ next to it. Damaged model entries and images the
// player cannot decode are problems.
EntryLookup package_entries(const std::string& package_path);

// A source folder made ready to pack, in memory.
struct BuiltDemo {
    std::vector<PackageEntryData> entries;  // in name byte order, the documents compressed
    std::string music_name;                 // the file the demo names, "" when none
    std::string music_path;                 // where it was found
};

// Checks a source folder's documents and the files they name (OBJ meshes are
// read, images decoded), adding every problem to `out`. With `built`, also
// makes the package's entries (only when there is no error).
bool check_source_folder(const std::string& folder, Diagnostics& out, BuiltDemo* built,
                         const ShaderSink& shaders = {});

// A plain document file (not a package): checked as a source document whose
// entries are looked for beside it in the source-folder layout. Returns the
// document with names replaced by numbers in `resolved` when there is no error,
// and with `built` the entries it names (not the document itself).
bool check_source_document(const std::string& path, Diagnostics& out, std::string* resolved,
                           const ShaderSink& shaders = {}, BuiltDemo* built = nullptr);

// A source document's text with every name in a reference that resolves
// replaced by its number (nothing else changes; names that do not resolve stay,
// and the player reads them as 0).
std::string resolve_names(const std::string& text);

// Checks both documents of a package, its entries and its music.
bool check_package(const std::string& path, Diagnostics& out, const ShaderSink& shaders = {});

// Checks whatever `path` is: a source folder, a package or a plain document.
bool check_any(const std::string& path, Diagnostics& out, const ShaderSink& shaders = {});

}  // namespace qv
