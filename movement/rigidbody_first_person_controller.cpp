/*
 * Moves and turns the player: onUpdate turns input into forces on the physics body, and
 * onLateUpdate applies the mouse look and swings running velocity along with it. The order inside
 * onUpdate matters: drag and the level gate come first, then the ground check and local velocity,
 * then the slide, air and ground forces, the last scaled by a speed multiplier computed just
 * before. State flags are shared with other movement code, such as IsDodge, which Player sets.
 * Delayed and repeating calls end the short after-jump and after-wallrun flags and sample the
 * movement.
 */
#include "movement/rigidbody_first_person_controller.h"

#include <cmath>
#include <functional>

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_body.h"
#include "movement/detect_obstruction.h"
#include "movement/drag_table.h"

namespace vl::game {
namespace {

// Seconds between samples. It must stay longer than kDisplacementWindow, so that each UpdatePos
// measures against its own LastPos before the next one replaces the start point.
constexpr float kSamplePeriod = 0.1f;
constexpr float kDisplacementWindow = 0.05f;
// Seconds that AfterJump and afterwallrun stay set.
constexpr float kAfterWindow = 0.2f;
// The look sensitivity the main menu stores when none is set.
constexpr float kDefaultSensitivity = 3.0f;

// Any component of that type name on the object or below it.
bool hasComponentNamed(const SceneObject& root, std::string_view type) {
    // Checks the object's own components first, then goes down through each child's subtree and
    // stops at the first match.
    for (const auto& c : root.components())
        if (!c->destroyed() && c->typeName() == type) return true;
    for (const SceneObject* child : root.children())
        if (hasComponentNamed(*child, type)) return true;
    return false;
}

float sensitivityPreference(const storage::PreferenceStore& prefs, const char* key) {
    // The main menu writes both keys at start-up; a level opened without it (a test run, the
    // command line) keeps the menu's default instead of a look that cannot turn.
    if (!prefs.hasKey(key)) return kDefaultSensitivity;
    // A stored 0 is passed on as it is; it also switches off the turning cost in
    // updateSpeedMultiplier.
    return prefs.getFloat(key, kDefaultSensitivity);
}

}  // namespace

// The delayed and repeating calls below find their targets through these names, so a renamed
// operation must change in both places.
RigidbodyFirstPersonController::RigidbodyFirstPersonController() {
    bindOperation("AfterJumpFalse", [this] { AfterJumpFalse(); });
    bindOperation("StopAfterWallrun", [this] { StopAfterWallrun(); });
    bindOperation("LastPos", [this] { LastPos(); });
    bindOperation("UpdatePos", [this] { UpdatePos(); });
    bindOperation("Repeat", [this] { Repeat(); });
}

// Gives a zero vector without a body, so callers need no check of their own.
Vec3 RigidbodyFirstPersonController::Velocity() const {
    const PhysicsBody* b = body_.get();
    return b ? b->velocity() : Vec3{};
}

void RigidbodyFirstPersonController::CamGoBack(float speed) {
    if (SceneObject* camera = cam.get()) mouseLook.CamGoBack(object(), *camera, speed);
}

void RigidbodyFirstPersonController::AfterJumpTrue() {
    AfterJump = true;
    // Restarts the window instead of letting an older call cut it short: with jumps at 0 and 0.15
    // seconds the flag clears at 0.35, not at 0.2.
    cancelInvoke("AfterJumpFalse");
    invoke("AfterJumpFalse", kAfterWindow);
}

void RigidbodyFirstPersonController::AfterJumpFalse() {
    AfterJump = false;
}

void RigidbodyFirstPersonController::AfterWallrun() {
    afterwallrun = true;
    // Same restart as in AfterJumpTrue: the newest wallrun gets its full 0.2 seconds.
    cancelInvoke("StopAfterWallrun");
    invoke("StopAfterWallrun", kAfterWindow);
}

void RigidbodyFirstPersonController::StopAfterWallrun() {
    afterwallrun = false;
}

void RigidbodyFirstPersonController::onCreate() {
    const auto& prefs = engine().prefs();
    mouseLook.XSensitivity = sensitivityPreference(prefs, "SensX");
    mouseLook.YSensitivity = sensitivityPreference(prefs, "SensY");
}

void RigidbodyFirstPersonController::onStart() {
    // LastPos and Repeat start at once and then run every 0.1 seconds, independent of the frame
    // update.
    invokeRepeating("LastPos", 0.0f, kSamplePeriod);
    invokeRepeating("Repeat", 0.0f, kSamplePeriod);

    levelGate_.find(scene());
    body_ = object().getComponent<PhysicsBody>();
    capsule_ = object().getComponent<CapsuleCollider>();
    if (!body_)
        log::warning("RigidbodyFirstPersonController on '" + object().name() +
                     "' has no physics body on its object: the player cannot move");
    if (SceneObject* camera = cam.get())
        mouseLook.Init(object(), *camera);
    else
        log::warning("RigidbodyFirstPersonController on '" + object().name() +
                     "' has no camera: the player cannot look around");
    // Decided once here, so a ParkourPlayer added or removed later does not change who applies the
    // drag table.
    dragTableElsewhere_ = hasComponentNamed(object(), "ParkourPlayer");

    // Frozen in place until the level starts. A scene without a level manager, or a level
    // that has already started, runs at once.
    const bool waiting = levelGate_.found() && !levelGate_.read().LevelStart;
    // Rotation stays frozen in both cases: physics must not tip the player over, since the look
    // code sets the rotation itself.
    if (PhysicsBody* b = body_.get())
        b->constraints = waiting ? BodyConstraints::FreezeAll : BodyConstraints::FreezeRotation;
}

void RigidbodyFirstPersonController::onUpdate() {
    PhysicsBody* body = body_.get();
    if (!body) return;
    // The traversal component owns the drag table and applies it at the start of its own
    // step; while the player has none, the controller does, so that the forces below meet
    // the drag that bounds the top speed.
    if (!dragTableElsewhere_) applyDragTable(*this, *body);

    // Level gate.
    const LevelStartFlags gate = levelGate_.read();
    // Applied in each frame where the flag reads true, so it also overrides a canrotate or
    // constraints value set elsewhere since the last frame.
    if (gate.LevelStartOnce) {
        canrotate = true;
        body->constraints = BodyConstraints::FreezeRotation;
    }
    // Comes after the block above so that a level that has not started wins and the look stays
    // locked.
    if (!gate.LevelStart) canrotate = false;

    // Sliding, crouching and dodging do not count as an action on their own.
    IsAction = IsRolling || IsParkour || IsAttack || IsWallrunning || IsHit;

    // Ground check: a sliding player is never grounded.
    m_PreviouslyGrounded = m_IsGrounded;
    const DetectObstruction* ground = DetectGround.get();
    m_IsGrounded = ground && ground->Obstruction && !IsSliding;

    // Velocity in the player's own axes, x sideways and z forward. It is taken before this frame's
    // forces are added; Player and Legs read it for walking, turning and footsteps.
    relativeMovementUpdate = object().inverseTransformDirection(body->velocity());

    const Input& input = engine().input();
    const float dt = engine().time().deltaTime();

    // Slide steering.
    if (IsSliding) {
        // Sideways input up to 0.7 either way does nothing; beyond that the push grows with the
        // input.
        const float h = input.getAxis("Horizontal");
        if (h > 0.7f) body->addRelativeForce({dt * SlideSideSpeed * std::fabs(h), 0, 0});
        if (h < -0.7f) body->addRelativeForce({-dt * SlideSideSpeed * std::fabs(h), 0, 0});
    }

    // Air control.
    if (!m_IsGrounded && !IsWallrunning && !IsParkour && CanMove && !IsSliding) {
        // Forward and backward have no dead zone here, while sideways input must pass 0.7. CanMove
        // blocks this and the ground drive, but not the slide steering.
        const float v = input.getAxis("Vertical");
        const float h = input.getAxis("Horizontal");
        const float f = dt * AirmovementSpeed;
        if (v > 0.0f) body->addRelativeForce({0, 0, f * std::fabs(v)});
        if (v < 0.0f) body->addRelativeForce({0, 0, -f * std::fabs(v)});
        if (h > 0.7f) body->addRelativeForce({f * std::fabs(h), 0, 0});
        if (h < -0.7f) body->addRelativeForce({-f * std::fabs(h), 0, 0});
    }

    const float x = input.getAxisRaw("Horizontal");
    const float y = input.getAxisRaw("Vertical");
    // Must run before the ground drive, which scales its force by the new multiplier.
    updateSpeedMultiplier(x, y, dt);

    // Ground drive.
    Vec3 c{x, 0, y};
    // Keeps a diagonal from adding up to more than a straight run: (1, 0, 1) becomes about 0.71 on
    // each axis. The thresholds below still test the raw x and y.
    if (c.lengthSquared() > 1.0f) c = c.normalized();
    if (CanMove && (std::fabs(x) > kEpsilon || std::fabs(y) > kEpsilon) && m_IsGrounded) {
        // The multiplier acts as a percentage, halved: 100 gives a factor of 50, and 30 gives 15.
        const float f = dt * speednormal * speedmultiplier * 0.5f;
        if (y > 0.3f)
            body->addRelativeForce({0, 0, f * movementSettings.ForwardSpeed * std::fabs(c.z)});
        if (y < -0.3f)
            body->addRelativeForce({0, 0, -f * movementSettings.BackwardSpeed * std::fabs(c.z)});
        if (x > 0.5f)
            body->addRelativeForce({f * movementSettings.StrafeSpeed * std::fabs(c.x), 0, 0});
        if (x < -0.5f)
            body->addRelativeForce({-f * movementSettings.StrafeSpeed * std::fabs(c.x), 0, 0});
    }
}

// Works on a local copy, step by step, and stores it once at the end. The steps run in order, so a
// later floor can lift what an earlier one left. The build-up adds a share of the gap to 100: at
// 50 with accelerationSpeed 0.1 a frame adds 50 * 0.1 * 0.1 = 0.5. Flight lowers the value no
// further than 10.
void RigidbodyFirstPersonController::updateSpeedMultiplier(float x, float y, float dt) {
    float sm = speedmultiplier;

    // A hit costs speed on its first frame only, and lifts a low value to 50.
    if (IsHit) {
        // ishitonce remembers that this hit has been charged and is reset once IsHit clears. A
        // value of 90 drops to 80, and 55 drops only to 50.
        if (!ishitonce) {
            ishitonce = true;
            sm = mathf::clamp(sm - 10.0f, 50.0f, 100.0f);
        }
    } else {
        ishitonce = false;
    }

    // Turning costs speed (not while the look is switched off by a zero sensitivity).
    const float m = engine().input().getAxis("Mouse X");
    // The floor of 30 also raises a value that flight has taken lower, for example 10. A
    // multiplier of exactly 0 is left alone.
    if (m != 0.0f && mouseLook.XSensitivity != 0.0f && sm > 0.0f)
        sm = mathf::clamp(sm - std::fabs(m * rotateslowdown_Multiplier), 30.0f, 100.0f);

    // Build-up, per frame.
    if ((x != 0.0f || y != 0.0f) && m_IsGrounded)
        sm += std::fabs((100.0f - sm) * accelerationSpeed * 0.1f);

    // Standing still settles at 30 at least.
    const PhysicsBody* body = body_.get();
    // Loses 10 per second, so 100 takes about 7 seconds to reach 30; a value below 30 jumps up to
    // it at once.
    if (body && body->velocity().length() <= 0.1f)
        sm = mathf::clamp(sm - 10.0f * dt, 30.0f, 100.0f);

    // Flying costs speed; after a parkour move it comes back.
    if (Afterparkour)
        sm = mathf::clamp(sm + inAirSlowDown_Multiplier, 0.0f, 100.0f);
    else if (!m_IsGrounded && sm > 0.0f)
        sm = mathf::clamp(sm - inAirSlowDown_Multiplier, 10.0f, 100.0f);

    sm = mathf::clamp(sm, 0.0f, 100.0f);
    // Set after the clamp, so it may exceed 100. On the first update after IsStim ends, the clamp
    // above brings 130 back to 100 or less.
    if (IsStim) sm = 130.0f;
    speedmultiplier = sm;
}

void RigidbodyFirstPersonController::onLateUpdate() {
    SceneObject* camera = cam.get();
    if (!camera) return;
    // canrotate picks the normal look. Otherwise the override runs, unless rotatecamonly is set;
    // that flag adds the camera-only look in either case.
    if (canrotate)
        viewRotation(*camera);
    else if (!rotatecamonly)
        mouseLook.LookRotationOverride(object(), *camera);
    if (rotatecamonly) mouseLook.LookRotationOverideCam(object(), *camera);
}

void RigidbodyFirstPersonController::viewRotation(SceneObject& camera) {
    SceneObject& self = object();
    // Leaves the body with yaw only and the camera with pitch only, removing tilt that other code
    // may have added. This happens before the pause check, so it also runs while paused.
    self.setRotation(Quat::fromEuler(0.0f, self.euler().y, 0.0f));
    camera.setLocalRotation(Quat::fromEuler(camera.localEuler().x, 0.0f, 0.0f));
    // No look while paused.
    if (std::fabs(engine().time().timeScale()) < kEpsilon) return;

    const float yawBefore = self.euler().y;
    mouseLook.LookRotation(self, camera);
    // Running momentum follows the view.
    PhysicsBody* body = body_.get();
    // In the air or during a dodge the velocity keeps its world direction, and only the view
    // turns.
    if (body && m_IsGrounded && !IsDodge) {
        // A step across the 0/360 seam needs no special case: from 359 to 1 degrees gives -358,
        // which is the same rotation as +2. Turning about the up axis keeps both the speed and its
        // vertical part.
        const float turn = self.euler().y - yawBefore;
        if (turn != 0.0f) body->setVelocity(Quat::angleAxis(turn, Vec3::up()) * body->velocity());
    }
}

void RigidbodyFirstPersonController::LastPos() {
    lastPosition_ = object().position();
    // The second half of the measurement; UpdatePos compares against the position stored here.
    invoke("UpdatePos", kDisplacementWindow);
}

void RigidbodyFirstPersonController::UpdatePos() {
    // Distance moved over about 0.05 seconds, in world axes and not divided by time: a run at 8
    // m/s gives about 0.4.
    relativeTransform = object().position() - lastPosition_;
}

// A copy of the local velocity that can be up to 0.1 seconds old, whereas relativeMovementUpdate
// is renewed each frame.
void RigidbodyFirstPersonController::Repeat() {
    if (const PhysicsBody* body = body_.get())
        relativeMovement = object().inverseTransformDirection(body->velocity());
}

void RigidbodyFirstPersonController::reportFields(FieldWriter& out) const {
    out.field("Grounded", m_IsGrounded);
    out.field("Velocity", Velocity());
    out.field("relativeMovement", relativeMovement);
    out.field("relativeMovementUpdate", relativeMovementUpdate);
    out.field("relativeTransform", relativeTransform);
    out.field("speedmultiplier", speedmultiplier);
    out.field("canrotate", canrotate);
    out.field("rotatecamonly", rotatecamonly);
    out.field("CanMove", CanMove);
    out.field("afterwallrun", afterwallrun);
    out.field("IsSliding", IsSliding);
    out.field("IsZiplining", IsZiplining);
    out.field("IsWallrunning", IsWallrunning);
    out.field("IsRolling", IsRolling);
    out.field("IsClimbing", IsClimbing);
    out.field("IsVaulting", IsVaulting);
    out.field("IsLaddering", IsLaddering);
    out.field("IsMonkeyBarring", IsMonkeyBarring);
    out.field("IsParkour", IsParkour);
    out.field("IsCrouch", IsCrouch);
    out.field("IsHit", IsHit);
    out.field("IsAttack", IsAttack);
    out.field("IsAction", IsAction);
    out.field("Afterparkour", Afterparkour);
    out.field("AfterJump", AfterJump);
    out.field("GrabbedByEnemy", GrabbedByEnemy);
    out.field("IsDodge", IsDodge);
    out.field("IsShield", IsShield);
    out.field("IsStim", IsStim);
    out.field("IsBlink", IsBlink);
    out.field("IsGrapple", IsGrapple);
    out.field("IsGrappleRotate", IsGrappleRotate);
    out.field("IsCrash", IsCrash);
    out.field("XSensitivity", mouseLook.XSensitivity);
    out.field("YSensitivity", mouseLook.YSensitivity);
    out.field("cursorLocked", mouseLook.cursorIsLocked());
    // The camera pitch and the drag are left out of the report when there is no camera or body,
    // rather than shown as zero.
    if (const SceneObject* camera = cam.get()) out.field("cameraPitch", camera->localEuler().x);
    if (const PhysicsBody* body = body_.get()) out.field("drag", body->drag);
}

}  // namespace vl::game
