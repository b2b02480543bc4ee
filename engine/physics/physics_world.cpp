// The physics world: Bullet set-up, registration of bodies and colliders, and the flush that
// brings pending changes into Bullet before a step or a query.
#include "engine/physics/physics_world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/log.h"
#include "engine/physics/bullet_backend.h"
#include "engine/physics/collision_group.h"

namespace vl {

using namespace physics_detail;

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<WorldImpl>(*this)) {}

PhysicsWorld::PhysicsWorld(Engine& engine) : PhysicsWorld() {
    impl_->setEngine(&engine);
}

PhysicsWorld::~PhysicsWorld() = default;

Vec3 PhysicsWorld::gravity() const {
    return impl_->gravity;
}

void PhysicsWorld::setGravity(const Vec3& g) {
    if (!g.isFinite()) {
        log::warning("physics: gravity must be finite; kept the old value");
        return;
    }
    impl_->gravity = g;
}

void PhysicsWorld::fixedStep(float dt) {
    impl_->step(dt);
}

void PhysicsWorld::onSceneUnloaded() {
    impl_->onSceneUnloaded();
}

PhysicsWorld::Stats PhysicsWorld::stats() const {
    return impl_->stats();
}

namespace physics_detail {
namespace {

const ObjectInfo* infoOf(const btCollisionObject* o) {
    return static_cast<const ObjectInfo*>(o->getUserPointer());
}

// Friction and bounciness of two touching colliders: the average of both.
btScalar averageFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}
btScalar averageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}

// A single collider at the body's origin is the body's shape; otherwise a compound holds them.
bool isIdentity(const btTransform& t) {
    return t.getOrigin().length2() < 1e-12f &&
           std::fabs(std::fabs(t.getRotation().getW()) - 1.0f) < 1e-7f;
}

// Colliders of one compound body may lie on different layers and in different groups: each
// child pair is checked.
bool childPairAllowed(const btCollisionShape* a, const btCollisionShape* b) {
    const auto* ca = static_cast<const ColliderRec*>(a->getUserPointer());
    const auto* cb = static_cast<const ColliderRec*>(b->getUserPointer());
    if (!ca || !cb || ca->world != cb->world) return true;
    return ca->world->collidersMeet(*ca, *cb);
}

// Whether the world box lo..hi lies wholly inside the object's box or sphere (other shapes:
// false).
bool holds(const btCollisionObject& o, const btVector3& lo, const btVector3& hi) {
    const btCollisionShape* shape = o.getCollisionShape();
    const btTransform& t = o.getWorldTransform();
    const btVector3 centre = (lo + hi) * btScalar(0.5);
    const btVector3 half = (hi - lo) * btScalar(0.5);
    switch (shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 box = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            // The box lo..hi seen in the shape's axes: its centre and the half extents of the
            // box around it there.
            const btVector3 c = t.invXform(centre).absolute();
            const btVector3 e = half * t.getBasis().absolute();
            return c.x() + e.x() <= box.x() && c.y() + e.y() <= box.y() && c.z() + e.z() <= box.z();
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            const btScalar r = static_cast<const btSphereShape*>(shape)->getRadius();
            // The corner farthest from the sphere's centre.
            const btVector3 far = (centre - t.getOrigin()).absolute() + half;
            return far.length2() <= r * r;
        }
        default:
            return false;
    }
}

// Whether the pair's last narrow-phase test found the two overlapping.
bool overlappedLastTest(btBroadphasePair& pair) {
    static btManifoldArray manifolds;
    manifolds.resize(0);
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int i = 0; i < manifolds.size(); ++i)
        for (int j = 0; j < manifolds[i]->getNumContacts(); ++j)
            if (manifolds[i]->getContactPoint(j).getDistance() < 0) return true;
    return false;
}

// Whether two boxes overlap: no separating axis among their faces' normals and the cross
// products of their edges.
bool boxesOverlap(const btBoxShape& boxA, const btTransform& ta, const btBoxShape& boxB,
                  const btTransform& tb) {
    const btVector3 a = boxA.getHalfExtentsWithMargin();
    const btVector3 b = boxB.getHalfExtentsWithMargin();
    // B's axes and centre in A's frame.
    const btMatrix3x3 r = ta.getBasis().transposeTimes(tb.getBasis());
    const btVector3 t = ta.getBasis().transpose() * (tb.getOrigin() - ta.getOrigin());
    btScalar ar[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ar[i][j] = std::fabs(r[i][j]) + btScalar(1e-6);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) >= a[i] + b[0] * ar[i][0] + b[1] * ar[i][1] + b[2] * ar[i][2])
            return false;
    for (int j = 0; j < 3; ++j)
        if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >=
            b[j] + a[0] * ar[0][j] + a[1] * ar[1][j] + a[2] * ar[2][j])
            return false;
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const btScalar ra = a[i1] * ar[i2][j] + a[i2] * ar[i1][j];
            const btScalar rb = b[j1] * ar[i][j2] + b[j2] * ar[i][j1];
            if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) >= ra + rb) return false;
        }
    }
    return true;
}

// Whether a sphere (centre c, radius) overlaps a box.
bool sphereOverlapsBox(const btVector3& c, btScalar radius, const btBoxShape& box,
                       const btTransform& tb) {
    const btVector3 half = box.getHalfExtentsWithMargin();
    const btVector3 local = tb.invXform(c);
    btVector3 nearest = local;
    nearest.setMax(-half);
    nearest.setMin(half);
    return (local - nearest).length2() < radius * radius;
}

// The squared distance from the segment a + t d (t in 0..1) to the box |x_i| <= h_i, all in
// the box's frame. Along the segment each axis adds nothing while inside its slab and a square
// outside it, so between the points where the segment crosses a slab's faces the distance is
// one quadratic in t: its least value in each such piece is exact.
btScalar segmentBoxDistance2(const btVector3& a, const btVector3& d, const btVector3& h) {
    btScalar ts[8];
    int n = 0;
    ts[n++] = 0;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == btScalar(0)) continue;
        for (const btScalar face : {-h[i], h[i]}) {
            const btScalar t = (face - a[i]) / d[i];
            if (t > 0 && t < 1) ts[n++] = t;
        }
    }
    // At most six crossings: in order by insertion.
    for (int i = 2; i < n; ++i)
        for (int j = i; j > 1 && ts[j] < ts[j - 1]; --j) std::swap(ts[j], ts[j - 1]);
    ts[n++] = 1;
    btScalar best = BT_LARGE_FLOAT;
    for (int k = 0; k + 1 < n; ++k) {
        const btScalar t0 = ts[k], t1 = ts[k + 1];
        const btScalar mid = (t0 + t1) * btScalar(0.5);
        // f(t) = qa t^2 + qb t + qc over the axes the piece lies outside of.
        btScalar qa = 0, qb = 0, qc = 0;
        for (int i = 0; i < 3; ++i) {
            const btScalar x = a[i] + mid * d[i];
            btScalar c;
            if (x > h[i])
                c = a[i] - h[i];
            else if (x < -h[i])
                c = a[i] + h[i];
            else
                continue;
            qa += d[i] * d[i];
            qb += 2 * c * d[i];
            qc += c * c;
        }
        const btScalar t = qa > 0 ? std::clamp(-qb / (2 * qa), t0, t1) : t0;
        best = std::min(best, std::max(btScalar(0), (qa * t + qb) * t + qc));
    }
    return best;
}

