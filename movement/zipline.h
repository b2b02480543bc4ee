// Level objects that carry or pull the player: the zipline and the magnet.
//
// A zipline is a cable with a path (BezierSpline among its children) from `start` to `end`.
// Before the first frame it lays a row of catch volumes (ZiplineCollider) along `start`'s
// forward, one every `segmentdistance` metres, each knowing the path parameter at its place.
// Touching one while the line is armed starts a ride there: the traversal component
// (ParkourPlayer) then carries the player along the path at its ZiplineSpeed until the end,
// an obstacle ahead, the ground or a jump. A jump leaves the line with the speed and direction
// the player had when catching it; the line re-arms after a landing, and after a jump-off
// only once a second has passed.
//
// The magnet pulls the player's body towards a point near it, the pull fading to nothing at
// its radius.
#pragma once

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/vec.h"

namespace vl {
class BezierSpline;
class Collider;
class PhysicsBody;
}  // namespace vl

namespace vl::game {

class ParkourPlayer;
class RigidbodyFirstPersonController;

class Zipline : public Component {
    VL_COMPONENT(Zipline)
  public:
    // --- Ride state ---
    // The player is on this line.
    bool Attached = false;
    // A catch volume asked for a ride.
    bool StartZipline = false;
    // A ride may start this frame.
    bool canzipline = false;
    // Path parameter of the catch volume that was touched.
    float currentprogress = 0.0f;
    // Re-arm flag and delay (seconds).
    bool CanZipline = false;
    float timer = 0.0f;
    // The player's speed (m/s) and unit direction of motion when the ride started.
    float magnitude = 0.0f;
    Vec3 direction;

    // --- Found before the first frame ---
    Ref<SceneObject> Player;
    Ref<game::ParkourPlayer> ParkourPlayer;
    Ref<RigidbodyFirstPersonController> rbfps;
    Ref<PhysicsBody> rb;
    Ref<BezierSpline> ZiplineSpline;
    // |start - end|, metres.
    float distance = 0.0f;

    // --- Set by the level ---
    // Makes one catch volume: an object with a trigger collider and a ZiplineCollider.
    TemplateRegistry::Factory ColliderPrefab;
    Ref<SceneObject> start;
    Ref<SceneObject> end;
    // Spacing of the catch volumes, metres.
    float segmentdistance = 1.0f;
    // Drawn with the rider: placed at the player's hands while attached, back at `start`
    // otherwise. Optional.
    Ref<SceneObject> handle;

    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    void layCatchVolumes();
    void startRide();
    Vec3 handleRest_;
    bool handleRestKnown_ = false;
};

// One catch volume of a zipline.
class ZiplineCollider : public Component {
    VL_COMPONENT(ZiplineCollider)
  public:
    Ref<Zipline> zipline;
    // Path parameter of this volume on its line, 0..1.
    float RelativeSplineProgress = 0.0f;

    void onTriggerEnter(Collider& other) override;
    void reportFields(FieldWriter& out) const override;
};

class Magnet : public Component {
    VL_COMPONENT(Magnet)
  public:
    // Offset of the attraction point from the magnet, metres (world axes).
    Vec3 m_Position;
    // Reach of the pull, metres, and its strength at the point, newtons.
    float m_Radius = 10.0f;
    float m_Force = 0.0f;
    // The player's body, found by the tag "Player" before the first frame.
    Ref<PhysicsBody> rb;

    // The point the magnet pulls towards.
    Vec3 attractionPoint() const;

    void onStart() override;
    void onFixedStep() override;
    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
