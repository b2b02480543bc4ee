/*
 * Turns one frame's input and player state into at most one step of melee play: a snapshot is
 * taken, the pose and attack tracking are brought up to date, and then the plunge, the finishing
 * move and the normal attacks get their turn in that order. Starting an attack raises AttackInput
 * and plays named animation states; on later frames the tracking recognises those names on the
 * controllers and turns them into isatk, which holds back new attacks until the states end. Hit
 * volumes are switched separately, by the named operations bound in the constructor or, for
 * finishing moves, by timed routines. The state names therefore have to agree between the attack
 * rules, the lists of attack states and the controllers.
 */
#include "combat/player_attack.h"

#include <cmath>

#include "combat/enemy_pointer.h"
#include "combat/hit_volumes.h"
#include "combat/melee_target.h"
#include "combat/player_health.h"
#include "combat/raycast_target.h"
#include "engine/animation/animation_controller.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/math/mathf.h"
#include "engine/math/random.h"
#include "engine/physics/physics_body.h"
#include "engine/services/camera_shaker.h"
#include "level/levelmanager.h"
#include "movement/detect_obstruction.h"
#include "movement/rigidbody_first_person_controller.h"
#include "movement/sliding.h"

namespace vl::game {
namespace {

constexpr const char* kAttackButton = "Fire1";
constexpr float kCrossFade = 0.1f;
constexpr float kKickPush = 5.0f;
// Both wall forces are multiplied by the frame's delta time before they are applied: at 1/60 s
// this one gives about 83 and kWallClimbForce about 167.
constexpr float kWallSlideForce = 5000.0f;
constexpr float kWallClimbForce = 10000.0f;
constexpr float kWallClimbKick = 7.0f;
// The share of the way back covered in a frame is this times delta time: at 1/60 s a third, and
// from 0.05 s upwards the whole way at once.
constexpr float kLegsReturnRate = 20.0f;

// Looks at layer 0 alone, so an attack state that is current on another layer does not count. A
// null controller counts as being in none of the states.
bool inAny(const AnimationController* a, const std::vector<std::string_view>& states) {
    if (!a) return false;
    const StateInfo s = a->currentState(0);
    for (std::string_view name : states)
        if (s.is(name)) return true;
    return false;
}

// Plays on the first layer that has the state.
void playAnyLayer(AnimationController* a, std::string_view state, float normalizedTime) {
    if (a) a->play(state, -1, normalizedTime);
}

// Works on layer 0, the layer inAny reads, and starts the new state from its beginning.
void crossFade(AnimationController* a, std::string_view state, float duration = kCrossFade) {
    if (a) a->crossFade(state, duration, 0, 0.0f);
}

}  // namespace

// isatk rests on these names, so a new body attack has to be added here or tracking will not see
// it and further attacks will not be held back.
const std::vector<std::string_view>& bodyAttackStates() {
    static const std::vector<std::string_view> states = {"Punch1",
                                                         "Punch2",
                                                         "Punch3",
                                                         "Punch4",
                                                         "Punch5",
                                                         "KickCam",
                                                         "SlideKick",
                                                         "GroundKick",
                                                         "SpinKick",
                                                         "HeavyPunch",
                                                         "AirAttack",
                                                         "TraversalKickLCam",
                                                         "TraversalKickRCam",
                                                         "die",
                                                         "DisarmPistol",
                                                         "DisarmShotgun",
                                                         "DisarmSMG",
                                                         "DisarmMGplayer",
                                                         "Disarmsniperplayer",
                                                         "BashLeft",
                                                         "BashRight",
                                                         "Roll",
                                                         "HardLand"};
    return states;
}

// The leg kicks are absent because each is started together with a body state that is in
// bodyAttackStates, and one match on one controller is enough.
const std::vector<std::string_view>& legsAttackStates() {
    static const std::vector<std::string_view> states = {"RollLeg"};
    return states;
}

// While the arms are in one of these poses isatk is true, so the attack rules refuse to start
// anything from it.
const std::vector<std::string_view>& armsAttackStates() {
    static const std::vector<std::string_view> states = {"HoldUp", "HoldUpBoost"};
    return states;
}

// For GroundKick the robot reacts at 0.2 s, the sound comes at 0.28 s, death and the hit volume at
// 0.3 s, and the volume closes at 0.5 s, leaving it open for 0.2 s. volumeOn has to stay below
// volumeOff. The number of entries must match the random range in finishingMove.
const std::array<FinishingMove, 3>& finishingMoves() {
    static const std::array<FinishingMove, 3> moves = {{
        {"GroundKick", "Kicked", 0.2f, 0.28f, 0.3f, 0.3f, 0.5f, 0.3f, false},
        {"SpinKick", "Kicked", 0.4f, 0.43f, 0.45f, 0.4f, 0.7f, 0.4f, false},
        {"HeavyPunch", "PunchedRight", 0.1f, 0.1f, 0.13f, 0.1f, 0.3f, -1.0f, true},
    }};
    return moves;
}

// What one frame's attack rules read.
struct PlayerAttack::Frame {
    // Not null once a frame is handed to the steps, because onUpdate returns earlier without a
    // controller; the steps dereference it unchecked.
    RigidbodyFirstPersonController* c = nullptr;
    bool grounded = false;
    float vy = 0.0f;
    float h = 0.0f;
    bool pressed = false;
    bool held = false;
    bool punch = false;  // pressed, or the controller's CanPunch
    // Strictly between the two side limits. At exactly 0.5 the stick is neither centred nor to a
    // side, so of the attacks just the slide kick, which ignores the stick, can start.
    bool centred = false;
    bool enabled = false;
    bool hit = false;
    bool sliding = false;
};

// Gives the operations string names under which they can be called. The names must match those
// used by the callers, and the lambdas hold this, so the bindings must not outlive the component.
PlayerAttack::PlayerAttack() {
    bindOperation("StartPunch", [this] { StartPunch(); });
    bindOperation("AfterPunch", [this] { AfterPunch(); });
    bindOperation("BashLeft", [this] { BashLeft(); });
    bindOperation("EndBashLeft", [this] { EndBashLeft(); });
    bindOperation("BashRight", [this] { BashRight(); });
    bindOperation("EndBashRight", [this] { EndBashRight(); });
    bindOperation("StartKick", [this] { StartKick(); });
    bindOperation("EndKick", [this] { EndKick(); });
    bindOperation("StartSlideKick", [this] { StartSlideKick(); });
    bindOperation("EndSlideKick", [this] { EndSlideKick(); });
    bindOperation("StartKickL", [this] { StartKickL(); });
    bindOperation("EndKickL", [this] { EndKickL(); });
    bindOperation("StartKickR", [this] { StartKickR(); });
    bindOperation("EndKickR", [this] { EndKickR(); });
    bindOperation("StartKickLT", [this] { StartKickLT(); });
    bindOperation("EndKickLT", [this] { EndKickLT(); });
    bindOperation("StartKickRT", [this] { StartKickRT(); });
    bindOperation("EndKickRT", [this] { EndKickRT(); });
    bindOperation("FinishDelay", [this] { FinishDelay(); });
    bindOperation("StopChoosingAbility", [this] { StopChoosingAbility(); });
    bindOperation("FinishBlink", [this] { FinishBlink(); });
    bindOperation("StartCrash", [this] { StartCrash(); });
    bindOperation("StopCrash", [this] { StopCrash(); });
    bindOperation("Pull", [this] { Pull(); });
}

// --- Before the first frame ---

void PlayerAttack::onStart() {
    // Fills in just the references that are still empty, so one assigned beforehand is kept.
    SceneObject& self = object();
    if (!audiosource) audiosource = self.getComponentInParent<AudioSource>();
    if (!RT) RT = self.getComponentInChildren<RaycastTarget>(true);
    if (!slide) slide = self.getComponentInChildren<Sliding>(true);
    if (!rbfps) rbfps = self.getComponentInParent<RigidbodyFirstPersonController>();
    if (!rb) rb = self.getComponentInParent<PhysicsBody>();
    if (!lvlmanager) lvlmanager = scene().findComponent<Levelmanager>();
    if (!playerhealth) playerhealth = self.getComponentInParent<player_health>();
    // updateArrows writes rotations at a pointer's index without a bounds check, so the list must
    // be at least as long as pointers.
    if (rotations.size() < pointers.size()) rotations.resize(pointers.size());
    for (const Ref<SceneObject>& p : pointers)
        if (EnemyPointer* arrow = p ? p->getComponent<EnemyPointer>() : nullptr)
            arrow->aheadRotation = pointerrotoffset;
    // One more than the arrow limit is enough to tell that there are too many robots. A larger
    // crowd still makes the list grow.
    enemies.reserve(kMaxPointers + 1);
    ChooseButton();
    DisableAbilties();
}

void PlayerAttack::onDisable() {
    // attackStateCurrent hands this flag to others; left true, it would go on reporting an attack
    // that is no longer tracked.
    isatk = false;
}

// --- Each frame ---

void PlayerAttack::onUpdate() {
    RigidbodyFirstPersonController* c = rbfps.get();
    if (!c) return;
    const Input& input = engine().input();
    // Input, grounding, fall speed, hit state and enabled are taken before the ability steps and
    // stay fixed for the frame. Flags such as IsParkour, IsWallrunning and canrotate are read live
    // through the controller instead, so they show what earlier steps did to them.
    Frame f;
    f.c = c;
    f.grounded = c->Grounded();
    f.vy = c->relativeMovementUpdate.y;
    f.h = input.getAxis("Horizontal");
    f.pressed = input.getButtonDown(kAttackButton);
    f.held = input.getButton(kAttackButton);
    f.punch = f.pressed || c->CanPunch;
    f.centred = -kSideStick < f.h && f.h < kSideStick;
    f.enabled = c->enabled();
    // Without a health component (a bare test rig) the controller's flag stands in.
    const player_health* health = playerhealth.get();
    f.hit = health ? health->ishit : c->IsHit;

    abilitySteps();
    updateArrows();
    wallPose(f);
    legKickStop();
    // Has to come before the attack rules, which rely on this frame's isatk and on
    // HasAttackedInAir having been reset by a landing.
    trackAttackState(f);
    orientLegs(engine().time().deltaTime());
    f.sliding = slide && slide->isslide;

    MeleeTarget* target = currentTarget();
    // The early returns keep a frame to one kind of attack. isatk was computed before the new
    // attack was requested and is still false here, so normalAttacks could otherwise start a
    // second one on top.
    if (airAttack(f, target)) return;
    if (finishingMove(f, target)) return;
    normalAttacks(f);
}

void PlayerAttack::UseUpShield(const Quat& rotation, const Vec3& position, float damage) {
    // A NaN or infinite damage would spoil currentStamina for good, since later sums would carry
    // it on.
    if (!std::isfinite(damage)) return;
    // Not clamped here: with 5 left, a hit of 10 leaves -5.
    currentStamina -= damage;
    if (ShieldHitParticle.empty()) return;
    SceneObject* parent = Shield.get();
    if (SceneObject* spark = scene().instantiate(ShieldHitParticle, position, rotation)) {
        if (parent) spark->setParent(parent, true);
        scene().destroy(*spark, kShieldSparkSeconds);
    }
}

void PlayerAttack::updateArrows() {
    // Rebuilt each frame from the detector, skipping empty references, so the count below covers
    // just the objects that still exist.
    enemies.clear();
    if (const AttackColliderDetect* d = DetectEnemies.get())
        for (const Ref<SceneObject>& o : d->Object)
            if (o) enemies.push_back(o);
    // Up to kMaxPointers robots get an arrow each; more hide them all. An arrow that stays
    // shown is only turned: switching objects off and on again every frame costs the
    // activation work each time.
    const std::size_t shown = enemies.size() > kMaxPointers ? 0 : enemies.size();
    const RaycastTarget* rt = RT.get();
    const float heading = rt ? rt->object().euler().y : object().euler().y;
    const Vec3 self = object().position();
    // Runs over the arrows rather than the robots, so spare arrows get switched off. With fewer
    // arrows than robots, the robots left over get none.
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        SceneObject* o = pointers[i].get();
        const bool show = i < shown;
        if (show) {
            const Vec3 robot = enemies[i]->position();
            const Vec3 d{robot.x - self.x, 0.0f, robot.z - self.z};
            // A robot at the same horizontal spot gives no direction to look along. Using the
            // heading instead makes the arrow point straight ahead.
            const float a = d.lengthSquared() > 1e-8f ? Quat::lookRotation(d).euler().y : heading;
            // With heading 90, a robot at yaw 30 and an offset of 180, the arrow turns to 90 +
            // (180 - 30) = 240 degrees about z. A robot dead ahead has a equal to heading, which
            // leaves just the offset.
            rotations[i] = Quat::fromEuler(0.0f, 0.0f, heading + (pointerrotoffset - a));
            if (o) o->setRotation(rotations[i]);
        }
        // Comes after the turn, so an arrow that is switched on already points the right way.
        if (o && o->activeSelf() != show) o->setActive(show);
    }
}

