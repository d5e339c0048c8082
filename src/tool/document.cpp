/*
 * Opens a demo or loading-screen document from a package, a plain document or a source folder, and
 * runs its loaders to the end. A source folder, or a plain document with files beside it, is first
 * packed into a temporary package, so that open_file() has just two cases to read. One of the open
 * calls has to succeed before load() or load_both(), which do the stepping and need the GL
 * capabilities.
 */
#include "tool/document.h"

#include <algorithm>
#include <optional>
#include <filesystem>
#include <random>
#include <vector>

#include "core/file_read.h"
#include "package/package.h"
#include "tool/package_writer.h"
#include "tool/source.h"

namespace qv {
ToolDocument::~ToolDocument() {
    destroy_document(loading_, caps_);
    destroy_document(demo_, caps_);
    // Closed here, before the members go: built_ may then delete the temporary package, and some
    // platforms refuse to remove an open file.
    if (package_ != nullptr) std::fclose(package_);
}

// Runs when the last document sharing the package lets go of it; the error code keeps a failed
// removal from throwing.
ToolDocument::BuiltPackage::~BuiltPackage() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::string ToolDocument::music_path() const {
    const std::string name(field_view(demo(DocPart::demo).music_file));
    if (name.empty()) return "";
    // A bare file name such as "demo.xml" has an empty parent path, which stands for the current
    // directory.
    return find_music(folder_.empty() ? "." : folder_, name, source_folder_);
}

bool ToolDocument::open(const char* path, DocPart part, std::string& error) {
    part_ = part;
    source_folder_ = is_source_folder(path);
    folder_ = source_folder_ ? std::string(path) : std::filesystem::path(path).parent_path().string();
    BuiltDemo built;
    if (!source_folder_) {
        // A plain document with the files it names beside it (the source-folder
        // layout) is packed with them, so that its models and images load; one
        // that does not check is read on its own, as the player would read it.
        Diagnostics quiet;
        std::string resolved;
        // The diagnostics in `quiet` are dropped: a failed check, or a document that brings no
        // entries, falls through to open_file() below.
        if (!is_package_file(path) && check_source_document(path, quiet, &resolved, {}, &built) &&
            !built.entries.empty()) {
            std::optional<std::vector<std::uint8_t>> compressed =
                compress_entry(reinterpret_cast<const std::uint8_t*>(resolved.data()), resolved.size());
            if (compressed) {
                built.entries.push_back(PackageEntryData{part == DocPart::demo ? "demo.xmlz" : "loading.xmlz",
                                                         std::move(*compressed)});
                // The document was appended last, so the entries are put back in name order.
                std::sort(built.entries.begin(), built.entries.end(),
                          [](const PackageEntryData& a, const PackageEntryData& b) { return a.name < b.name; });
                return open_built(built, error);
            }
        }
        return open_file(path, error);
    }
    Diagnostics problems;
    if (!check_source_folder(path, problems, &built)) {
        problems.sort();
        error = std::string("'") + path + "' does not build:\n" + problems.text();
        if (!error.empty() && error.back() == '\n') error.pop_back();
        return false;
    }
    return open_built(built, error);
}

bool ToolDocument::open_built(const BuiltDemo& built, std::string& error) {
    std::error_code ec;
    built_ = std::make_shared<BuiltPackage>();
    // The random number keeps documents open at the same time from writing to the same temporary
    // file.
    built_->path =
        (std::filesystem::temp_directory_path(ec) / ("qvtool-" + std::to_string(std::random_device{}()) + ".dpk"))
            .string();
    if (!write_package_entries(built.entries, built_->path.c_str())) {
        error = "cannot write a temporary package " + built_->path;
        return false;
    }
    return open_file(built_->path.c_str(), error);
}

// Reads path_ again without building anew, so for a built document later edits to the sources do
// not show. Sharing built_ keeps the temporary package on disk while either document lives, and
// folder_ is copied because path_ may point into the temporary directory, where music_path() must
// not look.
bool ToolDocument::reopen_into(ToolDocument& fresh, std::string& error) const {
    fresh.part_ = part_;
    fresh.source_folder_ = source_folder_;
    fresh.folder_ = folder_;
    fresh.built_ = built_;
    return fresh.open_file(path_.c_str(), error);
}

bool ToolDocument::open_file(const char* path, std::string& error) {
    path_ = path;
    DocPart part = part_;
    std::vector<char> bytes;
    if (!read_whole_file(path, bytes)) {
        error = std::string("cannot read '") + path + "'";
        return false;
    }
    if (has_package_signature(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
        // Stays open after this call, since step_to_end() hands it to the loader at each step.
        package_ = std::fopen(path, "rb");
        if (package_ == nullptr) {
            error = std::string("cannot open '") + path + "'";
            return false;
        }
        read_document(package_, "loading.xmlz", loading_);
        read_document(package_, "demo.xmlz", demo_);
        return true;
    }
    // A plain document is a source document: names in its references stand
    // for the numbers of the items.
    const std::string text = resolve_names(std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\0')));
    load_document(loader(part), text.c_str());
    read_document(nullptr, nullptr, loader(part == DocPart::demo ? DocPart::loading_screen : DocPart::demo));
    return true;
}

void ToolDocument::step_to_end(DocPart part, const GlCaps& caps, const LoadOptions& options) {
    DemoLoader& l = loader(part);
    // Progress is a percentage: the loop repeats until a step reports 100, and finish_document()
    // must wait for that.
    while (step_loader(l, package_, caps, options) < 100) {
    }
    finish_document(l, options);
}

void ToolDocument::load(const GlCaps& caps, const LoadOptions& options) {
    // Kept for the destructor, which needs the same capabilities to destroy both documents.
    caps_ = caps;
    step_to_end(part_, caps, options);
}

void ToolDocument::load_both(const GlCaps& caps, const LoadOptions& options) {
    caps_ = caps;
    step_to_end(DocPart::loading_screen, caps, options);
    step_to_end(DocPart::demo, caps, options);
}

}  // namespace qv
