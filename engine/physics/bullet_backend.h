// The Bullet side of the physics world. Private to engine/physics: only its .cpp files include
// this header (game code cannot, it has no Bullet include path).
//
// Layout in Bullet:
//   - each physics body is one btRigidBody whose shape is its only solid collider (when that
//     collider sits at the body's origin) or a compound of all of them;
//   - each static collider and each trigger volume is a btCollisionObject of its own; a trigger
//     on a body is moved to its scene object's pose after every step, so it follows exactly;
//   - every collision object's user pointer is an ObjectInfo, every collider shape's user pointer
//     its ColliderRec; the overlap filter and the dispatcher decide pairs from those.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/layers.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_world.h"

namespace vl::physics_detail {

inline btVector3 toBt(const Vec3& v) {
    return btVector3(v.x, v.y, v.z);
}
inline Vec3 toVl(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(const Quat& q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Quat toVl(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
inline btTransform poseOf(const Vec3& p, const Quat& q) {
    return btTransform(toBt(q), toBt(p));
}

// Solid contacts count from this separation (metres) down; trigger overlaps need real overlap.
constexpr float kContactOffset = 0.01f;
// Spare records made at least beside a new one (see WorldImpl::addCollider).
constexpr std::size_t kSpareRecords = 16;
// Objects nested deeper than this below the top of their chain (see ColliderRec::chain) are
// re-resolved on every pose change.
constexpr int kMaxChain = 16;

// What a Bullet collision object stands for (its user pointer).
struct ObjectInfo {
    WorldImpl* world = nullptr;
    BodyRec* owner = nullptr;         // the body it moves with; null for static geometry
    BodyRec* body = nullptr;          // set when the object is that body's rigid shape
    ColliderRec* collider = nullptr;  // set when the object is a single collider
    std::uint32_t layerBits = 0;      // layers of the colliders it holds
    // The collision group of what it holds (CollisionGroup::id); 0: none. Two objects of one
    // group never pair.
    std::uint64_t group = 0;
    bool trigger = false;
    // The step whose collision tests are the first to see where the object is now: set when
    // the engine places it (a dynamic body that is awake counts as moving every step).
    std::uint64_t movedForStep = 0;
};

// The collider values a shape was built from; a difference means a rebuild.
struct ShapeKey {
    Collider::Shape shape = Collider::Shape::Box;
    Vec3 center;
    Vec3 size;
    float radius = 0.0f;
    float height = 0.0f;
    int direction = 1;
    bool hull = false;
    std::uint64_t meshVersion = 0;
    Vec3 scale{1, 1, 1};
    bool operator==(const ShapeKey&) const = default;
};

struct ColliderRec {
    Collider* collider = nullptr;
    WorldImpl* world = nullptr;
    std::uint32_t slot = 0;
    std::uint64_t serial = 0;  // identity in the world; new each time it is (re)attached
    BodyRec* owner = nullptr;
    bool attached = false;
    bool needsResolve = true;
    bool queued = false;        // in the world's resolve list
    bool rebuildShape = false;  // solid on a body: shape to rebuild with the body's
    bool warned = false;        // a bad value was reported already
    bool trigger = false;
    int layer = 0;
    std::uint64_t group = 0;  // CollisionGroup::id of the nearest live group above; 0: none
    std::uint64_t poseVersion = 0;
    // Event kinds (Component::kIdle* bits) that no component of the collider's object or its
    // body's object handles, as found when the scene's componentsAdded() was idleStamp - 1
    // (0: not worked out): such events are not sent at all.
    std::uint8_t idleTargets = 0;
    std::uint64_t idleStamp = 0;
    std::size_t parkedAt = 0;  // index in the world's parked records while parked

    ShapeKey key;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> meshArrays;
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
    float volume = 0.0f;  // m^3 of the scaled shape, for the body's mass spread
    Vec3 unitInertia;     // principal inertia per kg about the shape centre, shape axes

    // A static collider or a trigger has a Bullet object of its own.
    std::unique_ptr<btCollisionObject> object;
    ObjectInfo info;
    float friction = -1.0f;
    float bounciness = -1.0f;

    // Pose of the shape relative to the owner body's origin (solid colliders of a body).
    btTransform local = btTransform::getIdentity();

    // Ancestors from the collider's object up to the higher of the owner's object and the
    // group's object (or to the root when there is no group): a change among them may change
    // the owner or the group.
    std::array<const SceneObject*, kMaxChain> chain{};
    int chainLength = 0;
    bool chainTooDeep = false;
};

struct BodyRec {
    PhysicsBody* body = nullptr;
    WorldImpl* world = nullptr;
    std::uint32_t slot = 0;
    std::size_t parkedAt = 0;  // index in the world's parked records while parked
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;  // when the shape is not a single collider's
    ObjectInfo info;
    std::vector<ColliderRec*> solids;  // in serial order: the compound's child order
    std::vector<ColliderRec*> triggers;
    bool created = false;  // rigid body made and in Bullet
    bool shapeDirty = true;
    bool shapeRebuild = true;  // the set or layout of shapes changed, not just sizes and poses
    bool shapeQueued = false;
    bool warned = false;

    // Settings as last applied.
    float mass = 1.0f;
    bool kinematic = false;
    BodyConstraints constraints = BodyConstraints::None;
    bool ccd = false;
    btVector3 localInertia{1, 1, 1};

    std::uint64_t poseVersion = 0;
    Vec3 writtenPosition;
    Quat writtenRotation;
    bool hasMovePosition = false;
    bool hasMoveRotation = false;
    Vec3 movePosition;
    Quat moveRotation;
    btVector3 stepVelocity{0, 0, 0};  // linear velocity going into the last step
    // A velocity given after the game switched the body back to physics but before the
    // step applied the switch; it becomes the body's velocity then.
    bool hasPendingVelocity = false;
    btVector3 pendingVelocity{0, 0, 0};

    bool dynamic() const { return !kinematic; }
};

struct JointRec {
    Joint* joint = nullptr;
    WorldImpl* world = nullptr;
    std::uint32_t slot = 0;
    BodyRec* bodyA = nullptr;
    BodyRec* bodyB = nullptr;  // null: the world
    std::unique_ptr<btTypedConstraint> constraint;
    bool built = false;
    bool dirty = true;
    bool warned = false;
    // Anchors in the bodies' frames (B's is a world point without a body).
    btVector3 pivotA{0, 0, 0};
    btVector3 pivotB{0, 0, 0};

    // Values the joint was built from.
    PhysicsBody* connected = nullptr;
    Vec3 anchor, connectedAnchor, axis, swingAxis;
    float a = 0, b = 0, c = 0;
    bool flag = false;
    bool enableCollision = false;
    bool autoConfigure = true;
};

class Dispatcher;
class OverlapFilter;

struct RayHitRecord {
    ColliderRec* collider;
    float fraction;
    btVector3 normal;
};

class WorldImpl {
  public:
    explicit WorldImpl(PhysicsWorld& owner);
    ~WorldImpl();

    PhysicsWorld& owner() { return *owner_; }
    void setEngine(Engine* engine) {
        if (!engine_) engine_ = engine;
    }
    Vec3 gravity;

    // --- Registration (from the components) ---
    void addCollider(Collider& c);
    // Room in the bookkeeping lists for every record there is.
    void keepRoom();
    // park: the collider is only switched off; its record is kept for it (see addCollider).
    void removeCollider(Collider& c, bool park = false);
    void addBody(PhysicsBody& b);
    void removeBody(PhysicsBody& b, bool park = false);
    // A switched-off collider or body is going away: its kept record becomes a spare.
    void dropParked(Collider& c);
    void dropParked(PhysicsBody& b);
    void addJoint(Joint& j);
    void removeJoint(Joint& j);
    // A group above the collider came, went or was switched: its group is looked at again.
    static void regroup(Collider& c);

    // --- Body state ---
    Vec3 velocity(const BodyRec& b) const;
    void setVelocity(BodyRec& b, const Vec3& v);
    Vec3 angularVelocity(const BodyRec& b) const;
    void setAngularVelocity(BodyRec& b, const Vec3& w);
    Vec3 position(const BodyRec& b) const;
    Quat rotation(const BodyRec& b) const;
    void sleep(BodyRec& b);
    void wakeUp(BodyRec& b);
    bool isSleeping(const BodyRec& b) const;
    // Nearest point of the body's solid colliders to p (its origin without any).
    Vec3 closestPointOnBody(const BodyRec& b, const Vec3& p) const;
    btVector3 inverseInertiaTimes(const BodyRec& b, const btVector3& v) const;

    // --- Colliders ---
    Bounds bounds(const ColliderRec& c) const;
    btTransform worldTransform(const ColliderRec& c) const;

    // --- Joints ---
    Vec3 worldAnchor(const JointRec& j) const;
    Vec3 worldConnectedAnchor(const JointRec& j) const;

    // --- Stepping ---
    void step(float dt);
    // Brings pending registrations and changes into Bullet.
    void flush();
    void onSceneUnloaded();

    // --- Queries ---
    std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& dir, float maxDistance,
                                      std::uint32_t mask, QueryTriggers triggers);
    int raycastAll(const Vec3& origin, const Vec3& dir, float maxDistance,
                   std::vector<RaycastHit>& out, std::uint32_t mask, QueryTriggers triggers);
    std::optional<RaycastHit> sphereCast(const Vec3& origin, float radius, const Vec3& dir,
                                         float maxDistance, std::uint32_t mask,
                                         QueryTriggers triggers);
    int overlap(btCollisionShape& shape, const btTransform& pose, std::uint32_t mask,
                QueryTriggers triggers, std::vector<Collider*>& out);

    // --- Pair rules ---
    // Whether a pair's last collision test still holds this step: neither side moved since.
    bool restingPair(const ObjectInfo& a, const ObjectInfo& b) const;
    // Marks the object as placed anew for the coming step.
    void markMoved(ObjectInfo& info) const { info.movedForStep = steps_ + 1; }
    bool pairAllowed(const ObjectInfo& a, const ObjectInfo& b) const;
    bool layersMeet(std::uint32_t a, std::uint32_t b) const;
    bool layersCollide(int a, int b) const { return (rows_[a] >> b) & 1u; }
    // Two colliders may pair: their layers collide and they are not of one group.
    bool collidersMeet(const ColliderRec& a, const ColliderRec& b) const {
        return layersCollide(a.layer, b.layer) && (a.group == 0 || a.group != b.group);
    }
    // The collider a contact or hit on obj belongs to (childIndex: compound child).
    ColliderRec* colliderOf(const btCollisionObject* obj, int childIndex) const;
    // Whether p lies inside the collider's shape (convex shapes only).
    bool contains(const ColliderRec& c, const btVector3& p) const;

    PhysicsWorld::Stats stats() const;

  private:
    struct PairKey {
        std::uint64_t lo = 0, hi = 0;  // serials, lo < hi
        std::uint32_t slotLo = 0, slotHi = 0;
        bool trigger = false;
        // Orders trigger pairs before contact pairs, then by serials.
        bool operator<(const PairKey& o) const {
            if (trigger != o.trigger) return trigger;
            if (lo != o.lo) return lo < o.lo;
            return hi < o.hi;
        }
        bool sameAs(const PairKey& o) const {
            return trigger == o.trigger && lo == o.lo && hi == o.hi;
        }
    };
    struct RawPair {
        PairKey key;
        const btPersistentManifold* manifold = nullptr;
        bool loIsBody0 = true;
        int order = 0;  // index among the dispatcher's manifolds
    };
    enum class Phase : std::uint8_t { Enter, Stay, Exit };
    struct Event {
        PairKey key;
        Phase phase = Phase::Enter;
        std::uint32_t pointsBegin = 0, pointsCount = 0;
        Vec3 impulseLo;   // on the lo side
        Vec3 velocityLo;  // lo's velocity minus hi's
    };

    // Registration helpers.
    // Keeps the record of a switched-off collider or body for it.
    template <class Owner, class Rec>
    void park(Owner& owner, std::vector<std::unique_ptr<Rec>>& parked, std::unique_ptr<Rec> rec,
              Owner* Rec::*back);
    // The kept record of a switched-off collider or body that goes away becomes a spare.
    template <class Owner, class Rec>
    void unpark(Owner& owner, std::vector<std::unique_ptr<Rec>>& parked,
                std::vector<std::unique_ptr<Rec>>& spares, Owner* Rec::*back);
    void markDirty() { dirty_ = true; }
    void markResolve(ColliderRec& c);
    // rebuild false: the same shapes in the same layout, resized or moved in place.
    void markShapeDirty(BodyRec& b, bool rebuild = true);
    void markJointsOf(const BodyRec* b);
    BodyRec* findOwner(const ColliderRec& c) const;
    // The id of the nearest live CollisionGroup on the collider's object or above (0: none),
    // and the object that holds it.
    static std::uint64_t findGroup(const ColliderRec& c, const SceneObject** holder);
    void recordChain(ColliderRec& c, const SceneObject* groupHolder);
    bool chainChanged(const ColliderRec& c) const;
    void resolve(ColliderRec& c);
    void detach(ColliderRec& c);
    void createRigidBody(BodyRec& b);
    void rebuildBodyShape(BodyRec& b);
    // Takes in the new sizes and child poses of the body's shapes without taking the body out
    // of the world; false when the layout changed and a rebuild is needed.
    bool refreshBodyShape(BodyRec& b);
    void updateMassProperties(BodyRec& b);
    btTransform localToOwner(const ColliderRec& c) const;
    void computeAllRows();
    void addToBullet(btCollisionObject& o, bool rigid);
    void removeFromBullet(btCollisionObject& o, bool rigid);
    void setupSeparateObject(ColliderRec& c);
    // Takes the collider's own object out of Bullet and keeps it for the next one set up.
    void releaseObject(ColliderRec& c);
    void placeSeparateObject(ColliderRec& c);
    // The static objects set up during a flush go into the broadphase together.
    void addPendingStatics();
    void applyMaterial(ColliderRec& c, btCollisionObject& o);
    void applyKinematic(BodyRec& b, bool kinematic);
    void applyConstraints(BodyRec& b);
    void applyCcd(BodyRec& b);
    void buildJoint(JointRec& j);
    void destroyJoint(JointRec& j);
    void refreshLayerRows();
    void useLayer(int layer);
    void refilterAll();

    // Step phases.
    void syncColliders();
    // Takes in what changed of one collider: its pose, shape fields, trigger flag, layer,
    // material.
    void syncCollider(ColliderRec& c);
    void syncBodies(float dt);
    void syncJoints();
    void applySprings(float dt);
    void writeBack();
    void collectPairs();
    void deliverEvents();
    void sendTrigger(Phase phase, ColliderRec& self, ColliderRec& other);
    void sendContact(Phase phase, ColliderRec& self, ColliderRec& other, const Event& e,
                     bool selfIsLo);
    ColliderRec* live(std::uint32_t slot, std::uint64_t serial) const;
    void updateStaleAabbs();

    PhysicsWorld* owner_;
    Engine* engine_ = nullptr;

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<OverlapFilter> filter_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;

    // Slot maps: records by slot; null slots are free.
    std::vector<std::unique_ptr<ColliderRec>> colliders_;
    std::vector<std::uint32_t> freeColliderSlots_;
    // Records of removed colliders, cleared but for their shape (not a mesh's), for reuse;
    // collision objects taken out of Bullet, for reuse; records of removed bodies, cleared.
    std::vector<std::unique_ptr<ColliderRec>> spareColliders_;
    std::vector<std::unique_ptr<btCollisionObject>> spareObjects_;
    std::vector<std::unique_ptr<BodyRec>> spareBodies_;
    // Records kept for switched-off colliders and bodies, each for its own (see addCollider).
    std::vector<std::unique_ptr<ColliderRec>> parkedColliders_;
    std::vector<std::unique_ptr<BodyRec>> parkedBodies_;
    std::size_t collidersMade_ = 0;  // records made so far
    std::size_t bodiesMade_ = 0;
    std::vector<std::unique_ptr<BodyRec>> bodies_;
    std::vector<std::uint32_t> freeBodySlots_;
    std::vector<std::unique_ptr<JointRec>> joints_;
    std::vector<std::uint32_t> freeJointSlots_;

    std::vector<BodyRec*> newBodies_;
    std::vector<ColliderRec*> resolveList_;
    std::vector<BodyRec*> shapeDirtyBodies_;
    // While a flush brings colliders in, their static objects wait here (see
    // addPendingStatics): a level's worth goes into the broadphase as one balanced tree
    // instead of one insert each; in a smaller flush each goes in as it comes.
    static constexpr std::size_t kBulkStatics = 256;
    bool holdStatics_ = false;
    std::vector<btCollisionObject*> pendingStatics_;
    bool dirty_ = false;
    bool delivering_ = false;
    bool aabbsStale_ = false;
    std::uint64_t nextSerial_ = 1;
    std::uint64_t steps_ = 0;

    // Collision rows of the layer table as last read, and the layers in use.
    std::array<std::uint32_t, kLayerCount> rows_;
    std::uint32_t usedLayers_ = 0;

    // Pair state and per-step scratch (capacity kept between steps).
    std::vector<PairKey> previous_;
    std::vector<PairKey> current_;
    std::vector<RawPair> raw_;
    std::vector<Event> events_;
    std::vector<ContactPoint> pointsLo_;
    std::vector<ContactPoint> pointsHi_;
    struct MovedBody {
        BodyRec* body;
        int depth;
    };
    std::vector<MovedBody> moved_;
    std::vector<RayHitRecord> rayHits_;
    std::vector<ColliderRec*> overlapHits_;
    int triggerPairs_ = 0;
    int contactPairs_ = 0;
    std::uint64_t bodyRebuilds_ = 0;
    // Static colliders looked at per step for fields changed in place, and where the next
    // slice starts.
    static constexpr std::size_t kStaticSlice = 256;
    std::size_t staticCursor_ = 0;
    int moveWatcher_ = -1;  // the scene's list of moved static colliders' objects

  public:
    std::uint64_t shapesBuilt = 0;  // counted by buildShape
};

// Whether Bullet's blocks come from the physics world's recycling pool (block_pool.cpp); the
// world asks, so that the pool is linked into every program that has a world.
bool blockPoolInstalled();

// Puts static collision objects that are not in the broadphase yet into its tree of resting
// objects at once, as one balanced subtree, with their pairs with what was there before
// (static_tree.cpp).
void addStaticProxies(btDbvtBroadphase& broadphase, const std::vector<btCollisionObject*>& objects);

// Builds the Bullet shape of a collider from its current values (and the object's scale);
// fills key, volume and unitInertia. Returns false (and logs) for unusable values. A sphere or
// capsule built before is resized in place (see resizableInPlace).
bool buildShape(ColliderRec& c, bool onBody);
// Whether a shape built from `built` can take the values `wanted` without a new Bullet shape.
bool resizableInPlace(const ShapeKey& built, const ShapeKey& wanted);
// The values a collider would build its shape from now.
ShapeKey currentKey(const Collider& c, const Vec3& scale, bool onBody);
// Closest point on the collider's shape placed at pose (analytic for primitives).
btVector3 closestPointOnShape(const ColliderRec& c, const btTransform& pose, const btVector3& p);

}  // namespace vl::physics_detail
