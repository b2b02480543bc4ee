// Ray casts, sphere casts and overlap tests against the colliders in the world.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/physics/bullet_backend.h"

namespace vl {

using namespace physics_detail;

namespace physics_detail {
namespace {

// Answers ray casts, sphere sweeps and overlap tests by giving Bullet a callback object and
// turning what it gathers into engine hits. Each query checks its input first, then calls flush()
// and updateStaleAabbs() before asking Bullet, since the broad phase finds candidates by their
// boxes. Filtering has two stages: needsCollision judges a whole Bullet object, and
// addSingleResult judges the one collider behind a hit. raycastAll and overlap gather into the
// world's own rayHits_ and overlapHits_, which they clear at the start, so two calls of the same
// kind must not run on one world at once.
const ObjectInfo* infoOf(const btCollisionObject* o) {
    return static_cast<const ObjectInfo*>(o->getUserPointer());
}

// One Bullet object can stand for several colliders, so a query filters twice. objectPasses is a
// coarse test that may let too much through; colliderPasses has the final word on the collider
// that was hit.
struct QueryRules {
    const WorldImpl* world;
    std::uint32_t mask;
    bool triggers;

    // An object without an ObjectInfo, or one of another world, is refused. One shared bit between
    // layerBits and the mask is enough: layerBits 0b0110 against mask 0b0100 passes, even if the
    // part that is hit later turns out to be on the other layer.
    bool objectPasses(const btCollisionObject* o) const {
        const ObjectInfo* info = infoOf(o);
        if (!info || info->world != world) return false;
        if (info->trigger && !triggers) return false;
        return (info->layerBits & mask) != 0;
    }
    // Accepts null, so the result of colliderOf can be passed in unchecked. The layer is a bit
    // position and must stay below 32: layer 3 gives the bit 8, which passes a mask of 0b1010 and
    // fails one of 0b0110.
    bool colliderPasses(const ColliderRec* c) const {
        return c && c->attached && (triggers || !c->trigger) && ((1u << c->layer) & mask);
    }
};

// Bullet puts the child number of a compound, or the triangle number of a mesh, into
// m_triangleIndex. A plain convex object comes without shape info, and -1 then stands for "no
// part".
int childIndexOf(const btCollisionWorld::LocalShapeInfo* info) {
    return info ? info->m_triangleIndex : -1;
}

// Every accepted hit of a ray, or only the nearest.
struct RayCallback : btCollisionWorld::RayResultCallback {
    // When all is true, hits must point to a vector that outlives the cast. When it is false, hits
    // is not touched and may be null.
    RayCallback(QueryRules rules, const btVector3& from, bool all, std::vector<RayHitRecord>* hits)
        : rules(rules), from(from), all(all), hits(hits) {
        // Triangles seen from behind are passed over, so a ray that leaves a mesh through the back
        // of its faces does not hit it. The flag concerns triangles and has no effect on convex
        // shapes.
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    // Runs for objects whose box the ray meets, before the costly cast. Compounds are let through
    // even when the ray starts inside one of their parts, because another part may still be hit;
    // addSingleResult settles that part by part.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!rules.objectPasses(o)) return false;
        // A ray from inside a single convex collider (the caster's own capsule) skips it here,
        // before Bullet casts against it.
        if (!o->getCollisionShape()->isCompound() && from.x() >= proxy->m_aabbMin.x() &&
            from.y() >= proxy->m_aabbMin.y() && from.z() >= proxy->m_aabbMin.z() &&
            from.x() <= proxy->m_aabbMax.x() && from.y() <= proxy->m_aabbMax.y() &&
            from.z() <= proxy->m_aabbMax.z()) {
            // The box comparison above is a cheap gate for this exact test. For a triangle mesh
            // contains() is false, so such an object stays in the query.
            const ColliderRec* c = rules.world->colliderOf(o, -1);
            if (c && rules.world->contains(*c, from)) return false;
        }
        return true;
    }
    // Bullet compares later candidates with m_closestHitFraction. Returning it unchanged therefore
    // drops a hit without shortening the ray, and whatever lies behind the rejected collider can
    // still be found.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        ColliderRec* c =
            rules.world->colliderOf(r.m_collisionObject, childIndexOf(r.m_localShapeInfo));
        if (!rules.colliderPasses(c)) return m_closestHitFraction;
        // A ray that starts inside a collider does not hit it.
        if (rules.world->contains(*c, from)) return m_closestHitFraction;
        // A normal is a direction, so a local one is turned by the object's rotation alone; adding
        // its position would spoil it.
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() *
                                          r.m_hitNormalLocal;
        if (n.length2() > 0.0f) n.normalize();
        // The fraction is left at its starting value here, so farther colliders keep being
        // reported. A collider may be added more than once, for example by several triangles of
        // one mesh; WorldImpl::raycastAll merges these.
        if (all) {
            hits->push_back({c, r.m_hitFraction, n});
            return m_closestHitFraction;
        }
        // Shortening the ray to this hit makes Bullet pass over anything farther away, so the last
        // hit stored is the nearest.
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        nearest = {c, r.m_hitFraction, n};
        return r.m_hitFraction;
    }

