// Small helpers the object templates share to build their trees.
#pragma once

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/math/vec.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "movement/detect_obstruction.h"
#include "engine/physics/collider.h"

namespace vl::game {

// A new child of parent at a local position.
inline SceneObject& node(Scene& scene, const char* name, SceneObject& parent, const Vec3& local) {
    SceneObject& o = scene.createObject(name, &parent);
    o.setLocalPosition(local);
    return o;
}

// A drawn mesh on a new child of pivot, at a local position and scale, so that the pivot's
// rotation swings it.
inline SceneObject& shape(Scene& scene, const char* name, SceneObject& pivot,
                          const MeshHandle& mesh, const Vec3& local, const Vec3& size,
                          const MaterialHandle& material) {
    SceneObject& o = node(scene, name, pivot, local);
    o.setLocalScale(size);
    o.addComponent<MeshRenderer>(mesh, material);
    return o;
}

// The same with one of the engine's primitive meshes.
inline SceneObject& shape(Scene& scene, const char* name, SceneObject& pivot, PrimitiveShape kind,
                          const Vec3& local, const Vec3& size, const MaterialHandle& material) {
    return shape(scene, name, pivot, MeshCache::get(kind), local, size, material);
}

// An obstruction sensor on a new child of parent: a trigger box of that size at a local
// position.
inline DetectObstruction& boxSensor(Scene& scene, const char* name, SceneObject& parent,
                                    const Vec3& local, const Vec3& size) {
    SceneObject& o = node(scene, name, parent, local);
    auto& volume = o.addComponent<BoxCollider>();
    volume.size = size;
    volume.isTrigger = true;
    return o.addComponent<DetectObstruction>();
}

}  // namespace vl::game
