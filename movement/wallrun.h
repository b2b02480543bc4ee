// Wall-running: when the airborne player runs forward beside a wall, Wallrun takes over the
// body velocity. The run keeps the speed the player arrived with, limited to 10..15 m/s,
// first carries on the jump arc and then levels out along the direction of travel, and holds
// the player against the wall with a small sideways push. A jump leaves the wall along the
// view. The body is lighter on the wall (mass 3) than off it (10); both are set every frame.
//
// Wallrun sits on the player root beside the first-person controller and sets its
// `IsWallrunning` flag. Nine sensors at the sides and in front decide (technique_parts.h
// builds them): LeftObs/RightObs beside the hips and LeftObsHigh/RightObsHigh just above the
// head start a run when both sense the wall, LeftObsPre/RightObsPre pull the player towards a
// wall a little further out, LeftObsStop/RightObsStop end the run when the wall is gone, and
// WallrunFinish ends it when it meets something again after having been clear.
//
// A run begins only along something a player would call a wall: a face that reaches from the
// hips to above the head. The side face of a floor the player has just run off passes the
// hips while the player drops, but a floor is never that tall, so it starts nothing.
//
// One run per side until the player lands (or climbs monkey bars, makes a parkour move or a
// grapple pull): left-right-left chains work, left-left does not. Every end opens the
// controller's 0.2 s after-wall-run window, which blocks a new run and a new slide.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/vec.h"
#include "movement/attack_state.h"

namespace vl {
class AnimationController;
class PhysicsBody;
}  // namespace vl

namespace vl::game {

class DetectObstruction;
class RigidbodyFirstPersonController;

// The run speed is fixed to this range when the run begins, m/s.
inline constexpr float kWallrunMinSpeed = 10.0f;
inline constexpr float kWallrunMaxSpeed = 15.0f;
// Body mass on a wall and off it, kg.
inline constexpr float kWallrunMass = 3.0f;
inline constexpr float kOffWallMass = 10.0f;

class Wallrun : public Component {
    VL_COMPONENT(Wallrun)
  public:
    Wallrun();

    // First-person arms and full body: bools "IsWallL", "IsWallR"; the arms state "handsidle".
    Ref<AnimationController> arms;
    Ref<AnimationController> Player;
    // The camera; its forward is the wall-jump direction.
    Ref<SceneObject> cam;
    // Running along a wall on the right, on the left. At most one is true.
    bool isWallR = false;
    bool isWallL = false;
    // A run on that side has happened since the last reset.
    bool haswallL = false;
    bool hasWallR = false;
    // Wall-jump velocity: upwards and along the view, m/s.
    float Walljumpupforce = 50.0f;
    float walljumpforwardforce = 10.0f;
    Ref<DetectObstruction> LeftObs;
    Ref<DetectObstruction> RightObs;
    // Beside the player just above the head: with LeftObs/RightObs, the wall is tall enough.
    Ref<DetectObstruction> LeftObsHigh;
    Ref<DetectObstruction> RightObsHigh;
    Ref<DetectObstruction> LeftObsPre;
    Ref<DetectObstruction> RightObsPre;
    Ref<DetectObstruction> LeftObsStop;
    Ref<DetectObstruction> RightObsStop;
    // A run may start this frame (recomputed every frame).
    bool canWallrun = true;
    Ref<DetectObstruction> WallrunFinish;
    // The controller of the scene object tagged "Wallrunanim", found before the first frame.
    Ref<AnimationController> wallrunanim;
    // WallrunFinish has become clear since the player was last grounded.
    bool delay = false;
    Vec3 startwallrunpos;
    // Unit direction of the body velocity when the run began, and of recent travel.
    Vec3 initiadir;
    Vec3 newdirection;
    // The current run direction.
    Vec3 dir;
    // Blend progress from initiadir to the level travel direction, and its rate per second.
    float t = 0.0f;
    float t2 = 3.0f;
    // Run speed, fixed when the run begins.
    float magnitude = 0.0f;
    // Last seen state of WallrunFinish.
    bool checkit = false;

    void Canwallrun() { canWallrun = true; }
    void BoostUpLow() { t2 = 5.0f; }
    void BoostUpHigh() { t2 = 1.5f; }

    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    void start(bool left, PhysicsBody& body, const Vec3& localVelocity);
    void setSideBools(bool left, bool right);

    Ref<RigidbodyFirstPersonController> controller_;
    Ref<PhysicsBody> body_;
    // The attack controller: an attack state ends the run.
    AttackStateRef attack_;
};

}  // namespace vl::game
