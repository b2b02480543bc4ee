/*
 * Carries the player along ladders, monkey bars and side bars, and holds the small fixture
 * components beside them. The ParkourPlayer steps talk through shared flags: detectBarsAndLadders
 * turns sensor answers into Can... requests, the start methods consume these, make the body
 * kinematic and set isparkour, and ladderPosition, swingMonkeyBar and followSideBar then place the
 * root directly. While isparkour is set, no new grab is detected. Ladders and monkey bars are left
 * by raising CancelParkour, side bars through endSideBar. The steps use rbfps, rb and
 * parenttransform mostly unchecked, so these must be set first.
 */
#include "movement/ladders_and_bars.h"

#include <cmath>

#include "engine/animation/animation_controller.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/math/mathf.h"
#include "engine/math/quat.h"
#include "engine/physics/physics_body.h"
#include "engine/services/bezier_spline.h"
#include "engine/services/camera_shaker.h"
#include "movement/detect_obstruction.h"
#include "movement/move_helpers.h"
#include "movement/parkour_player.h"
#include "movement/player_body.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game {
namespace {

// A side bar is taken at this relative forward speed or more, m/s.
constexpr float kSideBarSpeed = 2.0f;
// Side bars leave at this speed range in the facing direction, m/s.
constexpr float kSideBarExitMin = 5.0f;
constexpr float kSideBarExitMax = 10.0f;
constexpr float kAfterBarDelay = 0.5f;
// Seconds without a new ladder after leaving one.
constexpr float kLadderCooldown = 1.0f;
// The monkey bars' let-go rhythm: the window opens 0.7 s into a 2 s cycle and closes at 1.3 s.
constexpr float kMonkeyBarWindowOpens = 0.7f;
constexpr float kMonkeyBarWindowCloses = 1.3f;
constexpr float kMonkeyBarCycle = 2.0f;
// Not a waiting time: it only has to be too large to count down to 0 before the next cycle resets
// the timer.
constexpr float kMonkeyBarClosed = 10.0f;
constexpr float kMonkeyBarBoostDelay = 0.05f;
constexpr float kMonkeyBarBoostUp = 10.0f;
constexpr float kMonkeyBarBoostForward = 5.0f;
// The player hangs this far behind the swinging anchor, m.
constexpr float kMonkeyBarHangBack = 0.5f;

// Yaw only, so a tilted anchor or a sloping path never tips the player over.
Quat facing(float yaw) {
    return Quat::fromEuler(0.0f, yaw, 0.0f);
}

AnimationController* swingOf(const Ref<SceneObject>& anchor) {
    SceneObject* a = anchor.get();
    return a ? a->getComponentInParent<AnimationController>() : nullptr;
}

}  // namespace

void ClimbObject::reportFields(FieldWriter& out) const {
    out.field("StartObject", StartObject ? StartObject->name() : std::string());
    out.field("StartObject2", StartObject2 ? StartObject2->name() : std::string());
}

void HangBar::onCreate() {
    findPlayer();
}

// A level built before the player is placed finds it only here.
void HangBar::onStart() {
    if (!controller) findPlayer();
}

// Leaves the references as they are when no object is tagged "Player"; onStart then tries once
// more.
void HangBar::findPlayer() {
    if (SceneObject* player = scene().findWithTag("Player")) {
        body = player->getComponent<PhysicsBody>();
        controller = player->getComponent<RigidbodyFirstPersonController>();
    }
}

void HangBar::reportFields(FieldWriter& out) const {
    out.field("foundPlayer", static_cast<bool>(controller));
}

// --- The traversal component's ladder and bar steps ---

void ParkourPlayer::bindBarOperations() {
    // The names must match the strings given to invoke and cancelInvoke, since the delayed calls
    // are looked up by them.
    bindOperation("AfterBar", [this] { AfterBar(); });
    bindOperation("BoostMonkeyBar", [this] { BoostMonkeyBar(); });
    bindOperation("MonkeyBarTimer", [this] { MonkeyBarTimer(); });
    bindOperation("CannotBar", [this] { CannotBar(); });
}

void ParkourPlayer::AfterBar() {
    IsAfterBar = false;
}

void ParkourPlayer::BoostMonkeyBar() {
    if (!rb || !parenttransform) return;
    rb->setVelocity(parenttransform->up() * kMonkeyBarBoostUp +
                    parenttransform->forward() * kMonkeyBarBoostForward);
}

