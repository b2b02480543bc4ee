/*
 * Deals the player's blows to robots and keeps track of which robots stand within reach. A hit
 * volume, once switched on, looks up the player's current animation state in a table to choose the
 * robot's reaction, then switches itself off after a time limit. Detection volumes keep two
 * parallel lists, robots and their health components, fed by trigger events and pruned on each
 * update. The priority component then reads those volumes in a fixed order during the late update
 * and publishes one robot as the enemy.
 */
#include "combat/hit_volumes.h"

#include <cmath>

#include "combat/melee_target.h"
#include "combat/player_attack.h"
#include "combat/timemanager.h"
#include "engine/animation/animation_controller.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_world.h"
#include "engine/services/camera_shaker.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game {
namespace {

constexpr const char* kEnemy = "enemy";
constexpr const char* kRobotLimb = "RagdollColliders";
constexpr const char* kPlayer = "Player";
constexpr float kBounceSpeed = 5.0f;

float damageMultiplier(Scene& scene) {
    const Timemanager* tm = Timemanager::instance(scene);
    return tm ? tm->Damage_Multiplier : 1.0f;
}

// The rotation about the vertical by the yaw of q.
Quat yawOnly(const Quat& q) {
    // Dropping pitch and roll keeps a turned robot upright even when the player stands higher or
    // lower.
    return Quat::fromEuler(0.0f, q.euler().y, 0.0f);
}

}  // namespace

// Each row links a state of the player's animation to the reaction the robot plays, the fade-out
// of the camera shake and whether the player bounces back. Both bashes share one reaction. A state
// that is not listed causes no blow through the table.
std::span<const HitReaction> hitReactions() {
    // A constant table: the first blow of a level builds nothing.
    static constexpr HitReaction rows[] = {
        {"Punch1", "PunchedRight", 0.5f, false},
        {"Punch2", "PunchedLeft", 0.5f, false},
        {"Punch3", "PunchedRight2", 0.5f, false},
        {"Punch4", "PunchedLeft2", 0.5f, false},
        {"Punch5", "HitStomach", 0.5f, false},
        {"KickCam", "Kicked", 1.0f, true},
        {"SlideKick", "SlideKicked", 0.5f, false},
        {"BashLeft", "Bashed", 1.0f, false},
        {"BashRight", "Bashed", 1.0f, false},
        {"TraversalKickLCam", "KnockedSideKick", 1.0f, true},
        {"TraversalKickRCam", "KnockedSideKick", 1.0f, true},
    };
    return rows;
}

// --- PunchCollider ---

PunchCollider::PunchCollider() {
    bindOperation("Turnoff", [this] { Turnoff(); });
}

// Fills only the references that are still empty, so scene-set ones are kept. It runs again on
// each hit because the player may not have been found when the volume was switched on.
void PunchCollider::resolve() {
    if (!playeranim)
        if (SceneObject* o = scene().findWithTag(kPlayerAnimTag))
            playeranim = o->getComponent<AnimationController>();
    if (!rb) rb = object().getComponentInParent<PhysicsBody>();
}

void PunchCollider::onEnable() {
    resolve();
    // Measured from the latest switch-on, so that a volume switched off and on again keeps
    // its full second.
    cancelInvoke("Turnoff");
    invoke("Turnoff", kHitVolumeMaxSeconds, [this] { Turnoff(); });
}

void PunchCollider::Turnoff() {
    object().setActive(false);
}