// The squared distance from point p to the segment a + t d (t in 0..1).
btScalar segmentPointDistance2(const btVector3& a, const btVector3& d, const btVector3& p) {
    const btScalar dd = d.length2();
    const btScalar t = dd > 0 ? std::clamp((p - a).dot(d) / dd, btScalar(0), btScalar(1)) : 0;
    return (a + d * t - p).length2();
}

// A capsule's core segment in the world: from a along d; its margin is its radius.
void capsuleSegment(const btCapsuleShape& capsule, const btTransform& t, btVector3& a,
                    btVector3& d) {
    const btVector3 axis = t.getBasis().getColumn(capsule.getUpAxis());
    const btScalar half = capsule.getHalfHeight();
    a = t.getOrigin() - axis * half;
    d = axis * (2 * half);
}

// Whether a capsule overlaps a box or a sphere: the distance of the capsule's core segment to
// the other's core (the box less its margin, the sphere's centre) under the two margins, the
// very question the distance search answers for other convex shapes.
bool capsuleOverlaps(const btCapsuleShape& capsule, const btTransform& tc,
                     const btCollisionShape& other, const btTransform& to) {
    btVector3 a, d;
    capsuleSegment(capsule, tc, a, d);
    const btScalar reach = capsule.getMargin() + other.getMargin();
    btScalar d2;
    if (other.getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const auto& box = static_cast<const btBoxShape&>(other);
        const btVector3 la = to.invXform(a);
        const btVector3 ld = to.getBasis().transpose() * d;
        d2 = segmentBoxDistance2(la, ld, box.getHalfExtentsWithoutMargin());
    } else {
        d2 = segmentPointDistance2(a, d, to.getOrigin());
    }
    return d2 < reach * reach;
}

// Whether two convex shapes overlap, as far as a trigger volume cares: true or false when it
// could tell, nothing when the distance search failed.
std::optional<bool> convexOverlap(const btCollisionShape* s0, const btTransform& t0,
                                  const btCollisionShape* s1, const btTransform& t1) {
    const int k0 = s0->getShapeType();
    const int k1 = s1->getShapeType();
    if (k0 == BOX_SHAPE_PROXYTYPE && k1 == BOX_SHAPE_PROXYTYPE)
        return boxesOverlap(*static_cast<const btBoxShape*>(s0), t0,
                            *static_cast<const btBoxShape*>(s1), t1);
    if (k0 == SPHERE_SHAPE_PROXYTYPE && k1 == SPHERE_SHAPE_PROXYTYPE) {
        const btScalar r = static_cast<const btSphereShape*>(s0)->getRadius() +
                           static_cast<const btSphereShape*>(s1)->getRadius();
        return (t0.getOrigin() - t1.getOrigin()).length2() < r * r;
    }
    if (k0 == SPHERE_SHAPE_PROXYTYPE && k1 == BOX_SHAPE_PROXYTYPE)
        return sphereOverlapsBox(t0.getOrigin(), static_cast<const btSphereShape*>(s0)->getRadius(),
                                 *static_cast<const btBoxShape*>(s1), t1);
    if (k0 == BOX_SHAPE_PROXYTYPE && k1 == SPHERE_SHAPE_PROXYTYPE)
        return sphereOverlapsBox(t1.getOrigin(), static_cast<const btSphereShape*>(s1)->getRadius(),
                                 *static_cast<const btBoxShape*>(s0), t0);
    const bool boxOrSphere0 = k0 == BOX_SHAPE_PROXYTYPE || k0 == SPHERE_SHAPE_PROXYTYPE;
    const bool boxOrSphere1 = k1 == BOX_SHAPE_PROXYTYPE || k1 == SPHERE_SHAPE_PROXYTYPE;
    if (k0 == CAPSULE_SHAPE_PROXYTYPE && boxOrSphere1)
        return capsuleOverlaps(*static_cast<const btCapsuleShape*>(s0), t0, *s1, t1);
    if (k1 == CAPSULE_SHAPE_PROXYTYPE && boxOrSphere0)
        return capsuleOverlaps(*static_cast<const btCapsuleShape*>(s1), t1, *s0, t0);
    // Others (two capsules, hulls): the distance of the shapes' cores against their margins.
    const auto* c0 = static_cast<const btConvexShape*>(s0);
    const auto* c1 = static_cast<const btConvexShape*>(s1);
    btGjkEpaSolver2::sResults result;
    if (btGjkEpaSolver2::Distance(c0, t0, c1, t1, t1.getOrigin() - t0.getOrigin(), result))
        return result.distance < c0->getMargin() + c1->getMargin();
    if (result.status == btGjkEpaSolver2::sResults::Penetrating) return true;
    return std::nullopt;
}

template <class T>
std::uint32_t putInSlot(std::vector<std::unique_ptr<T>>& slots,
                        std::vector<std::uint32_t>& freeList, std::unique_ptr<T> rec) {
    std::uint32_t s;
    if (!freeList.empty()) {
        s = freeList.back();
        freeList.pop_back();
        slots[s] = std::move(rec);
    } else {
        s = static_cast<std::uint32_t>(slots.size());
        slots.push_back(std::move(rec));
    }
    slots[s]->slot = s;
    return s;
}

// Takes a kept record out of the parked list (its place goes to the last one).
template <class Rec>
std::unique_ptr<Rec> takeParked(std::vector<std::unique_ptr<Rec>>& parked, Rec* rec) {
    const std::size_t i = rec->parkedAt;
    std::unique_ptr<Rec> out = std::move(parked[i]);
    if (i + 1 != parked.size()) {
        parked[i] = std::move(parked.back());
        parked[i]->parkedAt = i;
    }
    parked.pop_back();
    return out;
}

template <class T>
void eraseValue(std::vector<T*>& v, const T* value) {
    v.erase(std::remove(v.begin(), v.end(), value), v.end());
}

}  // namespace

// Pairs of collision objects: the broadphase asks before it keeps a pair.
class OverlapFilter : public btOverlapFilterCallback {
  public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const auto* a = infoOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const auto* b = infoOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) {
            return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
                   (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
        }
        return a->world->pairAllowed(*a, *b);
    }
};

// The constraint solver with its working lists made big enough up front for a fight: a few
// robots, their ragdolls' limbs and joints, the player and what they all touch. Bullet
// empties these lists after every step but keeps their room, so a step that meets more
// contacts than any before it would otherwise grow them in the middle of the level.
class Solver : public btSequentialImpulseConstraintSolver {
  public:
    Solver() {
        constexpr int kBodies = 256;
        constexpr int kContacts = 512;
        constexpr int kJointRows = 256;
        m_tmpSolverBodyPool.reserve(kBodies);
        m_tmpSolverContactConstraintPool.reserve(kContacts);
        m_tmpSolverContactFrictionConstraintPool.reserve(2 * kContacts);
        m_tmpSolverContactRollingFrictionConstraintPool.reserve(kContacts / 8);
        m_tmpSolverNonContactConstraintPool.reserve(kJointRows);
        m_orderTmpConstraintPool.reserve(kContacts);
        m_orderFrictionConstraintPool.reserve(2 * kContacts);
        m_orderNonContactConstraintPool.reserve(kJointRows);
        m_tmpConstraintSizesPool.reserve(kJointRows);
    }
};