// Three cases: on the ground at a wall the hands go up, away from a wall both arm flags are
// cleared, and in the air at a wall the vertical speed decides between braking and climbing.
void PlayerAttack::wallPose(const Frame& f) {
    const RigidbodyFirstPersonController& c = *f.c;
    const DetectObstruction* sensor = obs.get();
    const bool wall = sensor && sensor->Obstruction;
    AnimationController* a = arms.get();
    if (wall && f.grounded && !c.IsCrouch && !c.IsParkour && a) a->setBool("HandsUp", true);
    if (!wall && a) {
        a->setBool("HandsUp", false);
        a->setBool("HoldUpBoost", false);
    }
    // Arms the climbing kick again once the player has left the wall or touched the ground, which
    // limits it to one for each stretch in the air at a wall.
    if (!wall || f.grounded) once = true;
    if (!wall || f.grounded || c.IsWallrunning || c.IsCrouch || c.IsParkour) return;

    PhysicsBody* body = rb.get();
    const float dt = engine().time().deltaTime();
    // The two branches leave out exactly -1, where neither force is applied.
    if (f.vy < -1.0f) {
        // Sliding down the wall: the hands brake the fall.
        if (a) {
            a->setBool("HandsUp", true);
            a->setBool("HoldUpBoost", false);
        }
        if (body) body->addForce({0.0f, kWallSlideForce * dt, 0.0f});
        shakeCamera(scene(), 0.5f, 2.0f, 0.1f, 0.3f);
    } else if (f.vy > -1.0f) {
        // Climbing: one upward kick per jump, then a steady push.
        if (once && body) {
            once = false;
            // Replaces the whole velocity, so sideways motion is lost as well. The steady push
            // below starts in this same frame and goes on in later ones.
            body->setVelocity(object().up() * kWallClimbKick);
        }
        if (body) body->addForce({0.0f, kWallClimbForce * dt, 0.0f});
        if (a) a->setBool("HoldUpBoost", true);
    }
}

