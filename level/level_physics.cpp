/*
 * Gives an object its collider: a box, or a convex mesh whose point and triangle lists are moved
 * in rather than copied again.
 */
#include "level/level_physics.h"

#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"

namespace vl::game {

void addBoxShape(SceneObject& object, bool trigger) {
    object.addComponent<BoxCollider>().isTrigger = trigger;
}

void addHullShape(SceneObject& object, std::vector<Vec3> points,
                  std::vector<std::uint32_t> triangles) {
    auto& hull = object.addComponent<MeshCollider>();
    hull.convex = true;
    hull.setMesh(std::move(points), std::move(triangles));
}

}  // namespace vl::game