    QueryRules rules;
    btVector3 from;
    bool all;
    // Borrowed from the caller; null for a cast that wants only the nearest hit.
    std::vector<RayHitRecord>* hits;
    // A null collider means that nothing was accepted, and raycast() tests exactly that.
    RayHitRecord nearest{nullptr, 1.0f, btVector3(0, 0, 0)};
};

// Keeps the nearest accepted hit of a moving sphere. Position and normal are stored as they come
// in, since the callback is all that remains once the sweep has ended.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    SweepCallback(QueryRules rules, const btVector3& from, float radius)
        : rules(rules), from(from), radius(radius) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return rules.objectPasses(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    // As in the ray callback, a refused hit returns the current limit unchanged and so does not
    // hide colliders farther along the path.
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        ColliderRec* c =
            rules.world->colliderOf(r.m_hitCollisionObject, childIndexOf(r.m_localShapeInfo));
        if (!rules.colliderPasses(c)) return m_closestHitFraction;
        // Colliders that the sphere overlaps where it starts are not hit.
        const btVector3 near = closestPointOnShape(*c, rules.world->worldTransform(*c), from);
        if ((near - from).length2() < radius * radius ||
            (c->key.shape == Collider::Shape::Mesh && r.m_hitFraction <= 0.0f))
            return m_closestHitFraction;
        // Only a strictly smaller fraction replaces the stored hit. With equal fractions the first
        // one reported stays.
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                          r.m_hitNormalLocal;
        if (n.length2() > 0.0f) n.normalize();
        hit = c;
        normal = n;
        // Despite its name, Bullet fills this field with a world space point in a convex sweep, so
        // it needs no transform.
        point = r.m_hitPointLocal;
        return r.m_hitFraction;
    }

    QueryRules rules;
    btVector3 from;
    float radius;
    // Stays null until a hit passes all the tests; sphereCast reads that as a miss.
    ColliderRec* hit = nullptr;
    btVector3 normal{0, 0, 0};
    btVector3 point{0, 0, 0};
};

// Collects each collider that touches the probe once. Bullet reports contact points, not
// colliders, so the same pair can arrive several times.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    OverlapCallback(QueryRules rules, const btCollisionObject* probe,
                    std::vector<ColliderRec*>& found)
        : rules(rules), probe(probe), found(found) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != probe && rules.objectPasses(o);
    }
    // The probe may be on either side of the contact. The wrapper and the index have to be taken
    // from the same side, or the index would name a part of the wrong object.
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        const bool firstIsProbe = w0->getCollisionObject() == probe;
        const btCollisionObjectWrapper* other = firstIsProbe ? w1 : w0;
        const int index = firstIsProbe ? index1 : index0;
        // buildShape stores the ColliderRec in the shape's user pointer, so a part of a compound
        // leads straight to its collider. Where that pointer is null or its record is of another
        // world, the object and the part index are used instead.
        auto* c = static_cast<ColliderRec*>(other->getCollisionShape()->getUserPointer());
        if (!c || c->world != rules.world)
            c = rules.world->colliderOf(other->getCollisionObject(), index);
        if (rules.colliderPasses(c) && std::find(found.begin(), found.end(), c) == found.end())
            found.push_back(c);
        return 0.0f;
    }

    QueryRules rules;
    const btCollisionObject* probe;
    // Refers to the caller's vector, which must outlive the callback.
    std::vector<ColliderRec*>& found;
};

// The collider must still be attached to its object, as both are read through c.collider. The
// distance is passed in because Bullet reports fractions of the path, not lengths.
RaycastHit makeHit(const ColliderRec& c, const btVector3& point, const btVector3& normal,
                   float distance) {
    RaycastHit h;
    h.point = toVl(point);
    h.normal = toVl(normal);
    h.distance = distance;
    h.collider = c.collider;
    // A collider without an owner is static, and its hit carries a null body.
    h.body = c.owner ? c.owner->body : nullptr;
    h.object = &c.collider->object();
    return h;
}

