#include "combat/knockback.h"

#include <algorithm>
#include <cmath>

#include "combat/player_attack.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_types.h"

namespace vl::game {

namespace {

constexpr const char* kRagdollTag = "RagdollColliders";
constexpr const char* kEnemyGunTag = "EnemyGun";
constexpr const char* kPlayerTag = "Player";

}  // namespace

// --- ExplosionKnoackback ---

void ExplosionKnoackback::onCreate() {
    const SphereCollider* sphere = object().getComponent<SphereCollider>();
    if (!sphere) return;
    // Shapes scale with the object, so the push reaches as far as the sphere does.
    const Vec3 s = object().lossyScale();
    r = sphere->radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

void ExplosionKnoackback::onTriggerStay(Collider& other) {
    const SceneObject& part = other.object();
    if (part.compareTag(kEnemyGunTag) || part.compareTag(kPlayerTag)) return;
    if (!part.compareTag(kRagdollTag)) return;
    PhysicsBody* body = other.attachedBody();
    if (!body || body->isKinematic) return;
    const float step = engine().time().fixedDeltaTime();
    body->addExplosionForce(explosionForce * kExplosionScale * step, object().position(),
                            pushRadius(), upforce * kExplosionScale * step, ForceMode::Force);
    body->addTorque({0.0f, torque, 0.0f});
    ++pushes_;
}

void ExplosionKnoackback::reportFields(FieldWriter& out) const {
    out.field("r", r);
    out.field("pushes", pushes_);
}

// --- AddForceAwayFromPoint ---

void AddForceAwayFromPoint::onStart() {
    // On the rig the attack controller may sit beside the volume rather than above it.
    pa = object().getComponentInParent<PlayerAttack>();
    if (!pa) pa = object().root().getComponentInChildren<PlayerAttack>(true);
}

void AddForceAwayFromPoint::onTriggerEnter(Collider& other) {
    PhysicsBody* body = other.attachedBody();
    if (!body || body->isKinematic) return;
    // Back the way it came at the same speed; a body at rest stays at rest.
    const Vec3 v = body->velocity();
    if (v.lengthSquared() <= 0.0f) return;
    body->setVelocity(-v);
    ++sentBack_;
}

// --- Addforcedown ---

void Addforcedown::onContactStay(const Contact& contact) {
    const SceneObject* other = contact.otherObject;
    if (!other || !other->compareTag(kPlayerTag) || !contact.otherBody) return;
    contact.otherBody->addRelativeForce({0.0f, -kPressDownForce, 0.0f});
}

}  // namespace vl::game
