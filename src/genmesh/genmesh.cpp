// The five mesh generators: creation, per-update recomputation and release,
// and the shared smooth-normal computation.
#include "genmesh/genmesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "core/cos_table.h"
#include "genmesh/genmesh_state.h"
#include "genmesh/genmesh_math.h"

namespace qv {

// Builds meshes from animated numbers and recomputes them on demand. genmesh_create picks one
// state type by g.type, genmesh_update cleans the parameters and dispatches on the state actually
// held, and genmesh_release drops both. The Mesh only views vectors owned by that state, so a
// generator that replaces its vectors must store the new pointers in the mesh. Water, ripple and
// fan get their topology at creation; cone and band stay empty until their first update. All but
// the band derive normals from the finished positions through compute_normals_with.
void GenmeshStateDeleter::operator()(GenmeshState* state) const { delete state; }

// Truncates toward zero, so 5.9 gives 5 and -0.9 gives 0. Converting a NaN or an out-of-range
// double to an integer is undefined in C++, so NaN becomes 0 and the two ends saturate before the
// cast.
std::int32_t trunc_to_i32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

// The factor is 4096 / (2 pi), which makes a full turn 4096 table steps. An angle of 1.0 lands on
// step 651; the fraction is dropped, so nearby angles can share one value.
float table_cos(double x) { return cos_step(trunc_to_i32(x * 651.8986469)); }

// Uses sin(x) = cos(x - pi/2), so both functions read the same table with the same step size.
float table_sin(double x) { return table_cos(x - 1.570796327); }

namespace {

// ---------------------------------------------------------------- normals --

void compute_normals_with(Mesh& mesh, std::vector<std::uint32_t>& uses) {
    if (mesh.positions == nullptr || mesh.normals == nullptr) return;
    const std::size_t vertices = mesh.vertex_count;
    float* const normals = mesh.normals;
    const float* const p = mesh.positions;
    // The face loop accumulates with +=, so sums left from the previous update must go first.
    // Clearing happens before the index check, so a mesh without indices ends up with zero
    // normals.
    for (std::size_t i = 0; i < vertices * 3; ++i) normals[i] = 0.0f;
    uses.assign(vertices, 0);
    if (mesh.indices == nullptr) return;

    const std::uint32_t triangles = mesh.index_count / 3;
    const std::uint16_t* idx = mesh.indices;
    for (std::uint32_t t = 0; t < triangles; ++t, idx += 3) {
        const std::size_t i0 = idx[0], i1 = idx[1], i2 = idx[2];
        if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
        const float* a = p + 3 * i0;
        const float* b = p + 3 * i1;
        const float* c = p + 3 * i2;
        // The face normal is the cross product (a - b) x (b - c). Its sign follows the index
        // order, so reversing a triangle's winding flips its contribution.
        const float ux = a[0] - b[0], uy = a[1] - b[1], uz = a[2] - b[2];
        const float vx = b[0] - c[0], vy = b[1] - c[1], vz = b[2] - c[2];
        float nx = uy * vz - uz * vy;
        float ny = uz * vx - ux * vz;
        float nz = ux * vy - uy * vx;
        float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A degenerate triangle has a cross product near zero. Dividing by 1 instead leaves its
        // tiny contribution as it is and avoids a division by zero, though the triangle still
        // counts as a use.
        if (length < 0.001f) length = 1.0f;
        nx = nx / length;
        ny = ny / length;
        nz = nz / length;
        for (const std::size_t v : {i0, i1, i2}) {
            normals[3 * v] += nx;
            normals[3 * v + 1] += ny;
            normals[3 * v + 2] += nz;
            ++uses[v];
        }
    }
    for (std::size_t v = 0; v < vertices; ++v) {
        if (uses[v] > 1) {
            const float n = static_cast<float>(uses[v]);
            normals[3 * v] /= n;
            normals[3 * v + 1] /= n;
            normals[3 * v + 2] /= n;
        }
    }
}

// ------------------------------------------------------------------- grid --

void create_grid(GridStorage& g, Mesh& mesh) {
    g.positions.assign(kGridVertices * 3, 0.0f);
    g.texcoords.assign(kGridVertices * 2, 0.0f);
    g.normals.assign(kGridVertices * 3, 0.0f);
    g.indices.assign(kGridIndices, 0);
    for (int i = 0; i < kGridSide; ++i) {
        for (int k = 0; k < kGridSide; ++k) {
            const int v = kGridSide * i + k;
            g.positions[3 * v] = static_cast<float>(i);
            g.positions[3 * v + 2] = static_cast<float>(k);
            // The scale is 1/30, so the last row or column (29) gets about 0.967 rather than 1.
            g.texcoords[2 * v] = static_cast<float>(i) * 0.033333335f;
            g.texcoords[2 * v + 1] = static_cast<float>(k) * 0.033333335f;
        }
    }
    std::size_t n = 0;
    // The first pass stores one half of each cell and the second pass the other. The offset 31 is
    // one row plus one column, so both halves share the diagonal v to v + 31 and wind the same
    // way. The literals 30 and 31 only fit a grid side of 30.
    for (int i = 0; i < kGridSide - 1; ++i) {
        for (int k = 0; k < kGridSide - 1; ++k) {
            const int v = kGridSide * i + k;
            g.indices[n++] = static_cast<std::uint16_t>(v);
            g.indices[n++] = static_cast<std::uint16_t>(v + 1);
            g.indices[n++] = static_cast<std::uint16_t>(v + 31);
        }
    }
    for (int i = 0; i < kGridSide - 1; ++i) {
        for (int k = 0; k < kGridSide - 1; ++k) {
            const int v = kGridSide * i + k;
            g.indices[n++] = static_cast<std::uint16_t>(v);
            g.indices[n++] = static_cast<std::uint16_t>(v + 31);
            g.indices[n++] = static_cast<std::uint16_t>(v + 30);
        }
    }
    mesh.vertex_count = kGridVertices;
    mesh.index_count = kGridIndices;
    mesh.texcoord_sets = 2;
    mesh.positions = g.positions.data();
    // Both coordinate sets hold the same values: they share one array.
    mesh.texcoords[0] = g.texcoords.data();
    mesh.texcoords[1] = g.texcoords.data();
    mesh.texcoords[2] = nullptr;
    mesh.normals = g.normals.data();
    mesh.indices = g.indices.data();
}

// ------------------------------------------------------------------ water --

void update_water(WaterState& w, Mesh& mesh, float p0) {
    const double p = p0;
    // A jump of two steps or more resynchronises without simulating.
    if (p >= static_cast<double>(w.last_step) + 2.0 || p <= static_cast<double>(w.last_step) - 2.0) {
        w.last_step = trunc_to_i32(p);
    }
    if (p >= static_cast<double>(w.last_step) + 1.0) {
        // The copy must come before the index swap: the storage of the previous field is about to
        // be overwritten with the new one, yet the blend below still needs its old values.
        w.fields[w.older] = w.fields[w.previous];
        const int old_previous = w.previous;
        w.previous = w.current;
        w.current = old_previous;

        const WaterState::Field& prev = w.fields[w.previous];
        WaterState::Field& next = w.fields[w.current];  // holds the field two steps back
        // Neighbours come from prev while next is read and written one cell at a time, so the step
        // can run in place. The first and last rows are skipped because they lack a neighbour
        // above or below. Column ends read across into adjacent rows, and their results are
        // discarded by the loop that follows.
        for (int cell = kGridSide; cell < kGridVertices - kGridSide; ++cell) {
            const std::int64_t around = static_cast<std::int64_t>(prev[cell - 1]) + prev[cell + 1] +
                                        prev[cell - kGridSide] + prev[cell + kGridSide];
            std::int64_t value = (around >> 1) - next[cell];
            // Damps by 1/32, with the shift rounding down. Small positive values therefore pass
            // unchanged, while negative ones move at least 1 toward zero: -6 >> 5 is -1, giving
            // -5.
            value -= value >> 5;
            // Only the upper side is limited; troughs have no matching lower bound.
            if (value > 4) value = 4;  // anything above 4.8
            next[cell] = static_cast<std::int32_t>(value);
        }
        for (int row = 0; row < kGridSide; ++row) {
            next[kGridSide * row] = 0;
            next[kGridSide * row + kGridSide - 1] = 0;
        }
        // Drops go into the previous field after the new one is computed, so they act on the next
        // step as the subtracted two-steps-back term. In still water a drop of -6 then gives 0 -
        // (-6) = 6, which is limited to 4, and the trough rebounds as a crest.
        WaterState::Field& disturbed = w.fields[w.previous];
        static constexpr std::int32_t kDrops[4] = {-6, -5, -6, -5};
        for (const std::int32_t drop : kDrops) {
            const double r = static_cast<double>(w.random.next());
            // Multiplying by 225 / 2^29 maps 0 .. 2^31 onto 0 .. 900, so r = 2^29 selects cell
            // 225. The clamp below keeps the top end inside the field. Two drops may hit the same
            // cell, and then the later one stays.
            std::int32_t cell = static_cast<std::int32_t>(r * 225.0 * (1.0 / 536870912.0));
            if (cell > kGridVertices - 1) cell = kGridVertices - 1;
            disturbed[cell] = drop;
        }
        w.last_step = trunc_to_i32(p);
    }

    // Measures how far p0 lies from the last step. A small move backwards also counts as distance:
    // with last_step 10, p0 = 8.5 gives 1.5, reduced to 0.5, so the blend weight stays within 0 ..
    // 1.
    float c = std::fabs(p0 - static_cast<float>(w.last_step));
    if (c > 1.0f) c = c - std::floor(c);
    const WaterState::Field& older = w.fields[w.older];
    const WaterState::Field& previous = w.fields[w.previous];
    const WaterState::Field& current = w.fields[w.current];
    float* pos = w.grid.positions.data();
    for (int v = 0; v < kGridVertices; ++v) {
        // At c = 0 the height is the mean of older and previous, at c = 1 the mean of previous and
        // current. The next step shifts the fields down by one, so motion carries on across the
        // step boundary apart from newly added drops.
        pos[3 * v + 1] = 0.2f * (0.5f * (1.0f - c) * static_cast<float>(older[v]) +
                                 0.5f * static_cast<float>(previous[v]) +
                                 0.5f * c * static_cast<float>(current[v]));
    }
    compute_normals_with(mesh, w.grid.normal_uses);
}

// ----------------------------------------------------------------- ripple --

void update_ripple(RippleState& s, Mesh& mesh, float p0) {
    // Skips changes below 0.01 to save the recomputation. last_value is left alone on a skip, so
    // slow drift adds up until it passes the threshold instead of being lost.
    if (!(static_cast<double>(std::fabs(p0 - s.last_value)) >= 0.01)) return;
    s.last_value = p0;
    float* pos = s.grid.positions.data();
    for (int i = 0; i < kGridSide; ++i) {
        for (int k = 0; k < kGridSide; ++k) {
            const int a = i - 15;
            const int b = k - 15;
            const int d2 = a * a + b * b;
            float y = 0.0f;
            // Waves exist only within radius 14 of grid point (15, 15), and the rest is flat. The
            // amplitude falls from 1.4 at the centre to 0 at the rim, so there is no ledge. For i
            // = 18, k = 19 the radius is 5, the amplitude 0.9 and the phase 5 - p0, which moves
            // crests outward as p0 grows.
            if (d2 <= 196) {
                const float r = std::sqrt(static_cast<float>(d2));
                y = (14.0f - r) * 0.1f * table_cos(r - p0);
            }
            pos[3 * (kGridSide * i + k) + 1] = y;
        }
    }
    compute_normals_with(mesh, s.grid.normal_uses);
}

// -------------------------------------------------------------------- fan --

void create_fan(FanState& s, Mesh& mesh) {
    s.positions.assign(kFanVertices * 3, 0.0f);
    s.normals.assign(kFanVertices * 3, 0.0f);
    s.indices.assign(kFanIndices, 0);
    std::size_t n = 0;
    for (int i = 1; i <= 254; ++i) {
        s.indices[n++] = 0;
        s.indices[n++] = static_cast<std::uint16_t>(i);
        s.indices[n++] = static_cast<std::uint16_t>(i + 1);
    }
    // The loop ends with triangle (0, 254, 255). This last one joins vertex 255 back to vertex 1
    // and closes the ring.
    s.indices[n++] = 0;
    s.indices[n++] = 255;
    s.indices[n++] = 1;
    mesh.vertex_count = kFanVertices;
    mesh.index_count = kFanIndices;
    mesh.texcoord_sets = 0;
    mesh.positions = s.positions.data();
    mesh.normals = s.normals.data();
    mesh.indices = s.indices.data();
}

// Places vertex i at angle p0 * i with a radius that grows with i, leaving vertex 0 at the origin.
// The second cosine is shifted by a quarter turn, so e is about -sin(angle). With p0 = 0, c is 1
// and e about 0, and the points line up along x at p1 + i + 1.
void update_fan(FanState& s, Mesh& mesh, float p0, float p1) {
    float* pos = s.positions.data();
    for (int i = 1; i < kFanVertices; ++i) {
        const float fi = static_cast<float>(i);
        const float angle = p0 * fi;
        const float c = table_cos(angle);
        const float e = table_cos(static_cast<double>(angle) + 1.5707963266);
        pos[3 * i] = (p1 + fi + c) * c;
        pos[3 * i + 1] = (fi + p1 + e) * e;
        pos[3 * i + 2] = 0.0f;
    }
    compute_normals_with(mesh, s.normal_uses);
}

// ------------------------------------------------------------------- cone --

void update_cone(ConeState& s, Mesh& mesh, float p0, float p1, float p2) {
    // At least 3 segments are needed to enclose a volume. Fractions are cut, so p0 = 5.9 gives 5,
    // and huge values saturate in trunc_to_i32 before the upper limit applies.
    std::int32_t n = 3;
    if (p0 > 3.0f) n = trunc_to_i32(p0);
    if (n > kConeMaxSegments) n = kConeMaxSegments;

    if (n != s.segments) {
        s.segments = n;
        const std::size_t vertices = static_cast<std::size_t>(n) + 1;
        const std::size_t indices = 3 * static_cast<std::size_t>(n);
        // Fresh arrays: a smaller cone gives the memory of a larger one back.
        s.positions = std::vector<float>(vertices * 3, 0.0f);
        s.normals = std::vector<float>(vertices * 3, 0.0f);
        s.texcoords = std::vector<float>(vertices * 2, 0.0f);
        s.indices = std::vector<std::uint16_t>(indices, 0);
        mesh.line_indices = {};
        for (std::int32_t i = 1; i <= n; ++i) {
            const std::size_t t = 3 * static_cast<std::size_t>(i - 1);
            s.indices[t] = 0;
            s.indices[t + 1] = static_cast<std::uint16_t>(i);
            s.indices[t + 2] = static_cast<std::uint16_t>(i + 1);
        }
        // The loop gives the last triangle the third index n + 1, which does not exist. Replacing
        // it with 1 closes the rim: n = 3 yields (0,1,2), (0,2,3), (0,3,1).
        s.indices[indices - 1] = 1;
        mesh.vertex_count = static_cast<std::uint16_t>(vertices);
        mesh.index_count = static_cast<std::uint32_t>(indices);
        mesh.texcoord_sets = 1;
        mesh.positions = s.positions.data();
        mesh.normals = s.normals.data();
        mesh.texcoords[0] = s.texcoords.data();
        mesh.texcoords[1] = nullptr;
        mesh.texcoords[2] = nullptr;
        mesh.indices = s.indices.data();
    }

    float* pos = s.positions.data();
    float* uv = s.texcoords.data();
    pos[0] = pos[1] = pos[2] = 0.0f;
    uv[0] = uv[1] = 0.5f;
    // p1 is the slanted side and p2 the angle from the axis, so rim radius and depth are the two
    // legs of a right triangle. A side of 2 at 30 degrees gives radius 1 and depth about 1.73,
    // with the rim at y = -1.73.
    const float rho = static_cast<float>(std::sin(static_cast<double>(p2)) * p1);
    const float depth = static_cast<float>(std::cos(static_cast<double>(p2)) * p1);
    for (std::int32_t i = 1; i <= n; ++i) {
        const double alpha = 6.283185307179586 * i / n;
        const double ca = std::cos(alpha);
        const double sa = std::sin(alpha);
        pos[3 * i] = static_cast<float>(rho * ca);
        pos[3 * i + 1] = -depth;
        pos[3 * i + 2] = static_cast<float>(rho * sa);
        // Maps the rim to a circle of radius 0.5 around the texture centre, where the tip sits. A
        // vertex at a quarter turn has ca = 0 and sa = 1, giving (0.5, 1).
        uv[2 * i] = static_cast<float>((ca + 1.0) * 0.5);
        uv[2 * i + 1] = static_cast<float>((sa + 1.0) * 0.5);
    }
    compute_normals_with(mesh, s.normal_uses);
}

// ------------------------------------------------------------------- band --

struct BandWriter {
    BandState& band;
    Mesh& mesh;
    std::size_t capacity;  // pieces the block holds
    std::size_t pieces = 0;
    float inner;
    float window_start;
    float window_end;
    float length;  // L

