/*
 * Looks up built-in files by exact name; entries with null data are skipped, so they count as
 * missing.
 */
#include "launcher/embedded.h"

namespace qv {

const EmbeddedFile* find_embedded_file(std::string_view name) {
    for (std::size_t i = 0; i < kEmbeddedFileCount; ++i) {
        if (kEmbeddedFiles[i].data != nullptr && name == kEmbeddedFiles[i].name) {
            return &kEmbeddedFiles[i];
        }
    }
    return nullptr;
}

}  // namespace qv
