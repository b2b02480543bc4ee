/*
 * Runs one reusable bullet through repeated flights, and plays the sounds that must outlast it.
 * Enabling arms the lifetime call and the trail, and disabling clears what the flight left
 * pending. In between, onUpdate polls the time body and freezes or thaws the bullet on a change,
 * while onContactEnter decides what a hit costs and ends the flight. Sounds go through the scene's
 * shared BulletSounds, since the bullet is already inactive when most of them start.
 */
#include "enemies/bullet_pistol.h"

#include <algorithm>

#include "combat/player_attack.h"
#include "combat/player_health.h"
#include "combat/time_body.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_body.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game {
namespace {

// A bullet passing closer than this to the player's ear (and on its way out) whizzes.
constexpr float kWhizzDistance = 2.5f;
// Nearer than this to the player's eye a bullet is not drawn: in the frame before it strikes
// the player's head it would fill the view.
constexpr float kUnseenNearEye = 1.0f;

}  // namespace

// The delayed lifetime call in onEnable and thaw refers to the operation by this name, so the
// strings must match.
bullet_pistol::bullet_pistol() {
    bindOperation("Destroy", [this] { Destroy(); });
}

// --- Set-up ---

void bullet_pistol::onCreate() {
    col = object().getComponent<Collider>();
    rb = object().getComponent<PhysicsBody>();
    timebody = object().getComponent<TimeBody>();
    sounds = scene().findComponent<BulletSounds>();
    object().forEachComponentInChildren<MeshRenderer>([this](MeshRenderer& r) { looks_.emplace_back(r); },
                                                      true);
    findPlayer();
}

// Runs at creation and again on a hit if the player was not there yet. Without a player it changes
// nothing, and the camera, which serves as both ear and eye, stays unset too.
void bullet_pistol::findPlayer() {
    SceneObject* player = scene().findWithTag("Player");
    if (!player) return;
    playerhealth = player->getComponent<player_health>();
    rbfps = player->getComponent<RigidbodyFirstPersonController>();
    attack_ = player->getComponentInChildren<PlayerAttack>(true);
    ear_ = scene().findWithTag("MainCamera");
}

// A particle system assigned beforehand wins. Otherwise the first child holding one is taken, and
// that direct child, not the particle system's own object, becomes the trail that onUpdate scales.
void bullet_pistol::onStart() {
    if (ElectricityParticleEffect) return;
    for (SceneObject* child : object().children())
        if (ParticleSystem* p = child->getComponentInChildren<ParticleSystem>()) {
            ElectricityParticleEffect = p;
            if (!ElectricityParticleEffectTransform) ElectricityParticleEffectTransform = *child;
            break;
        }
}

PlayerAttack* bullet_pistol::playerAttack() {
    // Searches only while both references are empty, so a player found without an attack
    // controller is not looked up again at every shield hit.
    if (!attack_ && !rbfps) findPlayer();
    return attack_.get();
}

// --- Life in the pool ---

void bullet_pistol::onEnable() {
    if (PhysicsBody* body = rb.get()) body->wakeUp();
    invoke("Destroy", timetodestroy);
    ParticleEffectEnable = true;
    whizzed_ = false;
}

void bullet_pistol::onDisable() {
    // A lifetime call left over would cut the next flight short: struck after 1 s and fired again
    // at 2 s, the bullet would vanish at 5 s, after only 3 s of flight.
    cancelInvoke();
    ParticleEffectEnable = false;
    t = 0.0f;
    // The last flight may have ended close to the eye with the meshes hidden; the next one must
    // start visible.
    showLooks(true);
}

void bullet_pistol::showLooks(bool show) {
    // onUpdate calls this every running frame, so the meshes are touched only when the state
    // changes.
    if (shown_ == show) return;
    shown_ = show;
    for (const Ref<MeshRenderer>& r : looks_)
        if (MeshRenderer* m = r.get()) m->visible = show;
}

void bullet_pistol::Destroy() {
    object().setActive(false);
}

void bullet_pistol::ParticleEffectScale() {
    ParticleEffectEnable = true;
    t = 0.0f;
}

// --- Each frame ---

void bullet_pistol::freeze() {
    // Keeps onUpdate from freezing again during the same stop; a second pass would overwrite the
    // saved velocity with zero.
    once_Time = true;
    PhysicsBody* body = rb.get();
    if (body) {
        velocity = body->velocity();
        body->setVelocity({});
        body->isKinematic = true;
    }
    if (Collider* c = col.get()) c->setEnabled(false);
    if (ParticleSystem* p = ElectricityParticleEffect.get()) p->pause();
    cancelInvoke("Destroy");
}

void bullet_pistol::thaw() {
    once_Time = false;
    if (Collider* c = col.get()) c->setEnabled(true);
    if (PhysicsBody* body = rb.get()) {
        body->isKinematic = false;
        // Held by the world until the body is back on physics at the next step.
        body->setVelocity(velocity);
    }
    if (ParticleSystem* p = ElectricityParticleEffect.get()) p->play();
    invoke("Destroy", timetodestroy);
}

