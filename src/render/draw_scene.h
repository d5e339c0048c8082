#pragma once
// Drawing the objects of one scene for one moment of the demo clock.
#include <array>
#include <cstdint>
#include <vector>

#include "display/gl_caps.h"
#include "loader/demo.h"

namespace qv {

// The transforms of all copies of one object drawn in one go: per instance
// tx, ty, tz, rx, ry, rz (degrees), sx, sy, sz.
using Instance = std::array<float, 9>;
using InstanceList = std::vector<Instance>;

// Draws every object of the scene in order. The view and projection matrices
// must be set; the model and modelview matrices hold the last instance's on
// return. camera_yaw/roll/pitch are the clip camera's angles (face-camera objects).
void draw_scene(Scene& scene, Demo& demo, float camera_yaw, float camera_roll, float camera_pitch,
                DemoTime clip_time, const GlCaps& caps, bool glsl);

// The object time: scene time plus the object's offset, truncated toward zero,
// as an unsigned clock value (negative results wrap as unsigned arithmetic does).
DemoTime object_time(DemoTime clip_time, float time_offset);

// Fills the model matrix for one instance: translate by (tx + cursor, ty, tz);
// turn to face the camera when asked; rotate about X, Y, Z; scale.
void instance_model_matrix(const Instance& instance, float cursor, bool face_camera,
                           float camera_yaw, float camera_pitch, float camera_roll);

// The wireframe line list of a mesh: each triangle (a, b, c) becomes the
// segments (a, b), (b, c), (c, a).
void build_line_indices(Mesh& mesh);

}  // namespace qv