// The narrow phase asks each step: layers may have changed, and resting solid pairs skip work.
class Dispatcher : public btCollisionDispatcher {
  public:
    explicit Dispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
        setNearCallback(nearCallback);
    }
    // A pair tested before whose sides have not moved since keeps its last result (contact
    // points and all): trigger volumes resting inside each other cost no test a step. So does
    // a trigger pair that overlapped at its last test when one side's box or sphere still
    // holds the other side's whole bounding box: a collider moving about inside a large
    // volume costs no penetration test a step.
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                             const btDispatcherInfo& info) {
        if (pair.m_algorithm) {
            const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
            const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
            const ObjectInfo* a = infoOf(o0);
            const ObjectInfo* b = infoOf(o1);
            if (a && b && a->world == b->world) {
                if (a->world->restingPair(*a, *b)) return;
                if ((a->trigger || b->trigger) &&
                    (holds(*o0, pair.m_pProxy1->m_aabbMin, pair.m_pProxy1->m_aabbMax) ||
                     holds(*o1, pair.m_pProxy0->m_aabbMin, pair.m_pProxy0->m_aabbMax)) &&
                    overlappedLastTest(pair))
                    return;
                if ((a->trigger || b->trigger) && quickTriggerTest(pair, *o0, *o1, dispatcher))
                    return;
            }
        }
        defaultNearCallback(pair, dispatcher, info);
    }
    // A trigger pair only needs to know whether its two sides overlap, not the contact points
    // Bullet's algorithms work out. For two convex shapes that is answered here; the answer
    // goes into the pair's manifold as one point inside (overlapping) or none. The first test
    // of a pair is Bullet's own, which makes the manifold. False: leave it to Bullet.
    // A body of several colliders (a compound) against a convex volume is answered child by
    // child: one manifold and point for each child inside, as Bullet keeps them.
    static bool quickTriggerTest(btBroadphasePair& pair, const btCollisionObject& o0,
                                 const btCollisionObject& o1, btCollisionDispatcher& dispatcher) {
        const btCollisionShape* s0 = o0.getCollisionShape();
        const btCollisionShape* s1 = o1.getCollisionShape();
        const bool compound0 = s0->isCompound() && s1->isConvex();
        const bool compound1 = s1->isCompound() && s0->isConvex();
        if (!(s0->isConvex() && s1->isConvex()) && !compound0 && !compound1) return false;
        if (!dispatcher.needsCollision(&o0, &o1)) return true;  // as Bullet: no test
        static btManifoldArray manifolds;
        manifolds.resize(0);
        pair.m_algorithm->getAllContactManifolds(manifolds);
        if (manifolds.size() == 0) return false;
        if (!quickTriggerAnswer(o0, o1, manifolds)) {
            // Bullet takes over from a clean slate: no point of this test is left for it.
            for (int k = 0; k < manifolds.size(); ++k) manifolds[k]->clearManifold();
            return false;
        }
        return true;
    }
    static bool quickTriggerAnswer(const btCollisionObject& o0, const btCollisionObject& o1,
                                   btManifoldArray& manifolds) {
        const btCollisionShape* s0 = o0.getCollisionShape();
        const btCollisionShape* s1 = o1.getCollisionShape();
        const bool compound0 = s0->isCompound();
        const bool compound1 = s1->isCompound();
        // Children of the compound side that overlap the other side, or the pair itself (-1).
        static btAlignedObjectArray<int> inside;
        inside.resize(0);
        if (!compound0 && !compound1) {
            if (manifolds.size() != 1) return false;
            const std::optional<bool> overlap =
                convexOverlap(s0, o0.getWorldTransform(), s1, o1.getWorldTransform());
            if (!overlap) return false;
            if (*overlap) inside.push_back(-1);
        } else {
            const btCollisionObject& whole = compound0 ? o0 : o1;
            const btCollisionObject& single = compound0 ? o1 : o0;
            const auto* compound = static_cast<const btCompoundShape*>(whole.getCollisionShape());
            const btCollisionShape* other = single.getCollisionShape();
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                const btCollisionShape* child = compound->getChildShape(i);
                if (!child->isConvex()) return false;
                if (!childPairAllowed(child, other)) continue;
                const std::optional<bool> overlap =
                    convexOverlap(child, whole.getWorldTransform() * compound->getChildTransform(i),
                                  other, single.getWorldTransform());
                if (!overlap) return false;
                if (*overlap) inside.push_back(i);
            }
            if (inside.size() > manifolds.size()) return false;
        }
        for (int k = 0; k < manifolds.size(); ++k) manifolds[k]->clearManifold();
        for (int k = 0; k < inside.size(); ++k) {
            btPersistentManifold& m = *manifolds[k];
            const btVector3 zero(0, 0, 0);
            btManifoldPoint point(zero, zero, btVector3(0, 1, 0), -kContactOffset);
            point.m_positionWorldOnA = m.getBody0()->getWorldTransform().getOrigin();
            point.m_positionWorldOnB = m.getBody1()->getWorldTransform().getOrigin();
            point.m_index0 = point.m_index1 = 0;
            if (inside[k] >= 0) {
                if (m.getBody0()->getCollisionShape()->isCompound())
                    point.m_index0 = inside[k];
                else
                    point.m_index1 = inside[k];
            }
            m.addManifoldPoint(point);
        }
        return true;
    }
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        const ObjectInfo* ia = infoOf(a);
        const ObjectInfo* ib = infoOf(b);
        if (!ia || !ib) return btCollisionDispatcher::needsCollision(a, b);
        if (!a->checkCollideWith(b) || !b->checkCollideWith(a)) return false;
        if (!ia->world->pairAllowed(*ia, *ib)) return false;
        if (ia->trigger || ib->trigger) return true;
        return a->isActive() || b->isActive();
    }
};

WorldImpl::WorldImpl(PhysicsWorld& owner) : gravity(0.0f, -9.81f, 0.0f), owner_(&owner) {
    if (!blockPoolInstalled()) log::warning("physics: Bullet's blocks are not recycled");
    gCalculateCombinedFrictionCallback = averageFriction;
    gCalculateCombinedRestitutionCallback = averageRestitution;
    gCompoundChildShapePairCallback = childPairAllowed;
    gCompoundCompoundChildShapePairCallback = childPairAllowed;

    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<Dispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    filter_ = std::make_unique<OverlapFilter>();
    broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
    solver_ = std::make_unique<Solver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                       solver_.get(), config_.get());
    // Gravity and drag are applied per body before each step (see syncBodies).
    world_->setGravity(btVector3(0, 0, 0));
    // Only moving objects need their boxes refreshed; the world moves the rest itself.
    world_->setForceUpdateAllAabbs(false);
    // The island list grows with the objects in the world: room for a fight up front, so
    // that a step with more bodies than any before it (the whole bullet ring in flight) does
    // not grow it.
    constexpr int kObjectRoom = 1024;
    world_->getSimulationIslandManager()->getUnionFind().allocate(kObjectRoom);
    world_->getSimulationIslandManager()->getUnionFind().reset(0);
    rows_.fill(kAllLayers);
    // Room for a busy level's pairs, so that steady steps do not grow the lists: a fight
    // with a few ragdolls on the floor, each limb touching the floor and its neighbours, and
    // the robots' sensors round the player.
    constexpr std::size_t kPairRoom = 1024;
    for (auto* v : {&previous_, &current_}) v->reserve(kPairRoom);
    raw_.reserve(kPairRoom);
    // Room for the objects of the hit volumes a fight switches off, so that keeping them
    // allocates nothing either.
    spareObjects_.reserve(32);
    events_.reserve(kPairRoom);
    pointsLo_.reserve(4 * kPairRoom);
    pointsHi_.reserve(4 * kPairRoom);
    // Queries fill these on every call; a ray through a crowded fight meets a dozen colliders.
    constexpr std::size_t kQueryRoom = 64;
    rayHits_.reserve(kQueryRoom);
    overlapHits_.reserve(kQueryRoom);
}

