/*
 * Drives the traversal moves from one update. Sensor readings and the controller's state are
 * turned into Can flags, a start step uses them to set up a move, a following step carries the
 * player root, and endMove hands the body back to physics. The steps talk to each other through
 * member state, chiefly isparkour, progress and currentspline, so their order in onUpdate matters:
 * availability has to be fresh before the starts, and the end test comes after progress has moved.
 * A robot's hold uses the same isparkour flag, which keeps it and the path moves from starting
 * over each other.
 */
#include "movement/parkour_player.h"

#include <cmath>

#include "engine/animation/animation_controller.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/math/mathf.h"
#include "engine/math/quat.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_body.h"
#include "engine/render/mesh_renderer.h"
#include "engine/services/bezier_spline.h"
#include "movement/detect_obstruction.h"
#include "movement/move_helpers.h"
#include "movement/drag_table.h"
#include "movement/player_body.h"
#include "movement/rigidbody_first_person_controller.h"
#include "movement/technique_camera.h"

#if __has_include("movement/sliding.h")
#include "movement/sliding.h"
#define VL_HAS_SLIDING 1
#endif
#if __has_include("movement/wallrun.h")
#include "movement/wallrun.h"
#define VL_HAS_WALLRUN 1
#endif

namespace vl::game {
namespace {

// The standing capsule height; shorter means crouched, sliding or rolling.
constexpr float kFullHeight = 2.0f;
// Vault exits leave at this speed range in the facing direction (m/s).
constexpr float kVaultExitMin = 5.0f;
constexpr float kVaultExitMax = 10.0f;

// Searches depth first, an object's own components before its children, and compares type names,
// so the caller needs no definition of the type. Destroyed components are passed over; null means
// no match.
Component* componentNamed(SceneObject& root, std::string_view type) {
    for (const auto& c : root.components())
        if (!c->destroyed() && c->typeName() == type) return c.get();
    for (SceneObject* child : root.children())
        if (Component* c = componentNamed(*child, type)) return c;
    return nullptr;
}

}  // namespace

ParkourPlayer::ParkourPlayer() {
    // The name has to match the one endMove gives to invoke and cancelInvoke.
    bindOperation("Boost", [this] { Boost(); });
    bindBarOperations();
}

bool ParkourPlayer::jumpPressed() const {
    return engine().input().getKeyDown(kJumpKeyCode);
}

bool ParkourPlayer::fullHeight() const {
    const CapsuleCollider* capsule = cc.get();
    // A player without a capsule counts as standing, so the height test does not block the moves.
    return !capsule || capsule->height >= kFullHeight;
}

bool ParkourPlayer::slideCovered() const {
#ifdef VL_HAS_SLIDING
    // The slide is held as a plain Component, so its own field can be read only after this cast; a
    // null or different component gives false.
    if (const auto* s = dynamic_cast<const Sliding*>(slide.get())) return s->covered;
#endif
    return false;
}

int ParkourPlayer::wallSide() const {
#ifdef VL_HAS_WALLRUN
    if (const auto* w = dynamic_cast<const Wallrun*>(wallrun.get()))
        return w->isWallL ? -1 : (w->isWallR ? 1 : 0);
#endif
    return 0;
}

bool ParkourPlayer::rolling() const {
    const AnimationController* a = anim.get();
    return a && a->currentState(0).is("Roll");
}

bool ParkourPlayer::sliding() const {
    const RigidbodyFirstPersonController* c = rbfps.get();
    return c && c->IsSliding;
}

bool ParkourPlayer::crouched() const {
    const RigidbodyFirstPersonController* c = rbfps.get();
    return c && c->IsCrouch;
}

void ParkourPlayer::onStart() {
    rbfps = object().getComponentInParent<RigidbodyFirstPersonController>();
    // Without a controller rb stays unset too, and onUpdate then returns at its first test.
    if (!rbfps) {
        log::warning("ParkourPlayer on '" + object().name() +
                     "' has no first-person controller above it: no traversal moves");
        return;
    }
    parenttransform = &rbfps->object();
    rb = rbfps->body();
    cc = rbfps->capsule();
    anim = object().getComponent<AnimationController>();
    slide = componentNamed(rbfps->object(), "Sliding");
    wallrun = componentNamed(rbfps->object(), "Wallrun");
    cam = rbfps->cam.get();
    SecondaryCam = object().getComponentInChildren<SimpleMouseRotator>();
    toprotate = object().getComponentInChildren<TopRotate>();

    // Records the placements while the paths still sit under the player. A move detaches its path,
    // and endMove needs these values to put it back.
    const auto capture = [](const Ref<BezierSpline>& path, Vec3& loc) {
        if (const BezierSpline* p = path.get()) loc = p->object().localPosition();
    };
    capture(VaultSpline, VaultSplineDefaultLoc);
    capture(VaultSpline2, Vault2SplineDefaultLoc);
    capture(VaultSpline3, Vault3SplineDefaultLoc);
    capture(ClimbSpline, ClimbSplineDefaultLoc);
    capture(JumppadSpline, JumpPadSplineDefaultLoc);
}

void ParkourPlayer::onUpdate() {
    RigidbodyFirstPersonController* c = rbfps.get();
    PhysicsBody* body = rb.get();
    // The steps below dereference rbfps and rb without testing them, so this return is their
    // guard.
    if (!c || !body) return;

    applyDragTable(*c, *body);
    // Runs before the moves are started or ended, so a change made later in this update reaches
    // the controller with the next frame's copy.
    copyFlags();

    // Set from the start of a move until the player stands on the ground at full height.
    if (isparkour) Afterparkour = true;
    if (c->Grounded() && cc && cc->height == kFullHeight) Afterparkour = false;

    topRotationTargets();
    steerView();
    ladderPosition();
    detectBarsAndLadders();
    updateAvailability();
    startMoves();
    rollHold();
    followPath();
    climbLadder();
    // Cleared here on each frame off the ladder, whichever way the ladder was left.
    if (AnimationController* a = arms.get(); a && !Laddering) a->setBool("Laddering", false);
    swingMonkeyBar();
    holdGrab();
    endMove();
    ziplineEnd();
}

void ParkourPlayer::copyFlags() {
    RigidbodyFirstPersonController& c = *rbfps;
    c.IsParkour = isparkour;
    c.IsClimbing = Climbing;
    c.IsLaddering = Laddering;
    c.IsVaulting = Vaulting;
    c.Afterparkour = Afterparkour;
    c.GrabbedByEnemy = IsGrabbedByEnemy;
}

void ParkourPlayer::updateAvailability() {
    const RigidbodyFirstPersonController& c = *rbfps;
    const Vec3& l = c.relativeMovementUpdate;
    const bool look = c.canrotate;
    const bool covered = slideCovered();
    const bool full = fullHeight();
    const bool roll = rolling();
    const bool slid = sliding();
    const bool crouch = crouched();
    const bool jump = jumpPressed();

    // The sensors work in pairs: the first must meet an obstacle and the second must find free
    // space. Here Top has to sense something while TopAfter senses nothing.
    CanClimb = senses(Top) && !senses(TopAfter) && !isparkour && look && !slid && !covered &&
               canclimb && !Laddering;
    CanJumpPad = senses(JumpPad) && !isparkour && !slid && look && !covered && full && jump;
    // A vertical movement of -3 or lower refuses the vault, so a player falling at 4 m/s drops
    // past the edge.
    CanVault = senses(Mid) && !senses(Checkmid) && !isparkour && l.y > -3.0f && !slid && !crouch &&
               canvault && look && full && !roll;
    // The plain and jump vaults need the player airborne or jumping this frame.
    const bool highVault = !isparkour && l.y > -3.0f && !(c.Grounded() && !jump) && !slid &&
                           !crouch && canvault && look && full && !roll && !c.UsingGun;
    // Mid rules out the second and third vaults, and Mid2 rules out the third, so at most one of
    // the three flags is true in a frame.
    CanVault2 = senses(Mid2) && !senses(Checkmid2) && !senses(Mid) && highVault;
    CanVault3 = senses(Mid3) && !senses(Checkmid3) && !senses(Mid) && !senses(Mid2) && highVault;
}

void ParkourPlayer::startPathMove(BezierSpline* path, const Vec3& defaultLoc, float travelTime) {
    currentspline = path;
    splinedefaultlocation = defaultLoc;
    // followPath divides by this time, so zero or a negative setting becomes one second.
    currenttraveltime = travelTime > 0.0f ? travelTime : 1.0f;
    progress = 0.0f;
    SplineIsPlayerParent = true;
    rb->isKinematic = true;
    // With isparkour set and canrotate cleared, updateAvailability offers no further climb, vault
    // or jump pad until the move has ended.
    isparkour = true;
    rbfps->canrotate = false;
}

void ParkourPlayer::startMoves() {
    RigidbodyFirstPersonController& c = *rbfps;
    startLadderAndMonkeyBars();

    if (CanClimb) {
        Climbing = true;
        // Airborne with a forward movement of 4, or dropping at 6, takes the quick climb and its
        // own travel time; on the ground it is the plain climb whatever the speed.
        const bool fast =
            (c.relativeMovementUpdate.z > 3.0f || c.relativeMovement.y < -5.0f) && !c.Grounded();
        const char* state = fast ? "ClimbFromJump" : "Climb";
        startPathMove(ClimbSpline.get(), ClimbSplineDefaultLoc,
                      fast ? travelTimeclimbfromJump : travelTimeclimb);
        if (AnimationController* a = arms.get()) a->play(state);
        crossFade(anim, state, 0.1f);
        CanClimb = false;
    }
    if (CanJumpPad) {
        startPathMove(JumppadSpline.get(), JumpPadSplineDefaultLoc, travelTimeJumpPad);
        CanJumpPad = false;
        crossFade(anim, "JumpBoost", 0.02f);
        crossFade(arms, "JumpBoost", 0.1f);
        crossFade(leganim, "JumpBoost", 0.1f);
    }

    // Only the vaults ask for forward input; the climb and the jump pad above start without it.
    const bool forward = engine().input().getAxis("Vertical") > 0.5f;
    struct Vault {
        // A reference, so that clearing it in the loop clears the member flag itself.
        bool& can;
        const Ref<BezierSpline>& path;
        const Vec3& loc;
        float time;
        const char* body;
        const char* armsState;
        const char* legs;
        float legsFade;
    };
    const Vault vaults[] = {
        {CanVault, VaultSpline, VaultSplineDefaultLoc, travelTimevault, "ShortVault", "ShortVault",
         "Impact", 0.1f},
        {CanVault2, VaultSpline2, Vault2SplineDefaultLoc, travelTimevault2, "Vault", "Vault",
         "VaultLeg", 0.03f},
        {CanVault3, VaultSpline3, Vault3SplineDefaultLoc, travelTimevault3, "JumpVault",
         "JumpVault", "JumpVault", 0.1f},
    };
    for (const Vault& v : vaults) {
        if (!forward || !v.can) continue;
        // Taken before startPathMove makes the body kinematic, since endMove builds the exit from
        // it: 3 m/s leaves at 5, 7 stays 7 and 12 leaves at 10.
        speed = rb->velocity().length();
        startPathMove(v.path.get(), v.loc, v.time);
        Vaulting = true;
        v.can = false;
        if (AnimationController* a = anim.get()) a->setBool("Jump", false);
        crossFade(anim, v.body, 0.02f);
        crossFade(arms, v.armsState, 0.1f);
        crossFade(leganim, v.legs, v.legsFade);
    }

    startSideBars();
}

void ParkourPlayer::followPath() {
    // Ladders, monkey bars and the roll hold have steps of their own in onUpdate, so the path must
    // not pull on the root at the same time.
    if (!isparkour || Laddering || MonkeyBarring || rollhold) return;
    SceneObject& root = *parenttransform;
    const float dt = engine().time().deltaTime();

    // Keeps the heading and drops pitch and roll, so the player stays upright on the path; a
    // zipline ride is exempt.
    if (!Zipline) root.setRotation(Quat::fromEuler(0.0f, root.euler().y, 0.0f));
    if (!Cameradoesnotgoback) rbfps->CamGoBack(3.0f);

    BezierSpline* path = currentspline.get();
    // The path stays where it is in the world while the player travels it.
    if (SplineIsPlayerParent && path && path->object().parent())
        path->object().setParent(nullptr, true);

    // A side bar has its own following (ladders_and_bars.cpp).
    if (!TravelbySpeed && path && !isleftbar && !isrightbar) {
        // Each frame closes only part of the gap, about a sixth at 60 frames per second, so the
        // player trails the path point smoothly instead of jumping onto it.
        root.setPosition(Vec3::lerp(root.position(), path->point(progress), 10.0f * dt));
        // With a travel time of 0.5 s, a frame of 0.02 s adds 0.04, so the move takes about 25
        // frames.
        progress += dt / currenttraveltime;
    }
    followZiplineAndSideBar();
}

void ParkourPlayer::holdGrab() {
    if (!IsGrabbedByEnemy) return;
    SceneObject* enemy = enemytoface.get();
    if (!enemy) {
        // The robot is gone: nobody holds the player any more.
        StopGrab();
        return;
    }
    const float dt = engine().time().deltaTime();
    SceneObject& root = *parenttransform;
    rbfps->CamGoBack(5.0f);
    // The blend factor grows by 2 per second and reaches 1 half a second after the grab, while the
    // turn towards the robot below uses a steady rate.
    t_grabbed += 2.0f * dt;
    const Vec3 held = enemy->position() + enemy->forward() * offsetz;
    root.setPosition(Vec3::lerp(root.position(), held, t_grabbed));
    const Vec3 toEnemy = enemy->position() - root.position();
    const float yaw = std::atan2(toEnemy.x, toEnemy.z) * kRad2Deg;
    root.setRotation(Quat::lerp(root.rotation(), Quat::fromEuler(0.0f, yaw, 0.0f), 5.0f * dt));
}

void ParkourPlayer::endMove() {
    // A move ends when progress passes 1, when it is cancelled, or, on a left bar, when progress
    // runs backwards below 0. A cancel request counts only while a move is in progress.
    if (!((progress > 1.0f && isparkour) || (CancelParkour && isparkour) || leftBarDone())) return;
    RigidbodyFirstPersonController& c = *rbfps;
    PhysicsBody& body = *rb;

    if (SplineIsPlayerParent) {
        if (BezierSpline* path = currentspline.get()) {
            SceneObject& p = path->object();
            // The path has kept its place in the world during the move, so its local position and
            // rotation are both set again after it returns to the player.
            p.setParent(parenttransform.get(), false);
            p.setLocalPosition(splinedefaultlocation);
            p.setLocalRotation(Quat::identity());
        }
    }

    // A body switched back from kinematic starts the next physics step at rest, and velocities
    // and forces given before that step are dropped: the exit velocity goes on after it.
    const bool wasKinematic = body.isKinematic;
    // Relies on wasKinematic being read before isKinematic is cleared below; read afterwards it
    // would be false, and the velocity would be set too early.
    const auto setExitVelocity = [&](const Vec3& v) {
        if (wasKinematic)
            startRoutine(exitVelocityAfterStep(v), "ExitVelocity");
        else
            body.setVelocity(v);
    };

    progress = 0.0f;
    ZiplineDistance = 0.0f;
    Cameradoesnotgoback = false;
    IsGrabbedByEnemy = false;
    c.IsZiplining = false;
    Zipline = false;
    Climbing = false;
    Laddering = false;
    body.isKinematic = false;
    CancelParkour = false;
    isparkour = false;
    RotateWithSpline = false;
    SplineIsPlayerParent = false;
    TravelbySpeed = false;
    showLegs(true);

    // A vault always leaves at 5 to 10 m/s in the facing direction.
    if (Vaulting) {
        speed = mathf::clamp(speed, kVaultExitMin, kVaultExitMax);
        // The direction is that of this component's own object, not of the player root.
        setExitVelocity(object().forward() * speed);
        Vaulting = false;
    }
    endSideBar(setExitVelocity);
    // Jump pad: a small lift now, the launch a tenth of a second later.
    if (const AnimationController* a = arms.get(); a && a->currentState(0).is("JumpBoost")) {
        // After a kinematic move the lift starts from zero, giving just 1 m/s upwards; otherwise
        // it is added to the present velocity.
        setExitVelocity((wasKinematic ? Vec3{} : body.velocity()) + parenttransform->up() * 1.0f);
        // Drops a launch that is still waiting, so only the new one fires.
        cancelInvoke("Boost");
        invoke("Boost", 0.1f);
    }
    c.canrotate = true;
}

Routine ParkourPlayer::exitVelocityAfterStep(Vec3 velocity) {
    co_await nextFixedStep();
    // Tested again after the wait, because the body may be gone or a new move may have made it
    // kinematic in the meantime.
    if (PhysicsBody* body = rb.get(); body && !body->isKinematic) body->setVelocity(velocity);
}

void ParkourPlayer::EnemyGrabPlayer(SceneObject& enemy) {
    if (isparkour || !rbfps || !rb) return;
    rb->isKinematic = true;
    rbfps->canrotate = false;
    isparkour = true;
    IsGrabbedByEnemy = true;
    enemytoface = &enemy;
    // Makes followPath skip its pull along currentspline, which can still refer to an earlier
    // move's path; holdGrab alone then places the player.
    TravelbySpeed = true;
    t_grabbed = 0.0f;
}

void ParkourPlayer::StopGrab() {
    if (!rbfps || !rb) return;
    // Undoes the hold directly instead of through endMove, so the player is released without an
    // exit velocity.
    rbfps->canrotate = true;
    Cameradoesnotgoback = false;
    IsGrabbedByEnemy = false;
    rbfps->IsZiplining = false;
    Zipline = false;
    Climbing = false;
    rb->isKinematic = false;
    CancelParkour = false;
    isparkour = false;
    RotateWithSpline = false;
    SplineIsPlayerParent = false;
    TravelbySpeed = false;
}

void ParkourPlayer::Boost() {
    if (!rb || !parenttransform) return;
    // Replaces the whole velocity, so the small lift given by endMove is not added to the launch.
    rb->setVelocity(parenttransform->up() * JumpPadUpMultiplier +
                    parenttransform->forward() * JumpPadSpeedMultiplier);
}

void ParkourPlayer::canrotate() {
    // A move begun since the call was scheduled keeps the look locked; endMove releases it.
    if (isparkour || !rbfps) return;
    rbfps->canrotate = true;
    showLegs(true);
}

void ParkourPlayer::InvokeNextFrame(Function callback, std::string_view text) {
    callNextFrame(std::move(callback), text);
}

void ParkourPlayer::showLegs(bool shown) {
    SceneObject* legs = legsrenderer.get();
    if (!legs) return;
    legs->forEachComponentInChildren<MeshRenderer>(
        [shown](MeshRenderer& r) { r.setEnabled(shown); }, true);
}

// The ladder and bar steps are in ladders_and_bars.cpp, the zipline's in parkour_zipline.cpp.
void ParkourPlayer::followZiplineAndSideBar() {
    followZipline();
    followSideBar();
}

void ParkourPlayer::reportFields(FieldWriter& out) const {
    out.field("isparkour", isparkour);
    out.field("Vaulting", Vaulting);
    out.field("Climbing", Climbing);
    out.field("Laddering", Laddering);
    out.field("MonkeyBarring", MonkeyBarring);
    out.field("Zipline", Zipline);
    out.field("Afterparkour", Afterparkour);
    out.field("progress", progress);
    out.field("speed", speed);
    out.field("currenttraveltime", currenttraveltime);
    out.field("CanClimb", CanClimb);
    out.field("CanVault", CanVault);
    out.field("CanVault2", CanVault2);
    out.field("CanVault3", CanVault3);
    out.field("CanJumpPad", CanJumpPad);
    out.field("IsGrabbedByEnemy", IsGrabbedByEnemy);
    out.field("once", once);
    out.field("rollhold", rollhold);
    out.field("Ypositionadd", Ypositionadd);
    out.field("MonkeybarJumpTimer", MonkeybarJumpTimer);
    out.field("isleftbar", isleftbar);
    out.field("isrightbar", isrightbar);
    out.field("IsAfterBar", IsAfterBar);
    if (const AnimationController* a = anim.get())
        out.field("bodyState", a->currentState(0).name());
}

}  // namespace vl::game
