/*
 * Builds rings of ready-made copies and hands them out by template name. CreatePool makes the
 * copies and wraps each in an ObjectInstance, which looks up the parts it will need later.
 * ReuseObject then picks the next instance and lets Reuse place, launch and reset it.
 * PoolManagerTest requests the level's rings on creation, and a ring has to exist before
 * ReuseObject has any effect.
 */
#include "enemies/pool_manager.h"

#include <string>
#include <vector>

#include "combat/bulletplayer.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_body.h"
#include "engine/render/trail_renderer.h"

namespace vl::game {

// --- PoolObject ---

void PoolObject::onCreate() {
    if (!trail) trail = object().getComponent<TrailRenderer>();
}

void PoolObject::OnObjectReuse() {
    if (TrailRenderer* t = trail.get()) t->clear();
}

// --- ObjectInstance ---

PoolManager::ObjectInstance::ObjectInstance(SceneObject& copy)
    : gameObject(copy),
      transform(copy),
      body_(copy.getComponent<PhysicsBody>()),
      bullet_(copy.getComponent<Bulletplayer>()) {
    // The copy's body and bullet were already looked up in the initializer list, while it was
    // still active.
    copy.setActive(false);
    for (const auto& c : copy.components())
        if (c->typeName() == kThrowablesTypeName) {
            throwables = c.get();
            hasthrowable = true;
            break;
        }
    poolobject = copy.getComponent<PoolObject>();
    hasobjectreuse = poolobject.get() != nullptr;
}

void PoolManager::ObjectInstance::Reuse(const Vec3& position, const Quat& rotation, float speed,
                                        float dmg) {
    // If the copy has been destroyed, its turn in the ring passes with nothing placed.
    SceneObject* o = gameObject.get();
    if (!o) return;
    // A copy still in flight stays active: it jumps here with its lifetime still counting.
    o->setActive(true);
    o->setPositionAndRotation(position, rotation);
    // The rotation is set before this, so forward() already points along the new direction. A
    // speed of 0 leaves the body's velocity untouched.
    if (speed != 0.0f)
        if (PhysicsBody* b = body_.get()) b->setVelocity(o->forward() * speed);
    // The robots pass 0; a player bullet keeps its own damage then.
    if (dmg != 0.0f)
        if (Bulletplayer* b = bullet_.get()) b->damage1 = dmg;
    if (hasthrowable)
        if (Component* t = throwables.get()) t->callOperation(kThrowableReuseOperation);
    // This comes after the move, so a trail cleared here loses the jump from the old place too.
    if (hasobjectreuse)
        if (PoolObject* p = poolobject.get()) p->OnObjectReuse();
}

void PoolManager::ObjectInstance::SetParent(SceneObject* parent) {
    if (SceneObject* o = gameObject.get()) o->setParent(parent);
}

// --- PoolManager ---

Ref<PoolManager> PoolManager::s_instance;

PoolManager* PoolManager::instance(Scene& scene) {
    PoolManager* cached = s_instance.get();
    if (cached && &cached->scene() == &scene && !cached->object().destroyed()) return cached;
    PoolManager* found = scene.findComponent<PoolManager>();
    // A failed search stores null, so the overload without a scene finds nothing either.
    s_instance = found;
    return found;
}

// Unlike the overload above, this neither searches nor checks which scene the cached manager
// belongs to.
PoolManager* PoolManager::instance() {
    PoolManager* cached = s_instance.get();
    if (cached && !cached->object().destroyed()) return cached;
    return nullptr;
}

void PoolManager::onCreate() {
    // The first live manager keeps the cache; a later one does not replace it.
    if (!instance()) s_instance = this;
}

// The pointer leads into poolDictionary and holds only until another pool is added.
PoolManager::Pool* PoolManager::findPool(int key) {
    for (Pool& p : poolDictionary)
        if (p.key == key) return &p;
    return nullptr;
}

const PoolManager::Pool* PoolManager::pool(std::string_view templateName) const {
    const int key = engine().templates().indexOf(templateName);
    for (const Pool& p : poolDictionary)
        if (p.key == key && key >= 0) return &p;
    return nullptr;
}

void PoolManager::CreatePool(std::string_view templateName, int poolSize) {
    const int key = engine().templates().indexOf(templateName);
    if (key < 0) {
        log::warning("pool manager: no template named \"" + std::string(templateName) +
                     "\"; no pool made");
        return;
    }
    // A second request neither grows nor shrinks the ring: 10 and then 30 for one template leaves
    // 10 copies.
    if (findPool(key)) return;
    if (poolSize < 1) {
        log::warning("pool manager: pool of \"" + std::string(templateName) + "\" with size " +
                     std::to_string(poolSize) + "; no pool made");
        return;
    }
    SceneObject& holder = scene().createObject(std::string(templateName) + " pool", &object());
    // p refers into poolDictionary, so no other pool may be added until the loops below have
    // finished with it.
    Pool& p = poolDictionary.emplace_back();
    p.key = key;
    p.name = std::string(templateName);
    p.queue.reserve(static_cast<std::size_t>(poolSize));
    // Made active so that every component sets itself up now, not at the first shot; all of
    // them at once, so that the engine's lists (physics, drawing) have room for the whole ring
    // in flight before the level starts, and are put away afterwards.
    std::vector<SceneObject*> copies;
    copies.reserve(static_cast<std::size_t>(poolSize));
    for (int i = 0; i < poolSize; ++i) {
        SceneObject* copy = scene().instantiate(templateName);
        // A failed copy ends the loop and leaves a shorter ring. With no copies at all the pool
        // still exists but stays empty, and ReuseObject skips it.
        if (!copy) break;
        copies.push_back(copy);
    }
    for (SceneObject* copy : copies) {
        ObjectInstance& instance = p.queue.emplace_back(*copy);
        instance.SetParent(&holder);
    }
}

void PoolManager::ReuseObject(std::string_view templateName, const Vec3& position,
                              const Quat& rotation, float speed, float dmg) {
    const int key = engine().templates().indexOf(templateName);
    Pool* p = key >= 0 ? findPool(key) : nullptr;
    if (!p || p->queue.empty()) return;
    // A ring: every copy in turn, whether or not it is still in use.
    ObjectInstance& instance = p->queue[p->next];
    // The index wraps at the real number of copies: a ring of 3 gives 0, 1, 2, 0. The empty check
    // above keeps the divisor from being 0.
    p->next = (p->next + 1) % p->queue.size();
    instance.Reuse(position, rotation, speed, dmg);
}

void PoolManager::reportFields(FieldWriter& out) const {
    out.field("pools", static_cast<int>(poolDictionary.size()));
}

// --- PoolManagerTest ---

void PoolManagerTest::onCreate() {
    // A manager on the same object is preferred over the scene's cached one.
    PoolManager* pools = object().getComponent<PoolManager>();
    if (!pools) pools = PoolManager::instance(scene());
    if (!pools) {
        log::warning("pool manager test " + object().path() + ": no pool manager; no pools made");
        return;
    }
    // If two entries name the same template, the earlier one sets the size of the shared ring.
    const std::pair<const std::string*, int> entries[] = {
        {&BulletPistol, bulletpistolnumber}, {&BulletSMG, bulletsmgnumber},
        {&BulletShotgun, bulletshotgunnumber}, {&BulletMG, bulletmgnumber},
        {&BulletSniper, bulletsnipernumber}, {&Muzzleflash, muzzleflashnumber},
        {&BulletPlayer, Bulletplayernumber}};
    for (const auto& [name, size] : entries)
        if (!name->empty()) pools->CreatePool(*name, size);
}

}  // namespace vl::game
