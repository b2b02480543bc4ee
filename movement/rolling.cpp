/*
 * Turns the fall speed at touchdown into a roll, an impact or a view shake, then drives the body
 * for as long as the chosen animation plays. The two halves are linked mainly by the animation
 * state: startLanding fades into a state, and holdRollStates reads the playing state each frame to
 * set velocity and flags. Holding runs before the cooldown check, so a roll is still carried on
 * while RollReal blocks a new one.
 */
#include "movement/rolling.h"

#include "engine/animation/animation_controller.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/math/mathf.h"
#include "engine/math/quat.h"
#include "engine/physics/physics_body.h"
#include "engine/services/camera_shaker.h"
#include "movement/detect_obstruction.h"
#include "movement/move_helpers.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game {
Rolling::Rolling() {
    bindOperation("StopRoll", [this] { StopRoll(); });
}

void Rolling::RollForSeconds(float time) {
    RollReal = true;
    // A StopRoll still pending from an earlier call would end the new window too soon, so it is
    // dropped first.
    cancelInvoke("StopRoll");
    invoke("StopRoll", time);
}

void Rolling::StopRoll() {
    RollReal = false;
}

void Rolling::onStart() {
    controller_ = object().getComponent<RigidbodyFirstPersonController>();
    body_ = object().getComponent<PhysicsBody>();
    attack_.find(object());
    lockOn_.find(object());
    if (!controller_ || !body_)
        log::warning("Rolling on '" + object().name() +
                     "' needs the first-person controller and its body on the same object");
}

bool Rolling::inState(const Ref<AnimationController>& controller, std::string_view state) const {
    const AnimationController* a = controller.get();
    return a && a->currentState(0).is(state);
}

void Rolling::onUpdate() {
    if (!controller_ || !body_) return;
    holdRollStates();
    const RigidbodyFirstPersonController& c = *controller_;
    if (c.IsAttack || c.IsDodge || RollReal) return;
    startLanding();
}

void Rolling::holdRollStates() {
    RigidbodyFirstPersonController& c = *controller_;
    PhysicsBody& body = *body_;
    SceneObject& root = object();
    // The velocity is replaced every frame, so drag cannot build up during the roll: 4 m/s
    // forwards and 3 m/s down give 5 m/s in total.
    if (inState(anim, "Roll"))
        body.setVelocity(root.forward() * kRollForwardSpeed - root.up() * kRollDownSpeed);
    if (inState(anim, "RollBackWards"))
        body.setVelocity(root.forward() * -kRollBackwardSpeed - root.up() * kRollDownSpeed);
    const bool hard = inState(anim, "HardLand");
    if (hard) {
        body.setVelocity(root.up() * -2.0f);
        c.canrotate = false;
        c.CanMove = false;
        c.CamGoBack(5.0f);
        root.setRotation(Quat::fromEuler(0.0f, root.euler().y, 0.0f));
        // Remembers that the freeze took view and movement, so they are handed back once, on the
        // first frame after "HardLand". Setting them on every other frame would override
        // components that clear canrotate themselves.
        hardLanding = true;
    } else if (hardLanding) {
        body.isKinematic = false;
        c.canrotate = true;
        c.CanMove = true;
        hardLanding = false;
    }
    c.IsRolling = inState(anim, "Roll") || inState(anim, "RollBackWards") || hard;
}

void Rolling::startLanding() {
    RigidbodyFirstPersonController& c = *controller_;
    const Vec3& l = c.relativeMovementUpdate;
    const DetectObstruction* ground = c.DetectGroundSlide.get();
    // The deep sensor reports ground while the body is still falling, so l.y still holds the
    // landing speed.
    if (!ground || !ground->Obstruction) return;
    const bool free = !c.IsParkour && !lockOn_.lockedOn();
    const bool jumpPose = inState(arms, "Handsjump");
    Scene& s = scene();

    // At -12 m/s a multiplier of 80 drops to 30, and one of 20 stops at 0. The light shake below
    // can also run in the same frame, because jumpPose was read before the fades.
    if (l.y >= -kRollFallSpeed && l.y < -kImpactFallSpeed && jumpPose && free) {
        shakeCamera(s, c.relativeMovement.y / 5.0f, 4.0f, 0.1f, 1.0f);
        c.speedmultiplier = mathf::clamp(c.speedmultiplier - kImpactMomentumLoss, 0.0f, 100.0f);
        crossFade(anim, "Impact", 0.02f);
        crossFade(arms, "Impact", 0.03f);
        crossFade(legs, "Impact", 0.1f);
        RollForSeconds(kRollCooldown);
    }
    // A fall at exactly 15 m/s still counts as an impact, and a faster one with no forward or
    // backward speed starts neither move.
    if (l.y < -kRollFallSpeed && l.z != 0.0f && free) {
        shakeCamera(s, 4.0f, 3.0f, 0.1f, 0.4f);
        crossFade(anim, l.z > 0.0f ? "Roll" : "RollBackWards", 0.02f);
        crossFade(arms, "Roll", 0.1f);
        crossFade(legs, "RollLeg", 0.1f);
        RollForSeconds(kRollCooldown);
    }
    if (l.y > -kRollFallSpeed && l.y < -kLandingShakeFallSpeed && !attack_.attacking() && jumpPose)
        shakeCamera(s, c.relativeMovement.y / 5.0f, 2.0f, 0.1f, 0.5f);
}

void Rolling::reportFields(FieldWriter& out) const {
    out.field("hardLanding", hardLanding);
    out.field("RollReal", RollReal);
}

}  // namespace vl::game
