/*
 * Runs crouch and slide as one ordered pass per frame, in which later steps deliberately overwrite
 * earlier ones. Head room is read first, then speeds and capsule are adjusted, a slide may start
 * or end, cover and the crouch key have the last word on the crouch, and the model is posed and
 * turned at the end. The slide itself lives in isslide and once, while the controller's IsSliding
 * can be dropped earlier by an attack. Moving a step changes which rule wins, so keep the order.
 */
#include "movement/sliding.h"

#include <cmath>

#include "engine/animation/animation_controller.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_body.h"
#include "engine/services/camera_shaker.h"
#include "movement/detect_obstruction.h"
#include "movement/player_body.h"
#include "movement/rigidbody_first_person_controller.h"
#include "movement/technique_camera.h"
#include "movement/wallrun.h"

namespace vl::game {
namespace {

constexpr float kStandUpRate = 5.0f;
constexpr float kCrouchOffsetRate = 5.0f;
constexpr float kSlideHeight = 1.0f;
constexpr float kSlideJumpForward = 10.0f;
constexpr float kSlideJumpUp = 15.0f;
constexpr float kSlideCancelDelay = 0.1f;
// Progress per second: the pose takes a third of a second to reach and a tenth of a second to
// leave.
constexpr float kPoseInRate = 3.0f;
constexpr float kPoseOutRate = -10.0f;
constexpr float kTurnRate = 10.0f;
constexpr float kMaxModelYaw = 80.0f;
constexpr Vec3 kRigLow{0.0f, 0.6f, 0.0f};
constexpr Vec3 kRigHigh{0.0f, 1.1f, 0.0f};

bool sensed(const Ref<DetectObstruction>& s) {
    const DetectObstruction* d = s.get();
    return d && d->Obstruction;
}

float degrees(float radians) {
    return radians * 57.29578f;
}
float radians(float degrees) {
    return degrees * 0.017453292f;
}

}  // namespace

Sliding::Sliding() {
    // The name must match the string that onUpdate passes to invoke and cancelInvoke.
    bindOperation("NotSlideCancel", [this] { NotSlideCancel(); });
}

void Sliding::DetectTop() {
    // Cover counts only while crouched, so clearing isCrouch also loses the cover on the next
    // frame unless it is set again before then.
    covered = sensed(TopDetect) && isCrouch;
}

void Sliding::NotSlideCancel() {
    slideCancel_ = false;
}

// Dividing by w turns y into the tangent of half the yaw, which can be limited as an angle and
// converted back. A pure 90 degree yaw gives y = 1, is cut to 80 degrees and becomes tan(40) =
// 0.839 before normalizing. With w near zero the division is impossible and the rotation is
// returned unchanged.
Quat Sliding::ClampRotationAroundXAxis(Quat q) {
    if (std::fabs(q.w) < 1e-6f) return q;
    q.x /= q.w;
    q.y /= q.w;
    q.z /= q.w;
    q.w = 1.0f;
    const float yaw = mathf::clamp(2.0f * degrees(std::atan(q.y)), -kMaxModelYaw, kMaxModelYaw);
    q.y = std::tan(radians(yaw) * 0.5f);
    return q.normalized();
}

void Sliding::onStart() {
    controller_ = object().getComponentInParent<RigidbodyFirstPersonController>();
    if (RigidbodyFirstPersonController* c = controller_.get()) {
        capsule_ = c->object().getComponent<CapsuleCollider>();
        body_ = c->object().getComponent<PhysicsBody>();
        wallrun_ = c->object().getComponent<Wallrun>();
        // These are only starting values; each crouch saves the speeds again just before halving
        // them.
        currentfwdspeed = c->movementSettings.ForwardSpeed;
        currentstrafespeed = c->movementSettings.StrafeSpeed;
        currentbckspeed = c->movementSettings.BackwardSpeed;
    }
    if (!controller_ || !capsule_ || !body_)
        log::warning("Sliding on '" + object().name() +
                     "' needs the first-person controller, its capsule and its body in a parent");
    legs_ = object().getComponentInChildren<AnimationController>();
    if (SceneObject* top = scene().findWithTag("Toprotate")) top_ = top->getComponent<TopRotate>();
    defaultpos = object().localPosition();
}

void Sliding::setCapsuleHeight(float height) {
    CapsuleCollider* capsule = capsule_.get();
    if (!capsule) return;
    // Shortened from the foot end: the feet and the ground sensors stay where they are.
    capsule->height = height;
    // At height 1.2 the centre moves to -0.4, so the bottom stays at -1 and the top comes down
    // from 1 to 0.2.
    capsule->center = {capsule->center.x, 0.5f * (height - kStandingHeight), capsule->center.z};
}

// Writes both copies of the flag, so the controller's IsCrouch cannot drift from isCrouch. Change
// the crouch through here only.
void Sliding::setCrouch(bool value) {
    isCrouch = value;
    if (RigidbodyFirstPersonController* c = controller_.get()) c->IsCrouch = value;
}

// Expects a valid controller, which onUpdate has checked. Clearing the crouch here is provisional:
// the cover and crouch-key steps later in the same frame can set it again.
void Sliding::endSlide() {
    RigidbodyFirstPersonController& c = *controller_;
    t = 0.0f;
    if (TopRotate* top = top_.get()) top->isrotate = false;
    if (AnimationController* l = legs_.get()) l->setBool("IsSliding", false);
    if (AnimationController* a = anim.get()) a->setBool("Slide", false);
    // Opens the window that step 7 tests through afterwallrun; without it a held crouch key at
    // speed would restart the slide on the next frame.
    c.AfterWallrun();
    isslide = false;
    c.IsSliding = false;
    once = true;
    slideShake_.startFadeOut(0.3f);
    if (Wallrun* w = wallrun_.get()) w->canWallrun = false;
    if (isCrouch) setCrouch(false);
}

void Sliding::onUpdate() {
    RigidbodyFirstPersonController* cp = controller_.get();
    PhysicsBody* body = body_.get();
    if (!cp || !body) return;
    RigidbodyFirstPersonController& c = *cp;
    MovementSettings& speeds = c.movementSettings;
    const Input& input = engine().input();
    const float dt = engine().time().deltaTime();
    const Vec3 l = c.relativeMovementUpdate;
    const bool grounded = c.Grounded();
    const bool slideGround = sensed(c.DetectGroundSlide);
    const bool jumpDown = input.getKeyDown(kJumpKeyCode);
    const bool crouchHeld = input.getKey(kCrouchKeyCode);
    AnimationController* legs = legs_.get();

    // 1. Head room.
    DetectTop();

    // 2. Crouch speed: halved once while crouched, restored to the saved values after.
    const bool busy = isslide || c.IsParkour || c.IsWallrunning || c.IsRolling;
    // once_crouch makes the halving happen a single time: 8 becomes 4 and stays there instead of
    // shrinking every frame. Leaving the ground does not restore the speeds; ending the crouch or
    // becoming busy does.
    if (isCrouch && !once_crouch && !busy && grounded) {
        if (legs) legs->setBool("IsJump", false);
        currentfwdspeed = speeds.ForwardSpeed;
        currentstrafespeed = speeds.StrafeSpeed;
        currentbckspeed = speeds.BackwardSpeed;
        speeds.ForwardSpeed *= 0.5f;
        speeds.StrafeSpeed *= 0.5f;
        speeds.BackwardSpeed *= 0.5f;
        once_crouch = true;
    }
    if (!(isCrouch && !busy) && once_crouch) {
        speeds.ForwardSpeed = currentfwdspeed;
        speeds.StrafeSpeed = currentstrafespeed;
        speeds.BackwardSpeed = currentbckspeed;
        once_crouch = false;
    }

    // 3. Stand up over 0.2 s.
    if (!c.IsWallrunning && !isslide && !isCrouch && !c.IsRolling && !c.IsParkour) {
        // Every step that lowers the capsule resets t to 0, so standing up starts again from
        // crouchHeight; with 1.2, t = 0.5 gives 1.6 m.
        t += kStandUpRate * dt;
        setCapsuleHeight(mathf::lerp(crouchHeight, kStandingHeight, t));
    }

    // 4, 5. The crouch rig node, and the lift while crouched in the air.
    if (SceneObject* rig = parentOBJ.get()) {
        // The position is rebuilt from t2 each frame, so the pull towards the low point below does
        // not add up. At t2 = 1 and a 0.02 s frame the rig sits at 1.03 instead of 1.1.
        rig->setLocalPosition(Vec3::lerp(kRigLow, kRigHigh, t2));
        if (!isCrouch || grounded)
            rig->setLocalPosition(Vec3::lerp(rig->localPosition(), kRigLow, 7.0f * dt));
    }
    t2 = mathf::clamp01(t2 + (isCrouch && grounded ? dt : -dt) * kCrouchOffsetRate);
    if (isCrouch && !grounded) body->addForce({0, AirCrouchUpForce * dt, 0});

    // 6.
    if (AnimationController* a = camAnims.get()) a->setBool("IsCrouch", isCrouch);

    // 7. Slide start.
    if (crouchHeld && l.z > kSlideStartSpeed && grounded && !c.afterwallrun) {
        isslide = true;
        c.IsSliding = true;
        t = 0.0f;
        setCapsuleHeight(kSlideHeight);
        if (legs) legs->setBool("IsSliding", true);
        if (AnimationController* a = anim.get()) a->setBool("Slide", true);
        if (once) {
            slideShake_.startFadeOut(0.0f);
            if (CameraShaker* shaker = CameraShaker::instance(scene()))
                slideShake_ = shaker->startShake(0.5f, 2.0f, 0.1f);
        }
        once = false;
    }

    // 8. Slide end.
    const bool slowed = l.z < kSlideEndSpeed && !(legs && legs->currentState(0).is("SlideKick"));
    const bool endNow = slowed || jumpDown || !slideGround || sensed(stopslide) || c.IsAttack;
    bool skipCover = false;
    // once is false only during a slide. One started a few lines up can end in this same frame,
    // for example with an obstacle already ahead.
    if (endNow && !once) {
        endSlide();
        if (jumpDown) {
            if (covered) {
                // No room to jump: the player stays down.
                setCrouch(true);
                t = 0.0f;
                setCapsuleHeight(crouchHeight);
                skipCover = true;
            } else {
                setCrouch(false);
                const SceneObject& root = c.object();
                // Replaces the whole velocity, so the jump is the same whatever speed the slide
                // had.
                body->setVelocity(root.forward() * kSlideJumpForward + root.up() * kSlideJumpUp);
                c.AfterWallrun();
            }
        }
    }

    // 9, 10. Keep the capsule down while covered, crouched, rolling or in a parkour move.
    if (covered && !skipCover) {
        setCrouch(true);
        t = 0.0f;
        setCapsuleHeight(crouchHeight);
    }
    if (c.IsRolling || isCrouch || c.IsParkour) {
        t = 0.0f;
        setCapsuleHeight(crouchHeight);
    }

    // 11, 12. The crouch key. A slide keeps the crouch even after the key is released.
    if (crouchHeld && !c.IsRolling && !c.IsParkour) {
        setCrouch(true);
        CrouchInput = true;
    }
    const bool released = input.getKeyUp(kCrouchKeyCode);
    // The release is remembered because cover or a slide may block standing up in the frame of the
    // key-up. Once the cover is gone, the cleared CrouchInput still ends the crouch.
    if (released) CrouchInput = false;
    if ((released || !CrouchInput) && !covered && !isslide)
        setCrouch(false);
    else if (c.IsRolling || (c.IsAttack && !covered))
        setCrouch(false);

    // 13. An attack hands the controller back its ground: the grounded drag brakes the slide.
    if (isslide && input.getButtonDown("Fire1")) {
        // Only the controller's flag is dropped; isslide stays set until step 8 ends the slide, so
        // the pose and model code still see a slide here.
        c.IsSliding = false;
        slideCancel_ = true;
        // A second attack restarts the delay instead of being cut short by the first call.
        cancelInvoke("NotSlideCancel");
        invoke("NotSlideCancel", kSlideCancelDelay);
    }

    // 14. Slide pose.
    const bool poseOff =
        sensed(slopedetect) || !isslide || c.IsRolling || c.IsParkour || c.IsAttack || !slideGround;
    tpos = mathf::clamp01(tpos + (poseOff ? kPoseOutRate : kPoseInRate) * dt);
    object().setLocalPosition(Vec3::lerp(defaultpos, newpos, tpos));

    // 15. Model orientation.
    orientModel(dt, l, c.Grounded(), slideGround);
}

// While sliding, the model follows the velocity in pitch and yaw; while walking, in yaw only.
// Cases that do not return early fall through to the last line, which eases the model back in line
// with its parent.
void Sliding::orientModel(float dt, const Vec3& l, bool grounded, bool slideGround) {
    const RigidbodyFirstPersonController& c = *controller_;
    const Vec3 v = body_->velocity();
    // The share of the remaining angle covered this frame: 0.2 at a 0.02 s frame.
    const float k = kTurnRate * dt;
    const bool attacking = c.IsAttack;
    if (isslide && !c.IsRolling && !c.IsParkour && !attacking && slideGround) {
        // A near-zero velocity has no direction to look along, so the model keeps its rotation.
        if (v.lengthSquared() > 1e-6f) {
            const Vec3 e = Quat::lookRotation(v, Vec3::up()).euler();
            object().setRotation(Quat::slerp(object().rotation(), Quat::fromEuler(e.x, e.y, 0), k));
        }
    } else if (attacking && isslide) {
        object().setLocalRotation(Quat::identity());
    }

    if (!grounded) {
        // A slide that has left the ground keeps its orientation instead of easing back.
        if (isslide && !attacking) return;
    } else if (!isslide && !c.IsRolling && l.length() > 1.0f && legs_ &&
               legs_->currentState(0).is("Idle/Walk")) {
        // Walking backwards keeps the model facing forwards.
        const Vec3 heading = l.z >= -0.5f ? v : v * -1.0f;
        if (heading.lengthSquared() > 1e-6f) {
            const float yaw = Quat::lookRotation(heading, Vec3::up()).euler().y;
            object().setRotation(Quat::slerp(object().rotation(), Quat::fromEuler(0, yaw, 0), k));
        }
        // The turn above is in world space, but the limit applies relative to the parent, so a
        // sidestep at 90 degrees shows the model at no more than 80.
        object().setLocalRotation(ClampRotationAroundXAxis(object().localRotation()));
        return;
    } else if (isslide) {
        if (!attacking) return;
    }
    object().setLocalRotation(Quat::slerp(object().localRotation(), Quat::identity(), k));
}

void Sliding::reportFields(FieldWriter& out) const {
    out.field("isslide", isslide);
    out.field("isCrouch", isCrouch);
    out.field("covered", covered);
    out.field("once", once);
    out.field("once_crouch", once_crouch);
    out.field("currentfwdspeed", currentfwdspeed);
    out.field("currentstrafespeed", currentstrafespeed);
    out.field("currentbckspeed", currentbckspeed);
    out.field("crouchHeight", crouchHeight);
    out.field("CrouchInput", CrouchInput);
    out.field("t", t);
    out.field("tpos", tpos);
}

}  // namespace vl::game
