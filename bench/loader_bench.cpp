// Variable evaluation and loader steps.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loader/loader.h"
#include "package/package.h"
#include "tool/package_writer.h"
#include "core/variable.h"

namespace {

// Builds 16 spline segments of length 1200, 19200 in all, so time 5000 falls in segment 4,
// counting from 0. Callers get their own copy and may change its loop fields.
qv::Variable spline_variable() {
    qv::Variable v;
    v.segment_count = 16;
    for (int k = 0; k < 16; ++k) {
        v.segment_kind[k] = qv::SEGMENT_SPLINE;
        v.segment_length[k] = 1200;
        // Twelve pairs per segment: the even slots rise from 0 to 1100 in hundreds, and the odd
        // slots hold a repeatable scatter from 0 to 22. For k = 1, j = 2 the pair is 200 and (74 +
        // 11) % 23 = 16.
        for (int j = 0; j < 12; ++j) {
            v.params[k][2 * j] = static_cast<float>(100 * j);
            v.params[k][2 * j + 1] = static_cast<float>((j * 37 + k * 11) % 23);
        }
    }
    return v;
}

// Every call at a new time: no cache hits. Times sweep all 16 segments.
void BM_EvaluateSpline16(benchmark::State& state) {
    qv::Variable v = spline_variable();
    std::uint32_t t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::evaluate_variable(v, t));
        // The modulus is 19700, so the sweep also covers 500 time units past the last segment. 7
        // shares no factor with 19700, so each time in that range comes up once before one
        // repeats.
        t = (t + 7) % (16 * 1200 + 500);
    }
}
BENCHMARK(BM_EvaluateSpline16);

// The worst case: the last segment with a repeat loop to fold first.
void BM_EvaluateSpline16LastSegmentLooped(benchmark::State& state) {
    qv::Variable v = spline_variable();
    v.loop_type = qv::LOOP_REPEAT;
    // The loop covers exactly the last segment, 15 * 1200 = 18000 to 19200. Starting t at 19201
    // puts even the first call past the loop end.
    v.loop_begin = 18000.0f;
    v.loop_end = 19200.0f;
    std::uint32_t t = 19201;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::evaluate_variable(v, t));
        ++t;
    }
}
BENCHMARK(BM_EvaluateSpline16LastSegmentLooped);

void BM_EvaluateCached(benchmark::State& state) {
    qv::Variable v = spline_variable();
    // v lives outside the loop and the time stays 5000, so calls after the first repeat a request
    // this Variable has already answered.
    for (auto _ : state) benchmark::DoNotOptimize(qv::evaluate_variable(v, 5000));
}
BENCHMARK(BM_EvaluateCached);

// Each repeat adds four items, a Variable, a Light, a Scene and a Track, so 20 repeats give 80.
std::string ordinary_document(int repeats) {
    std::string doc = "<demo><s>";
    for (int i = 0; i < repeats; ++i) {
        doc += "<Variable name=\"v\"><s type=\"4\" length=\"1000\">";
        for (int j = 0; j < 24; ++j) doc += "<p>" + std::to_string(j * 10) + "</p>";
        doc += "</s><s type=\"1\" length=\"50\"><p>1</p><p>2</p></s></Variable>";
        doc += "<Light name=\"l\"><a><v value=\"1\"/><v value=\"1\"/><v value=\"1\"/></a>"
               "<d><v type=\"dynamic\" value=\"1\"/><v value=\"1\"/><v value=\"1\"/></d>"
               "<p><v value=\"1\"/><v value=\"1\"/><v value=\"1\"/></p></Light>";
        doc += "<Scene name=\"s\">";
        for (int o = 0; o < 20; ++o) {
            doc += "<o type=\"0\" object=\"1\" material=\"1\">";
            for (int k = 0; k < 12; ++k) doc += "<v type=\"float\" value=\"1.5\"/>";
            doc += "<m type=\"0\">";
            for (int k = 0; k < 12; ++k) doc += "<p type=\"float\" value=\"2\"/>";
            doc += "</m></o>";
        }
        doc += "</Scene>";
        // Track numbers run from 1 to 24 and then start again; the closing tag below must use the
        // same expression to match.
        doc += "<Track" + std::to_string(i % 24 + 1) + ">";
        for (int c = 0; c < 10; ++c) {
            doc += "<c id=\"1\" length=\"100\">";
            for (int k = 0; k < 9; ++k) doc += "<v type=\"float\" value=\"1\"/>";
            doc += "</c>";
        }
        doc += "</Track" + std::to_string(i % 24 + 1) + ">";
    }
    doc += "</s></demo>";
    return doc;
}