void PunchCollider::onTriggerEnter(Collider& other) {
    SceneObject& robot = other.object();
    // Only a robot's solid collider counts; its trigger shapes would otherwise report the same
    // blow again.
    if (other.isTrigger || !robot.compareTag(kEnemy)) return;
    MeleeTarget* target = meleeTargetOn(robot);
    if (!target || target->invincible()) return;

    resolve();
    if (const AnimationController* anim = playeranim.get()) {
        const StateInfo state = anim->currentState(0);
        for (const HitReaction& row : hitReactions()) {
            // Layer 0 decides the row. During "KickCam" the robot gets "Kicked", the shake takes a
            // fade-out of 1.0 and the player's body is thrown back.
            if (!state.is(row.playerState)) continue;
            hit(*target, robot, row.reaction);
            shakeCamera(scene(), 4.0f, 5.0f, 0.1f, row.shakeFadeOut);
            if (row.bounce)
                if (PhysicsBody* body = rb.get()) {
                    const SceneObject& self = body->object();
                    // Replaces the body's velocity instead of adding to it: 5 backwards and 5 up
                    // along the body's own axes, about 7.1 in all, whatever the speed before the
                    // kick.
                    body->setVelocity(self.forward() * -kBounceSpeed + self.up() * kBounceSpeed);
                }
        }
    }
    // Does not depend on the table, so such a volume deals its blow even when no state matches or
    // no animation was found.
    if (NoAnim) hit(*target, robot, "Kicked");
    // Both flags lead to the same turn; its side comes from the sign of turnforce.
    if (KnockL) knock(robot);
    if (KnockR) knock(robot);
}

void PunchCollider::hit(MeleeTarget& target, SceneObject& robot, std::string_view reaction) {
    target.GetDamage(damage * damageMultiplier(scene()), reaction);
    ++hits_;
    // Comes after the damage because the turn is skipped for a robot whose health has reached
    // zero.
    faceThePlayer(target, robot);
}

void PunchCollider::faceThePlayer(MeleeTarget& target, SceneObject& robot) const {
    const AnimationController* anim = playeranim.get();
    if (!anim || target.robotHealth() <= 0.0f) return;
    Vec3 to = anim->object().position() - robot.position();
    to.y = 0.0f;
    // A robot directly above or below the player leaves no level direction to face, so it keeps
    // its heading.
    if (to.lengthSquared() < 1e-8f) return;
    robot.setRotation(yawOnly(Quat::lookRotation(to.normalized())));
}

void PunchCollider::knock(SceneObject& robot) const {
    const AnimationController* anim = playeranim.get();
    if (!anim) return;
    const Vec3 to = anim->object().position() - robot.position();
    if (to.lengthSquared() < 1e-8f) return;
    const Quat facing = Quat::lookRotation(to.normalized());
    // The heading is built from the two positions, not added to the present one, so repeating the
    // knock from the same place does not turn the robot further. A turnforce of 0 would face it to
    // the player.
    robot.setRotation(yawOnly(facing * Quat::angleAxis(turnforce, Vec3::up())));
}

void PunchCollider::reportFields(FieldWriter& out) const {
    out.field("damage", damage);
    out.field("turnforce", turnforce);
    out.field("NoAnim", NoAnim);
    out.field("hits", hits_);
}

// --- AttackColliderDetect ---

void AttackColliderDetect::onStart() {
    // Room for a crowd in the volume and for the line of sight through it, so that the first
    // robots that step in during a fight grow nothing.
    Object.reserve(8);
    ObjectNewBotDie.reserve(8);
    hitBuffer_.reserve(32);
    if (!fpscontroller)
        fpscontroller = object().getComponentInParent<RigidbodyFirstPersonController>();
    if (!playeratk)
        if (SceneObject* o = scene().findWithTag(kPlayerAnimTag))
            playeratk = o->getComponent<PlayerAttack>();
}

int AttackColliderDetect::indexOf(const SceneObject& g) const {
    for (std::size_t i = 0; i < Object.size(); ++i)
        if (Object[i].get() == &g) return static_cast<int>(i);
    return -1;
}

MeleeTarget* AttackColliderDetect::targetAt(std::size_t i) const {
    if (i >= ObjectNewBotDie.size()) return nullptr;
    // The list holds plain components, so the melee interface has to be recovered by a cast; a
    // reference that has gone empty gives null.
    Component* c = ObjectNewBotDie[i].get();
    return c ? dynamic_cast<MeleeTarget*>(c) : nullptr;
}

void AttackColliderDetect::AddObject(SceneObject& g) {
    // A robot with several colliders can enter more than once but is listed and counted once.
    if (indexOf(g) >= 0) return;
    MeleeTarget* target = meleeTargetOn(g);
    Object.emplace_back(g);
    // An entry is added even without a target, so that one index fits both lists; the next update
    // drops such a robot.
    ObjectNewBotDie.emplace_back(target ? &target->healthComponent() : nullptr);
    count += 1.0f;
}

