/*
 * Turns the jump key and the player's motion into jumps, dodges, animation parameters, sound pitch
 * and speed lines, and handles leg animation events and boost volumes. Each frame Player reads the
 * local velocity and state flags kept by the controller, lets jumpOrDodge act on the body, then
 * feeds the resulting speed to the effects and to animate. Jumps and dodges also write back to the
 * controller through AfterJumpTrue and IsDodge; a delayed StopDodge clears the latter. Legs and
 * Jumpboost run from events instead of the frame update.
 */
#include "movement/player_body.h"

#include <cmath>
#include <string>

#include "engine/animation/animation_controller.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_body.h"
#include "engine/render/speed_lines.h"
#include "movement/rigidbody_first_person_controller.h"
#include "movement/sliding.h"

namespace vl::game {
namespace {

// Seconds, used both as the wait before the next dodge and as the time IsDodge stays set.
constexpr float kDodgeCooldown = 0.7f;

// The legs' kick events and the attack controller's operations they stand for.
struct KickEvent {
    const char* event;
    const char* operation;
};
// The end events differ from their operations in letter case: Endkick stands for EndKick. The
// strings are literals, so the operation pointers captured by the bindings in Legs stay valid.
constexpr KickEvent kKickEvents[] = {
    {"StartKick", "StartKick"},           {"Endkick", "EndKick"},
    {"StartSlideKick", "StartSlideKick"}, {"EndSlidekick", "EndSlideKick"},
    {"StartKickR", "StartKickR"},         {"EndkickR", "EndKickR"},
    {"StartKickL", "StartKickL"},         {"EndkickL", "EndKickL"},
    {"StartKickRT", "StartKickRT"},       {"EndkickRT", "EndKickRT"},
    {"StartKickLT", "StartKickLT"},       {"EndkickLT", "EndKickLT"},
};

// Starts at the object itself and walks up to the root, so the nearest match wins; destroyed
// components are passed over. Gives null when there is no match.
Component* componentNamedInParents(const SceneObject& from, std::string_view type) {
    for (const SceneObject* o = &from; o; o = o->parent())
        for (const auto& c : o->components())
            if (!c->destroyed() && c->typeName() == type) return c.get();
    return nullptr;
}

}  // namespace

// --- Player ---

Player::Player() {
    // jumpOrDodge schedules this operation by name, so the strings must stay equal.
    bindOperation("StopDodge", [this] { StopDodge(); });
}

// While IsDodge is set, the controller's viewRotation leaves the velocity alone; clearing it lets
// running momentum follow the view again.
void Player::StopDodge() {
    if (RigidbodyFirstPersonController* c = controller_.get()) c->IsDodge = false;
}

void Player::onStart() {
    controller_ = scene().findComponent<RigidbodyFirstPersonController>();
    body_ = object().getComponentInParent<PhysicsBody>();
    speedLines_ = object().getComponentInChildren<SpeedLines>(true);
    slide_ = object().getComponentInChildren<Sliding>(true);
    // Without a controller, the search for the attack state starts at this object's root instead.
    attack_.find(controller_ ? controller_->object() : object().root());
    // Copied once, so a later change of ForwardSpeed does not move what speedpercent treats as
    // full speed. A zero or negative setting becomes 1, which keeps the division in onUpdate
    // defined. With ForwardSpeed 8, a body at 4 m/s gives 0.5.
    if (const RigidbodyFirstPersonController* c = controller_.get())
        fullSpeed_ =
            c->movementSettings.ForwardSpeed > 0.0f ? c->movementSettings.ForwardSpeed : 1.0f;
}

void Player::onUpdate() {
    RigidbodyFirstPersonController* c = controller_.get();
    PhysicsBody* body = body_.get();
    if (!c || !body) return;
    // Local axes: x is sideways, z is forward. For (3, 0, 4) the length is 5, and because |x| is
    // above 2 it is divided by SpeedDivideSideways.
    const Vec3 l = c->relativeMovementUpdate;
    const float dt = engine().time().deltaTime();

    // Walk parameter: walking backwards gives a negative value.
    if (l.z > -0.2f)
        walk_ = l.length() / (std::fabs(l.x) > 2.0f ? SpeedDivideSideways : SpeedDivide);
    else
        walk_ = -l.length() / SpeedDivide;

    // Dodge readiness comes back on the ground, on a wall or during a parkour move.
    DodgeTimer -= dt;
    // Both conditions are needed: after a dodge in the air the timer runs out in 0.7 seconds, but
    // CanDodge stays false until one of these states holds.
    if ((c->Grounded() || c->IsWallrunning || c->IsParkour) && DodgeTimer <= 0.0f) CanDodge = true;

    // Runs before the velocity is read, so the effects below work from what a dodge has set. On
    // false, pitch, speed lines and animation parameters are not updated this frame.
    if (!jumpOrDodge(*c, *body)) return;

    const float timeScale = engine().time().timeScale();
    for (const auto& source : _AudioSource)
        if (AudioSource* s = source.get()) s->setPitch(timeScale);

    const Vec3 velocity = body->velocity();
    speedpercent = velocity.length() / fullSpeed_;
    if (SpeedLines* lines = speedLines_.get()) {
        lines->speedRatio = speedpercent;
        if (std::fabs(l.z) > 5.0f || std::fabs(l.x) > 5.0f) {
            lines->setEnabled(true);
            // The half turn makes the effect face against the direction of travel.
            lines->object().setRotation(Quat::lookRotation(velocity) *
                                        Quat::fromEuler(0.0f, 180.0f, 0.0f));
        } else {
            lines->setEnabled(false);
        }
    }

    animate(*c, dt);
}

bool Player::slideIsSliding() const {
    const Sliding* s = slide_.get();
    return s && s->isslide;
}

bool Player::slideIsCrouching() const {
    const Sliding* s = slide_.get();
    return s && s->isCrouch;
}

bool Player::jumpOrDodge(RigidbodyFirstPersonController& c, PhysicsBody& body) {
    const Input& input = engine().input();
    if (!input.getKeyDown(kJumpKeyCode)) return true;
    // In these states the press is ignored, but true lets the rest of the frame's update go on.
    if (c.IsWallrunning || c.IsRolling || c.IsParkour || c.IsCrouch || c.IsAttack || c.IsHit ||
        !c.canrotate)
        return true;

    // A clear forward or backward push takes priority over a sideways one: h = 1, v = 0 is a
    // dodge, while h = 1, v = 1 is a jump.
    const float h = input.getAxisRaw("Horizontal");
    const float v = input.getAxisRaw("Vertical");
    if (v < -0.5f || (-0.7f < h && h < 0.7f) || v > 0.5f) {
        // A jump; in the air it does nothing and the rest of this frame is skipped.
        if (!c.Grounded()) return false;
        if (AnimationController* a = PlayerAnim.get()) a->crossFade("Handsjump", 0.2f);
        body.addForce({0.0f, c.movementSettings.JumpForce, 0.0f}, ForceMode::Impulse);
        c.AfterJumpTrue();
        return true;
    }

    // A mostly sideways push: a dodge, at half the sideways speed in the air.
    if (!CanDodge) return true;
    const SceneObject& self = object();
    const float side = c.Grounded() ? DodgeSpeed : DodgeSpeed * 0.5f;
    if (h >= 0.7f && DodgeTimer <= 0.0f) {
        if (AnimationController* a = PlayerAnim.get()) a->crossFade("DashRight", 0.1f);
        if (AnimationController* a = legs.get()) a->crossFade("DashRight", 0.05f);
        // Replaces the whole velocity, so earlier forward or falling speed is gone. With the
        // default DodgeSpeed of 30 this gives 30 sideways and 1 up on the ground, 15 and 1 in the
        // air.
        body.setVelocity(self.right() * side + self.up());
    }
    if (h <= -0.7f && DodgeTimer <= 0.0f) {
        if (AnimationController* a = PlayerAnim.get()) a->crossFade("DashLeft", 0.1f);
        if (AnimationController* a = legs.get()) a->crossFade("DashLeft", 0.05f);
        body.setVelocity(self.right() * -side + self.up());
    }
    // Only a sideways push of at least 0.7 gets this far, so one of the two branches above has
    // just set the velocity.
    if (DodgeTimer <= 0.0f) {
        CanDodge = false;
        DodgeTimer = kDodgeCooldown;
        c.IsDodge = true;
        // Drops a call still pending from an earlier dodge, which would end this one too soon.
        cancelInvoke("StopDodge");
        invoke("StopDodge", kDodgeCooldown);
    }
    return true;
}

void Player::animate(RigidbodyFirstPersonController& c, float dt) {
    const Input& input = engine().input();
    const Vec3 l = c.relativeMovementUpdate;
    const bool grounded = c.Grounded();
    AnimationController* body = PlayerAnim.get();
    AnimationController* armsAnim = arms.get();
    AnimationController* legsAnim = legs.get();

    if (body) {
        // The shorter damping time in the air takes Run to zero much sooner than 0.1 would.
        if (grounded)
            body->setFloat("Run", speedpercent, 0.1f, dt);
        else
            body->setFloat("Run", 0.0f, 0.02f, dt);
    }
    if (armsAnim) armsAnim->setFloat("Run", speedpercent, 0.1f, dt);
    if (legsAnim) legsAnim->setFloat("Run", speedpercent, 0.1f, dt);

    const bool inAir = !(grounded || slideIsSliding() || c.IsWallrunning || c.IsAttack ||
                         c.IsClimbing || c.IsLaddering);
    // A crouch while sliding counts: a sliding player is not grounded.
    const bool crouched =
        slideIsCrouching() && !grounded && !c.IsParkour && !c.IsWallrunning && !c.IsRolling;
    for (AnimationController* a : {armsAnim, legsAnim}) {
        if (!a) continue;
        a->setBool("IsJump", inAir);
        a->setBool("IsCrouch", crouched);
    }

    if (body) {
        // Reads back the damped value, so Sprint and isRun switch when the blend passes 0.9 and
        // 0.2, not at the moment the speed does.
        const float run = body->getFloat("Run");
        body->setBool("Sprint", run > 0.9f);
        body->setBool("isRun", run > 0.2f);
    }
    if (armsAnim)
        armsAnim->setBool("isRun", input.getAxis("Vertical") >= 0.2f && grounded && l.z > 0.1f);

    // Turning on the spot.
    const float m = input.getAxis("Mouse X");
    if (l.lengthSquared() < 1.0f && m != 0.0f && grounded && !choosingAbility()) {
        if (legsAnim) {
            legsAnim->setFloat("Turn", m, 0.1f, dt);
            legsAnim->setBool("IsTurn", true);
        }
        // The Run parameters are already set, so they do not see this value; onUpdate computes
        // speedpercent afresh before animate next uses it. Until then a reader gets the mouse
        // movement, which can be negative.
        speedpercent = m;
    } else if (legsAnim) {
        legsAnim->setBool("IsTurn", false);
        legsAnim->setFloat("Turn", 0.0f, 0.1f, dt);
    }

    // At 1 m/s or less the parameter eases to 0, so slight drift does not make the legs walk.
    if (legsAnim) legsAnim->setFloat("Vertical", l.length() > 1.0f ? walk_ : 0.0f, 0.1f, dt);
}

void Player::reportFields(FieldWriter& out) const {
    out.field("speedpercent", speedpercent);
    out.field("CanDodge", CanDodge);
    out.field("DodgeTimer", DodgeTimer);
    out.field("DodgeSpeed", DodgeSpeed);
    out.field("walk", walk_);
    if (const SpeedLines* lines = speedLines_.get()) out.field("speedLines", lines->enabled());
}

// --- Legs ---

Legs::Legs() {
    bindOperation("Step1", [this] { Step1(); });
    for (const KickEvent& k : kKickEvents) {
        const char* op = k.operation;
        bindOperation(k.event, [this, op] { forward(op); });
    }
}

void Legs::onStart() {
    // Read before Step1 starts changing the pitch, so the random offsets are added to a fixed base
    // and do not accumulate. Base 1 with variance 0.1 keeps steps between 0.9 and 1.1.
    if (const AudioSource* s = _AudioSourceFootstep.get()) basePitch_ = s->pitch();
    controller_ = object().getComponentInParent<RigidbodyFirstPersonController>();
    attack_ = componentNamedInParents(object(), "PlayerAttack");
}

void Legs::Step1() {
    const RigidbodyFirstPersonController* c = controller_.get();
    AudioSource* source = _AudioSourceFootstep.get();
    // The random index below needs at least one entry in footstep.
    if (!c || !source || footstep.empty()) return;
    if (!(c->relativeMovementUpdate.length() > 1.0f && c->Grounded() && !c->IsParkour)) return;
    Random& random = sharedRandom();
    const AudioClipPtr& clip = footstep[random.rangeInt(0, static_cast<int>(footstep.size()))];
    if (clip) source->playOneShot(clip);
    // Counted even when the chosen entry holds no clip.
    ++steps_;
    // The new pitch is for the next step.
    source->setPitch(basePitch_ + random.rangeFloat(-pitchvariance, pitchvariance));
}

void Legs::forward(const char* operation) {
    if (Component* attack = attack_.get()) attack->callOperation(operation);
}

void Legs::reportFields(FieldWriter& out) const {
    out.field("steps", steps_);
    out.field("pitchvariance", pitchvariance);
    if (const AudioSource* s = _AudioSourceFootstep.get()) out.field("footstepPitch", s->pitch());
}

// --- Jumpboost ---

void Jumpboost::onTriggerStay(Collider& other) {
    // Only the player's solid colliders: its sensor volumes would push it once each.
    if (other.isTrigger || !other.object().compareTag("Player")) return;
    // Tests for a held key, unlike the single press of a jump, so the force is added on every
    // callback while the key stays down.
    if (!engine().input().getKey(kJumpKeyCode)) return;
    if (PhysicsBody* body = other.attachedBody())
        body->addRelativeForce({0.0f, JumpBoost, FrontBoost}, ForceMode::Force);
}

void Jumpboost::reportFields(FieldWriter& out) const {
    out.field("JumpBoost", JumpBoost);
    out.field("FrontBoost", FrontBoost);
}

}  // namespace vl::game
