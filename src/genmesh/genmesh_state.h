#pragma once
// Generator state of each Genmesh type. The mesh arrays of a Genmesh point into
// the vectors held here.
#include <array>
#include <cstdint>
#include <variant>
#include <vector>

#include "core/rand31.h"

namespace qv {

enum GenmeshType : std::uint8_t {
    GENMESH_WATER = 0,
    GENMESH_RIPPLE = 1,
    GENMESH_FAN = 2,
    GENMESH_CONE = 3,
    GENMESH_BAND = 4,
};

// The 30 x 30 grid shared by the water surface and the ripple.
constexpr int kGridSide = 30;
constexpr int kGridVertices = kGridSide * kGridSide;     // 900
constexpr int kGridIndices = 2 * 29 * 29 * 3;             // 5046

struct GridStorage {
    std::vector<float> positions;   // 3 per vertex
    std::vector<float> texcoords;   // 2 per vertex; both coordinate sets view it
    std::vector<float> normals;     // 3 per vertex
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> normal_uses;  // scratch for compute_normals
};

struct WaterState {
    using Field = std::array<std::int32_t, kGridVertices>;
    std::array<Field, 3> fields{};  // storage; roles by index below
    int older = 0;
    int previous = 1;
    int current = 2;
    std::int32_t last_step = 0;
    Rand31 random{1};  // disturbance positions
    GridStorage grid;
};

struct RippleState {
    float last_value = -1.0f;
    GridStorage grid;
};

constexpr int kFanVertices = 256;
constexpr int kFanIndices = 765;

struct FanState {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> normal_uses;
};

// Largest rim segment count whose vertex count (segments + 1) fits the 16-bit
// vertex count and whose indices fit 16 bits.
constexpr std::int32_t kConeMaxSegments = 65534;

struct ConeState {
    std::int32_t segments = -1;  // in use; -1 before the first update
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> texcoords;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> normal_uses;
};

// One segment of the winding band's track: 100 units along the tunnel with up
// to four bends, each turning the heading (64ths of a turn) step by step.
struct TrackSegment {
    std::uint16_t heading = 0;  // used modulo 64
    std::uint8_t bend_count = 0;  // 0..4
    std::array<std::uint16_t, 4> bend_positions{};  // 1..98, increasing
    std::array<std::int16_t, 4> turns{};  // -16..15, never 0
};

constexpr int kTrackSegments = 40;
using TrackLayout = std::array<TrackSegment, kTrackSegments>;

// One band piece: 20 vertices and 30 indices. A band stops adding pieces
// before its vertex count would leave 16 bits.
constexpr int kPieceVertices = 20;
constexpr int kPieceIndices = 30;
constexpr int kBandMaxPieces = 65535 / kPieceVertices;  // 3276

struct BandState {
    TrackLayout segments{};
    std::int32_t seed = 0;
    // The vertex block, kept while large enough: positions and normals (3 floats
    // a vertex) and indices, sized for every piece of the layout.
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::uint16_t> indices;
    std::size_t block_bytes = 0;  // 24 bytes a vertex + 2 bytes an index
};

// Unknown types: a -1 marker and nothing else.
struct EmptyState {
    std::int32_t marker = -1;
};

struct GenmeshState {
    std::variant<EmptyState, WaterState, RippleState, FanState, ConeState, BandState> data;
};

// Fills the band's segments for seed s: seeds 1, 2 and 3 copy the fixed
// layouts, any other seed generates a layout from the seeded generator. Drops
// the vertex block.
void init_band_segments(BandState& band, std::int32_t seed);

// The fixed layouts for seeds 1, 2 and 3 (index 0, 1, 2).
const TrackLayout& fixed_band_layout(int index);

// Band pieces a layout needs: per segment, bend count + 1 + the sum of |turns|.
std::int64_t band_piece_count(const TrackLayout& segments);

}  // namespace qv