    bool inside(float f) const { return window_start < f && f < window_end; }

    // Writes one block spanning heading to heading + 1 in 64ths of a turn, from radius inner out
    // to 10, where no wall is drawn. Heading 0 points along +y. Track units become 0.1 in z and
    // run toward negative z: z0 = 100 with run 1 covers -10 to -10.1. Once capacity is reached,
    // further blocks are dropped.
    void piece(std::int32_t heading, std::int32_t z0, std::int32_t run) {
        if (pieces >= capacity) return;
        const float theta1 = static_cast<float>(heading) * 6.2831855f / 64.0f;
        const float theta2 = static_cast<float>(heading + 1) * 6.2831855f / 64.0f;
        const float s1 = table_sin(theta1), c1 = table_cos(theta1);
        const float s2 = table_sin(theta2), c2 = table_cos(theta2);
        const float front = -static_cast<float>(z0) * 0.1f;
        const float back = -static_cast<float>(z0 + run) * 0.1f;
        const float r = inner;
        const float in1[2] = {r * s1, r * c1}, in2[2] = {r * s2, r * c2};
        const float out1[2] = {10.0f * s1, 10.0f * c1}, out2[2] = {10.0f * s2, 10.0f * c2};
        struct Corner {
            const float* xy;
            float z;
        };
        // Corners are repeated per face so that each face can carry its own normal. The order
        // matters twice: v / 4 selects the normal, and kIndices refers to these positions.
        const Corner corners[20] = {
            {in1, front},  {in2, front},  {in2, back},   {in1, back},    // inner wall
            {out1, front}, {out2, front}, {in2, front},  {in1, front},   // front
            {out2, front}, {out2, back},  {in2, back},   {in2, front},   // theta2 side
            {out2, back},  {out1, back},  {in1, back},   {in2, back},    // back
            {out1, back},  {out1, front}, {in1, front},  {in1, back},    // theta1 side
        };
        static constexpr float kSide[3] = {0.1f, 0.1f, 0.1f};
        static constexpr float kFront[3] = {0.0f, 0.0f, 1.0f};
        static constexpr float kBack[3] = {0.0f, 0.0f, -1.0f};
        static const float* const kNormals[5] = {kSide, kFront, kSide, kBack, kSide};
        static constexpr std::uint16_t kIndices[kPieceIndices] = {
            5, 4, 6, 6, 4, 7, 18, 17, 16, 18, 16, 19, 13, 12, 15,
            13, 15, 14, 8, 11, 10, 9, 8, 10, 2, 1, 3, 1, 0, 3};

        const std::size_t first = pieces * kPieceVertices;
        float* pos = band.positions.data() + 3 * first;
        float* nrm = band.normals.data() + 3 * first;
        for (int v = 0; v < kPieceVertices; ++v) {
            pos[3 * v] = corners[v].xy[0];
            pos[3 * v + 1] = corners[v].xy[1];
            pos[3 * v + 2] = corners[v].z;
            const float* n = kNormals[v / 4];
            nrm[3 * v] = n[0];
            nrm[3 * v + 1] = n[1];
            nrm[3 * v + 2] = n[2];
        }
        std::uint16_t* idx = band.indices.data() + pieces * kPieceIndices;
        for (int i = 0; i < kPieceIndices; ++i) {
            // kIndices counts within one block, so the block's first vertex is added: in the
            // second block, 5 becomes 25.
            idx[i] = static_cast<std::uint16_t>(first + kIndices[i]);
        }
        ++pieces;
        // The 16-bit count holds up to 3276 blocks (65520 vertices), so kBandMaxPieces must not be
        // raised beyond that.
        mesh.vertex_count = static_cast<std::uint16_t>(pieces * kPieceVertices);
        mesh.index_count = static_cast<std::uint32_t>(pieces * kPieceIndices);
    }

