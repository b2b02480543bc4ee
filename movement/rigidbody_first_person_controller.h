// The first-person controller on the player's root: turns the movement axes into forces on
// the player's physics body, decides whether the player is grounded, keeps the momentum value
// (the speed multiplier) that builds up while running and falls when turning, idling, flying
// or getting hit, and turns the body (yaw) and the camera (pitch) from the look axes.
//
// It also owns the player state flags that every movement technique and the combat code read
// and write. Who sets and clears each flag is fixed: the controller itself only derives
// `IsAction` and `AfterJump`; the techniques own the rest.
//
// Frame order: the movement step runs in onUpdate (level gate, flags, ground check, slide
// steering, air control, speed multiplier, ground drive), the look step in onLateUpdate.
// Forces are added in the body's own axes and applied at the next physics step; there is no
// speed cap, the top speed comes from the drag table (drag_table.h).
//
// The look handover rule: whoever turns the player body or camera directly clears `canrotate`
// while doing so and sets it again when done; while it is clear the look targets follow the
// current orientation, so the view does not jump back.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/vec.h"
#include "movement/level_gate.h"
#include "movement/mouse_look.h"

namespace vl {
class PhysicsBody;
class CapsuleCollider;
}  // namespace vl

namespace vl::game {

class DetectObstruction;

struct MovementSettings {
    // Factors of the ground drive; ForwardSpeed is also the full speed against which the body
    // component measures the run speed.
    float ForwardSpeed = 8.0f;
    float BackwardSpeed = 4.0f;
    float StrafeSpeed = 4.0f;
    // Impulse of a jump in N*s (a velocity change of JumpForce / mass upwards).
    float JumpForce = 30.0f;
};

class RigidbodyFirstPersonController : public Component {
    VL_COMPONENT(RigidbodyFirstPersonController)
  public:
    RigidbodyFirstPersonController();

    // The build runs on a touch screen (read by the attack controller).
    bool OnMobile = false;
    // Body velocity in the player's own axes (x right, y up, z forward), m/s: sampled every
    // 0.1 s, and refreshed every frame.
    Vec3 relativeMovement;
    Vec3 relativeMovementUpdate;
    // The player's world displacement over 0.05 s, sampled every 0.1 s (not divided by time).
    Vec3 relativeTransform;
    // The camera object, below the player root; its local rotation carries the pitch.
    Ref<SceneObject> cam;
    MovementSettings movementSettings;
    MouseLook mouseLook;
    // Force factors: sideways steering while sliding, air control, ground drive.
    float SlideSideSpeed = 0.0f;
    float AirmovementSpeed = 0.0f;
    float speednormal = 0.0f;
    // How fast the speed multiplier builds up (per frame, not per second).
    float accelerationSpeed = 0.0f;
    // Speed-multiplier points lost per unit of horizontal look input.
    float rotateslowdown_Multiplier = 5.0f;
    // Points lost per frame in the air, or regained per frame after a parkour move.
    float inAirSlowDown_Multiplier = 5.0f;
    // The momentum value in percent: 0 to 100, 130 while the stim runs.
    float speedmultiplier = 0.0f;
    // The ground sensor under the feet, and the deeper one sliding and rolling read.
    Ref<DetectObstruction> DetectGround;
    Ref<DetectObstruction> DetectGroundSlide;
    // Grounded last frame and this frame.
    bool m_PreviouslyGrounded = false;
    bool m_IsGrounded = false;
    // The controller turns the view from the look input; while false another component has
    // the view and the look targets follow the current orientation.
    bool canrotate = true;
    // Pitch-only look.
    bool rotatecamonly = false;
    // Ground drive and air control allowed.
    bool CanMove = true;
    // Acts as a held attack input; nothing in the code sets it.
    bool CanPunch = false;

    // --- Player state flags (all false at start; see the owners above) ---
    bool IsSliding = false;
    bool IsZiplining = false;
    bool IsWallrunning = false;
    bool IsRolling = false;
    bool IsClimbing = false;
    bool IsVaulting = false;
    bool IsLaddering = false;
    bool IsMonkeyBarring = false;
    bool IsParkour = false;
    bool IsCrouch = false;
    bool IsHit = false;
    bool IsAttack = false;
    bool IsAction = false;
    bool Afterparkour = false;
    bool AfterJump = false;
    bool GrabbedByEnemy = false;
    bool IsDodge = false;
    bool IsShield = false;
    bool IsStim = false;
    bool IsBlink = false;
    bool IsGrapple = false;
    bool IsGrappleRotate = false;
    bool IsCrash = false;

    // World position of the current grapple anchor (written by the ability controller).
    Vec3 GrapplePoint;
    // A gun is in use (blocks ladders and the plain and jump vaults); nothing sets it.
    bool UsingGun = false;
    // True for 0.2 s after a wall-run or slide ends through AfterWallrun().
    bool afterwallrun = false;

    // --- Interface ---
    bool Grounded() const { return m_IsGrounded; }
    // The body's world velocity (zero without a body).
    Vec3 Velocity() const;
    // One step of levelling the camera pitch (speeds 2, 3 or 5 are used).
    void CamGoBack(float speed);
    // Opens the 0.2 s after-jump window (rescheduling it when already open).
    void AfterJumpTrue();
    void AfterJumpFalse();
    // Opens the 0.2 s after-wall-run window (rescheduling it when already open).
    void AfterWallrun();
    void StopAfterWallrun();

    PhysicsBody* body() const { return body_.get(); }
    CapsuleCollider* capsule() const { return capsule_.get(); }

    void onCreate() override;
    void onStart() override;
    void onUpdate() override;
    void onLateUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    void LastPos();
    void UpdatePos();
    void Repeat();
    void viewRotation(SceneObject& camera);
    void updateSpeedMultiplier(float x, float y, float dt);

    LevelGate levelGate_;
    Ref<PhysicsBody> body_;
    Ref<CapsuleCollider> capsule_;
    // The traversal component applies the drag table when the player has one.
    bool dragTableElsewhere_ = false;
    bool ishitonce = false;
    Vec3 lastPosition_;
};

}  // namespace vl::game
