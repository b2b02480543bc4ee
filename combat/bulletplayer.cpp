/*
 * Gives a pooled bullet its damage on contact and a limited flight, and a throwable its stuck
 * mark. Enabling a bullet starts a named delayed call that deactivates the object, and disabling
 * it clears the trail and puts the body to sleep for the next use. Damage comes from the contact
 * handler alone, which leaves that timer running.
 */
#include "combat/bulletplayer.h"

#include "combat/melee_target.h"
#include "combat/timemanager.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_types.h"
#include "engine/render/trail_renderer.h"

namespace vl::game {

namespace {

constexpr const char* kEnemyTag = "enemy";
constexpr const char* kHitReaction = "Kicked";

}  // namespace

// --- Bulletplayer ---

void Bulletplayer::onCreate() {
    if (!trail) trail = object().getComponent<TrailRenderer>();
    if (!rb) rb = object().getComponent<PhysicsBody>();
    bindOperation("Disable", [this] { Disable(); });
}

void Bulletplayer::onEnable() {
    if (PhysicsBody* b = rb.get()) b->wakeUp();
    // A call left over from an earlier flight would cut the new one short.
    cancelInvoke("Disable");
    invoke("Disable", kPlayerBulletLifetime, [this] { Disable(); });
}

void Bulletplayer::onDisable() {
    if (TrailRenderer* t = trail.get()) t->clear();
    if (PhysicsBody* b = rb.get()) b->sleep();
}

void Bulletplayer::Disable() {
    object().setActive(false);
}

void Bulletplayer::onContactEnter(const Contact& contact) {
    const SceneObject* other = contact.otherObject;
    if (!other || !other->compareTag(kEnemyTag)) return;
    MeleeTarget* target = meleeTargetOn(*other);
    if (!target) return;
    const Timemanager* tm = Timemanager::instance(scene());
    // Without a time manager the factor is 1: a damage1 of 20 is passed on as 20, and as 30 at a
    // multiplier of 1.5.
    target->GetDamage(damage1 * (tm ? tm->Damage_Multiplier : 1.0f), kHitReaction);
    ++hits_;
}

void Bulletplayer::reportFields(FieldWriter& out) const {
    out.field("damage1", damage1);
    out.field("hits", hits_);
}

// --- Throwables ---

void Throwables::onCreate() {
    bindOperation("OnObjectReuse", [this] { OnObjectReuse(); });
    bindOperation("Disable", [this] { Disable(); });
}

void Throwables::OnObjectReuse() {
    stuck = false;
}

void Throwables::Stuck() {
    stuck = true;
    // Getting stuck again starts the full wait afresh.
    cancelInvoke("Disable");
    invoke("Disable", kThrowableStuckSeconds, [this] { Disable(); });
}

void Throwables::Disable() {
    object().setActive(false);
    stuck = false;
}

void Throwables::reportFields(FieldWriter& out) const {
    out.field("stuck", stuck);
}

}  // namespace vl::game
