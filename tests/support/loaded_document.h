#pragma once
// A document loaded to the end the way the player loads it, without GL, and
// torn down with the object.
#include <cstddef>
#include <string>

#include "display/gl_caps.h"
#include "loader/loader.h"

namespace qvtest {

struct LoadedDocument {
    qv::DemoLoader loader;
    qv::GlCaps caps{};
    qv::LoadOptions options{};

    explicit LoadedDocument(const std::string& text) {
        qv::load_document(loader, text.c_str());
        while (qv::step_loader(loader, nullptr, caps, options) < 100) {
        }
    }
    ~LoadedDocument() { qv::destroy_document(loader, caps); }
    LoadedDocument(const LoadedDocument&) = delete;
    LoadedDocument& operator=(const LoadedDocument&) = delete;

    qv::Demo& demo() { return *loader.demo; }
    // Track n, 1-based.
    qv::Track& track(int n) { return demo().timeline->tracks[static_cast<std::size_t>(n - 1)]; }
};

}  // namespace qvtest