WorldImpl::~WorldImpl() {
    for (auto& j : joints_)
        if (j) {
            destroyJoint(*j);
            j->joint->rec_ = nullptr;
            j->joint->world_ = nullptr;
        }
    for (auto& c : colliders_)
        if (c) {
            if (c->object && c->attached) removeFromBullet(*c->object, false);
            c->collider->rec_ = nullptr;
            c->collider->world_ = nullptr;
        }
    for (auto& b : bodies_)
        if (b) {
            if (b->created) removeFromBullet(*b->rb, true);
            b->body->rec_ = nullptr;
            b->body->world_ = nullptr;
        }
    for (auto& c : parkedColliders_) {
        c->collider->parked_ = nullptr;
        c->collider->parkedIn_ = nullptr;
    }
    for (auto& b : parkedBodies_) {
        b->body->parked_ = nullptr;
        b->body->parkedIn_ = nullptr;
    }
    joints_.clear();
    bodies_.clear();
    colliders_.clear();
    world_.reset();
}

// --- Registration ---

void WorldImpl::addCollider(Collider& c) {
    if (c.rec_) return;
    setEngine(&c.engine());
    // Colliders are switched on and off many times a second (hit volumes, pooled bullets): a
    // switched-off collider's record, with its Bullet shape, is kept for it and taken again.
    // Another takes a spare (a removed collider's), preferring one of the last few with the
    // same shape and size, then one without a shape. Only when there is none is a record
    // made, with spares beside it (half as many as there are records, at least
    // kSpareRecords): colliders first switched on in the middle of a level (a dead robot's
    // ragdoll limbs) find spares that the level's building left.
    std::unique_ptr<ColliderRec> rec;
    if (c.parked_ && c.parkedIn_ == this) {
        rec = takeParked(parkedColliders_, c.parked_);
    } else if (const std::size_t n = spareColliders_.size(); n > 0) {
        constexpr std::size_t kSparesLookedAt = 8;
        const std::size_t oldest = n - std::min(n, kSparesLookedAt);
        std::size_t pick = oldest;
        bool matched = false;
        const ShapeKey wanted = currentKey(c, c.object().lossyScale(), false);
        for (std::size_t i = n; i-- > oldest;) {
            const ColliderRec& spare = *spareColliders_[i];
            if (spare.shape && spare.key == wanted) {
                pick = i;
                break;
            }
            if (!spare.shape && !matched) {
                pick = i;
                matched = true;
            }
        }
        std::swap(spareColliders_[pick], spareColliders_.back());
        rec = std::move(spareColliders_.back());
        spareColliders_.pop_back();
    } else {
        rec = std::make_unique<ColliderRec>();
        const std::size_t extra = std::max<std::size_t>(kSpareRecords, collidersMade_ / 2);
        collidersMade_ += 1 + extra;
        // Either list may come to hold every record.
        spareColliders_.reserve(collidersMade_);
        parkedColliders_.reserve(collidersMade_);
        for (std::size_t i = 0; i < extra; ++i)
            spareColliders_.push_back(std::make_unique<ColliderRec>());
    }
    c.parked_ = nullptr;
    c.parkedIn_ = nullptr;
    rec->collider = &c;
    rec->world = this;
    ColliderRec* r = rec.get();
    putInSlot(colliders_, freeColliderSlots_, std::move(rec));
    keepRoom();
    c.rec_ = r;
    c.world_ = this;
    markResolve(*r);
}

void WorldImpl::keepRoom() {
    // The lists that may come to hold every record get room for all of them whenever a record
    // is added, which is while the level is built: a robot's death, which removes and
    // re-resolves a dozen colliders and bodies at once, then grows none of them.
    const std::size_t colliders = colliders_.capacity();
    if (freeColliderSlots_.capacity() < colliders) {
        freeColliderSlots_.reserve(colliders);
        spareColliders_.reserve(colliders);
        parkedColliders_.reserve(colliders);
        resolveList_.reserve(colliders);
    }
    const std::size_t bodies = bodies_.capacity();
    if (freeBodySlots_.capacity() < bodies) {
        freeBodySlots_.reserve(bodies);
        spareBodies_.reserve(bodies);
        parkedBodies_.reserve(bodies);
        newBodies_.reserve(bodies);
        shapeDirtyBodies_.reserve(bodies);
        moved_.reserve(bodies);
    }
}

void WorldImpl::removeCollider(Collider& c, bool keep) {
    ColliderRec* r = c.rec_;
    if (!r) return;
    detach(*r);
    eraseValue(resolveList_, r);
    c.rec_ = nullptr;
    c.world_ = nullptr;
    const std::uint32_t slot = r->slot;
    std::unique_ptr<ColliderRec> spare = std::move(colliders_[slot]);
    ColliderRec kept;
    if (spare->key.shape != Collider::Shape::Mesh) {
        kept.key = spare->key;
        kept.shape = std::move(spare->shape);  // its user pointer is the record still
        kept.volume = spare->volume;
        kept.unitInertia = spare->unitInertia;
    }
    *spare = std::move(kept);
    freeColliderSlots_.push_back(slot);
    if (keep)
        park(c, parkedColliders_, std::move(spare), &ColliderRec::collider);
    else
        spareColliders_.push_back(std::move(spare));
}

template <class Owner, class Rec>
void WorldImpl::park(Owner& owner, std::vector<std::unique_ptr<Rec>>& parked,
                     std::unique_ptr<Rec> rec, Owner* Rec::*back) {
    (*rec).*back = &owner;
    owner.parked_ = rec.get();
    owner.parkedIn_ = this;
    rec->parkedAt = parked.size();
    parked.push_back(std::move(rec));
}

template <class Owner, class Rec>
void WorldImpl::unpark(Owner& owner, std::vector<std::unique_ptr<Rec>>& parked,
                       std::vector<std::unique_ptr<Rec>>& spares, Owner* Rec::*back) {
    if (!owner.parked_ || owner.parkedIn_ != this) return;
    std::unique_ptr<Rec> rec = takeParked(parked, owner.parked_);
    (*rec).*back = nullptr;
    owner.parked_ = nullptr;
    owner.parkedIn_ = nullptr;
    spares.push_back(std::move(rec));
}

void WorldImpl::dropParked(Collider& c) {
    unpark(c, parkedColliders_, spareColliders_, &ColliderRec::collider);
}

void WorldImpl::dropParked(PhysicsBody& b) {
    unpark(b, parkedBodies_, spareBodies_, &BodyRec::body);
}

