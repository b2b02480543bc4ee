// Plain types shared by the physics components and queries: bounds, ray hits, contacts.
#pragma once

#include <cstdint>
#include <span>

#include "engine/math/quat.h"
#include "engine/math/bounds.h"
#include "engine/math/vec.h"

namespace vl {

// The physics component kinds (Component::kindBits), so that the step finds colliders, bodies
// and groups among an object's components without a type test of each.
inline constexpr std::uint16_t kPhysicsKindCollider = 0x100, kPhysicsKindBody = 0x200,
                               kPhysicsKindGroup = 0x400;

class Collider;
class PhysicsBody;
class SceneObject;

// The backend's bookkeeping; opaque outside engine/physics.
namespace physics_detail {
struct BodyRec;
struct ColliderRec;
struct JointRec;
class WorldImpl;
}  // namespace physics_detail

// Queries skip trigger volumes (Ignore) or report them like solid colliders (Collide).
enum class QueryTriggers : std::uint8_t { Ignore, Collide };

// What a ray or sphere cast hit.
struct RaycastHit {
    Vec3 point;             // world position of the hit (for a sphere cast: on the collider)
    Vec3 normal;            // unit surface normal at the hit, facing the caster
    float distance = 0.0f;  // metres travelled along the direction to the hit
    Collider* collider = nullptr;
    PhysicsBody* body = nullptr;  // the collider's body; null for static geometry
    SceneObject* object = nullptr;
};

// One point of a contact between two solid colliders, seen from the receiving side.
struct ContactPoint {
    Vec3 point;               // world position, midway between the two surfaces
    Vec3 normal;              // unit, from the other collider towards this one
    float separation = 0.0f;  // metres; negative while the surfaces overlap
};

// A contact between two solid colliders, as the components of one side receive it. Valid
// only during the callback: copy what you need.
struct Contact {
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    PhysicsBody* otherBody = nullptr;  // null for static geometry
    SceneObject* otherObject = nullptr;
    std::span<const ContactPoint> points;  // empty on exit
    // This side's velocity minus the other side's, as they met (before the step resolved
    // the contact), in m/s. Static geometry counts as still.
    Vec3 relativeVelocity;
    // Total impulse the contact gave this side during the step, N*s (zero on exit).
    Vec3 impulse;
};

}  // namespace vl