void AttackColliderDetect::RemoveEnemy(SceneObject& g) {
    const int i = indexOf(g);
    if (i >= 0) removeAt(static_cast<std::size_t>(i));
}

void AttackColliderDetect::removeAt(std::size_t i) {
    count -= 1.0f;
    // Falls as soon as the last robot goes, without waiting for the next update.
    if (count < 1.0f) Obstruction = false;
    Object.erase(Object.begin() + static_cast<std::ptrdiff_t>(i));
    ObjectNewBotDie.erase(ObjectNewBotDie.begin() + static_cast<std::ptrdiff_t>(i));
}

// Looks along the line from the player's controller to the robot for a solid object in layer_mask.
// Robots, their limbs and the player do not block, so a robot behind another still counts as seen.
// Without a controller or physics nothing is hidden.
bool AttackColliderDetect::hidden(const Collider& robot) {
    const RigidbodyFirstPersonController* c = fpscontroller.get();
    PhysicsWorld* physics = engine().system<PhysicsWorld>();
    if (!c || !physics) return false;
    const Vec3 from = c->object().position();
    const Vec3 to = robot.object().position();
    const Vec3 d = to - from;
    const float distance = d.length();
    if (distance < 1e-4f) return false;
    physics->raycastAll(from, d, distance, hitBuffer_, layer_mask, QueryTriggers::Ignore);
    for (const RaycastHit& h : hitBuffer_) {
        const SceneObject* o = h.object;
        if (!o || o->compareTag(kEnemy) || o->compareTag(kRobotLimb) || o->compareTag(kPlayer))
            continue;
        return true;
    }
    return false;
}

void AttackColliderDetect::onTriggerEnter(Collider& other) {
    // While an attack or its delay runs the list gains no robots, though leaving and dying ones
    // are still removed.
    if (const RigidbodyFirstPersonController* c = fpscontroller.get(); c && c->IsAttack) return;
    if (const PlayerAttack* a = playeratk.get(); a && a->AttackDelay) return;
    if (other.isTrigger || !other.object().getComponent<PunchColliderDetect>()) return;
    if (hidden(other)) return;
    AddObject(other.object());
}

void AttackColliderDetect::onTriggerExit(Collider& other) {
    RemoveEnemy(other.object());
}

void AttackColliderDetect::onUpdate() {
    // Robots that died, were removed or switched off inside the volume give no leave event.
    for (std::size_t i = Object.size(); i-- > 0;) {
        const SceneObject* o = Object[i].get();
        const MeleeTarget* t = targetAt(i);
        // Going from the back keeps the indices valid: removing entry 2 shifts only later entries,
        // which have been checked already.
        if (!o || o->destroyed() || !o->activeInHierarchy() || !t || !t->alive()) removeAt(i);
    }
    // The flag is raised only here, so a robot that has just entered shows up with the next
    // update.
    Obstruction = count >= 1.0f;
}

void AttackColliderDetect::reportFields(FieldWriter& out) const {
    out.field("count", count);
    out.field("Obstruction", Obstruction);
    std::vector<std::string> names;
    names.reserve(Object.size());
    // A vanished robot gives an empty name, so the report keeps one name per entry.
    for (const auto& o : Object) names.push_back(o ? o->path() : std::string());
    out.field("Object", std::move(names));
}

// --- AttackColliderPriority ---

void AttackColliderPriority::onLateUpdate() {
    // The order is the ranking: the first volume with a robot wins, and later ones are not looked
    // at.
    for (const Ref<AttackColliderDetect>* p : {&priority1, &priority2, &priority3, &priority4,
                                               &priority5, &priority6, &priority7, &priority8}) {
        const AttackColliderDetect* d = p->get();
        if (!d || !d->Obstruction || d->Object.empty()) continue;
        Obstruction = true;
        // New robots go to the back of the list, so the front one has been listed longest.
        enemy = d->Object.front();
        return;
    }
    Obstruction = false;
    enemy.reset();
}

void AttackColliderPriority::reportFields(FieldWriter& out) const {
    out.field("Obstruction", Obstruction);
    out.field("enemy", enemy ? enemy->path() : std::string());
}

}  // namespace vl::game
