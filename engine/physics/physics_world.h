// The physics world: the engine subsystem that simulates physics bodies, colliders, trigger
// volumes and joints (on Bullet) and answers ray, sphere and overlap queries.
//
//   engine.addSystem<PhysicsWorld>();
//   auto* physics = engine.system<PhysicsWorld>();
//   if (auto hit = physics->raycast(eye, forward, 50.0f, layers.mask({"Default"}))) ...
//
// Each fixed step of dt seconds, in order:
//   1. colliders, bodies and joints enabled, disabled or changed since the last step are
//      brought in; poses that game code changed go to the simulation;
//   2. forces added since the last step, gravity and drag change the dynamic bodies' velocities
//      (springs too);
//   3. exactly one simulation step of dt;
//   4. dynamic bodies' poses go back to their scene objects;
//   5. trigger and contact pairs of the step are compared with the last step's and the
//      enter / stay / exit callbacks are delivered: trigger events first, then contacts, each
//      in order of the colliders' registration, so the same inputs give the same order.
//
// Pairs follow the engine's layer table (LayerTable::collide): layers that do not collide
// neither touch nor trigger. Colliders of one body never meet, nor do colliders of one
// CollisionGroup (see collision_group.h). A trigger event needs a physics
// body (dynamic or kinematic) on at least one side; a contact needs a dynamic body on at least
// one side. Events go to every component (enabled or not) of both colliders' objects and of
// their bodies' objects, never to inactive objects. A collider that is disabled, destroyed or
// deactivated leaves its pairs silently: no exit event on either side.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/physics/physics_types.h"

namespace vl {

// Ray length used for "no limit".
constexpr float kUnlimitedDistance = 1.0e5f;

class PhysicsWorld : public EngineSystem {
  public:
    PhysicsWorld();
    // Knowing the engine up front lets queries read its layer table before any component has
    // registered; components tell the world otherwise.
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // m/s^2; (0, -9.81, 0) by default.
    Vec3 gravity() const;
    void setGravity(const Vec3& g);

    void fixedStep(float dt) override;
    void onSceneUnloaded() override;

    // --- Queries ---
    // All take a layer mask (bit i = layer i) and whether trigger volumes count. A ray or cast
    // that starts inside a collider does not hit that collider. direction need not be unit.
    std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& direction,
                                      float maxDistance = kUnlimitedDistance,
                                      std::uint32_t layerMask = kAllLayers,
                                      QueryTriggers triggers = QueryTriggers::Ignore);
    // Every collider on the ray (its nearest hit each), nearest first.
    std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction,
                                       float maxDistance = kUnlimitedDistance,
                                       std::uint32_t layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Ignore);
    // The same into a caller's vector (cleared first), so that steady frames do not allocate.
    // Returns the number of hits.
    int raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                   std::vector<RaycastHit>& out, std::uint32_t layerMask = kAllLayers,
                   QueryTriggers triggers = QueryTriggers::Ignore);
    // The first hit on the segment from start to end.
    std::optional<RaycastHit> linecast(const Vec3& start, const Vec3& end,
                                       std::uint32_t layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Ignore);
    // A sphere of radius swept from origin along direction; colliders that the sphere already
    // overlaps at origin are not hit.
    std::optional<RaycastHit> sphereCast(const Vec3& origin, float radius, const Vec3& direction,
                                         float maxDistance = kUnlimitedDistance,
                                         std::uint32_t layerMask = kAllLayers,
                                         QueryTriggers triggers = QueryTriggers::Ignore);
    // Colliders touching or inside the sphere, into out (cleared first), in registration
    // order. Returns the count.
    int overlapSphere(const Vec3& centre, float radius, std::uint32_t layerMask,
                      QueryTriggers triggers, std::vector<Collider*>& out);
    // The same for a box of the given half extents and rotation.
    int overlapBox(const Vec3& centre, const Vec3& halfExtents, const Quat& rotation,
                   std::uint32_t layerMask, QueryTriggers triggers, std::vector<Collider*>& out);

    // Counts for tests and the developer overlay.
    struct Stats {
        int bodies = 0;
        int colliders = 0;
        int joints = 0;
        int triggerPairs = 0;  // trigger pairs overlapping after the last step
        int contactPairs = 0;  // solid pairs touching after the last step
        // Pairs the broad phase holds: boxes that overlap and whose colliders may meet. Each
        // costs a narrow-phase test in a step in which either side moved.
        int broadphasePairs = 0;
        std::uint64_t steps = 0;
        // Simulation shapes made so far, and times a body was taken out of the simulation to
        // take in new colliders (a collider that only changes size or place costs neither).
        std::uint64_t shapesBuilt = 0;
        std::uint64_t bodyRebuilds = 0;
    };
    Stats stats() const;

    // Bullet's heap blocks, for the whole process: blocks it freed are handed out again, so a
    // steady level takes none from the heap. requests: blocks Bullet asked for; taken: those
    // that came from the heap, with their bytes.
    struct BlockStats {
        std::uint64_t requests = 0;
        std::uint64_t taken = 0;
        std::uint64_t bytes = 0;
    };
    static BlockStats blockStats();
    // Called (outside any lock) with the size of every block taken from the heap; null: none.
    // For tracing where a steady frame's block comes from.
    static void setBlockHook(void (*hook)(std::size_t bytes));

    // The backend, for the physics components.
    physics_detail::WorldImpl& impl() { return *impl_; }

  private:
    std::unique_ptr<physics_detail::WorldImpl> impl_;
};

}  // namespace vl
