#include "document_walk.h"

#include "core/variable.h"
#include "fuzz_support.h"
#include "genmesh/genmesh.h"
#include "texture/dynamic_texture.h"
#include "tool/document.h"

namespace qvfuzz {

void exercise_demo(qv::Demo& demo) {
    // Times in hundredths of a second: the start, within the first clips,
    // the end of the track index and the largest time.
    static constexpr qv::DemoTime kTimes[] = {0u, 150u, 6999u, 72000u, 0xFFFFFFFFu};
    for (const qv::DemoTime t : kTimes) {
        float sum = 0.0f;
        for (std::size_t n = 1; n <= demo.variables.count(); ++n) {
            sum += qv::evaluate_variable(*demo.variables.at(n), t);
        }
        value_sink = sum;
        for (std::size_t n = 1; n <= demo.genmeshes.count(); ++n) {
            qv::update_genmesh(demo.genmeshes, demo.variables, static_cast<std::uint16_t>(n), t);
            touch_mesh(demo.genmeshes.at(n)->mesh);
        }
    }
    for (const qv::DemoTime t : {1u, 2500u, 0xFFFFFFFFu}) {
        for (std::size_t n = 1; n <= demo.effects.count(); ++n) {
            qv::dynamic_texture_update(static_cast<std::uint32_t>(n), demo.effects, demo.variables, t, false);
        }
    }
    for (std::size_t n = 1; n <= demo.models.count(); ++n) touch_mesh(demo.models.at(n)->mesh);
}

void load_and_exercise(const char* path) {
    qv::ToolDocument document;
    std::string error;
    if (!document.open(path, qv::DocPart::demo, error)) return;
    qv::LoadOptions options;
    options.keep_pixels = 1;  // as "qvtool textures" loads: the images stay in the records
    document.load_both(qv::GlCaps{}, options);
    exercise_demo(document.demo(qv::DocPart::loading_screen));
    exercise_demo(document.demo(qv::DocPart::demo));
}

}  // namespace qvfuzz
