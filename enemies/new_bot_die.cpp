/*
 * Keeps a robot's health, hit reactions, time-stop behaviour and death. Damage calls only lower
 * Robot_health and start a reaction; onUpdate later derives isHit from the animation state,
 * applies knockback and carries out the death once health is 0 or less. The AI is found by type
 * name and switched on or off from here, and it reads isHit to stand down. Death turns the limbs
 * into free bodies flung with the robot's last speed, then removes the robot after a delay. Each
 * robot is counted in at the level manager once and counted out once, whether it dies or is
 * removed alive.
 */
#include "enemies/new_bot_die.h"

#include <cmath>

#include "combat/time_body.h"
#include "combat/timemanager.h"
#include "enemies/melee_bot.h"
#include "engine/animation/animation_controller.h"
#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_body.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_rect.h"
#include "level/levelmanager.h"

namespace vl::game {
namespace {

// Start points inside the reaction, as a fraction of its length. While time is stopped the
// animator's speed is 0 and the pose stays where it starts, so 0.2 shows the reaction a fifth of
// the way in and not its opening pose.
constexpr float kReactionStart = 0.01f;
constexpr float kReactionStartTimeStopped = 0.2f;
constexpr float kDeadLimbMaxSpin = 10000.0f;

// Yaw only: the facing turned about the vertical axis.
Quat yawOf(const Quat& q) {
    return Quat::fromEuler(0.0f, q.euler().y, 0.0f);
}

}  // namespace

// These names decide isHit, and through it when the AI stops running, turning and counting toward
// far and near attacks. They must match the controller's state names; a state missing here plays
// without making the robot count as hit.
const std::vector<std::string_view>& robotBusyStates() {
    static const std::vector<std::string_view> states = {
        "PunchedRight", "PunchedLeft", "PunchedLeft2", "PunchedRight2", "KnockedSideKick",
        "Kicked",       "SlideKicked", "Attack",       "Attack2",       "Disarm",
        "Bashed",       "HitStomach",  "AirAttacked"};
    return states;
}

NewBotDie::NewBotDie() {
    bindOperation("Die", [this] { Die(); });
    bindOperation("HealthDecreaseFalse", [this] { HealthDecreaseFalse(); });
    bindOperation("DestroyGO", [this] { DestroyGO(); });
}

// Compares type names so that melee and ranged robots are handled alike. The result is null for a
// robot with neither AI, such as the training dummy, so callers test it.
Component* NewBotDie::aiComponent() const {
    for (const auto& c : object().components())
        if (c->typeName() == kMeleeRobotTypeName || c->typeName() == kRangedRobotTypeName)
            return c.get();
    return nullptr;
}

bool NewBotDie::inState(std::string_view state) const {
    const AnimationController* a = anim.get();
    return a && a->currentState(0).is(state);
}

bool NewBotDie::anyReactionState() const {
    const AnimationController* a = anim.get();
    if (!a) return false;
    const StateInfo s = a->currentState(0);
    for (std::string_view name : robotBusyStates())
        if (s.is(name)) return true;
    return false;
}

bool NewBotDie::timeStoppedForRobot() const {
    const TimeBody* t = timebody.get();
    return t && t->TimeIsStopped;
}

// --- Before the first frame ---

void NewBotDie::onStart() {
    SceneObject& self = object();
    if (!anim) anim = self.getComponentInChildren<AnimationController>(true);
    if (!health_slider) health_slider = self.getComponentInChildren<UiSlider>(true);
    if (!botCanvas) botCanvas = self.getComponentInChildren<Canvas>(true);
    if (!timebody) timebody = self.getComponent<TimeBody>();
    // A melee robot plays its hit sounds on its AI's source; a ranged robot and the training
    // dummy on the robot's own one.
    MeleeBot* melee = self.getComponent<MeleeBot>();
    if (!_AudioSource && melee) _AudioSource = melee->hitAudioSource;
    if (!_AudioSource) _AudioSource = self.getComponent<AudioSource>();

    if (SceneObject* lm = scene().findWithTag("LevelManager"))
        levelmanager = lm->getComponent<Levelmanager>();
    if (Levelmanager* m = levelmanager.get()) {
        // counted_ records that this robot was added, so countOut takes away only what was put in.
        // Without a level manager nothing is added and nothing is removed later.
        m->enemiesleft += 1.0f;
        counted_ = true;
    }

    if (!rb) rb = self.getComponent<PhysicsBody>();
    player = scene().findWithTag("Player");
    // Taken once as the full value of the health bar, so Robot_health has to hold its starting
    // amount before onStart runs.
    OriginalHealth = Robot_health;
    // The chest bone the AI turns; the dummy keeps the one its template gave.
    if (melee && melee->chestrotate) chestrotate = melee->chestrotate;
    // The AI stays off through the intro; the level's start frame switches it on.
    if (Component* ai = aiComponent()) ai->setEnabled(false);
}

// --- Damage ---

void NewBotDie::GetDamage(float damage, std::string_view AnimName) {
    if (Invincible || IsDead) return;
    // The air attack is not interrupted: a further hit would replace its animation and bring a
    // second reaction.
    if (inState("AirAttacked")) return;
    // A NaN would turn Robot_health into NaN, for which the test for 0 or less in onUpdate is
    // false, and the robot could not die. An infinite value is turned away as well.
    if (!std::isfinite(damage)) {
        log::warning("robot " + object().path() + ": damage that is not a number is ignored");
        return;
    }
    DamageSound(0.0f);
    // Health may go below zero: 50 minus 120 gives -70. The bar clamps this to 0, and death
    // follows in onUpdate, not inside this call.
    Robot_health -= damage;
    HealthDecrease();
    // Raised at once so the AI can react before the next onUpdate, which replaces the flag with
    // what the animator really plays.
    isHit = true;
    GetDamageAnim(AnimName);
}

void NewBotDie::playFromStart(std::string_view state, float normalizedTime) {
    AnimationController* a = anim.get();
    if (!a) return;
    if (!a->play(state, -1, normalizedTime))
        log::warning("robot " + object().path() + ": no reaction state '" + std::string(state) +
                     "'");
}

void NewBotDie::GetDamageAnim(std::string_view Animname) {
    playFromStart(Animname, timeStoppedForRobot() ? kReactionStartTimeStopped : kReactionStart);
    // The AI turns the chest bone while aiming, so the bone is straightened to keep that twist out
    // of the reaction.
    if (SceneObject* chest = chestrotate.get()) chest->setLocalRotation(Quat::identity());
}

void NewBotDie::GetDamageLookat(const SceneObject& lookatobj) {
    Vec3 to = lookatobj.position() - object().position();
    to.y = 0.0f;
    // With both objects at the same spot on the ground there is no direction to face, and the
    // present rotation is kept.
    if (to.lengthSquared() < 1e-8f) return;
    object().setRotation(yawOf(Quat::lookRotation(to.normalized())));
}

void NewBotDie::playReaction(std::string_view state) {
    playFromStart(state, 0.0f);
}

// The state name is taken as an owned string because the routine outlives the call that started
// it; a view could point at text that is gone after the wait.
Routine NewBotDie::playLater(std::string state, float wait) {
    co_await waitSeconds(wait);
    playFromStart(state, kReactionStart);
}

void NewBotDie::PlayAnimWithTime(std::string Animname, float time) {
    startRoutine(playLater(std::move(Animname), time), "PlayAnimWithTime");
}

Routine NewBotDie::hitSound(float wait) {
    if (wait > 0.0f) co_await waitSeconds(wait);
    AudioSource* source = _AudioSource.get();
    // Entry 0 is left out of the draw, so at least two sounds are needed: a list of three picks
    // entry 1 or 2. Stopping the source first cuts off the previous hit sound.
    if (!source || getHitSounds.size() < 2) co_return;
    source->stop();
    const int index = sharedRandom().rangeInt(1, static_cast<int>(getHitSounds.size()));
    if (const AudioClipPtr& clip = getHitSounds[static_cast<std::size_t>(index)])
        source->playOneShot(clip);
}

void NewBotDie::DamageSound(float time) {
    startRoutine(hitSound(time), "DamageSound");
}

void NewBotDie::DieTimer(float time) {
    invoke("Die", time, [this] { Die(); });
}

void NewBotDie::Die() {
    if (IsDead) return;
    // Only empties the health; IsDead and the ragdoll follow in the next onUpdate, the same path
    // as death by damage.
    Robot_health = 0.0f;
    HealthDecrease();
}

void NewBotDie::HealthDecrease() {
    HealthDecreased = true;
    // A new hit restarts the wait, so HealthDecreased stays up for the full time after the last
    // hit and is not cleared by an earlier hit's call.
    cancelInvoke("HealthDecreaseFalse");
    invoke("HealthDecreaseFalse", kHealthDecreasedSeconds, [this] { HealthDecreaseFalse(); });
}

void NewBotDie::HealthDecreaseFalse() {
    HealthDecreased = false;
}

// --- Each frame ---

void NewBotDie::onUpdate() {
    const float dt = engine().time().deltaTime();
    if (const Levelmanager* m = levelmanager.get(); m && m->LevelStartOnce)
        if (Component* ai = aiComponent()) ai->setEnabled(true);

    updateFacing(dt);

    AnimationController* a = anim.get();
    if (a && inState("AirAttacked")) {
        // The air attack plays at normal speed even if time is stopped for this robot, so it
        // overrides the freeze set by updateTimeStop.
        a->setSpeed(1.0f);
        if (SceneObject* chest = chestrotate.get()) chest->setLocalRotation(Quat::identity());
        if (a->layerCount() > 1) a->setLayerWeight(1, 0.0f);
    }
    if (a && isHit && a->layerCount() > 1) a->setLayerWeight(1, 0.0f);

    updateTimeStop();

    // Negative health shows as 0, and the test on OriginalHealth avoids dividing by zero. For
    // example, 30 left of 120 puts the bar at 0.25.
    if (UiSlider* slider = health_slider.get())
        slider->setValue(OriginalHealth > 0.0f ? std::fmax(Robot_health, 0.0f) / OriginalHealth
                                               : 0.0f);

    // Must come after the layer code above, which still uses the flag raised by GetDamage, and
    // before the knockback and air-attack steps, which look at the same animation state.
    isHit = anyReactionState();
    if (!timeStoppedForRobot() && !IsDead) applyKnockBack();

    if (isHit && inState("AirAttacked"))
        if (PhysicsBody* body = rb.get()) {
            // Sleep and the frozen constraints hold the robot in place, so neither its earlier
            // speed nor gravity moves it during the air attack.
            body->sleep();
            body->constraints = BodyConstraints::FreezeAll;
        }

    if (Robot_health <= 0.0f && !IsDead) {
        // Set before the work starts so that it runs once. The check stands last, so the knockback
        // of a fatal hit has already set the velocity that carryOutDeath passes on to the limbs.
        IsDead = true;
        carryOutDeath();
    }
}

void NewBotDie::updateFacing(float dt) {
    if (!LookAtPlayer) return;
    SceneObject* p = player.get();
    if (!p) return;
    // The direction is captured once per turn, so a player who moves on is not followed. A new
    // turn needs LookOnce cleared first, or the old direction is used again.
    if (!LookOnce) {
        rot_t = 0.0f;
        LookOnce = true;
        const Vec3 to = p->position() - object().position();
        if (to.lengthSquared() > 1e-8f) rotation = Quat::lookRotation(to.normalized());
    }
    // The slerp starts from the current rotation with a growing share, so the turn speeds up and
    // is complete when rot_t reaches 1, after 0.5 s.
    rot_t += 2.0f * dt;
    object().setRotation(Quat::slerp(object().rotation(), yawOf(rotation), rot_t));
}

void NewBotDie::updateTimeStop() {
    const bool stopped = timeStoppedForRobot();
    // TimeStopped remembers the last state handled, so the lists and the animator speed are
    // touched only when time stops or resumes and not in each frame between.
    if (stopped && !TimeStopped) {
        TimeStopped = true;
        for (const Ref<Component>& c : DisableWhenTimeIsStopped)
            if (Component* comp = c.get()) comp->setEnabled(false);
        if (AnimationController* a = anim.get()) a->setSpeed(inState("AirAttacked") ? 1.0f : 0.0f);
    } else if (!stopped && TimeStopped) {
        TimeStopped = false;
        for (const Ref<Component>& c : DisableWhenTimeIsStopped)
            if (Component* comp = c.get()) comp->setEnabled(true);
        if (AnimationController* a = anim.get()) a->setSpeed(1.0f);
    }
}

void NewBotDie::applyKnockBack() {
    PhysicsBody* body = rb.get();
    if (!body || body->isKinematic) return;
    // Set again each frame while the state plays, which gives a steady speed and not a single
    // shove. The negative factors move a robot backwards, away from an attacker it was turned to
    // face by GetDamageLookat.
    const Vec3 forward = object().forward();
    if (inState("KnockedSideKick"))
        body->setVelocity(forward * 3.0f);
    else if (inState("Bashed"))
        body->setVelocity(forward * -3.0f);
    else if (inState("Kicked") || inState("SlideKicked"))
        body->setVelocity(forward * -2.0f + object().up() * -1.0f);
}

void NewBotDie::onFixedStep() {
    // The limbs have just stopped being kinematic, so the fling speed is written again for the
    // first few physics steps after death. Before death flingSteps_ is 0 and nothing happens.
    if (flingSteps_ <= 0) return;
    --flingSteps_;
    for (const Ref<PhysicsBody>& limb : disableKinematic)
        if (PhysicsBody* l = limb.get(); l && !l->isKinematic) l->setVelocity(fling_);
}

// --- Robots flung into robots ---

void NewBotDie::onContactEnter(const Contact& contact) {
    if (IsDead || !contact.otherObject || !contact.otherObject->compareTag(kEnemyTag)) return;
    NewBotDie* other = contact.otherObject->getComponent<NewBotDie>();
    // Only a robot that is itself reeling from a hit does harm by touch; two robots brushing past
    // each other in normal movement are ignored.
    if (!other || other == this || other->IsDead || !other->isHit) return;
    if (inState("Disarm") || inState("AirAttacked")) return;
    // Both robots take the bump and then face each other. The "Kicked" knockback pushes backwards,
    // so they are driven apart.
    GetDamage(kBumpDamage, "Kicked");
    object().lookAt(other->object().position());
    other->GetDamage(kBumpDamage, "Kicked");
    other->GetDamageLookat(object());
}

// --- Death ---

void NewBotDie::countOut() {
    // Runs from both carryOutDeath and onDestroy. Clearing counted_ on the first call keeps a dead
    // robot from being subtracted again when its object is removed.
    if (!counted_) return;
    counted_ = false;
    if (Levelmanager* m = levelmanager.get()) m->enemiesleft -= 1.0f;
}

void NewBotDie::carryOutDeath() {
    // The player is freed first, before the lists below can switch components off, so a robot that
    // dies during a grab does not leave the player held.
    if (Component* ai = aiComponent())
        if (ai->typeName() == kMeleeRobotTypeName) ai->callOperation("LetGoPlayer");

    const Timemanager* tm = Timemanager::instance(scene());
    const bool stopped = tm && tm->TimeIsStopped;
    invoke("DestroyGO", stopped ? kRemoveAfterDeathTimeStopped : kRemoveAfterDeath,
           [this] { DestroyGO(); });

    countOut();

    if (TimeBody* t = timebody.get()) t->setEnabled(false);
    if (Canvas* c = botCanvas.get()) c->object().setActive(false);
    if (SceneObject* g = gun.get()) g->setParent(nullptr, true);

    for (const Ref<Component>& c : disablewhenragdoll)
        if (Component* comp = c.get()) comp->setEnabled(false);
    for (const Ref<Component>& c : enablewhenragdoll)
        if (Component* comp = c.get()) comp->setEnabled(true);

    PhysicsBody* body = rb.get();
    // Read before the body is made kinematic at the end. A robot bashed back at 3 m/s sends its
    // limbs off at 6 m/s.
    fling_ = body ? body->velocity() * 2.0f : Vec3{};
    flingSteps_ = kKinematicReleaseSteps;
    for (const Ref<PhysicsBody>& limb : disableKinematic)
        if (PhysicsBody* l = limb.get()) {
            // The limb is released first and given its speed second, because a kinematic body is
            // not driven by a velocity.
            l->isKinematic = false;
            l->setVelocity(fling_);
            l->maxAngularVelocity = kDeadLimbMaxSpin;
        }

    for (const Ref<Collider>& c : colliderstodisable)
        if (Collider* col = c.get()) col->setEnabled(false);
    for (const Ref<Collider>& c : colliderstoenable)
        if (Collider* col = c.get()) col->setEnabled(true);

    if (body) {
        // The limbs now carry the motion, so the main body is pinned. The kinematic flag also
        // makes the AI's setVelocity and applyKnockBack skip it.
        body->isKinematic = true;
        body->constraints = BodyConstraints::FreezeAll;
    }
}

void NewBotDie::DestroyGO() {
    // The gun was detached from the robot on death, so removing the robot's root would leave it
    // behind.
    if (SceneObject* g = gun.get()) scene().destroy(*g);
    // The robot's parent is removed along with it, so each robot needs a parent of its own; under
    // a shared one, everything beside it would go too.
    SceneObject* root = object().parent() ? object().parent() : &object();
    scene().destroy(*root);
}

void NewBotDie::onDestroy() {
    // A robot removed while it still lives (its level piece destroyed) no longer holds up the
    // combat level.
    countOut();
}

void NewBotDie::reportFields(FieldWriter& out) const {
    out.field("Robot_health", Robot_health);
    out.field("OriginalHealth", OriginalHealth);
    out.field("IsDead", IsDead);
    out.field("isHit", isHit);
    out.field("HealthDecreased", HealthDecreased);
    out.field("Invincible", Invincible);
    out.field("TimeStopped", TimeStopped);
    out.field("CanBeAirAttacked", CanBeAirAttacked);
    out.field("CanFinisher", CanFinisher);
    out.field("LookAtPlayer", LookAtPlayer);
    const AnimationController* a = anim.get();
    out.field("state", a ? a->currentState(0).name() : std::string_view());
}

}  // namespace vl::game