// Both maxDistance and unit are written, and unit is only meaningful when the result is true.
// Non-finite input is logged, whereas a zero direction or a distance of zero or less quietly gives
// no hit. An infinite distance is allowed.
bool validRay(const Vec3& origin, const Vec3& dir, float& maxDistance, Vec3& unit) {
    if (!origin.isFinite() || !dir.isFinite() || std::isnan(maxDistance)) {
        log::warning("physics: query with a non-finite origin, direction or distance ignored");
        return false;
    }
    unit = dir.normalized();
    if (unit == Vec3{} || !(maxDistance > 0.0f)) return false;
    // Brings an infinite distance down to a finite one, so that the end point computed from it is
    // finite too.
    maxDistance = std::min(maxDistance, kUnlimitedDistance);
    return true;
}

}  // namespace

// The ray runs from origin to origin + unit * maxDistance, so a fraction times maxDistance is a
// length in world units. With maxDistance 20 and a fraction of 0.25 the hit is 5 units away,
// whatever the length of dir was.
std::optional<RaycastHit> WorldImpl::raycast(const Vec3& origin, const Vec3& dir, float maxDistance,
                                             std::uint32_t mask, QueryTriggers triggers) {
    Vec3 unit;
    if (!validRay(origin, dir, maxDistance, unit)) return std::nullopt;
    flush();
    updateStaleAabbs();
    const btVector3 from = toBt(origin), to = toBt(origin + unit * maxDistance);
    RayCallback cb({this, mask, triggers == QueryTriggers::Collide}, from, false, nullptr);
    world_->rayTest(from, to, cb);
    if (!cb.nearest.collider) return std::nullopt;
    const float f = cb.nearest.fraction;
    return makeHit(*cb.nearest.collider, from.lerp(to, f), cb.nearest.normal, f * maxDistance);
}

// Replaces the contents of out, also when the input is refused and 0 is returned. The vector keeps
// its capacity, so a caller that reuses it saves allocations.
int WorldImpl::raycastAll(const Vec3& origin, const Vec3& dir, float maxDistance,
                          std::vector<RaycastHit>& out, std::uint32_t mask,
                          QueryTriggers triggers) {
    out.clear();
    Vec3 unit;
    if (!validRay(origin, dir, maxDistance, unit)) return 0;
    flush();
    updateStaleAabbs();
    const btVector3 from = toBt(origin), to = toBt(origin + unit * maxDistance);
    rayHits_.clear();
    RayCallback cb({this, mask, triggers == QueryTriggers::Collide}, from, true, &rayHits_);
    world_->rayTest(from, to, cb);
    // One hit per collider (its nearest), then nearest first.
    std::sort(rayHits_.begin(), rayHits_.end(), [](const RayHitRecord& a, const RayHitRecord& b) {
        // Grouping by serial with the smaller fraction first lets unique() keep the nearest record
        // of each collider. For A 0.6, B 0.3, A 0.2 the sort gives A 0.2, A 0.6, B 0.3, and A 0.6
        // is dropped.
        if (a.collider->serial != b.collider->serial)
            return a.collider->serial < b.collider->serial;
        return a.fraction < b.fraction;
    });
    rayHits_.erase(std::unique(rayHits_.begin(), rayHits_.end(),
                               [](const RayHitRecord& a, const RayHitRecord& b) {
                                   return a.collider == b.collider;
                               }),
                   rayHits_.end());
    std::sort(rayHits_.begin(), rayHits_.end(), [](const RayHitRecord& a, const RayHitRecord& b) {
        // Equal fractions fall back to the serial, so hits at the same distance come out in a
        // repeatable order.
        if (a.fraction != b.fraction) return a.fraction < b.fraction;
        return a.collider->serial < b.collider->serial;
    });
    for (const RayHitRecord& h : rayHits_)
        out.push_back(
            makeHit(*h.collider, from.lerp(to, h.fraction), h.normal, h.fraction * maxDistance));
    return static_cast<int>(out.size());
}

// The reported distance is how far the centre travels before contact, not how far the contact
// point is from the origin. A sphere of radius 1 that heads straight for a wall 5 units away
// reports 4.
std::optional<RaycastHit> WorldImpl::sphereCast(const Vec3& origin, float radius, const Vec3& dir,
                                                float maxDistance, std::uint32_t mask,
                                                QueryTriggers triggers) {
    if (!std::isfinite(radius) || radius < 0.0f) {
        log::warning("physics: sphere cast with a negative or non-finite radius ignored");
        return std::nullopt;
    }
    // A sphere without size is a ray. This comes before validRay because raycast() does its own
    // checks.
    if (radius == 0.0f) return raycast(origin, dir, maxDistance, mask, triggers);
    Vec3 unit;
    if (!validRay(origin, dir, maxDistance, unit)) return std::nullopt;
    flush();
    updateStaleAabbs();
    btSphereShape sphere(radius);
    const btTransform from(btQuaternion::getIdentity(), toBt(origin));
    // Both ends have the same rotation, so the sweep is a pure slide along the path.
    const btTransform to(btQuaternion::getIdentity(), toBt(origin + unit * maxDistance));
    SweepCallback cb({this, mask, triggers == QueryTriggers::Collide}, from.getOrigin(), radius);
    world_->convexSweepTest(&sphere, from, to, cb, 0.0f);
    if (!cb.hit) return std::nullopt;
    return makeHit(*cb.hit, cb.point, cb.normal, cb.m_closestHitFraction * maxDistance);
}

