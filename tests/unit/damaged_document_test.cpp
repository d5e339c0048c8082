// Damaged documents: the sample demo's document with bytes changed, cut out,
// repeated or replaced by extreme numbers is loaded item by item, its
// Variables evaluated and its generated meshes updated at several times, and
// torn down. Nothing may crash, read out of bounds (sanitizer build) or hang.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "core/log.h"
#include "display/gl_caps.h"
#include "display/gl_setup.h"
#include "genmesh/genmesh.h"
#include "loader/loader.h"
#include "core/variable.h"
#include "support/loaded_document.h"
#include "support/process.h"

namespace qv {
namespace {

void quiet(const char*, void*) {}

// One damaged copy of `text`: a few edits at positions drawn from `rng`
// (the engine's raw output only, so every platform makes the same copies).
std::string damage(const std::string& text, std::mt19937& rng) {
    static const char kBytes[] = "<>/=\"0123456789-.e abc";
    static const char* const kNumbers[] = {"99999999999", "-1", "1e38", "nan", "-2147483648",
                                           "4294967296", "0", "255", "65535", "-0.5"};
    std::string s = text;
    const unsigned edits = 1 + rng() % 3;
    for (unsigned e = 0; e < edits && !s.empty(); ++e) {
        const std::size_t p = rng() % s.size();
        switch (rng() % 4) {
            case 0: s[p] = kBytes[rng() % (sizeof kBytes - 1)]; break;
            case 1: s.erase(p, 1 + rng() % 50); break;
            case 2: {
                const std::size_t q = rng() % s.size();
                s.insert(p, s.substr(q, 1 + rng() % 200));
                break;
            }
            default: s.insert(p, kNumbers[rng() % (sizeof kNumbers / sizeof kNumbers[0])]); break;
        }
    }
    return s;
}

void load_and_use(const std::string& text) {
    DemoLoader loader;
    const GlCaps caps{};
    const LoadOptions options{};
    load_document(loader, text.c_str());
    int steps = 0;
    while (step_loader(loader, nullptr, caps, options) < 100) {
        ASSERT_LT(++steps, 1000000) << "the loader does not finish";
    }
    Demo& demo = *loader.demo;
    for (std::uint32_t t : {0u, 1234u, 6999u, 4294967295u}) {
        for (std::size_t n = 1; n <= demo.variables.count(); ++n) {
            if (Variable* v = demo.variables.at(n)) (void)evaluate_variable(*v, t);
        }
        for (std::size_t n = 1; n <= demo.genmeshes.count(); ++n) {
            update_genmesh(demo.genmeshes, demo.variables, static_cast<std::uint16_t>(n), t);
        }
    }
    destroy_document(loader, caps);
}

TEST(DamagedDocument, SampleDemoWithDamageLoadsAndTearsDown) {
    const std::string text = qvtest::read_file(std::string(QV_SOURCE_DIR) + "/demo/demo.xml");
    ASSERT_FALSE(text.empty());
    set_log_sink(&quiet, nullptr);
    {
        // The undamaged document has something to work on.
        qvtest::LoadedDocument whole(text);
        EXPECT_GT(whole.demo().variables.count(), 10u);
        EXPECT_GT(whole.demo().genmeshes.count(), 0u);
    }
    std::mt19937 rng(20261215u);
    for (int i = 0; i < 300; ++i) {
        const std::string copy = damage(text, rng);
        SCOPED_TRACE("damaged copy " + std::to_string(i));
        load_and_use(copy);
        if (HasFatalFailure()) break;
    }
    set_log_sink(nullptr, nullptr);
}

}  // namespace
}  // namespace qv
