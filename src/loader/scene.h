#pragma once
// Scenes with their objects and manipulators, and the clips of the tracks.
#include <array>
#include <cstdint>

#include "core/fields.h"
#include "core/slot_table.h"
#include "core/dynamic_value.h"

namespace qv {

constexpr int kManipulatorParams = 16;
constexpr int kObjectManipulators = 7;
constexpr int kTransformValues = 9;
constexpr int kCameraValues = 9;

struct Manipulator {
    std::uint8_t type = 0;
    std::uint16_t object = 0;       // Model or Genmesh number, 0 = none
    std::uint8_t object_kind = 0;   // 0: Model, 1: Genmesh
    // Parameter j is dynamic when bit (0x80 >> (j % 8)) of byte j / 8 is set.
    std::array<std::uint8_t, 2> dynamic_mask{};
    std::array<DynamicValue, kManipulatorParams> params{};

    bool param_dynamic(int j) const {
        return (dynamic_mask[static_cast<unsigned>(j) / 8] & (0x80u >> (j % 8))) != 0;
    }
};

enum SceneObjectKind : std::uint8_t {
    OBJECT_MODEL = 0,
    OBJECT_GENMESH = 1,
    OBJECT_TEXT = 2,
};

// Bit 9 of a SceneObject's mask: the object is turned to face the camera.
constexpr std::uint16_t kObjectFaceCamera = 1u << 9;

struct SceneObject {
    TextField<32> name{};
    std::uint8_t kind = 0;
    std::uint16_t object = 0;    // Model number (kind 0) or Genmesh number
    std::uint16_t material = 0;
    // translation x, y, z; rotation about X, Y, Z in degrees; scale x, y, z
    std::array<DynamicValue, kTransformValues> transform{};
    std::uint16_t mask = 0;      // bit k: transform value k is dynamic; bit 9: face camera
    std::uint16_t font = 0;
    TextField<32> text{};
    std::uint16_t visibility = 0;  // Variable number; 0 = always drawn
    float time_offset = 0.0f;
    std::uint8_t manipulator_count = 0;
    std::array<Manipulator, kObjectManipulators> manipulators{};

    bool transform_dynamic(int k) const { return (mask & (1u << k)) != 0; }
    bool face_camera() const { return (mask & kObjectFaceCamera) != 0; }
};

struct Scene {
    TextField<32> name{};
    SmallSlotTable<SceneObject> objects;
};

// Clip kinds (what the frame composition does with the destination).
enum ClipKind : std::uint8_t {
    CLIP_SCREEN = 0,
    CLIP_TEXTURE = 1,
    CLIP_HALF_TEXTURE = 2,
    CLIP_CUBEMAP = 3,
    CLIP_GRID = 5,
};

// Camera value 6 (the vertical field of view) is governed by the projection mode.
enum ProjectionMode : std::uint8_t {
    PROJECTION_CONSTANT = 0,
    PROJECTION_ORTHOGRAPHIC = 1,
    PROJECTION_DYNAMIC = 2,
};

enum ClipClearFlag : std::uint8_t {
    CLIP_CLEAR_COLOR = 0x01,
    CLIP_CLEAR_DEPTH = 0x02,
    CLIP_FREE_MOVE = 0x04,
};

// The mask bit of camera value k (0..8); value 6 has none (see projection_mode).
constexpr std::uint8_t clip_camera_bit(int k) {
    return k < 6 ? static_cast<std::uint8_t>(0x80u >> k)
                 : (k == 7 ? 0x02 : (k == 8 ? 0x01 : 0x00));
}

struct Clip {
    std::uint16_t scene = 0;
    std::int32_t space_before = 0;
    std::int32_t offset = 0;
    std::int32_t length = 0;
    std::uint8_t kind = 0;
    std::uint16_t render_target = 0;  // Bitmap (kinds 1, 2, 5) or Cubemap (kind 3) number
    // position x, y, z; pitch, yaw, roll; vertical field of view; far plane; aspect
    std::array<DynamicValue, kCameraValues> camera{};
    std::uint8_t mask = 0;  // see clip_camera_bit
    std::uint8_t projection_mode = 0;
    std::uint16_t clear_color = 0;  // Light number, 0 = black
    std::uint32_t end_time = 0;
    std::uint8_t clear_flags = 0;

    bool camera_dynamic(int k) const { return (mask & clip_camera_bit(k)) != 0; }
};

}  // namespace qv
