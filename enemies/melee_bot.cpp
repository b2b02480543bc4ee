/*
 * Drives a melee robot's chase, turning and attacks through flags and countdowns carried from
 * frame to frame. onUpdate settles expired timers first, then moves the robot, then picks attacks;
 * onLateUpdate turns it and leaves IsTurning and CanRotate for the next frame. Starting an attack
 * stores damage, push and hurt animation in one shared slot and arms a timer; closeBlow or
 * rangedBlast reads that slot when the timer runs out. IsRealAttack and IsCharge keep the far and
 * near countdowns from running down and stop the turn toward the player. Hits and death belong to
 * NewBotDie, whose isHit is read here and whose Invincible and Robot_health are written.
 */
#include "enemies/melee_bot.h"

#include <cmath>

#include "combat/outline_effect.h"
#include "combat/player_health.h"
#include "enemies/new_bot_die.h"
#include "enemies/new_raycast_detect.h"
#include "enemies/robot_ai.h"
#include "engine/animation/animation_controller.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/math/random.h"
#include "engine/physics/physics_body.h"
#include "engine/render/particle_system.h"
#include "movement/detect_obstruction.h"
#include "movement/parkour_player.h"

namespace vl::game {
namespace {

// Each yaw reading pairs two samples 0.1 s apart and is repeated every 0.2 s. The gap has to stay
// shorter than the period, or the next RotationOne would replace oldrotation before RotationTwo
// has used it.
constexpr float kYawSampleEvery = 0.2f;
constexpr float kYawSampleGap = 0.1f;
constexpr float kGroundCheckFirst = 0.1f;
constexpr float kGroundCheckEvery = 0.1f;
// Seconds the blast's knockback volume stays on.
constexpr float kBlastKnockbackSeconds = 0.25f;
// Turning rates (fraction per second of the way to the target yaw).
constexpr float kRunTurnRate = 10.0f;
constexpr float kFaceTurnRate = 5.0f;
// Below these speeds the robot counts as standing (walk parameter, running turn).
constexpr float kWalkSpeed = 0.1f;
constexpr float kRunTurnSpeed = 0.2f;
// Degrees per 0.1 s of yaw speed above which the turning animation plays.
constexpr float kTurnAnimationRate = 1.0f;
constexpr float kChargeNearAttackAfter = 0.1f;
// How fast the guard pose of the upper-body layer comes back (weight per second).
constexpr float kGuardReturnRate = 4.0f;
// The head or gun part that faces LastKnownLocation, when the robot has one.
constexpr std::string_view kLastKnownLocationFacerTypeName = "RotateTowardsObject";

// Flattens the direction before taking its yaw, so a player on a ledge does not tilt the robot. A
// horizontal part shorter than 0.0001 (1e-8 squared) has no usable heading and gives the identity
// rotation, which is yaw 0 and not the robot's present facing.
Quat yawFacing(const Vec3& direction) {
    const Vec3 flat{direction.x, 0.0f, direction.z};
    if (flat.lengthSquared() < 1e-8f) return Quat::identity();
    return Quat::fromEuler(0.0f, Quat::lookRotation(flat.normalized()).euler().y, 0.0f);
}

// Accepts a float or an int and turns anything else into 0. A timer operation called without a
// number is therefore armed with 0 and runs out at the next updateTimers.
float floatArg(const OperationArg& arg) {
    if (const float* f = std::get_if<float>(&arg)) return *f;
    if (const int* i = std::get_if<int>(&arg)) return static_cast<float>(*i);
    return 0.0f;
}

}  // namespace

MeleeBot::MeleeBot() {
    // The strings are the lookup keys for calls by name, such as NewBotDie's "LetGoPlayer" on
    // death. Renaming a method is harmless, but a changed string, odd spelling included, breaks
    // its callers without a compile error.
    bindOperation("StopChargeTimerFunction",
                  [this](const OperationArg& a) { StopChargeTimerFunction(floatArg(a)); });
    bindOperation("StopAttackTimerFunction",
                  [this](const OperationArg& a) { StopAttackTimerFunction(floatArg(a)); });
    bindOperation("AttackPlayerNowFunction",
                  [this](const OperationArg& a) { AttackPlayerNowFunction(floatArg(a)); });
    bindOperation("AttackPlayerRanged2Function",
                  [this](const OperationArg& a) { AttackPlayerRanged2Function(floatArg(a)); });
    bindOperation("Attack", [this](const OperationArg& a) { Attack(floatArg(a)); });
    bindOperation("StopAttack", [this] { StopAttack(); });
    bindOperation("CancelCharge", [this] { CancelCharge(); });
    bindOperation("StopChargeAndAttack", [this] { StopChargeAndAttack(); });
    bindOperation("GetWarned", [this] { GetWarned(); });
    bindOperation("TimeStop", [this] { TimeStop(); });
    bindOperation("AfterTimeStop", [this] { AfterTimeStop(); });
    bindOperation("LetGoPlayer", [this] { LetGoPlayer(); });
    bindOperation("PLayFootStep", [this] { PLayFootStep(); });
    bindOperation("RotationOne", [this] { RotationOne(); });
    bindOperation("RotationTwo", [this] { RotationTwo(); });
    bindOperation("CheckGround", [this] { CheckGround(); });
}

// --- Set-up ---

void MeleeBot::onCreate() {
    setUpRobotSight(object(), outlines, raycastDetect);
}

void MeleeBot::onStart() {
    SceneObject& self = object();
    if (!rb) rb = self.getComponent<PhysicsBody>();
    if (!LookAtLastKnownLoc)
        self.forEachComponentInChildren<Component>(
            [this](Component& c) {
                // Matched by type name because the facer's class is not included here. The first
                // match is kept, and a reference that is already set wins over the search.
                if (!LookAtLastKnownLoc && c.typeName() == kLastKnownLocationFacerTypeName)
                    LookAtLastKnownLoc = &c;
            },
            true);
    if (!anim) anim = self.getComponentInChildren<AnimationController>(true);
    player = scene().findWithTag("Player");
    bot_die = self.getComponent<NewBotDie>();
    // Full countdowns: the player must stay in a range for the whole attack time, also the
    // first time.
    timer_farattack = FarAttackTime;
    timer_nearattack = NearAttackTime;
    timer_retaliateattack = RetaliateAttackTime;
    // The player's parts are looked up once. Without a tagged player these references stay empty,
    // and the grab, push and damage code skips its work through its own null checks.
    if (SceneObject* p = player.get()) {
        traversal_ = p->getComponentInChildren<ParkourPlayer>(true);
        playerHealth_ = p->getComponentInChildren<player_health>(true);
        playerBody_ = p->getComponent<PhysicsBody>();
    }
}

// Started here and not in onStart because NewBotDie switches this component off until the level
// begins, and onDisable cancels the calls. Each switch-on has to start them again.
void MeleeBot::onEnable() {
    invokeRepeating("RotationOne", 0.0f, kYawSampleEvery, [this] { RotationOne(); });
    invokeRepeating("CheckGround", kGroundCheckFirst, kGroundCheckEvery, [this] { CheckGround(); });
}

void MeleeBot::onDisable() {
    cancelInvoke();
}

// --- Helpers ---

bool MeleeBot::isHit() const {
    const NewBotDie* d = bot_die.get();
    return d && d->isHit;
}

bool MeleeBot::inState(std::string_view state) const {
    return robotInState(anim.get(), state);
}

bool MeleeBot::reportsPlayer(const Ref<DetectObstruction>& sensor) const {
    return senses(sensor);
}

ParkourPlayer* MeleeBot::traversal() {
    return traversal_.get();
}

// Both conditions matter: IsGrabbedByEnemy alone would also be true while another robot holds the
// player, so enemytoface must be this object too.
bool MeleeBot::holdsPlayer() const {
    const ParkourPlayer* t = traversal_.get();
    return t && t->IsGrabbedByEnemy && t->enemytoface.get() == &object();
}

// Kinematic bodies are left alone. NewBotDie makes the body kinematic on death, so from then on
// moves requested here have no effect.
void MeleeBot::setVelocity(const Vec3& v) {
    if (PhysicsBody* body = rb.get(); body && !body->isKinematic) body->setVelocity(v);
}

// --- Each frame ---

void MeleeBot::onUpdate() {
    const float dt = engine().time().deltaTime();
    updateTimers(dt);
    updateMovement(dt);
    updateActions(dt);
    updateUpperBody(dt);
    updateOutline();
}

void MeleeBot::updateTimers(float dt) {
    // The countdowns fall even when unarmed, so a value far below zero is normal and only the flag
    // tells whether it counts. The test is strict: a timer armed with 0 fires at the next call,
    // where 0 - 0.02 drops below zero.
    StopChargeTimer -= dt;
    StopAttackTimer -= dt;
    AttackPlayerNowTimer -= dt;
    AttackPlayerRangedTimer -= dt;
    if (StopChargeTimer < 0.0f && StopChargeBool) {
        StopChargeBool = false;
        // The near sensor or CancelCharge may have ended the charge while this timer was still
        // armed. Without the check a second near attack would start when the second is up.
        if (IsCharge) StopChargeAndAttack();
    }
    if (StopAttackTimer < 0.0f && StopAttackBool) {
        StopAttackBool = false;
        IsRealAttack = false;
    }
    if (AttackPlayerNowTimer < 0.0f && AttackPlayerNowBool) {
        AttackPlayerNowBool = false;
        closeBlow();
    }
    if (AttackPlayerRangedTimer < 0.0f && AttackPlayerRangedBool) {
        AttackPlayerRangedBool = false;
        rangedBlast();
    }
}

void MeleeBot::updateMovement(float dt) {
    const SceneObject* p = player.get();
    PhysicsBody* body = rb.get();
    const NewRaycastDetect* sight = raycastDetect.get();
    const Vec3 toPlayer = p ? p->position() - object().position() : Vec3{};
    // Compares squares to avoid a root: with a range of 1.8 the limit is 3.24, so a player 1.7 m
    // away (2.89) is inside. The test for p is needed because toPlayer is zero without a player
    // and would count as in range.
    InBotAttackRange = p && toPlayer.lengthSquared() < BotAttackRange * BotAttackRange;

    if (CanMove && p && toPlayer.lengthSquared() > 1e-8f) {
        // The horizontal part keeps the length it has in the unit vector: a player above or
        // below is approached more slowly.
        const Vec3 d = toPlayer.normalized();
        // Uses the CanMove decided in the previous frame. With a player 3 m ahead and 4 m up, the
        // unit vector is 0.6 across and 0.8 up, so a BotSpeed of 4.5 gives 2.7 m/s across.
        Vec3 v{d.x * BotSpeed, 0.0f, d.z * BotSpeed};
        // Setting the velocity replaces any falling speed, so a downward part of BotSpeed is added
        // to hold the robot to the floor. It is left out when the player is higher than the robot.
        if (d.y <= 0.0f) v = v - object().up() * BotSpeed;
        setVelocity(v);
    }

    RunCoolDown -= dt;
    const bool hit = isHit();
    if (AnimationController* a = anim.get())
        a->setBool("CanWalk", body && body->velocity().length() > kWalkSpeed && !hit);

    // CanMove is earned anew each frame. FallDetectFront must report something ahead, and the
    // cool-down must have run out; a missing sensor keeps the robot standing.
    CanMove = false;
    const DetectObstruction* front = FallDetectFront.get();
    if (!IsTurning && !hit && RunCoolDown < 0.0f && front && front->Obstruction && !IsRealAttack &&
        KnowPlayerLocation) {
        CoolDownOnce = false;
        // Being in range clears CanMove without starting the cool-down, so a robot whose player
        // steps back out can run again at once.
        if (!InBotAttackRange && sight && sight->seeplayer_stealth) CanMove = true;
    } else if (!CoolDownOnce) {
        // CoolDownOnce lets the wait start once per stop. Without it each blocked frame would set
        // RunCoolDown back to 1 s and the countdown could not finish while the block lasts.
        CoolDownOnce = true;
        RunCoolDown = kRunCoolDown;
    }
    // Written after the run decision, which therefore works with last frame's sight or with a
    // GetWarned call made since then.
    KnowPlayerLocation = sight && sight->seeplayer_excludebot;
}

void MeleeBot::updateActions(float dt) {
    if (AudioSource* source = hitAudioSource.get()) source->setPitch(engine().time().timeScale());
    const bool hit = isHit();
    // Recomputed each frame, so the protection ends as soon as the wind-up or charge ends or the
    // player leaves the sensor. GetDamage in NewBotDie returns early while it is set.
    if (NewBotDie* d = bot_die.get())
        d->Invincible = (IsCharge || CanGrabPlayer) && reportsPlayer(InvinicbilityDetect);

    // A hit costs the robot its progress: with FarAttackTime at 0.6 s and 0.2 s left, one hit puts
    // the countdown back to 0.6 s. Retaliation is reset separately below because hits must not
    // delay it.
    if (IsRealAttack || IsCharge || hit) {
        timer_farattack = FarAttackTime;
        timer_nearattack = NearAttackTime;
    }
    if (IsRealAttack || IsCharge) timer_retaliateattack = RetaliateAttackTime;

    // Far attack.
    if (!reportsPlayer(FarAttackDetect) || IsRealAttack)
        timer_farattack = FarAttackTime;
    else
        timer_farattack -= dt;
    if (timer_farattack < 0.0f) {
        const SceneObject* p = player.get();
        // Without a player the robot attacks straight ahead. A player exactly above or below
        // leaves no horizontal direction, so towards is zero and the charge or lunge has no speed.
        Vec3 toPlayer = p ? p->position() - object().position() : object().forward();
        toPlayer.y = 0.0f;
        const Vec3 towards = toPlayer.lengthSquared() > 1e-8f ? toPlayer.normalized() : Vec3{};
        if (IsChargeAttack) {
            // The heading is fixed here for the whole charge, so a player who sidesteps is not
            // followed. IsRealAttack stays down until StopChargeAndAttack turns the charge into a
            // blow.
            dir = towards;
            IsCharge = true;
            if (AnimationController* a = anim.get())
                a->crossFadeInFixedTime("Run", kChargeCrossFade, 0);
            StopChargeTimerFunction(kChargeLength);
            playWindUp();
        } else {
            // Raised before the near-attack block below, whose countdown is then reset in the same
            // frame, so a lunge or blast is not replaced at once by a near attack.
            IsRealAttack = true;
            StopAttackTimerFunction(kAttackWindow);
            if (IsRangedFarAttack) {
                AttackPlayerRanged(FarAttack_HitTime, FarAttackDamage, FarAttackKnockBack,
                                   "Hurt1", "FarAttack");
            } else {
                AttackPlayer(FarAttack_HitTime, FarAttackDamage, FarAttackKnockBack, "Hurt1",
                             "FarAttack");
                // The lunge springs at the player: its direction is taken as the attack starts.
                dir = towards;
                setVelocity(Vec3{dir.x, 0.0f, dir.z} * FarAttackBoost);
                // The run decided this frame would overwrite the lunge next frame.
                CanMove = false;
            }
        }
    }

    // Near attack.
    if (!reportsPlayer(NearAttackDetect) || IsRealAttack)
        timer_nearattack = NearAttackTime;
    else
        timer_nearattack -= dt;
    if (timer_nearattack < 0.0f) {
        AttackPlayer(NearAttack_HitTime, NearAttackDamage, NearAttackKnockBack, "HurtLeft",
                     "NearAttack");
        StopAttackTimerFunction(kAttackWindow);
        IsRealAttack = true;
    }

    // Retaliation.
    if (reportsPlayer(RetaliateAttackDetect))
        timer_retaliateattack -= dt;
    else
        timer_retaliateattack = RetaliateAttackTime;
    if (timer_retaliateattack < 0.0f) {
        AttackPlayer(RetaliateAttack_HitTime, RetaliateDamage, RetaliateKnockBack, "Hurt2",
                     "Retaliate");
        StopAttackTimerFunction(kAttackWindow);
        IsRealAttack = true;
    }

    // Charge.
    if (IsCharge) {
        // The short minimum lets the robot get moving before the near sensor can end the charge; a
        // player already in near range would otherwise stop it on its first frame.
        if (reportsPlayer(NearAttackDetect) && ChargeTime > kChargeNearAttackAfter)
            StopChargeAndAttack();
        if (IsCharge) {
            setVelocity(Vec3{dir.x, 0.0f, dir.z} * BotSpeed);
            ChargeTime += dt;
        } else {
            ChargeTime = 0.0f;
        }
    }

    // Grab.
    ParkourPlayer* t = traversal();
    // CanGrabPlayer is up from AttackPlayer until the blow or a hit. GrabplayerOnce limits an
    // attack to one grab, and a player already held by some robot is not taken over.
    if (CanGrabPlayer && !GrabplayerOnce && reportsPlayer(AttackCollider) && t &&
        !t->IsGrabbedByEnemy) {
        GrabplayerOnce = true;
        t->EnemyGrabPlayer(object());
    }
    // closeBlow needs GrabplayerOnce to release the player, so a hit time set in the scene must
    // stay below kAttackWindow (1.5 s). A later blow would find the flag already cleared.
    if (!IsRealAttack) GrabplayerOnce = false;
    if (isHit()) CanGrabPlayer = false;
}

void MeleeBot::updateUpperBody(float dt) {
    // The upper-body layer holds the guard pose; it gives way while the robot runs, attacks,
    // charges or reels, so that the arms of those states show.
    AnimationController* a = anim.get();
    if (!a || a->layerCount() < 2) return;
    const bool busy = IsRealAttack || IsCharge || isHit() || a->getBool("CanWalk");
    const float target = busy ? 0.0f : 1.0f;
    const float w = a->layerWeight(1);
    // Giving way is immediate, while the return is gradual: from 0 the layer needs 0.25 s at 4 per
    // second. The minimum stops overshoot, so 0.9 plus a 0.05 s frame gives 1 and not 1.1.
    a->setLayerWeight(1, busy ? 0.0f : std::fmin(target, w + kGuardReturnRate * dt));
}

void MeleeBot::updateOutline() {
    showSightOutline(outlines, raycastDetect.get());
}

// --- Rotation, after every update ---

void MeleeBot::onLateUpdate() {
    const float dt = engine().time().deltaTime();
    // Read from the animator after the updates and used by the next updateMovement, which does not
    // let the robot run while a turning animation plays.
    IsTurning = inState("TurnLeft") || inState("TurnRight");
    PhysicsBody* body = rb.get();
    AnimationController* a = anim.get();
    // While running the robot faces where it actually moves. The slerp covers a share of the
    // remaining angle, 0.2 of it at a 0.02 s frame, and the speed test avoids taking a heading
    // from a body that barely moves.
    if (CanMove && body && body->velocity().length() > kRunTurnSpeed)
        object().setRotation(
            Quat::slerp(object().rotation(), yawFacing(body->velocity()), dt * kRunTurnRate));

    if (CanRotate) {
        RotateBack = false;
        if (a) {
            a->setBool("TurnRight", false);
            a->setBool("TurnLeft", false);
        }
        const NewRaycastDetect* sight = raycastDetect.get();
        const SceneObject* p = player.get();
        // Turning on the spot is for a robot that is not running, so this and the run turn above
        // do not pull the rotation in two directions in one frame.
        if (!CanMove && sight && sight->seeplayer_excludebot && KnowPlayerLocation && p) {
            object().setRotation(Quat::slerp(object().rotation(),
                                             yawFacing(p->position() - object().position()),
                                             dt * kFaceTurnRate));
            // rotationvelocity is in degrees per 0.1 s. Going from 40 to 42.5 degrees gives 2.5,
            // above the limit of 1, and being positive it picks TurnRight; slower turns rotate
            // without an animation.
            if (std::fabs(rotationvelocity) > kTurnAnimationRate) {
                RotateBack = true;
                if (a) {
                    a->setBool("TurnRight", rotationvelocity > 0.0f);
                    a->setBool("TurnLeft", !(rotationvelocity > 0.0f));
                }
            }
        }
    } else {
        if (a) {
            a->setBool("TurnRight", false);
            a->setBool("TurnLeft", false);
        }
        RotateBack = false;
    }
    // Set last, so the block above works with the previous frame's value: a hit or attack stops
    // the turn toward the player one late update later.
    CanRotate = !isHit() && !IsRealAttack && !IsCharge;
}

void MeleeBot::RotationOne() {
    oldrotation = object().euler().y;
    invoke("RotationTwo", kYawSampleGap, [this] { RotationTwo(); });
}

void MeleeBot::RotationTwo() {
    newrotation = object().euler().y;
    rotationvelocity = newrotation - oldrotation;
}

void MeleeBot::CheckGround() {
    // Emptying the health is enough to kill: NewBotDie::onUpdate sees 0 and carries out the death.
    // The repeating check is cancelled first because its work is done.
    if (!robotLostGround(FallDetect.get(), anim.get())) return;
    cancelInvoke("CheckGround");
    if (NewBotDie* d = bot_die.get()) d->Robot_health = 0.0f;
}

// --- Attacks ---

void MeleeBot::StopChargeTimerFunction(float time) {
    StopChargeTimer = time;
    StopChargeBool = true;
}

void MeleeBot::StopAttackTimerFunction(float time) {
    StopAttackTimer = time;
    StopAttackBool = true;
}

void MeleeBot::AttackPlayerNowFunction(float time) {
    AttackPlayerNowTimer = time;
    AttackPlayerNowBool = true;
}

void MeleeBot::AttackPlayerRanged2Function(float time) {
    AttackPlayerRangedTimer = time;
    AttackPlayerRangedBool = true;
}

void MeleeBot::Attack(float time) {
    // Raising the flag and arming its timer belong together; without the timer IsRealAttack would
    // stay up and block running and further attacks.
    IsRealAttack = true;
    StopAttackTimerFunction(time);
}

void MeleeBot::StopAttack() {
    IsRealAttack = false;
}

void MeleeBot::CancelCharge() {
    // Ends the charge without a blow. The charge timer may stay armed, but updateTimers finds
    // IsCharge down and does nothing more.
    IsCharge = false;
}

void MeleeBot::StopChargeAndAttack() {
    // Order of effect: the charge flag drops, the attack window opens, and AttackPlayer arms the
    // blow for NearAttack_HitTime later, so the robot still winds up after its run.
    IsRealAttack = true;
    IsCharge = false;
    StopAttackTimerFunction(kAttackWindow);
    AttackPlayer(NearAttack_HitTime, NearAttackDamage, NearAttackKnockBack, "HurtLeft",
                 "NearAttack");
}

void MeleeBot::AttackPlayer(float time, float damage_, float knockback_,
                            std::string_view playeranimname, std::string_view enemyanimname) {
    // Only prepares the blow; callers raise IsRealAttack and arm the stop timer themselves. The
    // slot holds one attack, so a second call before the blow replaces its damage, push and
    // animation and restarts the wait.
    CanGrabPlayer = true;
    damage = damage_;
    knockback = knockback_;
    animname.assign(playeranimname);
    AttackPlayerNowFunction(time);
    if (AnimationController* a = anim.get())
        a->crossFadeInFixedTime(enemyanimname, kAttackCrossFade, 0);
    playWindUp();
}

void MeleeBot::playWindUp() {
    if (AudioSource* source = hitAudioSource.get(); source && WindUpSound)
        source->playOneShot(WindUpSound);
}

void MeleeBot::AttackPlayerRanged(float time, float damage_, float knockback_,
                                  std::string_view playeranimname,
                                  std::string_view enemyanimname) {
    // Shares the slot with AttackPlayer but uses its own timer, which leads to rangedBlast. It
    // does not raise CanGrabPlayer, so a blast brings no grab.
    damage = damage_;
    knockback = knockback_;
    animname.assign(playeranimname);
    if (AnimationController* a = anim.get())
        a->crossFadeInFixedTime(enemyanimname, kAttackCrossFade, 0);
    AttackPlayerRanged2Function(time);
    playWindUp();
}

void MeleeBot::pushAndHurt(bool plain) {
    // The push replaces the player's velocity and does not add to it: a knockback of 6 means 6 m/s
    // along the robot's forward, whatever the player was doing. It is applied even if no health
    // component was found.
    if (PhysicsBody* body = playerBody_.get(); body && !body->isKinematic)
        body->setVelocity(object().forward() * knockback);
    player_health* health = playerHealth_.get();
    if (!health) return;
    if (plain)
        health->ApplyDamage(damage, animname);
    else
        health->ApplyDamageSound(damage, animname);
}

void MeleeBot::closeBlow() {
    if (ParticleSystem* p = particlesystemfarattack.get()) p->play();
    // Closes the grab window, then releases a held player before the push below, so the blow acts
    // on a player who is free again. AttackCollider is asked only now, so a player who has left it
    // in time takes no damage.
    CanGrabPlayer = false;
    if (GrabplayerOnce && holdsPlayer())
        if (ParkourPlayer* t = traversal()) t->StopGrab();
    if (AudioSource* source = hitAudioSource.get(); source && AttackSound)
        source->playOneShot(AttackSound);
    if (reportsPlayer(AttackCollider)) pushAndHurt(IsRangedFarAttack);
}

void MeleeBot::rangedBlast() {
    if (AudioSource* source = hitAudioSource.get(); source && FarAttackSound)
        source->playOneShot(FarAttackSound);
    if (ParticleSystem* p = particlesystemfarattack.get()) p->play();
    if (SceneObject* knockback = FarAttackKnockback.get()) {
        knockback->setActive(true);
        // Dropping the pending switch-off gives a second blast its full 0.25 s; otherwise the
        // first blast's call would end the volume early.
        cancelInvoke("StopFarAttackKnockback");
        invoke("StopFarAttackKnockback", kBlastKnockbackSeconds, [this] {
            if (SceneObject* k = FarAttackKnockback.get()) k->setActive(false);
        });
    }
    if (reportsPlayer(RangedAttackCollider)) pushAndHurt(true);
}

// --- Calls from outside ---

void MeleeBot::GetWarned() {
    const NewRaycastDetect* sight = raycastDetect.get();
    // A warning reaches a robot only while its own sight reports the player. The flag then serves
    // the next run decision without waiting for updateMovement to set it.
    if (!sight || !sight->seeplayer_excludebot) return;
    KnowPlayerLocation = true;
    if (const SceneObject* p = player.get()) LastKnownLocation = p->position();
}

void MeleeBot::TimeStop() {
    LetGoPlayer();
}

void MeleeBot::AfterTimeStop() {
    // A robot that was hit drops its charge without the closing blow, while one that was not hit
    // keeps charging.
    if (isHit() && IsCharge) IsCharge = false;
}

void MeleeBot::LetGoPlayer() {
    // Only the robot that holds the player lets it go: a robot dying elsewhere, or time
    // stopping, must not end another robot's grab or a move the player is making.
    if (!holdsPlayer()) return;
    if (ParkourPlayer* t = traversal()) t->StopGrab();
}

void MeleeBot::PLayFootStep() {
    AudioSource* source = footsteps.get();
    // An empty list is ruled out before the draw, since it has no valid index. A list entry
    // without a clip passes silently.
    if (!source || footstepSounds.empty()) return;
    const int index = sharedRandom().rangeInt(0, static_cast<int>(footstepSounds.size()));
    if (const AudioClipPtr& clip = footstepSounds[static_cast<std::size_t>(index)])
        source->playOneShot(clip);
}

void MeleeBot::reportFields(FieldWriter& out) const {
    out.field("IsRealAttack", IsRealAttack);
    out.field("IsCharge", IsCharge);
    out.field("CanMove", CanMove);
    out.field("CanGrabPlayer", CanGrabPlayer);
    out.field("KnowPlayerLocation", KnowPlayerLocation);
    out.field("InBotAttackRange", InBotAttackRange);
    out.field("timer_farattack", timer_farattack);
    out.field("timer_nearattack", timer_nearattack);
    out.field("timer_retaliateattack", timer_retaliateattack);
}

}  // namespace vl::game