// The shape is borrowed for the call and the probe lives on the stack; it is tested against the
// world without being added to it. Results are sorted by serial, so their order does not depend on
// the order in which Bullet finds contacts.
int WorldImpl::overlap(btCollisionShape& shape, const btTransform& pose, std::uint32_t mask,
                       QueryTriggers triggers, std::vector<Collider*>& out) {
    out.clear();
    flush();
    updateStaleAabbs();
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(pose);
    overlapHits_.clear();
    OverlapCallback cb({this, mask, triggers == QueryTriggers::Collide}, &probe, overlapHits_);
    world_->contactTest(&probe, cb);
    std::sort(overlapHits_.begin(), overlapHits_.end(),
              [](const ColliderRec* a, const ColliderRec* b) { return a->serial < b->serial; });
    for (ColliderRec* c : overlapHits_) out.push_back(c->collider);
    return static_cast<int>(out.size());
}

}  // namespace physics_detail

// --- Public entry points ---

std::optional<RaycastHit> PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction,
                                                float maxDistance, std::uint32_t layerMask,
                                                QueryTriggers triggers) {
    return impl_->raycast(origin, direction, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const Vec3& origin, const Vec3& direction,
                                                 float maxDistance, std::uint32_t layerMask,
                                                 QueryTriggers triggers) {
    std::vector<RaycastHit> out;
    impl_->raycastAll(origin, direction, maxDistance, out, layerMask, triggers);
    return out;
}

int PhysicsWorld::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                             std::vector<RaycastHit>& out, std::uint32_t layerMask,
                             QueryTriggers triggers) {
    return impl_->raycastAll(origin, direction, maxDistance, out, layerMask, triggers);
}

// The unnormalised difference serves as direction and its length as the limit, so the ray ends
// exactly at end. Equal points give a zero direction and thus no hit, without a warning.
std::optional<RaycastHit> PhysicsWorld::linecast(const Vec3& start, const Vec3& end,
                                                 std::uint32_t layerMask, QueryTriggers triggers) {
    const Vec3 d = end - start;
    return impl_->raycast(start, d, d.length(), layerMask, triggers);
}

std::optional<RaycastHit> PhysicsWorld::sphereCast(const Vec3& origin, float radius,
                                                   const Vec3& direction, float maxDistance,
                                                   std::uint32_t layerMask,
                                                   QueryTriggers triggers) {
    return impl_->sphereCast(origin, radius, direction, maxDistance, layerMask, triggers);
}

// Clears out on bad input as well, so old results cannot be mistaken for new ones.
int PhysicsWorld::overlapSphere(const Vec3& centre, float radius, std::uint32_t layerMask,
                                QueryTriggers triggers, std::vector<Collider*>& out) {
    if (!centre.isFinite() || !std::isfinite(radius) || radius < 0.0f) {
        log::warning("physics: overlap sphere with a non-finite centre or a bad radius ignored");
        out.clear();
        return 0;
    }
    // A radius of 0 is valid and asks about a point; the lower limit gives Bullet a sphere with
    // some size.
    btSphereShape sphere(std::max(radius, 1e-4f));
    return impl_->overlap(sphere, btTransform(btQuaternion::getIdentity(), toBt(centre)), layerMask,
                          triggers, out);
}

int PhysicsWorld::overlapBox(const Vec3& centre, const Vec3& halfExtents, const Quat& rotation,
                             std::uint32_t layerMask, QueryTriggers triggers,
                             std::vector<Collider*>& out) {
    if (!centre.isFinite() || !halfExtents.isFinite()) {
        log::warning("physics: overlap box with a non-finite centre or size ignored");
        out.clear();
        return 0;
    }
    // Negative half extents count as their absolute value, and a flat box gets a minimum thickness
    // on the flat axis.
    const btVector3 h(std::max(std::fabs(halfExtents.x), 1e-4f),
                      std::max(std::fabs(halfExtents.y), 1e-4f),
                      std::max(std::fabs(halfExtents.z), 1e-4f));
    btBoxShape box(h);
    // The margin lies inside the box and must be smaller than its thinnest side. Half extents of
    // (1, 1, 0.02) give min(0.04, 0.005) = 0.005.
    box.setMargin(std::min(0.04f, 0.25f * h[h.minAxis()]));
    return impl_->overlap(box, btTransform(toBt(rotation.normalized()), toBt(centre)), layerMask,
                          triggers, out);
}

}  // namespace vl