// Time per step over a mix of Variables, Lights, 20-object Scenes and 10-clip Tracks.
void BM_LoaderStepOrdinaryItems(benchmark::State& state) {
    const std::string doc = ordinary_document(20);
    qv::GlCaps caps;
    qv::LoadOptions options;
    std::int64_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Stepping uses up the document, so each iteration loads a fresh one while the clock is
        // stopped.
        qv::DemoLoader loader;
        qv::load_document(loader, doc.c_str());
        state.ResumeTiming();
        while (qv::step_loader(loader, nullptr, caps, options) < 100) ++items;
        state.PauseTiming();
        qv::destroy_document(loader, caps);
        state.ResumeTiming();
    }
    // Only steps that return less than 100 are counted, so the final call is timed but adds no
    // item.
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_LoaderStepOrdinaryItems)->Unit(benchmark::kMicrosecond);

// One Model step for a 20000-vertex mesh read from a package (no GL buffers).
void BM_LoaderStepModel(benchmark::State& state) {
    const unsigned v = 20000;
    // The block has 4 header bytes, 32 bytes per vertex, then three 16-bit indices for each of the
    // v - 2 triangles: 4 + 640000 + 119988 = 759992 bytes. v must not exceed 65535, or it no
    // longer fits the two count bytes.
    std::vector<std::uint8_t> block(4 + 32 * v + 2 * 3 * (v - 2), 0);
    block[0] = static_cast<std::uint8_t>(v);
    block[1] = static_cast<std::uint8_t>(v >> 8);
    block[2] = 1;
    for (unsigned i = 0; i < v; ++i) {
        for (unsigned c = 0; c < 12; ++c) block[4 + 12 * i + c] = static_cast<std::uint8_t>(i * 7 + c);
    }
    for (unsigned t = 0; t + 2 < v; ++t) {
        const std::uint16_t idx[3] = {static_cast<std::uint16_t>(t), static_cast<std::uint16_t>(t + 1),
                                      static_cast<std::uint16_t>(t + 2)};
        for (int k = 0; k < 3; ++k) {
            block[4 + 32 * v + 6 * t + 2 * k] = static_cast<std::uint8_t>(idx[k]);
            block[4 + 32 * v + 6 * t + 2 * k + 1] = static_cast<std::uint8_t>(idx[k] >> 8);
        }
    }
    const auto entry = qv::compress_entry(block.data(), block.size());
    // mkdtemp writes the final name over the X characters, so this must be a writable array, and
    // dir points into it.
    char dir_template[] = "/tmp/qvbenchXXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr || !entry) {
        state.SkipWithError("setup failed");
        return;
    }
    const std::string src = std::string(dir) + "/";
    std::FILE* out = std::fopen((src + "big.mdl").c_str(), "wb");
    std::fwrite(entry->data(), 1, entry->size(), out);
    std::fclose(out);
    qv::PackageSourceList list;
    list.add("big.mdl", src);
    const std::string pkg = src + "b.dpk";
    qv::write_package(list, pkg.c_str());
    std::FILE* f = std::fopen(pkg.c_str(), "rb");
    qv::GlCaps caps;
    qv::LoadOptions options;
    for (auto _ : state) {
        state.PauseTiming();
        qv::DemoLoader loader;
        qv::load_document(loader, "<d><s><Model filename=\"big.mdl\"/></s></d>");
        state.ResumeTiming();
        qv::step_loader(loader, f, caps, options);
        state.PauseTiming();
        qv::destroy_document(loader, caps);
        state.ResumeTiming();
    }
    std::fclose(f);
    // The directory goes last, since remove() takes a directory only when it is empty.
    std::remove(pkg.c_str());
    std::remove((src + "big.mdl").c_str());
    std::remove(dir);
}
BENCHMARK(BM_LoaderStepModel)->Unit(benchmark::kMillisecond);

}  // namespace