// Holds the body still for as long as one of these leg states is current, so a push from
// StartSlideKick lasts just until the next frame that finds "SlideKick" here. The air side kicks
// use "TraversalKickL" and "TraversalKickR", which are not stopped.
void PlayerAttack::legKickStop() {
    const AnimationController* l = legs.get();
    if (!l) return;
    const StateInfo s = l->currentState(0);
    if (s.is("SlideKick") || s.is("KickL") || s.is("KickR"))
        if (PhysicsBody* body = rb.get()) body->setVelocity({});
}

bool PlayerAttack::anyAttackState() const {
    return inAny(PlayerAnim.get(), bodyAttackStates()) || inAny(legs.get(), legsAttackStates()) ||
           inAny(arms.get(), armsAttackStates());
}

// AttackInput bridges the time between a request and the frame in which the animation state is
// current. Request: AttackInput is true and isatk false, so IsAttack is true. State reached: isatk
// takes over and AttackInput drops. State over: both are false and IsAttack falls.
void PlayerAttack::trackAttackState(const Frame& f) {
    isatk = anyAttackState();
    f.c->IsAttack = isatk || AttackInput;
    // Comes after IsAttack is computed. It stays up until a listed state becomes current, not for
    // a fixed time.
    if (AttackInput && isatk) AttackInput = false;
    if (f.grounded) HasAttackedInAir = false;
    // From here on just the changes matter: checkit holds the last value seen, so the delay is
    // started once per attack end and not on each idle frame.
    if (isatk == checkit) return;
    checkit = isatk;
    if (isatk) {
        // Drops a pending FinishDelay so that it cannot fire in the middle of the new attack. If
        // one attack ends at 1.00 s and the next is seen at 1.05 s, the call due at 1.10 s is
        // cancelled and AttackDelay stays up until 0.1 s after the second one ends.
        cancelInvoke("FinishDelay");
    } else {
        AttackDelay = true;
        invoke("FinishDelay", kAttackDelaySeconds, [this] { FinishDelay(); });
    }
}

