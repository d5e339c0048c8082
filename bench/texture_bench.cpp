// Speed of the texture generators on one core: layers, procedural operators
// and the per-frame dynamic textures.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cos_table.h"
#include "texture/cell_masks.h"
#include "texture/dynamic_texture.h"
#include "texture/layer.h"
#include "texture/procedural.h"

namespace {

using namespace qv;

// The shared tables are built on first use; build them before timing.
void tables() {
    // Only the calls matter; cos_table() fills its static table the first time and just returns it
    // afterwards.
    cos_table();
    cell_masks();
}

void BM_Layer(benchmark::State& state) {
    tables();
    const auto type = static_cast<std::uint32_t>(state.range(0));
    std::vector<float> p(kLayerParams, 0.0f);
    // One row per layer type, indexed by the benchmark argument, so the 0 to 5 range below must
    // match the six rows. Slots a row leaves out are zero.
    const float params[6][11] = {
        {0.9f, 0.5f, 0.2f},
        {1.0f, 0.8f, 0.6f, 3.0f, 5.0f},
        {1.0f, 0.5f, 0.0f, 0.0f, 0.25f, 1.0f, 1.3f, 20.0f},
        {1.0f, 0.9f, 0.8f, 3.0f, 17.0f, 0.5f},
        {0.8f, 0.3f, 0.2f, 0.7f, 0.7f, 0.7f, 8.0f, 4.0f, 3.0f, 3.0f, 32.0f},
        {1.0f, 1.0f, 1.0f, 99.0f},
    };
    // This copy needs kLayerParams to be at least 11.
    for (int i = 0; i < 11; ++i) p[i] = params[type][i];
    std::vector<std::uint8_t> img(kLayerSize * kLayerSize * 3);
    for (auto _ : state) {
        layer_generate(type, p.data(), kLayerSize, img.data());
        benchmark::DoNotOptimize(img.data());
    }
}
BENCHMARK(BM_Layer)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_ProceduralOp(benchmark::State& state) {
    tables();
    const auto type = static_cast<std::uint8_t>(state.range(0));
    const int n = 256;
    const std::size_t size = static_cast<std::size_t>(n) * n * 3;
    std::vector<std::uint8_t> a(size), b(size), l(size), dst(size), scratch(size);
    // Fixed patterns wrapped to a byte, so each run sees the same input: at i = 40, a holds 280 -
    // 256 = 24, b holds 525 - 512 = 13 and l holds 5.
    for (std::size_t i = 0; i < size; ++i) {
        a[i] = static_cast<std::uint8_t>(i * 7);
        b[i] = static_cast<std::uint8_t>(i * 13 + 5);
        l[i] = static_cast<std::uint8_t>(i >> 3);
    }
    const float p[kProceduralParams] = {0.7f, 0.4f, 3.0f, 2.0f};
    for (auto _ : state) {
        procedural_apply(type, p, a.data(), b.data(), l.data(), n, dst.data(), scratch.data());
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_ProceduralOp)
    ->Arg(101)->Arg(102)->Arg(103)->Arg(104)->Arg(201)->Arg(202)->Arg(203)->Arg(204)->Arg(205)
    ->Arg(206)->Arg(207)->Arg(208)->Arg(209)->Arg(210)->Arg(255)
    ->Unit(benchmark::kMicrosecond);

void BM_DynamicTexture(benchmark::State& state) {
    tables();
    const auto type = static_cast<std::uint8_t>(state.range(0));
    const auto n = static_cast<unsigned>(state.range(1));
    const auto bpp = static_cast<unsigned>(state.range(2));
    // The state is made once and handed to each call, so whatever a generator keeps there carries
    // from one frame to the next.
    DynamicTextureStatePtr gen = dynamic_texture_init_state(type, n, n, bpp);
    std::vector<std::uint8_t> img(dynamic_texture_bytes(n, n, bpp));
    float u[kEffectParams] = {};
    float t = 100.0f;
    for (auto _ : state) {
        // Only the first parameter is advanced, one unit per frame from 100; the others start at
        // zero.
        u[0] = t;
        t += 1.0f;
        dynamic_texture_generate(type, n, n, bpp, u, gen.get(), img.data());
        benchmark::DoNotOptimize(img.data());
    }
}
// The arguments are type, side of the square texture and bpp; types 1 and 3 run at both 24 and 8.
BENCHMARK(BM_DynamicTexture)
    ->Args({0, 512, 24})->Args({1, 512, 24})->Args({2, 512, 24})->Args({3, 512, 24})->Args({4, 512, 24})
    ->Args({1, 512, 8})->Args({3, 512, 8})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
