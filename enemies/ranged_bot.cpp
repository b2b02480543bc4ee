/*
 * Runs a robot that shoots from a distance, strikes when the player stays close, and tells nearby
 * robots where the player is. Each update works out whether a shot is allowed, then advances the
 * firing, reload and blow timers; the late update turns the body and the chest. Scheduled calls
 * finish what those timers start, and being hit or striking cancels a reload. Health lives in
 * NewBotDie: this code reads its hit state and sets its health to zero when the ground is lost.
 * Two small trigger components report the player in striking range and push the robot back.
 */
#include "enemies/ranged_bot.h"

#include <algorithm>
#include <cmath>

#include "combat/outline_effect.h"
#include "combat/player_health.h"
#include "enemies/melee_bot.h"
#include "enemies/new_bot_die.h"
#include "enemies/new_raycast_detect.h"
#include "enemies/robot_ai.h"
#include "enemies/pool_manager.h"
#include "engine/animation/animation_controller.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_world.h"
#include "movement/detect_obstruction.h"

namespace vl::game {
namespace {

constexpr float kYawSampleEvery = 0.2f;
// This must stay below kYawSampleEvery, so that each pair of samples is finished before the next
// begins.
constexpr float kYawSampleGap = 0.1f;
constexpr float kGroundCheckFirst = 0.1f;
constexpr float kGroundCheckEvery = 0.1f;
constexpr float kWarnFirst = 1.0f;
constexpr float kWarnEvery = 1.0f;
// Where the fire and reload states start (normalized time).
constexpr float kStateStart = 0.01f;
// Fraction per second of the way to the target yaw while the body turns.
constexpr float kTurnRate = 5.0f;
// Degrees per 0.1 s of yaw speed above which the turning animation plays.
constexpr float kTurnAnimationRate = 2.0f;
// Weight per second with which the upper-body layer comes back after a hit.
constexpr float kAimLayerRate = 10.0f;
// Bursts with a shorter delay than this play one sound for the whole burst.
constexpr float kBurstSoundDelay = 0.01f;
// The muzzle flash turns by up to this many whole degrees about two axes.
constexpr int kFlashTurns = 180;
constexpr int kAimLayer = 1;
constexpr const char* kAimState = "Aim";
constexpr const char* kMeleeHurtState = "Hurt1";

// Height is dropped so that the body stays upright. A player directly above or below leaves no
// horizontal direction to normalize, and the offset alone is returned.
Quat yawFacing(const Vec3& direction, float offsetDeg) {
    const Vec3 flat{direction.x, 0.0f, direction.z};
    if (flat.lengthSquared() < 1e-8f) return Quat::fromEuler(0.0f, offsetDeg, 0.0f);
    return Quat::fromEuler(0.0f, Quat::lookRotation(flat.normalized()).euler().y + offsetDeg, 0.0f);
}

}  // namespace

RangedBot::RangedBot() {
    bindOperation("Shoot", [this] { Shoot(); });
    bindOperation("Reload", [this] { Reload(); });
    bindOperation("MeleeHit", [this] { MeleeHit(); });
    bindOperation("MeleeFinish", [this] { MeleeFinish(); });
    bindOperation("Warn", [this] { Warn(); });
    bindOperation("GetWarned", [this] { GetWarned(); });
    bindOperation("CheckGround", [this] { CheckGround(); });
    bindOperation("RotationOne", [this] { RotationOne(); });
    bindOperation("RotationTwo", [this] { RotationTwo(); });
}

// --- Set-up ---

void RangedBot::onCreate() {
    setUpRobotSight(object(), outlines, raycastDetect);
    // The colliders round a robot that warns the others: a crowd's worth, so that warning
    // allocates nothing in a fight.
    warned_.reserve(64);
}

void RangedBot::onStart() {
    SceneObject& self = object();
    if (!_AudioSource) _AudioSource = self.getComponent<AudioSource>();
    // The robot starts with a full magazine, but shoottimer below makes it wait one GunFireRate
    // before its first shot.
    currentammo = GunMagazineSize;
    if (!anim) anim = self.getComponentInChildren<AnimationController>(true);
    // The upper-body layer holds the rifle up in the aim pose.
    if (AnimationController* a = anim.get(); a && a->hasState(kAimLayer, kAimState))
        a->play(kAimState, kAimLayer, 0.0f);
    player = scene().findWithTag("Player");
    target = scene().findWithTag("MainCamera");
    bot_die = self.getComponent<NewBotDie>();
    if (!meleecol) meleecol = self.getComponentInChildren<NewMeleeCollider>(true);
    // Saved because updateActions overwrites BurstNumber with 0 while the robot is hit.
    defaultBurstNumber = BurstNumber;
    shoottimer = GunFireRate;
    // The player's health and body are looked up once here, and MeleeHit relies on them. With no
    // player, InBotSeeRange stays false and the robot does not fire.
    if (SceneObject* p = player.get()) {
        playerHealth_ = p->getComponentInChildren<player_health>(true);
        playerBody_ = p->getComponent<PhysicsBody>();
    }
}

void RangedBot::onEnable() {
    // The repeating calls start here and not in onStart because onDisable cancels them all; each
    // time the robot is switched on they must start again.
    invokeRepeating("CheckGround", kGroundCheckFirst, kGroundCheckEvery, [this] { CheckGround(); });
    invokeRepeating("Warn", kWarnFirst, kWarnEvery, [this] { Warn(); });
    invokeRepeating("RotationOne", 0.0f, kYawSampleEvery, [this] { RotationOne(); });
    // aimUpperBody eases from newrot, so it has to match the chest's present pose or the aim would
    // start from an old one.
    if (const SceneObject* chest = chestrotate.get()) newrot = chest->rotation();
}

void RangedBot::onDisable() {
    cancelInvoke();
    stopRoutine(kBurstRoutineName);
    // The cancelled calls would have ended the reload and the blow: without this a robot
    // switched off mid-reload (stopped time) would wait for a reload that never comes, and one
    // switched off mid-blow would never shoot again. A reload starts over when it is back on.
    IsReload = false;
    isMelee = false;
    if (const SceneObject* chest = chestrotate.get()) newrot = chest->rotation();
}

// --- Helpers ---

bool RangedBot::isHit() const {
    // A robot without a NewBotDie counts as not hit.
    const NewBotDie* d = bot_die.get();
    return d && d->isHit;
}

bool RangedBot::inState(std::string_view state) const {
    return robotInState(anim.get(), state);
}

void RangedBot::playOnce(const AudioClipPtr& clip) {
    if (AudioSource* source = _AudioSource.get(); source && clip) source->playOneShot(clip);
}

// --- Each frame ---

void RangedBot::onUpdate() {
    // The order matters: updateActions uses the CanShoot worked out just before it. What it learns
    // from the sight at its end reaches CanShoot in the next update.
    const float dt = engine().time().deltaTime();
    updateAimAngle();
    updateShootingConditions();
    updateActions(dt);
    updateOutline();
}

// A signed angle lets the limits in turnBody be negative on one side: a local yaw of 350 is
// compared as -10.
void RangedBot::updateAimAngle() {
    // The chest's up axis is the body's: its local yaw is the aim's angle off the body's
    // forward direction.
    if (const SceneObject* chest = chestrotate.get())
        rotationAngle = signedYaw(chest->localEuler().y);
}

void RangedBot::updateShootingConditions() {
    const SceneObject* p = player.get();
    // Comparing squares avoids a square root; a distance of 20 is tested as 400.
    InBotSeeRange =
        p && (p->position() - object().position()).lengthSquared() < BotSeeDistance * BotSeeDistance;
    const DetectObstruction* front = EnemyFrontDetect.get();
    const bool robotInFront = front && front->Obstruction;
    // Ammunition and a blow in progress are not part of CanShoot; updateActions tests them
    // separately.
    CanShoot = !isHit() && !IsReload && InBotSeeRange && KnowPlayerLocation && !robotInFront;
}

void RangedBot::updateActions(float dt) {
    // Sounds slow down with the game: at a time scale of 0.5 the pitch is 0.5.
    if (AudioSource* source = _AudioSource.get()) source->setPitch(engine().time().timeScale());
    const bool hit = isHit();
    // The full count comes back in the first update after the hit ends, ready for the next burst.
    BurstNumber = hit ? 0.0f : defaultBurstNumber;

    if (currentammo > 0.0f) {
        // This is where a finished reload ends: Reload only refills the magazine, and the next
        // update clears the flag here.
        IsReload = false;
        shoottimer -= dt;
        // The timer is restarted inside Shoot, so after a burst the wait counts from its last
        // shot.
        if (shoottimer <= 0.0f && CanShoot && !isMelee && !hit) {
            playOnce(ShootSound);
            if (BurstFire)
                startRoutine(burst(), kBurstRoutineName);
            else
                Shoot();
        }
    }
    const NewBotDie* d = bot_die.get();
    // The test is <= because a burst can take the count below zero. HealthDecreased holds the
    // start back for a moment after damage.
    if (currentammo <= 0.0f && !IsReload && !isMelee && !hit && !(d && d->HealthDecreased)) {
        if (AnimationController* a = anim.get()) a->play("Reload", 0, kStateStart);
        invoke("Reload", GunReloadSpeed, [this] { Reload(); });
        playOnce(reloadSound);
        // Blocks this branch in the following updates, so a single Reload call is pending.
        IsReload = true;
    }
    // The magazine is still empty after this, so the reload starts again from the beginning once
    // the robot is free.
    if (hit || isMelee) {
        IsReload = false;
        cancelInvoke("Reload");
        shoottimer = GunFireRate;
    }
    // Losing sight, range or a clear front restarts the wait, so a player who reappears has a full
    // GunFireRate before the next shot.
    if (!CanShoot) shoottimer = GunFireRate;
    if (hit) MeleeTimer = TimebeforeMelee;

    const NewMeleeCollider* melee = meleecol.get();
    // The countdown runs only while the player stays in the strike volume; stepping out for one
    // update refills it.
    if (!melee || !melee->incollider || isMelee)
        MeleeTimer = TimebeforeMelee;
    else
        MeleeTimer -= dt;
    if (MeleeTimer < 0.0f) {
        // While this is set the timer is refilled every update, so no second blow begins until
        // MeleeFinish clears it.
        isMelee = true;
        if (AnimationController* a = anim.get()) a->play("Melee", 0, 0.0f);
        invoke("MeleeHit", TimebeforeHit, [this] { MeleeHit(); });
        invoke("MeleeFinish", MeleeActionTIme, [this] { MeleeFinish(); });
    }

    const NewRaycastDetect* sight = raycastDetect.get();
    // Both flags follow the sight in every update, so a warning from another robot lasts only
    // until this line runs, unless this robot sees the player itself.
    KnowPlayerLocation = HeadLookAtPlayer = sight && sight->seeplayer_excludebot;
}

void RangedBot::updateOutline() {
    showSightOutline(outlines, raycastDetect.get());
}

// --- Firing ---

void RangedBot::Shoot() {
    IsReload = false;
    // A burst does not check the ammunition, so a reload may already have begun between its shots.
    // With 1 round left and a burst of 3 the count goes 0, -1, -2, and each shot calls off the
    // reload begun before it.
    cancelInvoke("Reload");
    shoottimer = GunFireRate;
    currentammo -= 1.0f;
    if (AnimationController* a = anim.get()) a->play("Fire", -1, kStateStart);
    SceneObject* muzzle = muzzlePoint.get();
    // Without a muzzle the round is already spent and the animation played, but no bullet appears.
    if (!muzzle) return;
    // The muzzle is turned at the player itself, so the bullet's direction does not depend on how
    // far the chest has turned.
    if (const SceneObject* p = player.get()) muzzle->lookAt(p->position());
    PoolManager* pool = PoolManager::instance();
    if (!pool) return;
    Random& random = sharedRandom();
    // The two angles are drawn separately: a GunSpread of 3 gives up to 3 degrees either way about
    // each of the muzzle's two axes.
    const float x = random.rangeFloat(-GunSpread, GunSpread);
    const float y = random.rangeFloat(-GunSpread, GunSpread);
    const Vec3 at = muzzle->position();
    const Quat aim = muzzle->rotation();
    pool->ReuseObject(Bullet, at, aim * Quat::fromEuler(x, y, 0.0f), BulletSpeed, 0.0f);
    const float i = static_cast<float>(random.rangeInt(0, kFlashTurns));
    const float j = static_cast<float>(random.rangeInt(0, kFlashTurns));
    // Speed 0 sets no velocity, so the flash is placed at the muzzle without being launched.
    pool->ReuseObject(muzzleFlash, at, aim * Quat::fromEuler(i, j, 0.0f), 0.0f, 0.0f);
}

Routine RangedBot::burst() {
    // BurstNumber is read before every shot: a hit sets it to 0 and ends the burst.
    for (int i = 0; static_cast<float>(i) < BurstNumber; ++i) {
        Shoot();
        // updateActions has already played the sound of the first shot. Three shots 0.1 s apart
        // give three sounds; with no delay there is just one.
        if (BurstDelay > kBurstSoundDelay && i > 0) playOnce(ShootSound);
        co_await waitSeconds(BurstDelay);
    }
}

void RangedBot::Reload() {
    currentammo = GunMagazineSize;
    shoottimer = 1.0f;
}

// --- The close blow ---

void RangedBot::MeleeHit() {
    const NewMeleeCollider* melee = meleecol.get();
    // The blow lands TimebeforeHit after the swing starts, so a player who has left the volume by
    // then is missed.
    if (!melee || !melee->incollider) return;
    playOnce(MeleeSound);
    // The push replaces the player's velocity instead of adding to it. A kinematic body is not
    // pushed but still takes the damage.
    if (PhysicsBody* body = playerBody_.get(); body && !body->isKinematic)
        body->setVelocity(object().forward() * MeleeKnockback);
    if (player_health* health = playerHealth_.get())
        health->ApplyDamage(MeleeDamage, kMeleeHurtState);
}

void RangedBot::MeleeFinish() {
    isMelee = false;
}

// --- Warning the others ---

void RangedBot::Warn() {
    if (!KnowPlayerLocation) return;
    PhysicsWorld* world = engine().system<PhysicsWorld>();
    if (!world) return;
    // Triggers are left out, so only solid colliders count. A robot with several on its root is
    // listed more than once, which does no harm because warning it twice changes nothing.
    world->overlapSphere(object().position(), WarnRange, kAllLayers, QueryTriggers::Ignore,
                         warned_);
    bool warnedAny = false;
    for (Collider* c : warned_) {
        SceneObject& other = c->object();
        // The robot stands inside its own sphere; without this it would count itself as warned and
        // play the sound with nobody near.
        if (&other == &object()) continue;
        if (RangedBot* ranged = other.getComponent<RangedBot>()) {
            ranged->KnowPlayerLocation = true;
            warnedAny = true;
            continue;
        }
        if (MeleeBot* melee = other.getComponent<MeleeBot>()) {
            melee->GetWarned();
            warnedAny = true;
        }
    }
    if (warnedAny) playOnce(WarnSound);
}

void RangedBot::GetWarned() {
    KnowPlayerLocation = true;
}

// --- Ground and yaw speed ---

void RangedBot::CheckGround() {
    if (!robotLostGround(FallDetect.get(), anim.get())) return;
    // One loss of ground is enough; the zero health leaves the dying to NewBotDie.
    cancelInvoke("CheckGround");
    if (NewBotDie* d = bot_die.get()) d->Robot_health = 0.0f;
}

void RangedBot::RotationOne() {
    oldrotation = object().euler().y;
    invoke("RotationTwo", kYawSampleGap, [this] { RotationTwo(); });
}

void RangedBot::RotationTwo() {
    newrotation = object().euler().y;
    // Degrees turned in 0.1 s: from 30 to 33 gives 3, which is above kTurnAnimationRate and plays
    // the right turn.
    rotationvelocity = newrotation - oldrotation;
}

// --- Rotation, after every update ---

void RangedBot::onLateUpdate() {
    const float dt = engine().time().deltaTime();
    SceneObject* chest = chestrotate.get();
    AnimationController* a = anim.get();
    if (!isHit()) {
        // The body turns before the chest is aimed, because the chest moves with the body and the
        // aim would otherwise be carried off target.
        if (KnowPlayerLocation) turnBody(dt);
        aimUpperBody(dt);
    } else if (chest) {
        // A hit straightens the chest at once, and newrot follows it so that aiming resumes from
        // this pose.
        chest->setLocalRotation(Quat::identity());
        newrot = chest->rotation();
    }
    if (!a || a->layerCount() < 2) return;
    if (isHit()) {
        // Hides the aim pose so that the hit reaction on layer 0 shows. Afterwards t climbs by 0.2
        // per 0.02 s frame, reaching full weight in five frames; the clamp holds it there.
        t = 0.0f;
        a->setLayerWeight(1, 0.0f);
    } else {
        t += dt * kAimLayerRate;
        a->setLayerWeight(1, std::clamp(t, 0.0f, 1.0f));
    }
}

void RangedBot::turnBody(float dt) {
    const DetectObstruction* front = PlayerFrontDetect.get();
    const bool playerAhead = front && front->Obstruction;
    // Two sets of limits keep the body from starting and stopping at one angle. With limits of 60
    // and return limits of 10 either side, it starts turning beyond 60 and stops inside 10. While
    // the player is not ahead, turning is switched on again every frame.
    if ((!playerAhead || rotationAngle < NegativeXRotationLimit ||
         rotationAngle > PositiveXRotationLimit) &&
        !RotateBack)
        RotateBack = true;
    if (AnimationController* a = anim.get()) {
        a->setBool("TurnRight", rotationvelocity > kTurnAnimationRate);
        a->setBool("TurnLeft", rotationvelocity < -kTurnAnimationRate);
    }
    if (!RotateBack) return;
    // Covers a share of the remaining angle each frame, a tenth at 0.02 s, so the turn slows as it
    // nears the player.
    if (const SceneObject* p = player.get())
        object().setRotation(Quat::slerp(object().rotation(),
                                         yawFacing(p->position() - object().position(),
                                                   return_Y_offset),
                                         dt * kTurnRate));
    if (NegativeXRotationReturnLimit < rotationAngle && rotationAngle < PositiveXRotationReturnLimit)
        RotateBack = false;
}

void RangedBot::aimUpperBody(float dt) {
    SceneObject* chest = chestrotate.get();
    if (!chest) return;
    const SceneObject* aimAt = target.get();
    // With no target the vector is zero, and the length test below sends the chest back to
    // straight.
    const Vec3 toTarget = aimAt ? aimAt->position() - chest->position() : Vec3{};
    if (HeadLookAtPlayer && toTarget.lengthSquared() > 1e-8f) {
        const Quat aim = Quat::lookRotation(toTarget.normalized()) * Quat::fromEuler(offsetrotation);
        // Starts from the rotation stored last frame, not the chest's present one, so anything
        // that moved the chest since then does not set the aim back.
        chest->setRotation(Quat::slerp(newrot, aim, dt * BotRotationSpeed));
    } else {
        // Eases in local space, so the chest returns to straight ahead of the body even while the
        // body turns.
        chest->setLocalRotation(Quat::slerp(newrotlocal, Quat::identity(), dt * BotRotationSpeed));
    }
    // Both forms are stored whichever branch ran, so a change between aiming and resting continues
    // from the pose just set.
    newrot = chest->rotation();
    newrotlocal = chest->localRotation();
}

void RangedBot::reportFields(FieldWriter& out) const {
    out.field("KnowPlayerLocation", KnowPlayerLocation);
    out.field("InBotSeeRange", InBotSeeRange);
    out.field("CanShoot", CanShoot);
    out.field("IsReload", IsReload);
    out.field("isMelee", isMelee);
    out.field("currentammo", currentammo);
    out.field("shoottimer", shoottimer);
    out.field("rotationAngle", rotationAngle);
    out.field("RotateBack", RotateBack);
}

// --- NewMeleeCollider ---

void NewMeleeCollider::onTriggerStay(Collider& other) {
    if (other.object().compareTag("Player")) incollider = true;
}

void NewMeleeCollider::onTriggerExit(Collider& other) {
    if (other.object().compareTag("Player")) incollider = false;
}

// --- NewRetreatCollider ---

void NewRetreatCollider::onStart() {
    // These components sit above this one in the hierarchy; values that are already set are kept.
    if (!bot) bot = object().getComponentInParent<PhysicsBody>();
    if (!anim) anim = object().getComponentInParent<AnimationController>();
}

void NewRetreatCollider::onTriggerStay(Collider& other) {
    if (!other.object().compareTag("Player")) return;
    AnimationController* a = anim.get();
    // The robot does not back away during its own blow.
    if (a && a->currentState(0).is("Melee")) return;
    isretreat = true;
    if (a) a->setBool("IsRetreat", true);
    if (PhysicsBody* body = bot.get()) {
        SceneObject& robot = body->object();
        // retreatforce acts as a speed: 2 with a deltaTime of 0.02 moves the robot 0.04 backwards
        // per call. The body's object is moved, so the whole robot goes and not just this trigger.
        robot.setPosition(robot.position() +
                          robot.forward() * (-retreatforce * engine().time().deltaTime()));
    }
}

void NewRetreatCollider::onTriggerExit(Collider&) {
    isretreat = false;
    if (AnimationController* a = anim.get()) a->setBool("IsRetreat", false);
}

}  // namespace vl::game
