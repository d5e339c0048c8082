#pragma once
// Image files written by the texture commands of qvtool.
#include <cstdint>
#include <optional>
#include <string>

#include "loader/doc_read.h"
#include "package/xml.h"

namespace qv {

// Writes pixels (rows top to bottom, tightly packed) by the path's ending:
// ".png" a PNG of 1..4 channels, ".ppm" a binary P6 of 3 channels, ".pgm" a
// binary P5 of 1 channel. False on another ending or a write failure.
bool write_image_file(const std::string& path, unsigned width, unsigned height, unsigned channels,
                      const std::uint8_t* pixels);

// The text of a document: the "demo.xmlz" entry of a package (first bytes
// "DP" 0x01), or "loading.xmlz" with loading_screen, or else the whole file.
// Nothing (with a message in *error) when it cannot be read.
std::optional<std::string> read_document_text(const char* path, bool loading_screen, std::string* error);

// The items of a document in the order the loader consumes them: the walk
// starts inside the first section; later sections named "Music" and
// "LoadingScreen" are passed over where the loader interprets them.
template <typename F>
void for_each_item(const XmlNode* root, F&& f) {
    const XmlNode* document = root != nullptr ? root->first_child : nullptr;
    const XmlNode* section = document != nullptr ? document->first_child : nullptr;
    while (section != nullptr) {
        for (const XmlNode* item = section->first_child; item != nullptr; item = item->next_sibling) f(item);
        section = section->next_sibling;
        if (section == nullptr) break;
        if (node_named(section, "Music")) {
            section = section->next_sibling;
            if (section == nullptr) break;
        }
        if (node_named(section, "LoadingScreen")) section = section->next_sibling;
    }
}

}  // namespace qv