void WorldImpl::addBody(PhysicsBody& b) {
    if (b.rec_) return;
    setEngine(&b.engine());
    // Pooled objects come and go all the time: their records are reused, a body switched on
    // again taking the one it left.
    std::unique_ptr<BodyRec> rec;
    if (b.parked_ && b.parkedIn_ == this) {
        rec = takeParked(parkedBodies_, b.parked_);
    } else if (!spareBodies_.empty()) {
        rec = std::move(spareBodies_.back());
        spareBodies_.pop_back();
    } else {
        // As for colliders: spares beside the record made.
        auto made = [] {
            auto r = std::make_unique<BodyRec>();
            // Colliders switched on later (a ragdoll's limbs at a robot's death) join these.
            r->solids.reserve(4);
            r->triggers.reserve(4);
            return r;
        };
        rec = made();
        const std::size_t extra = std::max<std::size_t>(kSpareRecords, bodiesMade_ / 2);
        bodiesMade_ += 1 + extra;
        spareBodies_.reserve(bodiesMade_);
        parkedBodies_.reserve(bodiesMade_);
        for (std::size_t i = 0; i < extra; ++i) spareBodies_.push_back(made());
    }
    b.parked_ = nullptr;
    b.parkedIn_ = nullptr;
    rec->body = &b;
    rec->world = this;
    BodyRec* r = rec.get();
    putInSlot(bodies_, freeBodySlots_, std::move(rec));
    keepRoom();
    b.rec_ = r;
    b.world_ = this;
    newBodies_.push_back(r);
    markDirty();
    markJointsOf(nullptr);
}

void WorldImpl::removeBody(PhysicsBody& b, bool keep) {
    BodyRec* r = b.rec_;
    if (!r) return;
    // Joints first: a constraint must not outlive the rigid body it holds.
    for (auto& j : joints_)
        if (j && (j->bodyA == r || j->bodyB == r)) {
            destroyJoint(*j);
            j->dirty = true;
            markDirty();
        }
    if (r->created) {
        b.velocity_ = toVl(r->rb->getLinearVelocity());
        b.angularVelocity_ = toVl(r->rb->getAngularVelocity());
    }
    // Its colliders fall back to the next body up, or become static, at the next flush.
    for (ColliderRec* c : r->triggers) releaseObject(*c);
    for (auto* list : {&r->solids, &r->triggers})
        for (ColliderRec* c : *list) {
            c->attached = false;
            c->owner = nullptr;
            markResolve(*c);
        }
    r->solids.clear();
    r->triggers.clear();
    if (r->created) removeFromBullet(*r->rb, true);
    eraseValue(newBodies_, r);
    eraseValue(shapeDirtyBodies_, r);
    b.rec_ = nullptr;
    b.world_ = nullptr;
    const std::uint32_t slot = r->slot;
    std::unique_ptr<BodyRec> spare = std::move(bodies_[slot]);
    // A fresh record that keeps the room of its lists, and for a body only switched off, its
    // Bullet objects' memory.
    std::vector<ColliderRec*> solids = std::move(spare->solids);
    std::vector<ColliderRec*> triggers = std::move(spare->triggers);
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    if (keep) {
        rb = std::move(spare->rb);
        compound = std::move(spare->compound);
    }
    *spare = BodyRec{};
    spare->solids = std::move(solids);
    spare->triggers = std::move(triggers);
    spare->rb = std::move(rb);
    spare->compound = std::move(compound);
    freeBodySlots_.push_back(slot);
    if (keep)
        park(b, parkedBodies_, std::move(spare), &BodyRec::body);
    else
        spareBodies_.push_back(std::move(spare));
}

void WorldImpl::markResolve(ColliderRec& c) {
    c.needsResolve = true;
    if (!c.queued) {
        c.queued = true;
        resolveList_.push_back(&c);
    }
    markDirty();
}

void WorldImpl::markShapeDirty(BodyRec& b, bool rebuild) {
    b.shapeDirty = true;
    if (rebuild) b.shapeRebuild = true;
    if (!b.shapeQueued) {
        b.shapeQueued = true;
        shapeDirtyBodies_.push_back(&b);
    }
    markDirty();
}

void WorldImpl::markJointsOf(const BodyRec* b) {
    for (auto& j : joints_)
        if (j && !j->built && (!b || j->bodyA == b || j->bodyB == b)) {
            j->dirty = true;
            markDirty();
        }
}

void WorldImpl::regroup(Collider& c) {
    if (c.rec_ && c.world_) c.world_->markResolve(*c.rec_);
}

std::uint64_t WorldImpl::findGroup(const ColliderRec& c, const SceneObject** holder) {
    for (const SceneObject* o = &c.collider->object(); o; o = o->parent())
        for (const auto& comp : o->components()) {
            if (!(comp->kindBits() & kPhysicsKindGroup)) continue;
            auto* g = static_cast<CollisionGroup*>(comp.get());
            if (g->live() && !g->destroyed()) {
                *holder = o;
                return g->id();
            }
        }
    *holder = nullptr;
    return 0;
}

BodyRec* WorldImpl::findOwner(const ColliderRec& c) const {
    for (const SceneObject* o = &c.collider->object(); o; o = o->parent())
        for (const auto& comp : o->components()) {
            if (!(comp->kindBits() & kPhysicsKindBody)) continue;
            auto* pb = static_cast<PhysicsBody*>(comp.get());
            if (pb->rec_ && pb->world_ == this && !pb->destroyed()) return pb->rec_;
        }
    return nullptr;
}

void WorldImpl::recordChain(ColliderRec& c, const SceneObject* groupHolder) {
    // Without a group the chain runs to the root: moving under a grouped object joins that
    // group. With one it ends at the higher of the group's and the owner's objects.
    const SceneObject* stop = nullptr;
    if (groupHolder) {
        const SceneObject* ownerObject = c.owner ? &c.owner->body->object() : nullptr;
        stop = ownerObject && groupHolder->isChildOf(ownerObject) ? ownerObject : groupHolder;
    }
    const SceneObject* o = &c.collider->object();
    c.chainLength = 0;
    c.chainTooDeep = false;
    if (o == stop) return;
    for (;;) {
        if (c.chainLength == kMaxChain) {
            c.chainTooDeep = true;
            return;
        }
        const SceneObject* p = o->parent();
        c.chain[c.chainLength++] = p;
        if (!p || p == stop) return;
        o = p;
    }
}

bool WorldImpl::chainChanged(const ColliderRec& c) const {
    if (c.chainTooDeep) return true;
    const SceneObject* o = &c.collider->object();
    for (int i = 0; i < c.chainLength; ++i) {
        const SceneObject* p = o->parent();
        if (p != c.chain[i]) return true;
        o = p;
    }
    return false;
}

void WorldImpl::resolve(ColliderRec& c) {
    c.needsResolve = false;
    Collider& col = *c.collider;
    BodyRec* owner = findOwner(c);
    const bool trigger = col.isTrigger;
    const SceneObject* groupHolder = nullptr;
    const std::uint64_t group = findGroup(c, &groupHolder);
    if (c.attached && owner == c.owner && trigger == c.trigger && group == c.group) {
        recordChain(c, groupHolder);
        return;
    }
    detach(c);
    c.owner = owner;
    c.idleStamp = 0;  // other targets, perhaps
    c.trigger = trigger;
    c.group = group;
    c.layer = col.object().layer();
    c.serial = nextSerial_++;
    useLayer(c.layer);
    c.poseVersion = col.object().poseVersion();
    const bool solidOnBody = owner && !trigger;
    buildShape(c, solidOnBody);
    c.attached = true;
    // A static collider rests until its object moves; the scene says when.
    if (!owner && engine_) {
        if (moveWatcher_ < 0) moveWatcher_ = engine_->scene().addMoveWatcher();
        if (moveWatcher_ >= 0) col.object().watchPose(moveWatcher_);
    }
    if (solidOnBody) {
        c.local = localToOwner(c);
        owner->solids.push_back(&c);
        markShapeDirty(*owner);
    } else {
        setupSeparateObject(c);
        if (owner) owner->triggers.push_back(&c);
    }
    recordChain(c, groupHolder);
}