void bullet_pistol::onUpdate() {
    const TimeBody* tb = timebody.get();
    const bool stopped = tb && tb->TimeIsStopped;
    if (stopped && !once_Time) freeze();
    if (!stopped) {
        if (once_Time) thaw();
        // Point back along the path: the trail below stretches out behind.
        if (const PhysicsBody* body = rb.get()) {
            // Below 0.001 m/s (squared, 1e-6) the old rotation stays, because a zero vector gives
            // no direction to look along.
            const Vec3 v = body->velocity();
            if (v.lengthSquared() > 1e-6f) object().setRotation(Quat::lookRotation(-v));
        }
        whizzPast();
        if (const SceneObject* eye = ear_.get())
            showLooks((eye->position() - object().position()).lengthSquared() >
                      kUnseenNearEye * kUnseenNearEye);
    }
    if (ParticleEffectEnable) {
        // At 60 frames per second t grows by 0.05 a frame and reaches full length after 20 frames.
        // It keeps rising after that, so the scale is clamped.
        t += engine().time().deltaTime() * kTrailGrowthRate;
        if (SceneObject* trail = ElectricityParticleEffectTransform.get())
            trail->setLocalScale({kTrailWidth, kTrailWidth, std::clamp(t, 0.0f, 1.0f)});
    }
}

void bullet_pistol::whizzPast() {
    if (whizzed_) return;
    const SceneObject* ear = ear_.get();
    BulletSounds* s = sounds.get();
    const PhysicsBody* body = rb.get();
    if (!ear || !s || !body) return;
    // Points from bullet to ear, so its dot product with the velocity is positive while the bullet
    // approaches and turns negative once the ear lies behind. At 60 m/s with the ear 0.5 m behind
    // it is -30, and the whizz plays.
    const Vec3 toEar = ear->position() - object().position();
    if (toEar.lengthSquared() > kWhizzDistance * kWhizzDistance) return;
    // Only once it has come level with the ear and is on its way out.
    if (Vec3::dot(toEar, body->velocity()) > 0.0f) return;
    // Set only when the sound is requested, so a bullet still approaching is tested again next
    // frame. onEnable clears it, which allows one whizz per flight.
    whizzed_ = true;
    s->Play(BulletSounds::Kind::Whizz, object().position());
}

// --- Contacts ---

void bullet_pistol::onContactEnter(const Contact& contact) {
    // Destroy deactivates the object at the first hit that counts, so a further contact reported
    // for the same flight stops here and cannot cost damage twice.
    if (!object().activeInHierarchy()) return;
    const SceneObject* other = contact.otherObject;
    const Vec3 point = contact.points.empty() ? object().position() : contact.points[0].point;
    // Must stay ahead of the time-stop test below, or the shield would not take hits during a
    // stop. A damage of 20 costs 2 here.
    if (other && other->compareTag(kShieldTag)) {
        const Vec3 normal = contact.points.empty() ? -object().forward() : contact.points[0].normal;
        if (PlayerAttack* a = playerAttack())
            a->UseUpShield(Quat::fromToRotation(Vec3::up(), normal), point, damage / 10.0f);
        if (BulletSounds* s = sounds.get()) s->Play(BulletSounds::Kind::Shield, point);
        Destroy();
        return;
    }
    const TimeBody* tb = timebody.get();
    if (tb && tb->TimeIsStopped) return;

    // From here on only the copied point and other objects are used, so the bullet can be switched
    // off first.
    Destroy();
    if (other && other->compareTag(kBulletCollisionTag)) {
        if (!playerhealth && !rbfps) findPlayer();
        player_health* health = playerhealth.get();
        const RigidbodyFirstPersonController* c = rbfps.get();
        // With the controller disabled the hit costs nothing and makes no sound, yet the bullet is
        // still used up.
        if (health && c && c->enabled()) {
            health->ApplyDamageBullet(damage);
            if (BulletSounds* s = sounds.get()) s->Play(BulletSounds::Kind::Player, point);
        }
        return;
    }
    if (BulletSounds* s = sounds.get()) s->Play(BulletSounds::Kind::Wall, point);
}

void bullet_pistol::reportFields(FieldWriter& out) const {
    out.field("damage", damage);
    out.field("once_Time", once_Time);
    out.field("t", t);
}

// --- BulletSounds ---

void BulletSounds::Play(Kind kind, const Vec3& position) {
    const AudioClipPtr* clip = nullptr;
    switch (kind) {
        case Kind::Wall: clip = &wallHit; break;
        case Kind::Player: clip = &playerHit; break;
        case Kind::Shield: clip = &shieldHit; break;
        case Kind::Whizz: clip = &whizz; break;
    }
    // Counted before the clip and source are checked, so the reports include hits that stay
    // silent.
    ++counts_[static_cast<int>(kind)];
    if (!*clip) return;
    AudioSource* source = nullptr;
    if (kind == Kind::Player || kind == Kind::Shield) {
        source = near.get();
    } else if (!placed.empty()) {
        // The ring advances at each placed sound, so three sources play in the order 0, 1, 2, 0
        // and overlapping sounds spread over them. The emptiness test above also keeps the modulo
        // from dividing by zero.
        source = placed[next_].get();
        next_ = (next_ + 1) % placed.size();
        if (source) source->object().setPosition(position);
    }
    if (source) source->playOneShot(*clip);
}

void BulletSounds::reportFields(FieldWriter& out) const {
    // The indices follow the order of Kind, so reordering the enum would mislabel these fields.
    out.field("wallHits", counts_[0]);
    out.field("playerHits", counts_[1]);
    out.field("shieldHits", counts_[2]);
    out.field("whizzes", counts_[3]);
}

}  // namespace vl::game
