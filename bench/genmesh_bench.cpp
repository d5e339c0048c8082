// Per-frame cost of the generated-mesh updates.
#include <benchmark/benchmark.h>

#include "core/cos_table.h"
#include "genmesh/genmesh.h"
#include "genmesh/genmesh_state.h"

namespace qv {
namespace {

Genmesh made(std::uint8_t type) {
    cos_table();  // built on first use: not part of the timing
    Genmesh g;
    g.type = type;
    genmesh_create(g);
    return g;
}

// Water: one simulation step per update (p0 advances by one) plus normals.
void BM_GenmeshWaterStep(benchmark::State& state) {
    Genmesh g = made(0);
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f;
        if (t > 1e6f) t = 1.0f;
        genmesh_update(g, {t, 0, 0, 0});
        benchmark::DoNotOptimize(g.mesh.normals[3]);
    }
}
BENCHMARK(BM_GenmeshWaterStep);

// Water between steps: interpolation and normals only.
void BM_GenmeshWaterInterpolate(benchmark::State& state) {
    Genmesh g = made(0);
    genmesh_update(g, {1.0f, 0, 0, 0});
    float c = 0.0f;
    for (auto _ : state) {
        c = c > 0.8f ? 0.1f : c + 0.1f;
        genmesh_update(g, {1.0f + c, 0, 0, 0});
        benchmark::DoNotOptimize(g.mesh.normals[3]);
    }
}
BENCHMARK(BM_GenmeshWaterInterpolate);

// Ripple: a changed phase on every update, so it always recomputes.
void BM_GenmeshRipple(benchmark::State& state) {
    Genmesh g = made(1);
    float p = 0.0f;
    for (auto _ : state) {
        p += 0.05f;
        if (p > 100.0f) p = 0.0f;
        genmesh_update(g, {p, 0, 0, 0});
        benchmark::DoNotOptimize(g.mesh.normals[3]);
    }
}
BENCHMARK(BM_GenmeshRipple);

void BM_GenmeshFan(benchmark::State& state) {
    Genmesh g = made(2);
    float p = 0.0f;
    for (auto _ : state) {
        p += 0.001f;
        genmesh_update(g, {p, 1.0f, 0, 0});
        benchmark::DoNotOptimize(g.mesh.normals[3]);
    }
}
BENCHMARK(BM_GenmeshFan);

// Cone at a fixed segment count (no reallocation).
void BM_GenmeshCone(benchmark::State& state) {
    Genmesh g = made(3);
    const float segments = static_cast<float>(state.range(0));
    for (auto _ : state) {
        genmesh_update(g, {segments, 2.0f, 0.6f, 0});
        benchmark::DoNotOptimize(g.mesh.normals[3]);
    }
}
BENCHMARK(BM_GenmeshCone)->Arg(64)->Arg(1024);

// Winding band over the whole track with each fixed layout and a generated one.
void BM_GenmeshBand(benchmark::State& state) {
    Genmesh g = made(4);
    const float seed = static_cast<float>(state.range(0));
    genmesh_update(g, {0.0f, 1.0f, seed, 2.0f});
    float window = 0.5f;
    for (auto _ : state) {
        window = window > 0.99f ? 0.5f : window + 0.001f;
        genmesh_update(g, {0.0f, window, seed, 2.0f});
        benchmark::DoNotOptimize(g.mesh.positions[3]);
    }
    state.counters["vertices"] = g.mesh.vertex_count;
}
BENCHMARK(BM_GenmeshBand)->Arg(1)->Arg(2)->Arg(3)->Arg(12345);

// The largest band a layout can ask for: four bends of 16 steps in every
// segment (2760 pieces, 55200 vertices), all visible.
void BM_GenmeshBandLargest(benchmark::State& state) {
    Genmesh g = made(4);
    BandState& band = std::get<BandState>(g.state->data);
    for (TrackSegment& s : band.segments) {
        s.bend_count = 4;
        s.bend_positions = {10, 30, 50, 70};
        s.turns = {-16, -16, -16, -16};
    }
    band.seed = 77;
    for (auto _ : state) {
        genmesh_update(g, {0.0f, 1.0f, 77.0f, 2.0f});
        benchmark::DoNotOptimize(g.mesh.positions[3]);
    }
    state.counters["vertices"] = g.mesh.vertex_count;
}
BENCHMARK(BM_GenmeshBandLargest);

}  // namespace
}  // namespace qv