// During a straight kick or on a zipline the legs follow the camera, even while wall running.
// Otherwise a wall run leaves their rotation alone, and in other states they ease back to neutral.
void PlayerAttack::orientLegs(float dt) {
    SceneObject* l = legstransform.get();
    const RigidbodyFirstPersonController* c = rbfps.get();
    if (!l || !c) return;
    const AnimationController* legsAnim = legs.get();
    const bool kicking = legsAnim && legsAnim->currentState(0).is("Kick");
    if (kicking || c->IsZiplining) {
        if (const SceneObject* camera = cam.get()) l->setLocalRotation(camera->localRotation());
    } else if (!c->IsWallrunning) {
        const float k = mathf::clamp01(kLegsReturnRate * dt);
        // The result is the input of the next frame, so it is normalized to keep rounding errors
        // from building up.
        l->setLocalRotation(Quat::slerp(l->localRotation(), Quat::identity(), k).normalized());
    }
}

MeleeTarget* PlayerAttack::currentTarget() const {
    const RaycastTarget* rt = RT.get();
    const SceneObject* e = rt ? rt->enemy.get() : nullptr;
    MeleeTarget* target = e ? meleeTargetOn(*e) : nullptr;
    // A robot that died during the glide to it stays the lock-on's target until the glide
    // ends, but no finishing move or plunge starts on it.
    return target && target->fighting() ? target : nullptr;
}

