#include "tool/document.h"

#include <algorithm>
#include <vector>

#include "core/file_read.h"
#include "package/package.h"
#include "tool/source.h"

namespace qv {

ToolDocument::~ToolDocument() {
    destroy_document(loading_, caps_);
    destroy_document(demo_, caps_);
    if (package_ != nullptr) std::fclose(package_);
}

bool ToolDocument::open(const char* path, DocPart part, std::string& error) {
    part_ = part;
    std::vector<char> bytes;
    if (!read_whole_file(path, bytes)) {
        error = std::string("cannot read '") + path + "'";
        return false;
    }
    if (has_package_signature(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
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
    while (step_loader(l, package_, caps, options) < 100) {
    }
    finish_document(l, options);
}

void ToolDocument::load(const GlCaps& caps, const LoadOptions& options) {
    caps_ = caps;
    step_to_end(part_, caps, options);
}

void ToolDocument::load_both(const GlCaps& caps, const LoadOptions& options) {
    caps_ = caps;
    step_to_end(DocPart::loading_screen, caps, options);
    step_to_end(DocPart::demo, caps, options);
}

}  // namespace qv