    // A straight run covering the distances start .. end: whole when its end is
    // inside the window, shortened to the part inside when only its start is.
    void run(std::int32_t heading, std::int32_t z0, std::int32_t run_length, std::int64_t start,
             std::int64_t end) {
        const float e = static_cast<float>(end) / length;
        if (inside(e)) {
            piece(heading, z0, run_length);
            return;
        }
        const float s = static_cast<float>(start) / length;
        if (inside(s)) {
            const float scaled =
                static_cast<float>(run_length) * ((window_end - s) / (e - s));
            piece(heading, z0, trunc_to_i32(scaled));
        }
    }
};

// The remainder of a negative number is negative in C++, so 64 is added and the remainder taken
// again: -1 becomes 63 and 64 becomes 0.
std::int32_t wrap64(std::int32_t h) { return ((h % 64) + 64) % 64; }

// Walks the whole track on each call and emits only what lies inside the window. The track layout
// is regenerated only when the truncated seed differs, so fractional changes of p2 have no effect.
void update_band(BandState& s, Mesh& mesh, const GenmeshParams& p) {
    const std::int32_t seed = trunc_to_i32(p[2]);
    if (seed != s.seed) init_band_segments(s, seed);

    std::int64_t pieces = band_piece_count(s.segments);
    if (pieces > kBandMaxPieces) pieces = kBandMaxPieces;
    const std::size_t vertices = static_cast<std::size_t>(pieces) * kPieceVertices;
    const std::size_t indices = static_cast<std::size_t>(pieces) * kPieceIndices;
    // Each vertex takes 24 bytes for position and normal, each index 2. The arrays are replaced
    // only when more is needed, so a shorter track keeps the larger block.
    const std::size_t bytes = vertices * 24 + indices * 2;
    if (s.block_bytes < bytes) {
        s.positions = std::vector<float>(vertices * 3, 0.0f);
        s.normals = std::vector<float>(vertices * 3, 0.0f);
        s.indices = std::vector<std::uint16_t>(indices, 0);
        s.block_bytes = bytes;
    }
    // Counts restart at zero and grow with each block written, so an empty window leaves an empty
    // mesh. The pointers are set again because the arrays may just have been replaced.
    mesh.vertex_count = 0;
    mesh.index_count = 0;
    mesh.texcoord_sets = 0;
    mesh.texcoords[0] = mesh.texcoords[1] = mesh.texcoords[2] = nullptr;
    mesh.positions = s.positions.data();
    mesh.normals = s.normals.data();
    mesh.indices = s.indices.data();

    std::int64_t turn_total = 0;
    for (const TrackSegment& seg : s.segments) {
        const int bends = seg.bend_count < 4 ? seg.bend_count : 4;
        for (int j = 0; j < bends; ++j) turn_total += std::abs(static_cast<std::int32_t>(seg.turns[j]));
    }
    // The window is widened by 0.01 at both ends because inside uses strict comparisons; otherwise
    // p0 = 0 would exclude distance 0. The length must equal what the walk below adds up: 100 per
    // segment and 4 per turn step. The 4000 therefore corresponds to 40 segments and has to change
    // along with kTrackSegments.
    BandWriter w{s,
                 mesh,
                 std::min<std::size_t>(s.indices.size() / kPieceIndices, kBandMaxPieces),
                 0,
                 10.0f - p[3],
                 p[0] - 0.01f,
                 p[1] + 0.01f,
                 static_cast<float>(4000 + 4 * turn_total)};

    std::int64_t distance = 0;
    for (int index = 0; index < kTrackSegments; ++index) {
        const TrackSegment& seg = s.segments[index];
        const std::int32_t base = 100 * index;
        const int bends = seg.bend_count < 4 ? seg.bend_count : 4;
        std::int32_t heading = wrap64(seg.heading);

        const std::int32_t first = bends > 0 ? seg.bend_positions[0] : 100;
        // A run that leads into a bend is one unit longer in z, so it reaches the back of the
        // one-unit slice where the bend lies. The distance still advances by first alone, keeping
        // each segment at 100 plus its turns.
        w.run(heading, base, bends > 0 ? first + 1 : 100, distance, distance + first);
        distance += first;

        for (int j = 0; j < bends; ++j) {
            const std::int32_t t = seg.turns[j];
            const std::int32_t z0 = base + seg.bend_positions[j];
            const std::int32_t step = t > 0 ? 1 : -1;
            const std::int32_t steps = t > 0 ? t : -t;
            // A turn is a staircase of neighbouring blocks at the same z. From heading 10 a turn
            // of 3 fills 11, 12 and 13, and the next run starts at 14; a turn of -3 fills 9, 8 and
            // 7 and continues at 6.
            for (std::int32_t k = 1; k <= steps; ++k) {
                distance += 4;
                if (w.inside(static_cast<float>(distance) / w.length)) {
                    w.piece(wrap64(heading + step * k), z0, 1);
                }
            }
            heading = wrap64(t > 0 ? heading + t + 1 : heading + t - 1);
            const std::int32_t from = seg.bend_positions[j];
            std::int32_t run_length;
            std::int32_t advance;
            if (j + 1 < bends) {
                advance = seg.bend_positions[j + 1] - from;
                run_length = advance + 1;
            } else {
                advance = 100 - from;
                run_length = advance;
            }
            w.run(heading, z0, run_length, distance, distance + advance);
            distance += advance;
        }
    }
    mesh.line_indices = {};
}

// Drops the views without freeing what they point at; the generator state owns those arrays. Only
// the line index list is emptied here directly.
void clear_mesh(Mesh& mesh) {
    mesh.vertex_count = 0;
    mesh.index_count = 0;
    mesh.texcoord_sets = 0;
    mesh.positions = nullptr;
    mesh.texcoords[0] = mesh.texcoords[1] = mesh.texcoords[2] = nullptr;
    mesh.normals = nullptr;
    mesh.indices = nullptr;
    mesh.line_indices = {};
    mesh.has_centroid = false;
}

}  // namespace

int genmesh_parameter_count(std::uint8_t type) {
    switch (type) {
        case GENMESH_FAN: return 2;
        case GENMESH_CONE: return 3;
        case GENMESH_BAND: return 4;
        default: return 1;
    }
}

// The new state is filled in place inside g.state, and the grid and fan then hand the mesh
// pointers into it. The mesh is already empty at that point, so cone, band and unknown types need
// no further setup.
void genmesh_create(Genmesh& g) {
    genmesh_release(g);
    g.state.reset(new GenmeshState);
    GenmeshState& st = *g.state;
    switch (g.type) {
        case GENMESH_WATER: create_grid(st.data.emplace<WaterState>().grid, g.mesh); break;
        case GENMESH_RIPPLE: create_grid(st.data.emplace<RippleState>().grid, g.mesh); break;
        case GENMESH_FAN: create_fan(st.data.emplace<FanState>(), g.mesh); break;
        case GENMESH_CONE: st.data.emplace<ConeState>(); break;
        case GENMESH_BAND:
            // The clock only provides a starting layout. The first update compares it with the
            // truncated p2 and regenerates the track when they differ.
            init_band_segments(st.data.emplace<BandState>(),
                               static_cast<std::int32_t>(std::time(nullptr)));
            break;
        default: st.data.emplace<EmptyState>(); break;
    }
}

void genmesh_update(Genmesh& g, const GenmeshParams& params) {
    if (!g.state) return;
    GenmeshParams p = params;
    for (float& v : p) {
        // Done once for all generators. A NaN would fail each comparison in update_water and still
        // reach the heights through the blend weight.
        if (!std::isfinite(v)) v = 0.0f;
    }
    auto& data = g.state->data;
    if (auto* w = std::get_if<WaterState>(&data)) {
        update_water(*w, g.mesh, p[0]);
        return;
    }
    if (auto* c = std::get_if<ConeState>(&data)) {
        update_cone(*c, g.mesh, p[0], p[1], p[2]);
        return;
    }
    if (auto* r = std::get_if<RippleState>(&data)) {
        update_ripple(*r, g.mesh, p[0]);
    } else if (auto* f = std::get_if<FanState>(&data)) {
        update_fan(*f, g.mesh, p[0], p[1]);
    } else if (auto* b = std::get_if<BandState>(&data)) {
        update_band(*b, g.mesh, p);
    }
}

// Both steps belong together: once the state is gone, the mesh pointers refer to freed memory
// until clear_mesh resets them. Calling it again on an empty Genmesh is harmless.
void genmesh_release(Genmesh& g) {
    g.state.reset();
    clear_mesh(g.mesh);
}

// Entry point for callers without a scratch vector; it allocates one per call, whereas the
// generators pass their own.
void compute_normals(Mesh& mesh) {
    std::vector<std::uint32_t> uses;
    compute_normals_with(mesh, uses);
}

}  // namespace qv