void PlayerAttack::request(std::string_view attack) {
    AttackInput = true;
    // Keeps a view, not a copy, so the text must live for the whole run. Literals, the finishing
    // move table and kGroundPunches meet this; a temporary string would leave lastAttack dangling.
    lastAttack_ = attack;
    if (RaycastTarget* rt = RT.get()) rt->LookAtEnemy();
}

// Returns true if the plunge started, which ends the frame's attack choice. It neither tests nor
// sets HasAttackedInAir, so it is still possible after an air kick in the same jump.
bool PlayerAttack::airAttack(const Frame& f, MeleeTarget* target) {
    if (!target) return false;
    const RigidbodyFirstPersonController& c = *f.c;
    const RaycastTarget* rt = RT.get();
    const AttackColliderDetect* below = rt ? rt->AirAttackDetect.get() : nullptr;
    if (!below || !below->Obstruction || !target->canBeAirAttacked()) return false;
    // The fall must be faster than 20 m/s: a vertical speed of -20 is refused and -20.5 passes.
    // Written as a negated comparison, the test also refuses NaN.
    if (!f.punch || f.grounded || f.sliding || isatk || f.hit || c.IsWallrunning || !c.canrotate ||
        !f.enabled || c.IsParkour || !f.centred || !(f.vy < -kAirAttackFallSpeed))
        return false;

    target->DamageSound(0.2f);
    target->DieTimer(1.1f);
    target->lookAtPlayer();
    target->playReaction("AirAttacked");
    CamShake(0.2f);
    playAnyLayer(legs.get(), "AirAttack", 0.0f);
    playAnyLayer(PlayerAnim.get(), "AirAttack", 0.0f);
    playAnyLayer(arms.get(), "AirAttack", 0.01f);
    request("AirAttack");
    return true;
}