// Keeps the let-go rhythm going by scheduling itself again. detectBarsAndLadders counts the timer
// down, so from 0.7 it passes 0 after 0.7 s and a jump is accepted; at 1.3 s CannotBar sets it to
// 10, which has only fallen to about 9.3 when the 2 s cycle restarts.
void ParkourPlayer::MonkeyBarTimer() {
    MonkeybarJumpTimer = kMonkeyBarWindowOpens;
    invoke("CannotBar", kMonkeyBarWindowCloses);
    invoke("MonkeyBarTimer", kMonkeyBarCycle);
}

void ParkourPlayer::CannotBar() {
    MonkeybarJumpTimer = kMonkeyBarClosed;
}

void ParkourPlayer::ladderPosition() {
    const SceneObject* anchor = LadderLocRot.get();
    if (!Laddering || !anchor) return;
    const float dt = engine().time().deltaTime();
    SceneObject& root = *parenttransform;
    const Vec3 a = anchor->position();
    // Only x and z come from the anchor. The height is where the player grabbed the ladder plus
    // the rungs climbed since, so a grab halfway up starts from there.
    const Vec3 target{a.x, LadderStartYLocation + Ypositionadd, a.z};
    // The blend weight reaches 1 after a third of a second. climbLadder sets it back to 0 on each
    // rung, so every step eases in instead of jumping.
    t += 3.0f * dt;
    root.setPosition(Vec3::lerp(root.position(), target, mathf::clamp01(t)));
    root.setRotation(Quat::lerp(root.rotation(), facing(anchor->euler().y), 10.0f * dt));
}

void ParkourPlayer::detectBarsAndLadders() {
    RigidbodyFirstPersonController& c = *rbfps;
    const float dt = engine().time().deltaTime();

    // Side bars.
    IsFast = c.relativeMovement.z >= kSideBarSpeed && !isparkour;
    // IsAfterBar is set on the grab and cleared half a second after endSideBar, which keeps the
    // player from taking the same bar again while still inside its sensor range.
    if (senses(DetectBar) && !isparkour && IsFast && !c.IsRolling && !c.IsAttack && !IsAfterBar) {
        SceneObject* bar = firstSensed(DetectBar);
        BezierSpline* barPath = bar ? bar->getComponentInChildren<BezierSpline>() : nullptr;
        if (barPath) {
            speed = rb->velocity().length();
            currentspline = barPath;
            // followSideBar holds this height for the whole ride, so the path steers the player
            // only horizontally.
            ypos_sidebar = parenttransform->position().y;
            IsAfterBar = true;
            const Vec3 here = object().position();
            // The nearer end decides the direction: from point 0 progress runs up as a right bar,
            // from point 1 it runs down as a left bar.
            if ((barPath->point(0.0f) - here).lengthSquared() <
                (barPath->point(1.0f) - here).lengthSquared()) {
                progress = 0.0f;
                isrightbar = true;
                CanRightBar = true;
            } else {
                progress = 1.0f;
                isleftbar = true;
                CanLeftBar = true;
            }
        }
    }

    // Ladders.
    CanLadderTimer -= dt;
    if (senses(LadderDetect) && !isparkour && !c.IsSliding && !c.UsingGun && !c.afterwallrun &&
        CanLadderTimer < 0.0f)
        CanLadder = true;

    // Monkey bars: taken on the frame the sensor first meets them in the air.
    MonkeybarJumpTimer -= dt;
    const bool bars = senses(MonkeyBarDetect);
    // The remembered answer changes only when the other conditions hold too. Bars first sensed on
    // the ground therefore still count as new once the player is in the air.
    if (bars != MonkeyBarDetectCheckit && !isparkour && !c.IsSliding && !c.Grounded()) {
        MonkeyBarDetectCheckit = bars;
        if (bars) MonkeyBarDetected = true;
    }
    if (MonkeyBarDetected) {
        MonkeyBarDetected = false;
        CanMonkeyBar = true;
    }
}

