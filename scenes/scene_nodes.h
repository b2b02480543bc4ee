// Small helpers the object templates share to build their trees.
#pragma once

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/math/vec.h"

namespace vl::game {

// A new child of parent at a local position.
inline SceneObject& node(Scene& scene, const char* name, SceneObject& parent, const Vec3& local) {
    SceneObject& o = scene.createObject(name, &parent);
    o.setLocalPosition(local);
    return o;
}

}  // namespace vl::game