// Health must be strictly below kFinisherHealth: 200 is refused and 199 passes. Unlike the plunge
// this needs the player on the ground.
bool PlayerAttack::finishingMove(const Frame& f, MeleeTarget* target) {
    if (!target || !(target->robotHealth() < kFinisherHealth) || !target->canFinisher())
        return false;
    const RigidbodyFirstPersonController& c = *f.c;
    if (!f.punch || !f.grounded || f.sliding || isatk || f.hit || !f.enabled || c.IsParkour ||
        c.IsWallrunning || !c.canrotate || !f.centred)
        return false;

    // The upper bound is exclusive, so the index is 0, 1 or 2.
    const FinishingMove& move =
        finishingMoves()[static_cast<std::size_t>(sharedRandom().rangeInt(0, 3))];
    request(move.state);
    target->PlayAnimWithTime(std::string(move.reaction), move.reactionDelay);
    target->DamageSound(move.soundDelay);
    target->DieTimer(move.deathDelay);
    // The three moves share one volume, whichever limb plays the animation. Both calls return at
    // once and act later, so the order of these two lines does not matter, just their times.
    TurnOnCollider(GroundKickCollider, move.volumeOn);
    TurnOffCollider(GroundKickCollider, move.volumeOff);
    // A negative value drops just this extra shake; turnOn still shakes the camera when the volume
    // opens.
    if (move.shake >= 0.0f) CamShake(move.shake);
    playAnyLayer(move.onArms ? arms.get() : legs.get(), move.state, 0.0f);
    playAnyLayer(PlayerAnim.get(), move.state, 0.0f);
    return true;
}

void PlayerAttack::normalAttacks(const Frame& f) {
    const RigidbodyFirstPersonController& c = *f.c;
    // A positive stick value selects the attacks named left, a negative one those named right.
    const bool left = f.h > kSideStick;
    const bool right = f.h < -kSideStick;
    // Tests isatk but not AttackInput, so the side attacks are held back by a running state, not
    // by a request that has yet to show.
    const bool free = !isatk && !f.hit && !c.IsCrouch && !c.IsParkour && f.enabled &&
                      !c.IsWallrunning && c.canrotate;
    const bool airGuard = free && !HasAttackedInAir && !f.grounded;
    const bool groundGuard = free && f.grounded;
    // Read once: the tests below all see the flag as tracking left it this frame.
    const bool attacking = c.IsAttack;

    if (f.punch && left && airGuard) {
        request("TraversalKickLCam");
        // The body's state name ends in "Cam" and the legs' does not. The body's is the one in the
        // list of attack states, so it is what makes isatk true.
        crossFade(PlayerAnim.get(), "TraversalKickLCam");
        crossFade(legs.get(), "TraversalKickL");
        HasAttackedInAir = true;
    }
    if (f.punch && right && airGuard) {
        request("TraversalKickRCam");
        crossFade(PlayerAnim.get(), "TraversalKickRCam");
        crossFade(legs.get(), "TraversalKickR");
        HasAttackedInAir = true;
    }
    if (f.punch && right && groundGuard) {
        request("BashRight");
        crossFade(PlayerAnim.get(), "BashRight");
        crossFade(arms.get(), "BashRight");
    }
    if (f.punch && left && groundGuard) {
        request("BashLeft");
        crossFade(PlayerAnim.get(), "BashLeft");
        crossFade(arms.get(), "BashLeft");
    }
    // Leaves out the stick, crouching and canrotate, which the other attacks here check.
    if (f.punch && !isatk && !c.IsParkour && !f.hit && f.enabled && f.sliding && !c.IsWallrunning) {
        request("SlideKick");
        playAnyLayer(legs.get(), "SlideKick", 0.0f);
        playAnyLayer(PlayerAnim.get(), "SlideKick", 0.0f);
    }
    // Uses held rather than pressed, and attacking covers both a running state and a pending
    // request. A held button thus starts one punch, waits for it to end and draws the next.
    if (f.held && f.centred && f.grounded && !attacking && !f.hit && f.enabled && !c.IsParkour &&
        !c.IsWallrunning && c.canrotate) {
        // Picks from four names, index 0 to 3, and may pick the same one twice running.
        const std::string_view punch =
            kGroundPunches[static_cast<std::size_t>(sharedRandom().rangeInt(0, 4))];
        request(punch);
        if (AnimationController* body = PlayerAnim.get()) body->play(punch, 0, 0.01f);
        crossFade(arms.get(), punch);
    }
    // Needs a fresh press: neither holding the button nor the controller's CanPunch starts this
    // kick. HasAttackedInAir is shared with the side kicks, so one kick of either sort uses up the
    // jump.
    if (f.pressed && !f.grounded && !f.sliding && !HasAttackedInAir && !attacking && !f.hit &&
        f.enabled && !c.IsParkour && !c.IsWallrunning && c.canrotate && f.centred) {
        request("KickCam");
        HasAttackedInAir = true;
        // A duration of zero cuts straight to the kick instead of blending over kCrossFade.
        crossFade(PlayerAnim.get(), "KickCam", 0.0f);
        crossFade(legs.get(), "Kick", 0.0f);
    }
}

