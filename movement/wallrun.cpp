/*
 * Reads the sensors and the controller's state once per frame and, while isWallL or isWallR is
 * set, replaces the body's velocity with a computed one. Each frame settles permission first, then
 * the pull, a possible start, the run itself, the wall jump and last the end rules. Because the
 * ends come after the run step, a run that stops clears its side flag at once, while
 * IsWallrunning, the mass and the animation bools follow in the next frame.
 */
#include "movement/wallrun.h"

#include <algorithm>

#include "engine/animation/animation_controller.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/math/mathf.h"
#include "engine/physics/physics_body.h"
#include "engine/services/camera_shaker.h"
#include "movement/detect_obstruction.h"
#include "movement/player_body.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game {
namespace {

constexpr float kPullForce = 1000.0f;
constexpr float kWallPush = 1.0f;
constexpr float kStartForwardSpeed = 3.0f;
// Input must exceed this to start a run and also to keep it going.
constexpr float kForwardInput = 0.1f;
// Blend rates per second: a rising start takes about 0.67 s to level out, a falling one 0.2 s.
constexpr float kRisingBlendRate = 1.5f;
constexpr float kFallingBlendRate = 5.0f;

// A sensor that is not linked reads as clear. That prevents a start or a pull, but for a stop
// sensor it ends the run.
bool sensed(const Ref<DetectObstruction>& s) {
    const DetectObstruction* d = s.get();
    return d && d->Obstruction;
}

}  // namespace

Wallrun::Wallrun() {
    bindOperation("Canwallrun", [this] { Canwallrun(); });
    bindOperation("BoostUpLow", [this] { BoostUpLow(); });
    bindOperation("BoostUpHigh", [this] { BoostUpHigh(); });
}

void Wallrun::onStart() {
    controller_ = object().getComponent<RigidbodyFirstPersonController>();
    body_ = object().getComponent<PhysicsBody>();
    attack_.find(object());
    // Only a warning: onUpdate returns early for as long as either one is absent.
    if (!controller_ || !body_)
        log::warning("Wallrun on '" + object().name() +
                     "' needs the first-person controller and a physics body on its object");
    if (!LeftObsHigh || !RightObsHigh)
        log::warning("Wallrun on '" + object().name() +
                     "' has no sensor above the head on both sides: no wall-run can start");
    if (!wallrunanim)
        if (SceneObject* o = scene().findWithTag("Wallrunanim"))
            wallrunanim = o->getComponent<AnimationController>();
}

void Wallrun::setSideBools(bool left, bool right) {
    for (AnimationController* a : {Player.get(), arms.get(), wallrunanim.get()}) {
        if (!a) continue;
        a->setBool("IsWallL", left);
        a->setBool("IsWallR", right);
    }
}

// Sets one side and clears the other, so changing walls never leaves both flags on. The has-wall
// flag uses up that side until onUpdate resets it.
void Wallrun::start(bool left, PhysicsBody& body, const Vec3& localVelocity) {
    shakeCamera(scene(), 3.0f, 4.0f, 0.2f, 0.5f, {0.15f, 0.0f, 0.0f}, {});
    isWallL = left;
    isWallR = !left;
    if (left)
        haswallL = true;
    else
        hasWallR = true;
    const Vec3 v = body.velocity();
    // The full velocity counts, its vertical part included: (0, 5, 12) gives 13. A speed of 7 is
    // raised to 10 and one of 20 is cut to 15.
    magnitude = mathf::clamp(v.length(), kWallrunMinSpeed, kWallrunMaxSpeed);
    startwallrunpos = object().position();
    // Keeps the upward or downward slope of the arrival, which the run step then blends away.
    initiadir = v.normalized();
    t = 0.0f;
    for (AnimationController* a : {Player.get(), arms.get(), wallrunanim.get()})
        if (a) a->setBool(left ? "IsWallL" : "IsWallR", true);
    // A run that begins while still rising keeps climbing for longer.
    t2 = localVelocity.y >= 0.0f ? kRisingBlendRate : kFallingBlendRate;
}