void ParkourPlayer::startLadderAndMonkeyBars() {
    RigidbodyFirstPersonController& c = *rbfps;
    Scene& s = scene();
    if (CanLadder) {
        const SceneObject* ladder = firstSensed(LadderDetect);
        const ClimbObject* fixture = ladder ? ladder->getComponent<ClimbObject>() : nullptr;
        // The request is used up even if the fixture has no anchor, in which case nothing else
        // changes.
        CanLadder = false;
        if (fixture && fixture->StartObject) {
            Laddering = true;
            shakeCamera(s, 3.0f, 7.0f, 0.1f, 1.0f);
            t = 0.0f;
            Ypositionadd = 0.0f;
            LadderStartYLocation = parenttransform->position().y;
            LadderLocRot = fixture->StartObject.get();
            // A kinematic body is not moved by forces or gravity, which would otherwise fight the
            // positions set by ladderPosition.
            rb->isKinematic = true;
            isparkour = true;
        }
    }
    if (CanMonkeyBar) {
        CanMonkeyBar = false;
        const SceneObject* bars = firstSensed(MonkeyBarDetect);
        const ClimbObject* fixture = bars ? bars->getComponent<ClimbObject>() : nullptr;
        if (!fixture || !fixture->ObjPosReference || !fixture->ObjPosReference2) return;
        MonkeybarJumpTimer = kMonkeyBarWindowOpens;
        // Letting go cancels only MonkeyBarTimer, so a CannotBar from the previous hang may still
        // be pending. Left alone, it would close the new window early.
        cancelInvoke("CannotBar");
        cancelInvoke("MonkeyBarTimer");
        invoke("CannotBar", kMonkeyBarWindowCloses);
        invoke("MonkeyBarTimer", kMonkeyBarCycle);
        shakeCamera(s, 3.0f, 5.0f, 0.1f, 1.0f);
        t = 0.0f;
        const Vec3 here = parenttransform->position();
        // The reference points only tell which end is nearer; the anchor the player hangs from is
        // the matching StartObject.
        const bool fromFirstEnd = (fixture->ObjPosReference->position() - here).lengthSquared() <
                                  (fixture->ObjPosReference2->position() - here).lengthSquared();
        MonkeyBarLocRot = fromFirstEnd ? fixture->StartObject.get() : fixture->StartObject2.get();
        if (AnimationController* swing = swingOf(MonkeyBarLocRot)) {
            swing->setEnabled(true);
            swing->play("StartMonkeyBarAnim", 0, 0.5f);
        }
        for (const Ref<AnimationController>* limbs : {&arms, &leganim}) {
            setBool(*limbs, "MonkeyBarring", true);
            if (AnimationController* a = limbs->get()) a->crossFade("MonkeyBar", 0.1f, -1, -0.05f);
        }
        c.canrotate = false;
        rb->isKinematic = true;
        MonkeyBarring = true;
        isparkour = true;
        c.IsMonkeyBarring = true;
    }
}

void ParkourPlayer::startSideBars() {
    for (bool* can : {&CanLeftBar, &CanRightBar}) {
        if (!*can) continue;
        // The loop runs over pointers to the flags, so that one body can clear the flag and still
        // tell the side by its address.
        const bool left = can == &CanLeftBar;
        // A travel time of 0 or less falls back to 0.3 s, because followSideBar divides by it.
        currenttraveltime = traveltimeBar > 0.0f ? traveltimeBar : 0.3f;
        rbfps->canrotate = false;
        rb->isKinematic = true;
        *can = false;
        isparkour = true;
        RotateWithSpline = true;
        SplineIsPlayerParent = false;
        const char* state = left ? "LeftBar" : "RightBar";
        crossFade(anim, state, 0.02f);
        crossFade(arms, state, 0.1f);
        crossFade(leganim, state, 0.1f);
    }
}

// Advances progress by one whole path per currenttraveltime and eases the root towards that point.
// At 0.3 s, a frame of 0.03 s moves progress by 0.1. Progress itself may run past 0 or 1; only the
// value used for sampling is clamped.
void ParkourPlayer::followSideBar() {
    if (!isleftbar && !isrightbar) return;
    const BezierSpline* path = currentspline.get();
    if (!path) return;
    const float dt = engine().time().deltaTime();
    SceneObject& root = *parenttransform;
    if (isleftbar) progress -= dt / currenttraveltime;
    const Vec3 p = Vec3::lerp(root.position(), path->point(mathf::clamp01(progress)), 10.0f * dt);
    root.setPosition({p.x, ypos_sidebar, p.z});
    if (isrightbar) progress += dt / currenttraveltime;
    if (RotateWithSpline) {
        Vec3 d = path->tangent(mathf::clamp01(progress));
        // The tangent points towards increasing progress, while a left bar is ridden the other
        // way.
        if (isleftbar) d = d * -1.0f;
        // A purely vertical tangent has no yaw to face, so the rotation is kept.
        if (d.x != 0.0f || d.z != 0.0f)
            root.setRotation(Quat::lerp(root.rotation(), facing(yawOf(d)), 10.0f * dt));
    }
}