// --- Hit volumes ---

void PlayerAttack::setVolume(const Ref<SceneObject>& volume, bool active) {
    if (SceneObject* v = volume.get()) v->setActive(active);
}

void PlayerAttack::playClip(const AudioClipPtr& clip) {
    AudioSource* source = audiosource.get();
    if (source && clip) source->playOneShot(clip);
}

// An even draw between the two clips; if the drawn one is absent, playClip stays silent and does
// not try the other.
void PlayerAttack::playSwing(const AudioClipPtr& a, const AudioClipPtr& b) {
    playClip(sharedRandom().rangeInt(0, 2) == 0 ? a : b);
}

// Nothing here limits how long the volume stays on: it hits until AfterPunch is called, so the two
// must come in pairs. The same goes for the kicks and bashes below.
void PlayerAttack::StartPunch() {
    setVolume(punchcollider, true);
    playSwing(Punch1, Punch2);
}

void PlayerAttack::AfterPunch() {
    setVolume(punchcollider, false);
}

void PlayerAttack::BashLeft() {
    // Off and on again: a volume that is still on from the last bash hits afresh.
    setVolume(BashLeftCollider, false);
    setVolume(BashLeftCollider, true);
    playSwing(Punch1, Punch2);
}

void PlayerAttack::EndBashLeft() {
    setVolume(BashLeftCollider, false);
}

// Restarts its volume in the same way as BashLeft.
void PlayerAttack::BashRight() {
    setVolume(BashRightCollider, false);
    setVolume(BashRightCollider, true);
    playSwing(Punch1, Punch2);
}

void PlayerAttack::EndBashRight() {
    setVolume(BashRightCollider, false);
}

void PlayerAttack::StartKick() {
    setVolume(kickcollider, true);
    playSwing(Kick1, Kick2);
}

void PlayerAttack::EndKick() {
    setVolume(kickcollider, false);
}

void PlayerAttack::StartSlideKick() {
    // Sets the velocity outright, to 5 along the model's forward direction, so the speed of the
    // slide is not added.
    if (PhysicsBody* body = rb.get()) body->setVelocity(object().forward() * kKickPush);
    setVolume(Slidekickcollider, true);
    playSwing(Kick1, Kick2);
}

void PlayerAttack::EndSlideKick() {
    setVolume(Slidekickcollider, false);
}

void PlayerAttack::StartKickL() {
    if (AnimationController* a = PlayerAnim.get()) a->setBool("IsWallL", false);
    // The push follows the camera, including its tilt, so looking up sends the player upwards.
    // Without a camera the model's own direction serves.
    const Vec3 view = cam ? cam->forward() : object().forward();
    if (PhysicsBody* body = rb.get()) body->setVelocity(view * kKickPush);
    setVolume(kickLcollider, true);
    playSwing(Kick1, Kick2);
}

void PlayerAttack::EndKickL() {
    setVolume(kickLcollider, false);
    // While canrotate is false the rules refuse everything but the slide kick, so this also allows
    // attacks again.
    if (RigidbodyFirstPersonController* c = rbfps.get()) c->canrotate = true;
}

void PlayerAttack::StartKickR() {
    if (AnimationController* a = PlayerAnim.get()) a->setBool("IsWallR", false);
    const Vec3 view = cam ? cam->forward() : object().forward();
    if (PhysicsBody* body = rb.get()) body->setVelocity(view * kKickPush);
    setVolume(kickRcollider, true);
    playSwing(Kick1, Kick2);
}

