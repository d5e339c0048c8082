#pragma once
// Scenes with their objects and manipulators, and the clips of the tracks.
#include <cstdint>

#include "core/fields.h"
#include "core/slot_table.h"
#include "loader/dynamic_value.h"

namespace qv {

struct Manipulator {};
struct SceneObject {};

struct Scene {
    TextField<32> name{};
    SmallSlotTable<SceneObject> objects;
};

struct Clip {};

}  // namespace qv