void Wallrun::onUpdate() {
    RigidbodyFirstPersonController* c = controller_.get();
    PhysicsBody* body = body_.get();
    if (!c || !body) return;
    const Input& input = engine().input();
    const float dt = engine().time().deltaTime();
    const float vertical = input.getAxis("Vertical");
    const Vec3 l = c->relativeMovementUpdate;
    const bool grounded = c->Grounded();

    if (grounded) delay = false;

    // Permission.
    canWallrun = true;
    if (grounded) {
        canWallrun = false;
        haswallL = hasWallR = false;
    }
    if (c->IsLaddering) canWallrun = false;
    if (c->afterwallrun) canWallrun = false;
    // Comes after the ground, ladder and after-run tests because it overrides them: monkey bars
    // allow a new run in any case and free both sides.
    if (c->IsMonkeyBarring) {
        c->StopAfterWallrun();
        canWallrun = true;
        haswallL = hasWallR = false;
    }
    if (c->IsParkour || c->IsGrapple) haswallL = hasWallR = false;

    // The finish sensor counts only once it has been clear.
    const bool finish = sensed(WallrunFinish);
    // Acts on changes only. A wall ahead that is already touched when the run starts leaves delay
    // false and does not end it; once the sensor clears, delay turns true and the next contact
    // does.
    if (finish != checkit) {
        checkit = finish;
        if (!finish) delay = true;
    }

    // Pull towards a wall a little further out.
    if (!c->afterwallrun && !c->IsSliding && !grounded) {
        // Sideways in the body's frame; with walls sensed on both sides the two pulls cancel out.
        if (sensed(RightObsPre)) body->addRelativeForce({kPullForce * dt, 0, 0});
        if (sensed(LeftObsPre)) body->addRelativeForce({-kPullForce * dt, 0, 0});
    }

    // Start.
    if (!grounded && vertical > kForwardInput && canWallrun && l.z > kStartForwardSpeed &&
        !c->IsParkour && !c->IsAttack) {
        // A wall on that side reaches from the hips to above the head.
        const bool wallL = sensed(LeftObs) && sensed(LeftObsHigh);
        const bool wallR = sensed(RightObs) && sensed(RightObsHigh);
        // Only this side's own flags are tested, so a player running on the right wall can change
        // straight to the left one.
        if (wallL && !c->IsSliding && !isWallL && !haswallL) start(true, *body, l);
        // Tested after the left side: when both qualify the right wall wins.
        if (wallR && !c->IsSliding && !isWallR && !hasWallR) start(false, *body, l);
    }

    // Run.
    if (isWallL || isWallR) {
        const Vec3 position = object().position();
        // Replaces the position stored by start, so travel is just the controller's latest
        // displacement and the direction follows a curving wall.
        startwallrunpos = position - c->relativeTransform;
        const Vec3 travel = position - startwallrunpos;
        // Before the first displacement sample there is no travel direction yet: keep the
        // one the run began with rather than blending towards nothing.
        const Vec3 level{travel.x, 0.0f, travel.z};
        // Horizontal movement of 0.1 mm or less is too small to give a direction.
        if (level.lengthSquared() > 1e-8f)
            newdirection = travel.normalized();
        else
            newdirection = Vec3{initiadir.x, 0.0f, initiadir.z}.normalized();
        t += t2 * dt;
        // The target has no height, so the climb fades as t grows: a vertical part of 0.38 in
        // initiadir is down to 0.19 at t = 0.5.
        dir = Vec3::lerp(initiadir, {newdirection.x, 0.0f, newdirection.z}, t);
        const Vec3 side = object().right() * (isWallL ? -kWallPush : kWallPush);
        // Overwrites the whole velocity each frame, so gravity cannot build up during the run.
        body->setVelocity(dir * magnitude + side);
        body->mass = kWallrunMass;
        c->IsWallrunning = true;
    } else {
        body->mass = kOffWallMass;
        c->IsWallrunning = false;
        // Repeated in every frame off the wall, so the jump and the end rules need only clear the
        // side flags.
        setSideBools(false, false);
    }

    // Wall jump along the view.
    const bool onWall = isWallL || isWallR;
    if (input.getKeyDown(kJumpKeyCode) && onWall && !grounded) {
        // Cleared here so that the side checks below do not end the same run a second time.
        isWallL = isWallR = false;
        c->AfterWallrun();
        canWallrun = true;
        // The view's pitch counts too: with both forces at 10, looking 30 degrees up gives 15 m/s
        // upwards, a level view 10.
        const Vec3 view = cam ? cam->forward() : object().forward();
        body->setVelocity(object().up() * Walljumpupforce + view * walljumpforwardforce);
        if (AnimationController* a = arms.get()) a->play("handsidle");
    }

    // End rules.
    const bool letGo =
        c->CanPunch || attack_.attacking() || vertical <= kForwardInput || l.z < 0.1f;
    // Any single reason is enough: the wall out of reach, a new obstacle ahead, or letGo. Clearing
    // both flags keeps the check for the right side from firing after this one.
    if (isWallL && (!sensed(LeftObsStop) || (finish && delay) || letGo)) {
        c->AfterWallrun();
        isWallL = isWallR = false;
    }
    if (isWallR && (!sensed(RightObsStop) || (finish && delay) || letGo)) {
        c->AfterWallrun();
        isWallL = isWallR = false;
    }
    // A hit matters only during a run, whereas a parkour move reopens the after-run window in each
    // frame it lasts, on a wall or not.
    if ((c->IsHit && (isWallL || isWallR)) || c->IsParkour) {
        c->AfterWallrun();
        isWallL = isWallR = false;
    }
}

void Wallrun::reportFields(FieldWriter& out) const {
    out.field("isWallL", isWallL);
    out.field("isWallR", isWallR);
    out.field("haswallL", haswallL);
    out.field("hasWallR", hasWallR);
    out.field("canWallrun", canWallrun);
    out.field("delay", delay);
    out.field("magnitude", magnitude);
    out.field("dir", dir);
    out.field("t", t);
    out.field("t2", t2);
    out.field("Walljumpupforce", Walljumpupforce);
    out.field("walljumpforwardforce", walljumpforwardforce);
}

}  // namespace vl::game
