#pragma once
// The one way qvtool opens a DOC argument: a package (its first bytes "DP"
// 0x01) gives its two documents, "loading.xmlz" and "demo.xmlz", and the
// entries they name; a demo source folder is checked and built into a
// temporary package first (tool/source.h); any other file is one document's text, read as the demo
// document or, when asked, as the loading screen (the other one is then
// missing); it is a source document, so names in its references stand for the
// items' numbers. The documents are loaded by the loader itself, item by item as
// the player loads them. Needs: a current GL context for documents whose
// items should create GL objects; without one the computed parts (Variables,
// layers, procedural images, generated meshes) are still there.
#include <cstdio>
#include <memory>
#include <string>

#include "display/gl_caps.h"
#include "loader/loader.h"
#include "tool/source.h"

namespace qv {

enum class DocPart { demo, loading_screen };

class ToolDocument {
public:
    ToolDocument() = default;
    ToolDocument(const ToolDocument&) = delete;
    ToolDocument& operator=(const ToolDocument&) = delete;
    // Destroys both documents with the GL objects made for them, then closes the package.
    ~ToolDocument();

    // Reads the file (or builds the source folder) and parses its documents;
    // `part` is the one the command is about. False, with a message naming the
    // file (or the source folder's problems), when it cannot be read.
    bool open(const char* path, DocPart part, std::string& error);

    // Opens `fresh` on the same package or document as this one, without
    // building a source folder again (the built package is shared): for
    // starting over from the state right after loading.
    bool reopen_into(ToolDocument& fresh, std::string& error) const;

    // Loads the chosen document to its end and finishes it; load_both loads the
    // loading screen, then the demo document.
    void load(const GlCaps& caps, const LoadOptions& options);
    void load_both(const GlCaps& caps, const LoadOptions& options);

    Demo& demo() { return *loader(part_).demo; }
    const Demo& demo(DocPart part) const { return *(part == DocPart::demo ? demo_ : loading_).demo; }
    Demo& demo(DocPart part) { return *loader(part).demo; }
    // Whether the chosen document was there to be read.
    bool has_document() const { return static_cast<bool>(part_ == DocPart::demo ? demo_.root : loading_.root); }
    std::FILE* package_file() const { return package_; }

    // Where the demo document's music file is ("" when it names none or the
    // file is not there): beside the package or the document, or in music/
    // next to it; in a source folder, music/ first.
    std::string music_path() const;

private:
    DemoLoader& loader(DocPart part) { return part == DocPart::demo ? demo_ : loading_; }
    void step_to_end(DocPart part, const GlCaps& caps, const LoadOptions& options);

    // A package built from a source folder, removed when its last user goes.
    struct BuiltPackage {
        std::string path;
        ~BuiltPackage();
    };

    bool open_file(const char* path, std::string& error);
    bool open_built(const BuiltDemo& built, std::string& error);

    std::FILE* package_ = nullptr;
    std::shared_ptr<BuiltPackage> built_;
    std::string path_;       // what was opened: the file given or the built package
    std::string folder_;     // the folder the music is looked for in
    bool source_folder_ = false;
    DocPart part_ = DocPart::demo;
    DemoLoader loading_;
    DemoLoader demo_;
    GlCaps caps_{};  // what the documents were loaded with, for the teardown
};

}  // namespace qv