void PlayerAttack::EndKickR() {
    setVolume(kickRcollider, false);
    if (RigidbodyFirstPersonController* c = rbfps.get()) c->canrotate = true;
}

// Unlike StartKickL this leaves the velocity alone, so the player's momentum carries on through
// the kick.
void PlayerAttack::StartKickLT() {
    playSwing(Kick1, Kick2);
    setVolume(kickLcolliderT, true);
}

void PlayerAttack::EndKickLT() {
    setVolume(kickLcolliderT, false);
}

void PlayerAttack::StartKickRT() {
    playSwing(Kick1, Kick2);
    setVolume(kickRcolliderT, true);
}

void PlayerAttack::EndKickRT() {
    setVolume(kickRcolliderT, false);
}

// The parameters are taken by value because the coroutine outlives the call that started it; a
// reference could dangle by the time the wait is over.
Routine PlayerAttack::turnOn(Ref<SceneObject> volume, float time) {
    co_await waitSeconds(time);
    setVolume(volume, true);
    shakeCamera(scene(), 4.0f, 5.0f, 0.1f, 1.0f);
    // Finishing moves draw from the punch and kick clips alike. The array holds pointers, so no
    // clip handle is copied.
    const AudioClipPtr* clips[] = {&Punch1, &Punch2, &Kick1, &Kick2};
    playClip(*clips[sharedRandom().rangeInt(0, 4)]);
}

Routine PlayerAttack::turnOff(Ref<SceneObject> volume, float time) {
    co_await waitSeconds(time);
    setVolume(volume, false);
}

Routine PlayerAttack::camShakeOn(float time) {
    co_await waitSeconds(time);
    shakeCamera(scene(), 5.0f, 10.0f, 0.0f, 1.0f);
}

// Returns at once; the volume changes when the wait is over. The reference is moved into the
// routine, which then keeps its own.
void PlayerAttack::TurnOnCollider(Ref<SceneObject> volume, float time) {
    startRoutine(turnOn(std::move(volume), time), "TurnOn");
}

void PlayerAttack::TurnOffCollider(Ref<SceneObject> volume, float time) {
    startRoutine(turnOff(std::move(volume), time), "TurnOff");
}

void PlayerAttack::CamShake(float time) {
    startRoutine(camShakeOn(time), "CamShakeOn");
}

void PlayerAttack::FinishDelay() {
    AttackDelay = false;
}

// Reads state without changing it. An absent controller is reported with an empty state name
// rather than left out, so the set of fields stays the same.
void PlayerAttack::reportFields(FieldWriter& out) const {
    out.field("isatk", isatk);
    out.field("AttackInput", AttackInput);
    out.field("AttackDelay", AttackDelay);
    out.field("HasAttackedInAir", HasAttackedInAir);
    out.field("once", once);
    out.field("lastAttack", lastAttack_);
    const AnimationController* body = PlayerAnim.get();
    out.field("bodyState", body ? body->currentState(0).name() : std::string_view());
    const AnimationController* l = legs.get();
    out.field("legsState", l ? l->currentState(0).name() : std::string_view());
    const AnimationController* a = arms.get();
    out.field("armsState", a ? a->currentState(0).name() : std::string_view());
    // Counts the arrows that are switched on now, which is 0 when more than kMaxPointers robots
    // are near.
    std::size_t shown = 0;
    for (const Ref<SceneObject>& p : pointers)
        if (p && p->activeSelf()) ++shown;
    out.field("pointersShown", static_cast<int>(shown));
    out.field("currentStamina", currentStamina);
    out.field("isChoosingAbility", isChoosingAbility);
    out.field("Etimer", Etimer);
    out.field("BlinkChosen", BlinkChosen);
    out.field("StimChosen", StimChosen);
    out.field("GrappleChosen", GrappleChosen);
    out.field("ShieldChosen", ShieldChosen);
    out.field("CrashChosen", CrashChosen);
    out.field("pointer", pointer_);
    out.field("IsGrappling", IsGrappling);
    out.field("IsPulling", IsPulling);
    out.field("GrappleCancel", GrappleCancel);
}

}  // namespace vl::game