void WorldImpl::detach(ColliderRec& c) {
    if (!c.attached) return;
    c.attached = false;
    releaseObject(c);
    if (BodyRec* owner = c.owner) {
        if (c.trigger) {
            eraseValue(owner->triggers, &c);
        } else {
            eraseValue(owner->solids, &c);
            // The body's shape may point at this collider's shape: rebuild it now.
            if (owner->created) rebuildBodyShape(*owner);
        }
    }
    c.owner = nullptr;
}

// --- Bullet objects ---

void WorldImpl::addToBullet(btCollisionObject& o, bool rigid) {
    const int group = btBroadphaseProxy::DefaultFilter;
    const int mask = btBroadphaseProxy::AllFilter;
    if (rigid) {
        world_->addRigidBody(static_cast<btRigidBody*>(&o), group, mask);
    } else if (o.isStaticObject()) {
        // Static geometry goes into the broadphase only, not the world's list of objects:
        // Bullet's passes over that list each step (activation, kinematic state, boxes) then
        // never visit what cannot move. Pairs, queries and box updates go by the broadphase.
        o.setWorldArrayIndex(-1);
        if (holdStatics_) {
            // Set up during a flush: goes in with the others at its end.
            o.setBroadphaseHandle(nullptr);
            pendingStatics_.push_back(&o);
            return;
        }
        btVector3 mn, mx;
        o.getCollisionShape()->getAabb(o.getWorldTransform(), mn, mx);
        o.setBroadphaseHandle(broadphase_->createProxy(
            mn, mx, o.getCollisionShape()->getShapeType(), &o, group, mask, dispatcher_.get()));
    } else {
        world_->addCollisionObject(&o, group, mask);
    }
}

void WorldImpl::removeFromBullet(btCollisionObject& o, bool rigid) {
    if (rigid) {
        world_->removeRigidBody(static_cast<btRigidBody*>(&o));
    } else if (o.getWorldArrayIndex() < 0) {
        if (btBroadphaseProxy* proxy = o.getBroadphaseHandle()) {
            broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(proxy, dispatcher_.get());
            broadphase_->destroyProxy(proxy, dispatcher_.get());
            o.setBroadphaseHandle(nullptr);
        } else {
            eraseValue(pendingStatics_, &o);
        }
    } else {
        world_->removeCollisionObject(&o);
    }
}

btTransform WorldImpl::worldTransform(const ColliderRec& c) const {
    const SceneObject& o = c.collider->object();
    return poseOf(o.transformPoint(c.key.center), o.rotation());
}

btTransform WorldImpl::localToOwner(const ColliderRec& c) const {
    const SceneObject& bodyObject = c.owner->body->object();
    const SceneObject& own = c.collider->object();
    if (&own == &bodyObject)
        return btTransform(btQuaternion::getIdentity(),
                           toBt(Vec3::scale(c.key.center, own.lossyScale())));
    const btTransform bodyPose = poseOf(bodyObject.position(), bodyObject.rotation());
    return bodyPose.inverse() * worldTransform(c);
}

void WorldImpl::applyMaterial(ColliderRec& c, btCollisionObject& o) {
    const Collider& col = *c.collider;
    c.friction = col.friction;
    c.bounciness = col.bounciness;
    const float f = std::isfinite(col.friction) ? std::clamp(col.friction, 0.0f, 10.0f) : 0.6f;
    const float b = std::isfinite(col.bounciness) ? std::clamp(col.bounciness, 0.0f, 1.0f) : 0.0f;
    o.setFriction(f);
    o.setRestitution(b);
}