// Hands the exit velocity to the caller's function and clears both side flags, so a second call
// does nothing. The speed stored at the grab is limited to 5..10: entering at 3 leaves at 5, 7
// stays 7, and 12 leaves at 10.
void ParkourPlayer::endSideBar(const std::function<void(const Vec3&)>& setExitVelocity) {
    if (!isleftbar && !isrightbar) return;
    setExitVelocity(object().forward() * mathf::clamp(speed, kSideBarExitMin, kSideBarExitMax));
    isleftbar = false;
    isrightbar = false;
    invoke("AfterBar", kAfterBarDelay);
}

void ParkourPlayer::climbLadder() {
    if (!Laddering) return;
    RigidbodyFirstPersonController& c = *rbfps;
    const float vertical = engine().input().getAxis("Vertical");
    c.CamGoBack(3.0f);
    setBool(arms, "Laddering", true);
    AnimationController* a = arms.get();
    // Takes a rung only while the arms are in the given hold state, so the climbing pace follows
    // the animation rather than the frame rate. Each step names the opposite hand next and shifts
    // the height that ladderPosition aims for by one metre.
    const auto step = [&](const char* hold, const char* next, float rung) {
        if (!a || !a->currentState(0).is(hold)) return;
        a->play(next);
        t = 0.0f;
        Ypositionadd += rung;
    };
    if (vertical > 0.5f) {
        step("LadderLeft", "LadderUpRight", 1.0f);
        step("LadderRight", "LadderUpLeft", 1.0f);
    }
    if (vertical < -0.5f) {
        step("LadderLeft", "LadderDownRight", -1.0f);
        step("LadderRight", "LadderDownLeft", -1.0f);
    }
    // The top is reached when TopLadder still senses something but TopAfter is free. The ladder
    // then ends and CanClimb requests a climb over the edge.
    if (senses(TopLadder) && !senses(TopAfter) && !c.IsSliding && !slideCovered() && canclimb &&
        vertical > 0.5f) {
        CancelParkour = true;
        crossFade(arms, "Handsjump", 0.1f);
        CanLadderTimer = kLadderCooldown;
        CanClimb = true;
    }
    // The ladder also ends on a jump, when its sensor loses it, or when the player climbs down
    // onto the ground. Ground contact alone is not enough, or a ladder grabbed while standing
    // would be dropped at once.
    if (jumpPressed() || !senses(LadderDetect) || (senses(c.DetectGround) && vertical < -0.5f)) {
        CancelParkour = true;
        setBool(arms, "Laddering", false);
        CanLadderTimer = kLadderCooldown;
    }
}

void ParkourPlayer::swingMonkeyBar() {
    if (!MonkeyBarring) return;
    RigidbodyFirstPersonController& c = *rbfps;
    const SceneObject* anchor = MonkeyBarLocRot.get();
    const float dt = engine().time().deltaTime();
    c.CamGoBack(3.0f);
    if (anchor) {
        SceneObject& root = *parenttransform;
        const Vec3 target = anchor->position() - anchor->forward() * kMonkeyBarHangBack;
        // The pull towards the moving anchor reaches full weight after half a second; from then on
        // the root sits exactly on the target.
        t += 2.0f * dt;
        root.setPosition(Vec3::lerp(root.position(), target, mathf::clamp01(t)));
        root.setRotation(Quat::lerp(root.rotation(), facing(anchor->euler().y), 5.0f * dt));
    }
    // The timer is at or below 0 only inside the let-go window, so a jump outside it has no effect
    // here.
    if (engine().input().getKey(kJumpKeyCode) && MonkeybarJumpTimer <= 0.0f) {
        MonkeyBarring = false;
        c.IsMonkeyBarring = false;
        CancelParkour = true;
        if (AnimationController* swing = swingOf(MonkeyBarLocRot)) swing->setEnabled(false);
        setBool(arms, "MonkeyBarring", false);
        setBool(leganim, "MonkeyBarring", false);
        MonkeyBarDetected = false;
        cancelInvoke("MonkeyBarTimer");
        // The push is delayed because the body is still kinematic from the grab at this point.
        invoke("BoostMonkeyBar", kMonkeyBarBoostDelay);
    }
}

}  // namespace vl::game
