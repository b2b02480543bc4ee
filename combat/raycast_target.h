// The melee lock-on: the robot the player's next attack is aimed at, and the approach that
// carries the player to it.
//
// RaycastTarget sits on the player camera. Each frame, unless an attack runs (the target
// stays the same for a whole attack), it takes the robot chosen by the forward detection
// volumes, or else the first robot in the volume below a jumping player, or none; the target
// is outlined in colour 0 and loses its outline when it stops being the target or dies.
//
// LookAtEnemy(), called by the attack controller with every attack request, starts a glide
// when the target is alive and in sight: the body goes kinematic, the controller's look is
// handed over (canrotate cleared), the body turns to the robot and the camera pitches at it,
// the field of view widens to AttackFOV, and the body glides to the striking point in front
// of where the robot stood (back offset along the player's forward, up offset along its up)
// over the attack's travel time, decelerating into it. The full-body state picks the travel
// time and offsets; while no attack state has begun the body waits, still turning.
//
// The glide ends once (callonce) when it is complete, when the target is removed, when the
// body meets a wall on the way, when the attack is over before the glide, or on LookCancel:
// the body gets its physics back with a small upward velocity and the look is handed back.
// A target that dies on the way loses its outline, but the glide goes on to where the robot
// stood while the camera levels. The look targets followed every turn made here, so the
// view goes on from where the glide left it. A robot that holds the player (GrabbedByEnemy)
// keeps the body kinematic and the look locked; it hands them back itself.
//
// Before the first frame the camera takes the settings file's graphics options: the
// post-processing stack on or off, the aspect of the native screen and the render resolution.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/vec.h"
#include "engine/physics/physics_types.h"
#include "movement/attack_state.h"

namespace vl {
class AnimationController;
class Camera;
class PhysicsBody;
class PostProcessStack;
}  // namespace vl

namespace vl::game {

class AttackColliderDetect;
class AttackColliderPriority;
class MeleeTarget;
class OutlineEffect;
class PlayerAttack;
class PunchCollider;
class RigidbodyFirstPersonController;

// One row of the glide table: the attack states that glide with one parameter set.
struct GlideParameters {
    float travelTime;
    float backOffset;
    float upOffset;
};

class RaycastTarget : public Component, public PlayerLockOnState {
    VL_COMPONENT(RaycastTarget)
  public:
    // The parameterless callback of the next-frame call.
    using Function = std::function<void()>;

    // Found on this object before the first frame.
    Ref<PostProcessStack> PostProcess;
    // The player's body, found among the parents.
    Ref<PhysicsBody> rb;
    // Four hit volumes (scene-set): punch, kick and the two air side kicks.
    Ref<SceneObject> PunchCol, KickCol, KickRTCol, KickLTCol;
    // The forward target chooser and the volume below the player (scene-set).
    Ref<AttackColliderPriority> DetectEnemyForward;
    Ref<AttackColliderDetect> AirAttackDetect;
    // The volumes' damage components and their damage as found before the first frame.
    Ref<PunchCollider> meleepunch, meleekick, meleekickLT, meleekickRT;
    float normalpunch = 0.0f, normalkick = 0.0f, normalkickLT = 0.0f, normalkickRT = 0.0f;
    Ref<Camera> cam;
    Ref<RigidbodyFirstPersonController> rbfps;
    // Blend rate of the turns towards the target, per second.
    float lookatenemyspeed = 10.0f;
    // Extra rotation of the camera's aim at the target, Euler degrees.
    Vec3 lookatoffset;
    // Per attack: seconds of the glide, metres behind and above the robot's position.
    float traveltimepunch = 1.0f, traveltimeslide = 1.0f, traveltimekick = 1.0f,
          traveltimekickL = 1.0f, traveltimekickR = 1.0f, traveltimebashL = 1.0f,
          traveltimebashR = 1.0f, traveltimeAirAttack = 1.0f, traveltimeGroundKick = 1.0f;
    float backoffsetpunch = 1.0f, backoffsetslide = 1.0f, backoffsetkick = 1.0f,
          backoffsetkickL = 1.0f, backoffsetkickR = 1.0f, backoffsetbashL = 1.0f,
          backoffsetbashR = 1.0f, backoffsetAirAttack = 1.0f, backoffsetGroundKick = 1.0f;
    float upoffsetpunch = 1.0f, upoffsetslide = 1.0f, upoffsetkick = 1.0f, upoffsetkickL = 1.0f,
          upoffsetkickR = 1.0f, upoffsetbashL = 1.0f, upoffsetbashR = 1.0f,
          upoffsetAirAttack = 1.0f, upoffsetGroundKick = 1.0f;
    // The current target's outline, or none.
    Ref<OutlineEffect> outlineenemy;
    // Progress of the glide: 0 at its start, done at 1.
    float t = 0.0f;
    // Field of view at rest and during a glide, degrees, and the blend between them.
    float DefaultFOV = 75.0f;
    float AttackFOV = 90.0f;
    float FOV_t = 0.0f;
    // A glide is in progress.
    bool Islookat = false;
    // The end-of-glide clean-up has run.
    bool callonce = true;
    // Layers that block the sight of a target and stop a glide. Robots, their limbs and the
    // player never do.
    std::uint32_t layer_mask = kAllLayers;
    // The current target, or none.
    Ref<SceneObject> enemy;
    // The full-body controller (on the object tagged "Playeranim").
    Ref<AnimationController> anim;
    Ref<PlayerAttack> playerattack;
    // Target minus player position, and the target's position, when the glide started.
    Vec3 lookat;
    Vec3 enemyPos;
    // Ends the glide at the next frame.
    bool LookCancel = false;
    // The look sensitivities found before the first frame.
    float defaultXsens = 0.0f, defaultYsens = 0.0f;

    // Starts a glide to the current target (see the module comment).
    void LookAtEnemy();
    // Marks a glide as running and takes the look, without a new goal.
    void Lookat();
    // The four volumes' damage back to the values found before the first frame.
    void ResetDamage();
    // Calls callback after one rendered frame.
    void InvokeNextFrame(Function callback, std::string_view text);

    // The parameter set of the full-body state, or null when the state does not glide.
    std::optional<GlideParameters> glideFor(std::string_view state) const;
    // Glide requests so far (each attack request is one).
    int lookRequests() const { return lookRequests_; }
    // The last glide stopped short at an obstacle.
    bool blocked() const { return blocked_; }

    void onStart() override;
    void onUpdate() override;
    void onDisable() override;
    bool lockedOnNow() const override { return Islookat; }
    void reportFields(FieldWriter& out) const override;

  private:
    void applyGraphicsSettings();
    void endOfGlide();
    void chooseTarget();
    void setTarget(SceneObject* robot);
    void dropOutline();
    void faceTarget(SceneObject& target, float dt);
    void glide(float dt);
    Vec3 sweep(const Vec3& from, const Vec3& to);
    bool outOfSight(const Vec3& from, const SceneObject& target);
    MeleeTarget* targetHealth() const;
    // Destroyed or inactive; targetGone() also counts a dead robot.
    bool targetRemoved() const;
    bool targetGone() const;
    bool attackRequestedOrRunning() const;

    int lookRequests_ = 0;
    bool blocked_ = false;
    // The ability wheel was open last frame (the look sensitivities are held at 0).
    bool wheelHeldLook_ = false;
    std::vector<RaycastHit> hitBuffer_;
};

}  // namespace vl::game
