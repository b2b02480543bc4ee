// Collision shapes of level pieces. Kept apart from the drawing code: the physics and render
// headers cannot be included in one file yet (both declare vl::Bounds).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/vec.h"

namespace vl {
class SceneObject;
}

namespace vl::game {

// A unit box collider (the object's scale sizes it); a trigger volume when trigger is set.
void addBoxShape(SceneObject& object, bool trigger);
// A convex hull of the given points (a unit ramp or cylinder, scaled by the object).
void addHullShape(SceneObject& object, std::vector<Vec3> points,
                  std::vector<std::uint32_t> triangles);

}  // namespace vl::game