void WorldImpl::setupSeparateObject(ColliderRec& c) {
    if (!c.shape) return;
    if (spareObjects_.empty()) {
        c.object = std::make_unique<btCollisionObject>();
    } else {
        // A fresh object in the memory of one used before.
        c.object = std::move(spareObjects_.back());
        spareObjects_.pop_back();
        std::destroy_at(c.object.get());
        std::construct_at(c.object.get());
    }
    c.object->setCollisionShape(c.shape.get());
    c.info = ObjectInfo{};
    c.info.world = this;
    c.info.owner = c.owner;
    c.info.collider = &c;
    c.info.layerBits = 1u << c.layer;
    c.info.group = c.group;
    c.info.trigger = c.trigger;
    c.object->setUserPointer(&c.info);
    int flags =
        c.owner ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    c.object->setCollisionFlags(flags);
    applyMaterial(c, *c.object);
    c.object->setWorldTransform(worldTransform(c));
    // Objects on a body follow it every step; static ones rest until the game moves them.
    c.object->forceActivationState(c.owner ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    addToBullet(*c.object, false);
}

void WorldImpl::releaseObject(ColliderRec& c) {
    if (!c.object) return;
    removeFromBullet(*c.object, false);
    spareObjects_.push_back(std::move(c.object));
}

void WorldImpl::placeSeparateObject(ColliderRec& c) {
    if (!c.object) return;
    markMoved(c.info);
    c.object->setWorldTransform(worldTransform(c));
    // One waiting to go into the broadphase gets its box there.
    if (c.object->getBroadphaseHandle()) world_->updateSingleAabb(c.object.get());
}

void WorldImpl::addPendingStatics() {
    if (!holdStatics_) return;
    holdStatics_ = false;
    if (pendingStatics_.size() < kBulkStatics) {
        for (btCollisionObject* o : pendingStatics_) addToBullet(*o, false);
    } else {
        addStaticProxies(*broadphase_, pendingStatics_);
    }
    pendingStatics_.clear();
}

void WorldImpl::createRigidBody(BodyRec& b) {
    PhysicsBody& pb = *b.body;
    const SceneObject& o = pb.object();
    // A body switched on again makes its Bullet objects anew in the memory of its last ones.
    if (b.compound) {
        std::destroy_at(b.compound.get());
        std::construct_at(b.compound.get(), false, 0);
    } else {
        b.compound = std::make_unique<btCompoundShape>(false, 0);
    }
    b.mass = std::isfinite(pb.mass) && pb.mass > 0.0f ? pb.mass : 1.0f;
    btRigidBody::btRigidBodyConstructionInfo ci(b.mass, nullptr, b.compound.get(),
                                                btVector3(1, 1, 1) * (0.1f * b.mass));
    ci.m_linearDamping = 0.0f;
    ci.m_angularDamping = 0.0f;
    // Bullet's own sleep limits (0.8 m/s) would stop a slowly walking body.
    ci.m_linearSleepingThreshold = 0.05f;
    ci.m_angularSleepingThreshold = 0.05f;
    ci.m_startWorldTransform = poseOf(o.position(), o.rotation());
    if (b.rb) {
        std::destroy_at(b.rb.get());
        std::construct_at(b.rb.get(), ci);
    } else {
        b.rb = std::make_unique<btRigidBody>(ci);
    }
    b.info = ObjectInfo{};
    b.info.world = this;
    b.info.owner = &b;
    b.info.body = &b;
    b.rb->setUserPointer(&b.info);
    b.localInertia = btVector3(1, 1, 1) * 0.1f;
    b.writtenPosition = o.position();
    b.writtenRotation = o.rotation();
    b.poseVersion = o.poseVersion();
    b.kinematic = false;
    if (pb.isKinematic) {
        applyKinematic(b, true);
    } else {
        b.rb->setLinearVelocity(toBt(pb.velocity_));
        b.rb->setAngularVelocity(toBt(pb.angularVelocity_));
    }
    applyConstraints(b);
    addToBullet(*b.rb, true);
    b.created = true;
    markShapeDirty(b);
    markJointsOf(&b);
}

void WorldImpl::rebuildBodyShape(BodyRec& b) {
    b.shapeDirty = false;
    b.shapeRebuild = false;
    if (!b.created) return;
    ++bodyRebuilds_;
    btRigidBody& rb = *b.rb;
    removeFromBullet(rb, true);
    for (ColliderRec* c : b.solids)
        if (c->rebuildShape) {
            c->rebuildShape = false;
            buildShape(*c, true);
            c->local = localToOwner(*c);
        }

    int withShape = 0;
    ColliderRec* single = nullptr;
    std::uint32_t bits = 0;
    // The body is in a group when all its shapes are; shapes of several groups make none.
    std::uint64_t group = 0;
    bool mixed = false;
    for (ColliderRec* c : b.solids) {
        bits |= 1u << c->layer;
        if (c->shape) {
            if (withShape == 0) group = c->group;
            mixed = mixed || c->group != group;
            ++withShape;
            single = c;
        }
    }
    std::unique_ptr<btCompoundShape> compound;
    btCollisionShape* shape = nullptr;
    if (withShape == 1 && isIdentity(single->local)) {
        shape = single->shape.get();
    } else {
        compound = std::make_unique<btCompoundShape>(false, withShape);
        for (ColliderRec* c : b.solids)
            if (c->shape) compound->addChildShape(c->local, c->shape.get());
        shape = compound.get();
    }
    rb.setCollisionShape(shape);
    b.compound = std::move(compound);
    b.info.layerBits = withShape > 0 ? bits : 0;
    b.info.group = mixed ? 0 : group;

    // The first solid collider's material stands for the whole body.
    for (ColliderRec* c : b.solids)
        if (c->shape) {
            applyMaterial(*c, rb);
            break;
        }
    updateMassProperties(b);
    applyCcd(b);
    addToBullet(rb, true);
    if (b.dynamic()) rb.activate(true);
}

bool WorldImpl::refreshBodyShape(BodyRec& b) {
    if (!b.created) return false;
    btRigidBody& rb = *b.rb;
    btCollisionShape* shape = rb.getCollisionShape();
    int withShape = 0;
    ColliderRec* single = nullptr;
    for (ColliderRec* c : b.solids)
        if (c->shape) {
            ++withShape;
            single = c;
        }
    if (b.compound && shape == b.compound.get()) {
        btCompoundShape& compound = *b.compound;
        // A lone child back at the origin stays in the compound: the next crouch needs it.
        if (compound.getNumChildShapes() != withShape) return false;
        int i = 0;
        for (ColliderRec* c : b.solids) {
            if (!c->shape) continue;
            if (compound.getChildShape(i) != c->shape.get()) return false;
            compound.updateChildTransform(i, c->local, false);
            ++i;
        }
        compound.recalculateLocalAabb();
    } else if (withShape != 1 || shape != single->shape.get() || !isIdentity(single->local)) {
        return false;
    }
    b.shapeDirty = false;
    markMoved(b.info);
    updateMassProperties(b);
    applyCcd(b);
    world_->updateSingleAabb(&rb);
    if (b.dynamic()) rb.activate(true);
    return true;
}

void WorldImpl::updateMassProperties(BodyRec& b) {
    // Inertia about the body's origin from the solid colliders, mass spread by volume; the
    // diagonal of the summed tensor is what Bullet takes.
    float total = 0.0f;
    for (const ColliderRec* c : b.solids)
        if (c->shape) total += c->volume;
    btMatrix3x3 sum(0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (total > 0.0f) {
        for (const ColliderRec* c : b.solids) {
            if (!c->shape) continue;
            const float share = c->volume / total;
            const btMatrix3x3 r(c->local.getRotation());
            btMatrix3x3 local = btMatrix3x3::getIdentity().scaled(toBt(c->unitInertia) * share);
            btMatrix3x3 rotated = r * local * r.transpose();
            const btVector3 d = c->local.getOrigin();
            const float d2 = d.length2();
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    rotated[i][j] += share * ((i == j ? d2 : 0.0f) - d[i] * d[j]);
            sum = sum + rotated;
        }
    }
    btVector3 unit(sum[0][0], sum[1][1], sum[2][2]);
    if (!(unit.x() > 1e-9f && unit.y() > 1e-9f && unit.z() > 1e-9f))
        unit = btVector3(0.1f, 0.1f, 0.1f);
    b.localInertia = unit;
    if (b.dynamic()) {
        b.rb->setMassProps(b.mass, unit * b.mass);
        b.rb->updateInertiaTensor();
    }
}

void WorldImpl::applyKinematic(BodyRec& b, bool kinematic) {
    btRigidBody& rb = *b.rb;
    markMoved(b.info);
    // The body stays in the world: it is a moving body on both sides of the switch (a
    // kinematic one is not static), so only its pairs' cached contacts are dropped, as taking
    // it out and back would; leaving the broadphase would make a new proxy, on the heap.
    const bool inBullet = b.created;
    if (inBullet && rb.getBroadphaseHandle())
        broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(rb.getBroadphaseHandle(),
                                                                   dispatcher_.get());
    b.kinematic = kinematic;
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    if (kinematic) {
        rb.setMassProps(0.0f, btVector3(0, 0, 0));
        rb.setCollisionFlags((rb.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                             btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.forceActivationState(DISABLE_DEACTIVATION);
        // No velocity spike from where the body was to where it is now.
        rb.setInterpolationWorldTransform(rb.getWorldTransform());
    } else {
        rb.setCollisionFlags(rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                        btCollisionObject::CF_STATIC_OBJECT));
        rb.setMassProps(b.mass, b.localInertia * b.mass);
        rb.updateInertiaTensor();
        rb.forceActivationState(ACTIVE_TAG);
        rb.setDeactivationTime(0.0f);
    }
    if (kinematic) {
        b.body->pending_ = {};
        b.hasPendingVelocity = false;
    }
    if (!kinematic && b.hasPendingVelocity) {
        rb.setLinearVelocity(b.pendingVelocity * rb.getLinearFactor());
        b.hasPendingVelocity = false;
    }
}

void WorldImpl::applyConstraints(BodyRec& b) {
    const BodyConstraints k = b.body->constraints;
    b.constraints = k;
    auto factor = [k](BodyConstraints flag) { return hasConstraint(k, flag) ? 0.0f : 1.0f; };
    const btVector3 lin(factor(BodyConstraints::FreezePositionX),
                        factor(BodyConstraints::FreezePositionY),
                        factor(BodyConstraints::FreezePositionZ));
    const btVector3 ang(factor(BodyConstraints::FreezeRotationX),
                        factor(BodyConstraints::FreezeRotationY),
                        factor(BodyConstraints::FreezeRotationZ));
    b.rb->setLinearFactor(lin);
    b.rb->setAngularFactor(ang);
    b.rb->setLinearVelocity(b.rb->getLinearVelocity() * lin);
    b.rb->setAngularVelocity(b.rb->getAngularVelocity() * ang);
}

void WorldImpl::applyCcd(BodyRec& b) {
    b.ccd = b.body->continuousCollision;
    if (!b.ccd) {
        b.rb->setCcdMotionThreshold(0.0f);
        b.rb->setCcdSweptSphereRadius(0.0f);
        return;
    }
    // The swept sphere must fit inside the body; its size sets when sweeping starts.
    float smallest = 0.05f;
    if (!b.solids.empty()) {
        btVector3 mn, mx;
        b.rb->getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
        const btVector3 e = (mx - mn) * 0.5f;
        smallest = std::max(0.005f, std::min({e.x(), e.y(), e.z()}));
    }
    b.rb->setCcdMotionThreshold(smallest * 0.5f);
    b.rb->setCcdSweptSphereRadius(smallest * 0.8f);
}

// --- Layer rows ---

void WorldImpl::computeAllRows() {
    if (!engine_) return;
    const LayerTable& t = engine_->layers();
    for (int a = 0; a < kLayerCount; ++a) {
        std::uint32_t row = 0;
        for (int b = 0; b < kLayerCount; ++b)
            if (t.collide(a, b)) row |= 1u << b;
        rows_[a] = row;
    }
}

void WorldImpl::useLayer(int layer) {
    const std::uint32_t bit = 1u << layer;
    if (usedLayers_ & bit) return;
    // Settle any change of the table for the layers in use before reading it afresh.
    refreshLayerRows();
    usedLayers_ |= bit;
    computeAllRows();
}

void WorldImpl::refreshLayerRows() {
    if (!engine_ || !usedLayers_) return;
    const LayerTable& t = engine_->layers();
    bool changed = false;
    for (std::uint32_t la = usedLayers_; la && !changed; la &= la - 1) {
        const int a = __builtin_ctz(la);
        for (std::uint32_t lb = usedLayers_; lb; lb &= lb - 1) {
            const int b = __builtin_ctz(lb);
            if (t.collide(a, b) != layersCollide(a, b)) {
                changed = true;
                break;
            }
        }
    }
    if (!changed) return;
    computeAllRows();
    refilterAll();
}

void WorldImpl::refilterAll() {
    // Pairs are kept or dropped when they form: put every object back in so that the
    // broadphase forms them again under the new rules.
    for (auto& b : bodies_)
        if (b && b->created) {
            removeFromBullet(*b->rb, true);
            addToBullet(*b->rb, true);
        }
    for (auto& c : colliders_)
        if (c && c->object && c->attached) {
            removeFromBullet(*c->object, false);
            addToBullet(*c->object, false);
        }
}

bool WorldImpl::layersMeet(std::uint32_t a, std::uint32_t b) const {
    for (; a; a &= a - 1)
        if (rows_[__builtin_ctz(a)] & b) return true;
    return false;
}

bool WorldImpl::restingPair(const ObjectInfo& a, const ObjectInfo& b) const {
    const std::uint64_t step = steps_ + 1;  // the step being simulated
    for (const ObjectInfo* i : {&a, &b}) {
        if (i->movedForStep >= step) return false;
        if (i->owner && i->owner->dynamic() && i->owner->rb && i->owner->rb->isActive())
            return false;
    }
    return true;
}

bool WorldImpl::pairAllowed(const ObjectInfo& a, const ObjectInfo& b) const {
    if (a.owner && a.owner == b.owner) return false;
    if (a.group != 0 && a.group == b.group) return false;
    if (!a.owner && !b.owner) return false;
    if (!a.trigger && !b.trigger) {
        const bool dynamicA = a.owner && a.owner->dynamic();
        const bool dynamicB = b.owner && b.owner->dynamic();
        if (!dynamicA && !dynamicB) return false;
    }
    return layersMeet(a.layerBits, b.layerBits);
}

ColliderRec* WorldImpl::colliderOf(const btCollisionObject* obj, int childIndex) const {
    const ObjectInfo* info = infoOf(obj);
    if (!info || info->world != this) return nullptr;
    if (info->collider) return info->collider;
    const btCollisionShape* shape = obj->getCollisionShape();
    if (shape->isCompound()) {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return nullptr;
        return static_cast<ColliderRec*>(compound->getChildShape(childIndex)->getUserPointer());
    }
    return static_cast<ColliderRec*>(shape->getUserPointer());
}

// --- Flush ---

void WorldImpl::flush() {
    if (!dirty_) return;
    dirty_ = false;
    // New bodies first, so that the colliders below them find them.
    for (std::size_t i = 0; i < newBodies_.size(); ++i) {
        BodyRec* b = newBodies_[i];
        createRigidBody(*b);
        b->body->object().forEachComponentInChildren<Collider>([this](Collider& c) {
            if (c.rec_ && c.world_ == this) markResolve(*c.rec_);
        });
    }
    newBodies_.clear();
    // A level's worth of colliders: their static objects go into the broadphase together.
    holdStatics_ = resolveList_.size() >= kBulkStatics;
    for (std::size_t i = 0; i < resolveList_.size(); ++i) {
        ColliderRec* c = resolveList_[i];
        c->queued = false;
        if (c->needsResolve) resolve(*c);
    }
    resolveList_.clear();
    for (std::size_t i = 0; i < shapeDirtyBodies_.size(); ++i) {
        BodyRec* b = shapeDirtyBodies_[i];
        b->shapeQueued = false;
        if (b->shapeDirty && (b->shapeRebuild || !refreshBodyShape(*b))) rebuildBodyShape(*b);
    }
    shapeDirtyBodies_.clear();
    for (auto& j : joints_)
        if (j && j->dirty) buildJoint(*j);
    addPendingStatics();
    dirty_ = false;
}

void WorldImpl::onSceneUnloaded() {
    previous_.clear();
    flush();
}

PhysicsWorld::Stats WorldImpl::stats() const {
    PhysicsWorld::Stats s;
    for (const auto& b : bodies_)
        if (b) ++s.bodies;
    for (const auto& c : colliders_)
        if (c) ++s.colliders;
    for (const auto& j : joints_)
        if (j && j->built) ++s.joints;
    s.triggerPairs = triggerPairs_;
    s.contactPairs = contactPairs_;
    s.broadphasePairs = broadphase_->getOverlappingPairCache()->getNumOverlappingPairs();
    s.steps = steps_;
    s.shapesBuilt = shapesBuilt;
    s.bodyRebuilds = bodyRebuilds_;
    return s;
}

ColliderRec* WorldImpl::live(std::uint32_t slot, std::uint64_t serial) const {
    if (slot >= colliders_.size()) return nullptr;
    ColliderRec* c = colliders_[slot].get();
    return c && c->attached && c->serial == serial ? c : nullptr;
}

}  // namespace physics_detail
}  // namespace vl
