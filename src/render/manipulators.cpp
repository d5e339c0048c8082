/*
 * Turns one object's instance list into the list to draw, each manipulator working on the result
 * of the one before. run_manipulators evaluates the parameters for time t, finds the placement
 * mesh if there is one and passes both to apply_manipulator, which chooses the routine by type.
 * Arrays and placements write through InstanceSink, which enforces the kMaxInstances limit. The
 * wave leaves the list alone and changes a DeformScratch owned by the caller, who must release it
 * before drawing another mesh. Placement also overwrites the shared MATRIX_MANIPULATOR matrix.
 */
#include "render/manipulators.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/cos_table.h"
#include "genmesh/genmesh.h"
#include "genmesh/genmesh_math.h"
#include "loader/demo.h"
#include "core/mesh.h"
#include "loader/scene.h"
#include "display/matrix.h"
#include "core/variable.h"

namespace qv {

namespace {

// 4096 / 2pi: radians to steps of the cosine table.
constexpr double kStepsPerRadian = 651.8986469;

// Output list that stops growing at kMaxInstances entries.
class InstanceSink {
public:
    // The reservation is cut to the limit, so a large request takes no memory the list could never
    // use.
    explicit InstanceSink(std::size_t wanted) { list_.reserve(std::min(wanted, kMaxInstances)); }
    // False once the list is full: the caller stops producing.
    bool add(const Instance& instance) {
        if (list_.size() >= kMaxInstances) return false;
        list_.push_back(instance);
        // The add that fills the list also returns false, so the caller leaves its loops without
        // computing an instance that would be dropped.
        return list_.size() < kMaxInstances;
    }
    // Moves the list out of the sink, so it is called once, as the last step.
    InstanceList take() { return std::move(list_); }

private:
    InstanceList list_;
};

// a * b, saturated at kMaxInstances (both at most kMaxInstances).
std::size_t capped_product(std::size_t a, std::size_t b) {
    if (a == 0 || b == 0) return 0;
    // The division tests the product before it is formed, so it cannot overflow, and b is nonzero
    // here. With a = b = 1000, 262144 / 1000 is 262, which a exceeds, so the result is 262144.
    return a > kMaxInstances / b ? kMaxInstances : a * b;
}

}  // namespace

// Each count must cover the highest index the routine of that type reads. A parameter left out is
// not evaluated and stays 0, so its step or angle would silently have no effect.
int manipulator_param_count(std::uint8_t type) {
    switch (type) {
        case MANIPULATOR_GRID: return 12;
        case MANIPULATOR_LINEAR: return 10;
        case MANIPULATOR_WAVE: return 3;
        case MANIPULATOR_PLACEMENT: return 12;
        default: return 1;
    }
}

std::size_t manipulator_count(float p) {
    if (!(p >= 1.0f)) return 0;  // below 1 after truncation, or NaN
    // This test must precede the cast, because converting a float too large for size_t is
    // undefined. Infinity ends here too, while 3.9 goes on to give 3.
    if (p >= static_cast<float>(kMaxInstances)) return kMaxInstances;
    return static_cast<std::size_t>(p);
}

void release_deform_scratch(DeformScratch& scratch) {
    scratch.filled = false;
    // Assigning new vectors gives the memory back, which clear() would not do.
    scratch.positions = std::vector<float>();
    scratch.normals = std::vector<float>();
    if (scratch.position_buffer != 0 || scratch.normal_buffer != 0) {
        // One of the two names may still be 0; glDeleteBuffers ignores zeros.
        const GLuint names[2] = {scratch.position_buffer, scratch.normal_buffer};
        glDeleteBuffers(2, names);
        scratch.position_buffer = 0;
        scratch.normal_buffer = 0;
    }
}

Mesh* manipulator_mesh(const Manipulator& m, Demo& demo, DemoTime t) {
    if (m.type != MANIPULATOR_PLACEMENT || m.object == 0) return nullptr;
    if (m.object_kind == 0) {
        Model* model = demo.models.at(m.object);
        return model != nullptr ? &model->mesh : nullptr;
    }
    if (m.object_kind == 1) {
        Genmesh* g = demo.genmeshes.at(m.object);
        if (g == nullptr) return nullptr;
        // The pointer g is fetched before this update and used after it, so the update must leave
        // the table entry where it is.
        update_genmesh(demo.genmeshes, demo.variables, m.object, t);
        return &g->mesh;
    }
    return nullptr;
}

ManipulatorParams evaluate_manipulator_params(const Manipulator& m, Demo& demo, DemoTime t) {
    ManipulatorParams p{};
    const int n = manipulator_param_count(m.type);
    for (int j = 0; j < n; ++j) {
        const auto k = static_cast<std::size_t>(j);
        // Evaluated again on every call, so a count driven by a Variable can change the number of
        // instances from one moment to the next.
        p[k] = dynamic_value_at(m.params[k], m.param_dynamic(j), demo.variables, t);
    }
    return p;
}

// The matrix is column-major, with the translation in m[12] to m[14]. The fourth row is ignored
// and nothing is divided by w. With an identity matrix moved by (5, 0, 0), the point (1, 2, 3)
// becomes (6, 2, 3).
std::vector<float> transform_points(const float* points, std::size_t count) {
    const Mat4& m = matrix(MATRIX_MANIPULATOR);
    std::vector<float> out(count * 3);
    for (std::size_t k = 0; k < count; ++k) {
        const float x = points[3 * k], y = points[3 * k + 1], z = points[3 * k + 2];
        out[3 * k] = m[0] * x + m[4] * y + m[8] * z + m[12];
        out[3 * k + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        out[3 * k + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    }
    return out;
}

// Each count drives one axis: j steps the X components of position, rotation and scale, k the Y
// and l the Z components. l varies fastest, and this order decides which copies survive the limit.
// One instance at the origin with counts 2, 1, 3 and steps p3 = 10, p5 = 1 gives six copies, the
// fifth (j = 1, l = 1) at (10, 0, 1).
InstanceList grid_array(const InstanceList& list, const ManipulatorParams& p) {
    const std::size_t a = manipulator_count(p[0]);
    const std::size_t b = manipulator_count(p[1]);
    const std::size_t c = manipulator_count(p[2]);
    // Every loop below produces on each turn, so a full list ends them quickly.
    if (list.empty() || a == 0 || b == 0 || c == 0) return {};
    // The product is capped after each factor, so no intermediate result can overflow.
    InstanceSink out(capped_product(capped_product(capped_product(list.size(), a), b), c));
    for (const Instance& s : list) {
        for (std::size_t j = 0; j < a; ++j) {
            const auto fj = static_cast<float>(j);
            for (std::size_t k = 0; k < b; ++k) {
                const auto fk = static_cast<float>(k);
                for (std::size_t l = 0; l < c; ++l) {
                    const auto fl = static_cast<float>(l);
                    const Instance o = {s[0] + p[3] * fj, s[1] + p[4] * fk,  s[2] + p[5] * fl,
                                        s[3] + p[6] * fj, s[4] + p[7] * fk,  s[5] + p[8] * fl,
                                        s[6] + p[9] * fj, s[7] + p[10] * fk, s[8] + p[11] * fl};
                    if (!out.add(o)) return out.take();
                }
            }
        }
    }
    return out.take();
}

InstanceList linear_array(const InstanceList& list, const ManipulatorParams& p) {
    const std::size_t a = manipulator_count(p[0]);
    if (list.empty() || a == 0) return {};
    InstanceSink out(capped_product(list.size(), a));
    for (const Instance& s : list) {
        for (std::size_t j = 0; j < a; ++j) {
            const auto fj = static_cast<float>(j);
            Instance o;
            // p[0] is the count, so component m finds its step at p[m + 1]. With p0 = 3 and p1 =
            // 2, an instance at tx = 1 yields copies at 1, 3 and 5.
            for (std::size_t m = 0; m < 9; ++m) o[m] = s[m] + p[m + 1] * fj;
            if (!out.add(o)) return out.take();
        }
    }
    return out.take();
}

// Puts one copy of each input instance on each vertex of the transformed placement mesh. Only the
// instance's position is added to the vertices: its rotation and scale pass to the copies but do
// not turn or stretch the pattern.
InstanceList vertex_placement(const InstanceList& list, const ManipulatorParams& p,
                              const Mesh& placement_mesh) {
    // Starting from the identity keeps an earlier placement's transform out of this one.
    matrix(MATRIX_MANIPULATOR) = Mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    translate(MATRIX_MANIPULATOR, p[0], p[1], p[2]);
    rotate_x(MATRIX_MANIPULATOR, p[3]);
    rotate_y(MATRIX_MANIPULATOR, p[4]);
    rotate_z(MATRIX_MANIPULATOR, p[5]);
    scale(MATRIX_MANIPULATOR, p[6], p[7], p[8]);

    // A mesh whose positions are missing has no vertices to place on.
    const std::size_t v = placement_mesh.positions != nullptr ? placement_mesh.vertex_count : 0;
    if (list.empty() || v == 0) return {};
    const std::vector<float> q = transform_points(placement_mesh.positions, v);
    // v is cut to the limit first because capped_product expects arguments no larger than that.
    InstanceSink out(capped_product(list.size(), std::min(v, kMaxInstances)));
    for (const Instance& s : list) {
        for (std::size_t k = 0; k < v; ++k) {
            const auto fk = static_cast<float>(k);
            // The rotation p3 to p5 acts twice, on the vertex positions through the matrix and on
            // each copy's own angles. With p4 = 30, p10 = 5 and an instance ry of 0, the copy on
            // vertex 2 gets ry = 40.
            const Instance o = {q[3 * k] + s[0],
                                q[3 * k + 1] + s[1],
                                q[3 * k + 2] + s[2],
                                s[3] + p[3] + p[9] * fk,
                                s[4] + p[4] + p[10] * fk,
                                s[5] + p[5] + p[11] * fk,
                                s[6],
                                s[7],
                                s[8]};
            if (!out.add(o)) return out.take();
        }
    }
    return out.take();
}

// A plain mean of the vertices, not weighted by triangle area: (0, 0, 0) and (4, 2, 0) give (2, 1,
// 0). If the positions change later, the old value is returned until has_centroid is cleared. The
// pointer refers to storage inside the mesh.
const float* mesh_centroid(Mesh& mesh) {
    if (!mesh.has_centroid) {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        const std::size_t v = mesh.positions != nullptr ? mesh.vertex_count : 0;
        for (std::size_t k = 0; k < v; ++k) {
            sum[0] += mesh.positions[3 * k];
            sum[1] += mesh.positions[3 * k + 1];
            sum[2] += mesh.positions[3 * k + 2];
        }
        // Without vertices there is nothing to average: the centroid stays at the origin.
        const float inv = v != 0 ? 1.0f / static_cast<float>(v) : 0.0f;
        for (int i = 0; i < 3; ++i) mesh.centroid[i] = sum[i] * inv;
        mesh.has_centroid = true;
    }
    return mesh.centroid;
}

// p0 multiplies the centroid vector itself, so it is a factor and not a length: centroid (2, 1, 0)
// with p0 = 3 moves each instance by (6, 3, 0). A mesh centred on the origin does not move. The
// centroid comes from the undeformed positions, even after a wave.
InstanceList centroid_push(InstanceList list, const ManipulatorParams& p, Mesh& mesh) {
    const float* c = mesh_centroid(mesh);
    for (Instance& s : list) {
        s[0] = s[0] + c[0] * p[0];
        s[1] = s[1] + c[1] * p[0];
        s[2] = s[2] + c[2] * p[0];
    }
    return list;
}

void wave_deform(const Mesh& mesh, const ManipulatorParams& p, DeformScratch& scratch) {
    const std::size_t v = mesh.positions != nullptr ? mesh.vertex_count : 0;
    if (v == 0) return;
    // Only an empty scratch, or one of a different size, takes a new copy. One of equal size is
    // deformed further whichever mesh it came from, hence the release between meshes.
    if (!scratch.filled || scratch.positions.size() != v * 3) {
        scratch.positions.assign(mesh.positions, mesh.positions + v * 3);
        scratch.normals.assign(v * 3, 0.0f);
        scratch.filled = true;
    }
    // Phase and frequency become table steps once, before the loop. A phase of pi gives about
    // 2048, half of the 4096 steps in a turn.
    const auto phase = static_cast<float>(static_cast<double>(p[0]) * kStepsPerRadian);
    const auto frequency = static_cast<float>(static_cast<double>(p[2]) * kStepsPerRadian);
    const float amplitude = p[1];
    // x, y and z are each displaced by the cosine of their own value, independently of one
    // another. With phase 0 and amplitude 0.5, a coordinate of 0 becomes 0.5. A second wave starts
    // from these displaced values.
    for (float& c : scratch.positions) {
        const float angle = frequency * c + phase;
        const std::int32_t i = trunc_to_i32(angle);
        c = c + amplitude * cos_step(i);  // entry 4096 + remainder of i by 4096
    }

    // The normals follow the displaced positions through the mesh's own triangles.
    Mesh view;
    // The view points at the scratch arrays, so the new normals land in scratch.normals and the
    // source mesh keeps its own.
    view.vertex_count = mesh.vertex_count;
    view.index_count = mesh.index_count;
    view.positions = scratch.positions.data();
    view.normals = scratch.normals.data();
    view.indices = mesh.indices;
    compute_normals(view);
}

namespace {

void upload_deform_scratch(DeformScratch& scratch) {
    if (!scratch.filled) return;
    // The buffer names are created on the first upload and reused until the scratch is released.
    if (scratch.position_buffer == 0 && scratch.normal_buffer == 0) {
        GLuint names[2] = {0, 0};
        glGenBuffers(2, names);
        scratch.position_buffer = names[0];
        scratch.normal_buffer = names[1];
    }
    // One size serves both buffers because positions and normals have the same length. The normal
    // buffer is still bound to GL_ARRAY_BUFFER on return.
    const auto bytes = static_cast<GLsizeiptr>(scratch.positions.size() * sizeof(float));
    glBindBuffer(GL_ARRAY_BUFFER, scratch.position_buffer);
    glBufferData(GL_ARRAY_BUFFER, bytes, scratch.positions.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, scratch.normal_buffer);
    glBufferData(GL_ARRAY_BUFFER, bytes, scratch.normals.data(), GL_STATIC_DRAW);
}

}  // namespace

InstanceList apply_manipulator(InstanceList list, std::uint8_t type,
                               const ManipulatorParams& params, Mesh* mesh, DeformScratch& scratch,
                               bool buffers_in_use, const Mesh* placement_mesh) {
    switch (type) {
        case MANIPULATOR_GRID: return grid_array(list, params);
        case MANIPULATOR_LINEAR: return linear_array(list, params);
        case MANIPULATOR_WAVE:
            if (mesh != nullptr) {
                wave_deform(*mesh, params, scratch);
                // Uploads after each wave, so with several waves the last one replaces the earlier
                // buffer contents.
                if (buffers_in_use) upload_deform_scratch(scratch);
            }
            return list;
        case MANIPULATOR_PLACEMENT:
            if (placement_mesh == nullptr) return list;
            return vertex_placement(list, params, *placement_mesh);
        case MANIPULATOR_CENTROID:
            if (mesh == nullptr) return list;
            return centroid_push(std::move(list), params, *mesh);
        default: return list;
    }
}

void run_manipulators(InstanceList& list, const SceneObject& object, Mesh* mesh,
                      DeformScratch& scratch, bool buffers_in_use, Demo& demo, DemoTime t) {
    // The stored count is limited to the array's size, so a larger one cannot index past the end.
    const std::size_t count =
        std::min<std::size_t>(object.manipulator_count, object.manipulators.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Manipulator& m = object.manipulators[i];
        const ManipulatorParams params = evaluate_manipulator_params(m, demo, t);
        const Mesh* placement = manipulator_mesh(m, demo, t);
        // Order matters because each result feeds the next step. A linear array of 3 followed by a
        // 2 x 2 x 1 grid turns one instance into 12, while a count of 0 empties the list for all
        // later steps.
        list = apply_manipulator(std::move(list), m.type, params, mesh, scratch, buffers_in_use,
                                 placement);
    }
}

}  // namespace qv
