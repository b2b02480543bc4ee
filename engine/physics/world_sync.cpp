// One physics step: scene changes into Bullet, forces and drag, the Bullet step, poses back to
// the scene, then trigger and contact events.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/physics/bullet_backend.h"

namespace vl::physics_detail {
namespace {

// Advances a world by one time step and gives access to the state of its bodies. step() carries
// edited fields, poses and forces into Bullet, lets it move the bodies, writes the poses back and
// turns contact manifolds into enter, stay and exit events. Stored pose versions and last written
// poses tell moves made by game code from the step's own writes. Events are collected in full
// before the first callback runs, and they name colliders by slot and serial, because a callback
// may remove one.
const ObjectInfo* infoOf(const btCollisionObject* o) {
    return static_cast<const ObjectInfo*>(o->getUserPointer());
}

// Poses worked out from scene transforms carry float noise; smaller moves are no move.
bool nearlySame(const btTransform& a, const btTransform& b) {
    // The limit is a squared length, so moves of up to 1e-5 units count as none.
    if ((a.getOrigin() - b.getOrigin()).length2() > 1e-10f) return false;
    btQuaternion qa = a.getRotation();
    const btQuaternion qb = b.getRotation();
    // A quaternion and its negative are the same rotation. Without the flip, two equal poses could
    // differ by almost 2 in a component.
    if (qa.dot(qb) < 0) qa = -qa;
    const btQuaternion d = qa - qb;
    return std::max({std::fabs(d.x()), std::fabs(d.y()), std::fabs(d.z()), std::fabs(d.w())}) <
           1e-5f;
}

// Drag and speed limits pass through here: NaN, infinity and negative values all become 0.
float nonNegative(float v) {
    return std::isfinite(v) && v > 0.0f ? v : 0.0f;
}

// Cheap first look: do the collider's fields still read as the values its shape was built
// from? (Odd values such as negative sizes fail here and are settled by currentKey.)
bool fieldsMatch(const Collider& c, const ShapeKey& k) {
    if (c.center != k.center) return false;
    switch (k.shape) {
        case Collider::Shape::Box:
            return static_cast<const BoxCollider&>(c).size == k.size;
        case Collider::Shape::Sphere:
            return static_cast<const SphereCollider&>(c).radius == k.radius;
        case Collider::Shape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            return cap.radius == k.radius && cap.height == k.height && cap.direction == k.direction;
        }
        // The mesh case is left to currentKey, whose key holds the mesh version and the hull
        // choice.
        case Collider::Shape::Mesh:
            return false;
    }
    return false;
}

}  // namespace

// The order matters. Settings and poses go in before Bullet runs, and poses are written back
// before events go out, so a callback sees the scene as it is after the step. The negated
// comparison also catches a NaN dt.
void WorldImpl::step(float dt) {
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        log::warning("physics: step of " + std::to_string(dt) + " s ignored (must be > 0)");
        return;
    }
    flush();
    refreshLayerRows();
    syncColliders();
    syncJoints();
    // The syncs above mark bodies and colliders for later work. This second flush() comes before
    // syncBodies() so that the bodies it reads are up to date.
    flush();
    syncBodies(dt);
    applySprings(dt);
    // With 0 substeps Bullet takes a single step of exactly dt and does not keep a remainder or
    // interpolate.
    world_->stepSimulation(dt, 0, dt);
    ++steps_;
    writeBack();
    // The boxes are not refreshed here; the first query that needs them does it through
    // updateStaleAabbs().
    aabbsStale_ = true;
    collectPairs();
    deliverEvents();
}

// --- Before the step ---

void WorldImpl::syncColliders() {
    // Colliders of bodies move with what moves: each is looked at every step.
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        BodyRec* b = bodies_[i].get();
        if (!b) continue;
        for (ColliderRec* c : b->solids) syncCollider(*c);
        for (ColliderRec* c : b->triggers) syncCollider(*c);
    }
    // Static colliders rest. One whose object moved (the scene lists it) is looked at now;
    // the others a slice a step, for fields that code changed without moving anything.
    if (engine_)
        engine_->scene().takeMovedObjects(moveWatcher_, [this](SceneObject& o) {
            // The kind bits must be tested before the cast. Colliders with an owner are left out
            // because the loop over bodies has already handled them.
            for (const auto& comp : o.components())
                if (comp->kindBits() & kPhysicsKindCollider)
                    if (ColliderRec* c = static_cast<Collider*>(comp.get())->rec_; c && c->world == this && !c->owner)
                        syncCollider(*c);
        });
    // One pass over all n slots takes n / kStaticSlice steps, rounded up, so a field edited
    // without a move can take that long to show. The smaller of the two limits keeps one step from
    // visiting a slot twice.
    const std::size_t n = colliders_.size();
    for (std::size_t k = 0; k < std::min(n, kStaticSlice); ++k) {
        // Wraps at the end of the list and also covers a list that has become shorter since the
        // last step.
        if (staticCursor_ >= n) staticCursor_ = 0;
        ColliderRec* c = colliders_[staticCursor_++].get();
        if (c && !c->owner) syncCollider(*c);
    }
}

// Goes from the largest change to the smallest. A trigger switch or a changed chain is handed to
// markResolve and ends the work here; a layer, a shape, a material and a position are dealt with
// in turn.
void WorldImpl::syncCollider(ColliderRec& rec) {
    ColliderRec* c = &rec;
    if (!c->attached) return;
    const Collider& col = *c->collider;
    const SceneObject& obj = col.object();
    if (col.isTrigger != c->trigger) {
        markResolve(*c);
        return;
    }
    const bool solidOnBody = c->owner && !c->trigger;
    // Comparing version numbers avoids working out a world pose for colliders that have not moved.
    bool poseChanged = obj.poseVersion() != c->poseVersion;
    if (poseChanged) {
        c->poseVersion = obj.poseVersion();
        if (chainChanged(*c)) {
            markResolve(*c);
            return;
        }
        if (obj.layer() != c->layer) {
            // Same collider, new filters: put it back in so that pairs form afresh.
            c->layer = obj.layer();
            useLayer(c->layer);
            const std::uint32_t bit = 1u << c->layer;
            if (solidOnBody) {
                markShapeDirty(*c->owner);
            } else if (c->object) {
                c->info.layerBits = bit;
                removeFromBullet(*c->object, false);
                addToBullet(*c->object, false);
            }
        }
    }
    // With the same pose and matching fields the stored key is reused as it is. If only the fields
    // differ, the stored scale still holds, so lossyScale() is not asked for.
    const bool sameFields = !poseChanged && fieldsMatch(col, c->key);
    const ShapeKey wanted =
        sameFields ? c->key
                   : currentKey(col, poseChanged ? obj.lossyScale() : c->key.scale, solidOnBody);
    // A changed key forces the placement step at the end, since the centre may have changed along
    // with the size.
    if (!(wanted == c->key)) {
        poseChanged = true;
        if (c->shape && resizableInPlace(c->key, wanted)) {
            // A crouching capsule: the same Bullet shape, resized; nothing leaves the world.
            buildShape(*c, solidOnBody);
            if (solidOnBody) markShapeDirty(*c->owner, false);
        } else if (solidOnBody) {
            // The body still uses the old shape, and building a new one here would free it. The
            // collider is therefore only marked.
            c->rebuildShape = true;
            markShapeDirty(*c->owner);
        } else {
            // The Bullet object has to go first, because buildShape frees the shape it uses.
            releaseObject(*c);
            buildShape(*c, false);
            setupSeparateObject(*c);
        }
    }
    // A collider with its own Bullet object passes its material on directly. On a body the first
    // solid collider sets the material for the whole body. The others just note the new values, so
    // that the same difference is not found again next step.
    if (col.friction != c->friction || col.bounciness != c->bounciness) {
        if (c->object)
            applyMaterial(*c, *c->object);
        else if (solidOnBody && c->owner->created && !c->owner->solids.empty() &&
                 c->owner->solids.front() == c)
            applyMaterial(*c, *c->owner->rb);
        else {
            c->friction = col.friction;
            c->bounciness = col.bounciness;
        }
    }
    if (!poseChanged) return;
    if (solidOnBody) {
        const btTransform local = localToOwner(*c);
        // Moving a body also moves its colliders, but their place relative to it stays the same up
        // to noise. Without this test such noise would mark the body's shape as changed again and
        // again.
        if (!nearlySame(local, c->local)) {
            c->local = local;
            markShapeDirty(*c->owner, false);
        }
    } else {
        placeSeparateObject(*c);
    }
}

// For each body the settings come first, then poses set by game code, then requested moves, and
// last the velocities. A requested move therefore wins over a pose set in the same frame.
void WorldImpl::syncBodies(float dt) {
    const btVector3 g = toBt(gravity);
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        BodyRec* b = bodies_[i].get();
        if (!b || !b->created) continue;
        PhysicsBody& pb = *b->body;
        btRigidBody& rb = *b->rb;
        SceneObject& obj = pb.object();

        // Settings.
        float mass = pb.mass;
        // A bad mass leaves the last good one in force, and the warned flag limits the message to
        // one per body.
        if (!(std::isfinite(mass) && mass > 0.0f)) {
            if (!b->warned)
                log::warning("physics: mass " + std::to_string(mass) + " of '" + obj.name() +
                             "' must be > 0; kept " + std::to_string(b->mass));
            b->warned = true;
            mass = b->mass;
        }
        if (pb.isKinematic != b->kinematic) applyKinematic(*b, pb.isKinematic);
        if (mass != b->mass) {
            b->mass = mass;
            if (b->dynamic()) {
                // localInertia is per unit of mass, so a new mass just scales it. The world tensor
                // is refreshed because inverseInertiaTimes reads it further down in this same
                // pass.
                rb.setMassProps(mass, b->localInertia * mass);
                rb.updateInertiaTensor();
            }
        }
        if (pb.constraints != b->constraints) applyConstraints(*b);
        if (pb.continuousCollision != b->ccd) applyCcd(*b);

        // Poses set by game code since the last step.
        if (obj.poseVersion() != b->poseVersion) {
            const btTransform t = poseOf(obj.position(), obj.rotation());
            if (b->kinematic) {
                // The step derives the body's velocity from where it was to here.
                rb.setWorldTransform(t);
            } else {
                // Moves Bullet's interpolation pose too, so the jump is not taken for motion. A
                // sleeping body has to be woken, or it would hang where it was put.
                rb.setCenterOfMassTransform(t);
                rb.activate(true);
            }
            world_->updateSingleAabb(&rb);
            markMoved(b->info);
            b->poseVersion = obj.poseVersion();
            // Stores the pose as it reads after conversion to Bullet's form. writeBack compares
            // with values converted in the same way, so a body that the step leaves alone is not
            // written to the scene.
            b->writtenPosition = toVl(t.getOrigin());
            b->writtenRotation = toVl(t.getRotation());
        }
        // The flags stay set until writeBack, which uses them to decide whether a kinematic body's
        // pose goes to the scene.
        if (b->hasMovePosition || b->hasMoveRotation) {
            markMoved(b->info);
            btTransform t = rb.getWorldTransform();
            // The half that was not requested keeps its current value, so moving a body does not
            // turn it.
            if (b->hasMovePosition) t.setOrigin(toBt(b->movePosition));
            if (b->hasMoveRotation) t.setRotation(toBt(b->moveRotation));
            if (b->kinematic) {
                rb.setWorldTransform(t);
            } else {
                rb.setCenterOfMassTransform(t);
                rb.activate(true);
            }
        }
        if (b->kinematic) {
            // Forces do not act on a kinematic body. Clearing them here keeps them from piling up
            // and being released when it becomes dynamic.
            pb.pending_ = {};
            continue;
        }

        // Velocities: forces since the last step and gravity, then drag.
        PhysicsBody::Accumulated& acc = pb.pending_;
        if (acc.any) rb.activate(true);
        // A body that sleeps and got no forces is skipped, so gravity does not add up in it while
        // it rests.
        if (rb.getActivationState() != ISLAND_SLEEPING) {
            const float invMass = 1.0f / b->mass;
            btVector3 v = rb.getLinearVelocity();
            btVector3 w = rb.getAngularVelocity();
            btVector3 dv(0, 0, 0), dw(0, 0, 0);
            if (acc.any) {
                // Force and acceleration act over dt, impulse and velocity change act at once, and
                // force and impulse are divided by the mass. With mass 2 and dt 0.02, a force of
                // 10 adds 0.1, an impulse of 10 adds 5 and an acceleration of 10 adds 0.2.
                dv = toBt(acc.force) * (dt * invMass) + toBt(acc.acceleration) * dt +
                     toBt(acc.impulse) * invMass + toBt(acc.velocityChange);
                dw = inverseInertiaTimes(*b, toBt(acc.torque) * dt + toBt(acc.angularImpulse)) +
                     toBt(acc.angularAcceleration) * dt + toBt(acc.angularVelocityChange);
            }
            if (pb.useGravity) dv += g * dt;
            // An axis whose factor is 0 loses its motion entirely, including any speed it had
            // before.
            v = (v + dv) * rb.getLinearFactor();
            // Dividing, rather than subtracting a share, never reverses the motion. With dt 0.02 a
            // drag of 100 leaves a third of the speed, where 1 - dt * drag would give -1.
            v *= 1.0f / (1.0f + dt * nonNegative(pb.drag));
            w = (w + dw) * rb.getAngularFactor();
            w *= 1.0f / (1.0f + dt * nonNegative(pb.angularDrag));
            const float maxW = nonNegative(pb.maxAngularVelocity);
            // Shortens the spin and keeps its axis: a limit of 7 halves a spin of 14. A zero spin
            // never gets here, so the length is not zero.
            if (w.length2() > maxW * maxW) w *= maxW / w.length();
            rb.setLinearVelocity(v);
            rb.setAngularVelocity(w);
        }
        // The speed before the solver runs. Contact events report it, because after the step the
        // collision has already changed the velocity.
        b->stepVelocity = rb.getLinearVelocity();
        acc = {};
    }
}

// Takes and returns world space vectors, so the tensor must match the body's current rotation.
btVector3 WorldImpl::inverseInertiaTimes(const BodyRec& b, const btVector3& v) const {
    return b.rb->getInvInertiaTensorWorld() * v;
}

// --- After the step ---

void WorldImpl::writeBack() {
    // Bodies that moved, parents before children: writing a parent's pose carries its
    // children along, so a child body must be written after it.
    moved_.clear();
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        BodyRec* b = bodies_[i].get();
        if (!b || !b->created) continue;
        const bool moveRequested = b->hasMovePosition || b->hasMoveRotation;
        // The requests end here, after the step that used them.
        b->hasMovePosition = b->hasMoveRotation = false;
        // For a kinematic body the scene is the source of the pose, unless a move was requested
        // through the body.
        if (b->kinematic && !moveRequested) continue;
        const btTransform& t = b->rb->getWorldTransform();
        // The exact comparison leaves resting bodies alone, so their objects' pose versions do not
        // change.
        if (toVl(t.getOrigin()) == b->writtenPosition &&
            toVl(t.getRotation()) == b->writtenRotation)
            continue;
        // The number of ancestors serves as the sort key; a root object has 0 and its direct
        // children 1.
        int depth = 0;
        for (const SceneObject* p = b->body->object().parent(); p; p = p->parent()) ++depth;
        moved_.push_back({b, depth});
    }
    if (moved_.empty()) return;
    std::sort(moved_.begin(), moved_.end(), [](const MovedBody& x, const MovedBody& y) {
        // The slot breaks ties, so bodies at the same depth are written in a repeatable order.
        return x.depth != y.depth ? x.depth < y.depth : x.body->slot < y.body->slot;
    });
    for (const MovedBody& m : moved_) {
        BodyRec* b = m.body;
        SceneObject& obj = b->body->object();
        const btTransform& t = b->rb->getWorldTransform();
        const Vec3 p = toVl(t.getOrigin());
        const Quat q = toVl(t.getRotation());
        // A root is written only where it changed. A child may have been carried along by its
        // parent's write, so it is set again even if its own value is the same.
        if (p != b->writtenPosition || m.depth > 0) obj.setPosition(p);
        if (q != b->writtenRotation || m.depth > 0) obj.setRotation(q);
        b->writtenPosition = p;
        b->writtenRotation = q;
    }
    // Needs its own loop after all the writes, as writing a parent can change the version of a
    // child already handled. An outdated version would make the next step take these writes for
    // moves by game code.
    for (const MovedBody& m : moved_) {
        BodyRec* b = m.body;
        b->poseVersion = b->body->object().poseVersion();
        // Solid colliders moved with the body; trigger volumes follow it now.
        for (ColliderRec* c : b->solids) c->poseVersion = c->collider->object().poseVersion();
        for (ColliderRec* c : b->triggers) {
            placeSeparateObject(*c);
            c->poseVersion = c->collider->object().poseVersion();
        }
    }
}

void WorldImpl::updateStaleAabbs() {
    // The flag makes this work happen once after a step, at the first query, however many queries
    // follow.
    if (!aabbsStale_) return;
    aabbsStale_ = false;
    // The step moved bodies after it last sized their boxes; queries need the new ones.
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        BodyRec* b = bodies_[i].get();
        // Bodies that are not active did not move in the step, so their boxes still fit.
        if (b && b->created && b->rb->isActive()) world_->updateSingleAabb(b->rb.get());
    }
}

// Works in three stages: touching pairs are read from Bullet's manifolds, sorted by key, and
// merged with the pairs of the last step to find what began, went on or ended. No callback runs
// here.
void WorldImpl::collectPairs() {
    raw_.clear();
    btDispatcher& dispatcher = *world_->getDispatcher();
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0) continue;
        const ObjectInfo* i0 = infoOf(m->getBody0());
        const ObjectInfo* i1 = infoOf(m->getBody1());
        if (!i0 || !i1 || i0->world != this || i1->world != this) continue;
        const bool trigger = i0->trigger || i1->trigger;
        // A trigger needs real overlap, a negative distance, while solid colliders count as
        // touching within kContactOffset.
        const float limit = trigger ? 0.0f : kContactOffset;
        int first = -1;
        for (int j = 0; j < n; ++j)
            if (m->getContactPoint(j).getDistance() < limit) {
                first = j;
                break;
            }
        if (first < 0) continue;
        // The first point that qualifies stands for the manifold: its part indices name the two
        // colliders.
        const btManifoldPoint& pt = m->getContactPoint(first);
        ColliderRec* c0 = colliderOf(m->getBody0(), pt.m_index0);
        ColliderRec* c1 = colliderOf(m->getBody1(), pt.m_index1);
        if (!c0 || !c1 || !c0->attached || !c1->attached) continue;
        if (!pairAllowed(*i0, *i1) || !layersCollide(c0->layer, c1->layer)) continue;
        RawPair r;
        // Ordering by serial gives a pair the same key whichever body Bullet lists first. For
        // serials 12 and 7, lo is 7, and loIsBody0 is false if body 0 is the 12.
        const bool zeroIsLo = c0->serial < c1->serial;
        const ColliderRec* lo = zeroIsLo ? c0 : c1;
        const ColliderRec* hi = zeroIsLo ? c1 : c0;
        r.key.lo = lo->serial;
        r.key.hi = hi->serial;
        r.key.slotLo = lo->slot;
        r.key.slotHi = hi->slot;
        r.key.trigger = trigger;
        r.manifold = m;
        r.loIsBody0 = zeroIsLo;
        r.order = i;
        raw_.push_back(r);
    }
    // Two colliders can share several manifolds. Sorting puts these side by side, so they become
    // one event, and the manifold order settles ties because std::sort does not keep equal
    // elements in place.
    std::sort(raw_.begin(), raw_.end(), [](const RawPair& a, const RawPair& b) {
        if (a.key < b.key) return true;
        if (b.key < a.key) return false;
        return a.order < b.order;
    });

    current_.clear();
    events_.clear();
    pointsLo_.clear();
    pointsHi_.clear();
    triggerPairs_ = contactPairs_ = 0;

    // Static colliders have no owner and count as standing still. Kinematic bodies use the
    // velocity held by Bullet.
    auto velocityOf = [](const ColliderRec& c) {
        if (!c.owner) return btVector3(0, 0, 0);
        return c.owner->dynamic() ? c.owner->stepVelocity : c.owner->rb->getLinearVelocity();
    };
    // Trigger and exit events carry no points, impulse or velocity. For the others all the points
    // of the pair's manifolds are put together.
    auto addEvent = [&](const PairKey& key, Phase phase, std::size_t rawBegin, std::size_t rawEnd) {
        Event e;
        e.key = key;
        e.phase = phase;
        if (!key.trigger && phase != Phase::Exit) {
            // Stored as an offset, not a pointer, since the vector may still grow and move. The
            // same range is valid in pointsLo_ and pointsHi_, which are filled in step.
            e.pointsBegin = static_cast<std::uint32_t>(pointsLo_.size());
            btVector3 impulse(0, 0, 0);
            for (std::size_t r = rawBegin; r < rawEnd; ++r) {
                const btPersistentManifold* m = raw_[r].manifold;
                // Bullet's normal points from body 1 towards body 0. The sign turns it towards lo,
                // and the hi list gets the opposite.
                const float sign = raw_[r].loIsBody0 ? 1.0f : -1.0f;
                for (int j = 0; j < m->getNumContacts(); ++j) {
                    const btManifoldPoint& pt = m->getContactPoint(j);
                    if (pt.getDistance() >= kContactOffset) continue;
                    const btVector3 mid =
                        (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
                    const btVector3 normal = pt.m_normalWorldOnB * sign;
                    pointsLo_.push_back({toVl(mid), toVl(normal), pt.getDistance()});
                    pointsHi_.push_back({toVl(mid), toVl(-normal), pt.getDistance()});
                    // Adds up the push along the normals; friction is not included.
                    impulse += normal * pt.getAppliedImpulse();
                }
            }
            e.pointsCount = static_cast<std::uint32_t>(pointsLo_.size()) - e.pointsBegin;
            e.impulseLo = toVl(impulse);
            const ColliderRec* lo = live(key.slotLo, key.lo);
            const ColliderRec* hi = live(key.slotHi, key.hi);
            if (lo && hi) e.velocityLo = toVl(velocityOf(*lo) - velocityOf(*hi));
        }
        events_.push_back(e);
    };

    // Merge this step's pairs with the last step's, both in key order.
    std::size_t p = 0;
    std::size_t r = 0;
    while (r < raw_.size() || p < previous_.size()) {
        // [r, rEnd) covers the manifolds of one pair, so that pair is handled once.
        std::size_t rEnd = r;
        while (rEnd < raw_.size() && raw_[rEnd].key.sameAs(raw_[r].key)) ++rEnd;
        const bool haveCurrent = r < raw_.size();
        const bool havePrevious = p < previous_.size();
        // The smaller key of the two lists is taken each time. With A and B before and B and C
        // now, A gets Exit, B gets Stay and C gets Enter.
        if (haveCurrent && (!havePrevious || raw_[r].key < previous_[p])) {
            addEvent(raw_[r].key, Phase::Enter, r, rEnd);
            current_.push_back(raw_[r].key);
            r = rEnd;
        } else if (havePrevious && (!haveCurrent || previous_[p] < raw_[r].key)) {
            // Gone apart, or one side left the world (then silently).
            const PairKey& k = previous_[p];
            if (live(k.slotLo, k.lo) && live(k.slotHi, k.hi)) addEvent(k, Phase::Exit, 0, 0);
            ++p;
        } else {
            addEvent(raw_[r].key, Phase::Stay, r, rEnd);
            current_.push_back(raw_[r].key);
            r = rEnd;
            ++p;
        }
    }
    for (const PairKey& k : current_) (k.trigger ? triggerPairs_ : contactPairs_)++;
    // current_ was filled in key order, so it can serve as the sorted previous list next time.
    // Swapping keeps the memory of both vectors.
    std::swap(previous_, current_);
}

// --- Events ---

void WorldImpl::deliverEvents() {
    delivering_ = true;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        // Copied, so that no reference into events_ is held while callbacks run.
        const Event e = events_[i];
        ColliderRec* lo = live(e.key.slotLo, e.key.lo);
        ColliderRec* hi = live(e.key.slotHi, e.key.hi);
        if (!lo || !hi) continue;
        if (e.key.trigger)
            sendTrigger(e.phase, *lo, *hi);
        else
            sendContact(e.phase, *lo, *hi, e, true);
        // The first side's callbacks may have removed either collider, so both are looked up again
        // before the second side is told.
        lo = live(e.key.slotLo, e.key.lo);
        hi = live(e.key.slotHi, e.key.hi);
        if (!lo || !hi) continue;
        if (e.key.trigger)
            sendTrigger(e.phase, *hi, *lo);
        else
            sendContact(e.phase, *hi, *lo, e, false);
    }
    delivering_ = false;
}

namespace {

// Calls fn on every component of the collider's object and, when its body sits on another
// object, of the body's object; stops as soon as either collider leaves the world.
// Components whose version of the callback (idle bit) does nothing are passed over; when
// every one is, the collider notes it and the next such event costs nothing until a
// component is added to the scene.
template <class Live, class Fn>
void forEachTarget(ColliderRec& self, const Scene* scene, std::uint8_t idle, Live stillLive,
                   Fn fn) {
    // The 1 is added so that 0 can mean "no scene, remember nothing". With 41 components added the
    // stamp is 42, and the next added component makes it outdated.
    const std::uint64_t stamp = scene ? scene->componentsAdded() + 1 : 0;
    if (stamp != 0 && self.idleStamp == stamp && (self.idleTargets & idle)) return;
    SceneObject* targets[2] = {&self.collider->object(),
                               self.owner ? &self.owner->body->object() : nullptr};
    if (targets[1] == targets[0]) targets[1] = nullptr;
    bool allIdle = true;
    for (SceneObject* t : targets) {
        if (!t) continue;
        // The list and its size are read afresh in each round, since a callback may add components
        // and move the storage.
        for (std::size_t k = 0;; ++k) {
            const auto& comps = t->components();
            if (k >= comps.size()) break;
            Component* comp = comps[k].get();
            if (comp->destroyed() || comp->idleEvent(idle)) continue;
            allIdle = false;
            // Checked before each call, because the call before it may have removed a collider or
            // switched the object off. Leaving here also skips the idle note below.
            if (!stillLive() || !t->activeInHierarchy()) return;
            fn(*comp);
        }
    }
    if (!allIdle || stamp == 0) return;
    // Notes made under an older stamp are dropped. Each callback kind has its own bit, so being
    // idle for Stay says nothing about Enter.
    if (self.idleStamp != stamp) {
        self.idleStamp = stamp;
        self.idleTargets = 0;
    }
    self.idleTargets |= idle;
}

}  // namespace

void WorldImpl::sendTrigger(Phase phase, ColliderRec& self, ColliderRec& other) {
    // Copied before the first callback, as self and other may be gone after it. The lambda asks by
    // slot and serial and does not touch the references, and the serial reveals a slot that was
    // given to another collider.
    const std::uint32_t sSlot = self.slot, oSlot = other.slot;
    const std::uint64_t sSerial = self.serial, oSerial = other.serial;
    Collider& otherCollider = *other.collider;
    auto stillLive = [&] { return live(sSlot, sSerial) && live(oSlot, oSerial); };
    const std::uint8_t idle = phase == Phase::Enter  ? Component::kIdleTriggerEnter
                              : phase == Phase::Stay ? Component::kIdleTriggerStay
                                                     : Component::kIdleTriggerExit;
    const Scene* scene = engine_ ? &engine_->scene() : nullptr;
    forEachTarget(self, scene, idle, stillLive, [&](Component& comp) {
        switch (phase) {
            case Phase::Enter:
                comp.onTriggerEnter(otherCollider);
                break;
            case Phase::Stay:
                comp.onTriggerStay(otherCollider);
                break;
            case Phase::Exit:
                comp.onTriggerExit(otherCollider);
                break;
        }
    });
}

void WorldImpl::sendContact(Phase phase, ColliderRec& self, ColliderRec& other, const Event& e,
                            bool selfIsLo) {
    const std::uint32_t sSlot = self.slot, oSlot = other.slot;
    const std::uint64_t sSerial = self.serial, oSerial = other.serial;
    // One Contact is shared by all the targets of this side, and its points refer to the world's
    // own lists. These are cleared by the next collectPairs(), so a component that wants to keep
    // points must copy them.
    Contact contact;
    contact.thisCollider = self.collider;
    contact.otherCollider = other.collider;
    contact.otherBody = other.owner ? other.owner->body : nullptr;
    contact.otherObject = &other.collider->object();
    // Values are stored as seen from lo. The hi side gets its own point list with turned normals,
    // and velocity and impulse with the opposite sign.
    const std::vector<ContactPoint>& points = selfIsLo ? pointsLo_ : pointsHi_;
    if (e.pointsCount > 0)
        contact.points =
            std::span<const ContactPoint>(points.data() + e.pointsBegin, e.pointsCount);
    contact.relativeVelocity = selfIsLo ? e.velocityLo : -e.velocityLo;
    contact.impulse = selfIsLo ? e.impulseLo : -e.impulseLo;
    auto stillLive = [&] { return live(sSlot, sSerial) && live(oSlot, oSerial); };
    const std::uint8_t idle = phase == Phase::Enter  ? Component::kIdleContactEnter
                              : phase == Phase::Stay ? Component::kIdleContactStay
                                                     : Component::kIdleContactExit;
    const Scene* scene = engine_ ? &engine_->scene() : nullptr;
    forEachTarget(self, scene, idle, stillLive, [&](Component& comp) {
        switch (phase) {
            case Phase::Enter:
                comp.onContactEnter(contact);
                break;
            case Phase::Stay:
                comp.onContactStay(contact);
                break;
            case Phase::Exit:
                comp.onContactExit(contact);
                break;
        }
    });
}

// --- Body state ---

Vec3 WorldImpl::velocity(const BodyRec& b) const {
    // Before the Bullet body exists, the component holds the value. A velocity set while switching
    // back from kinematic is reported at once, although Bullet does not have it yet.
    if (!b.created) return b.body->velocity_;
    if (b.hasPendingVelocity) return toVl(b.pendingVelocity);
    return toVl(b.rb->getLinearVelocity());
}

void WorldImpl::setVelocity(BodyRec& b, const Vec3& v) {
    if (!b.created) {
        b.body->velocity_ = v;
        return;
    }
    if (b.kinematic) {
        // Switched back to physics this frame: the velocity holds from the switch on.
        if (!b.body->isKinematic) {
            // Bullet's body is still kinematic at this point, so the velocity is kept aside. If
            // the component is still set to kinematic, the value is dropped.
            b.hasPendingVelocity = true;
            b.pendingVelocity = toBt(v);
        }
        return;
    }
    // The factor removes speed along locked axes, so reading the velocity back can give less than
    // was set.
    b.rb->setLinearVelocity(toBt(v) * b.rb->getLinearFactor());
    // Setting zero does not wake a sleeping body.
    if (v != Vec3{}) b.rb->activate(true);
}

Vec3 WorldImpl::angularVelocity(const BodyRec& b) const {
    if (!b.created) return b.body->angularVelocity_;
    return toVl(b.rb->getAngularVelocity());
}

void WorldImpl::setAngularVelocity(BodyRec& b, const Vec3& w) {
    if (!b.created) {
        b.body->angularVelocity_ = w;
        return;
    }
    // Unlike setVelocity, nothing is kept for later here: a spin set on a kinematic body is
    // ignored.
    if (b.kinematic) return;
    b.rb->setAngularVelocity(toBt(w) * b.rb->getAngularFactor());
    if (w != Vec3{}) b.rb->activate(true);
}

// Reads Bullet's pose, which can differ from the object's until the next sync or write-back.
Vec3 WorldImpl::position(const BodyRec& b) const {
    if (!b.created) return b.body->object().position();
    return toVl(b.rb->getWorldTransform().getOrigin());
}

Quat WorldImpl::rotation(const BodyRec& b) const {
    if (!b.created) return b.body->object().rotation();
    return toVl(b.rb->getWorldTransform().getRotation());
}

void WorldImpl::sleep(BodyRec& b) {
    if (!b.created || b.kinematic) return;
    b.rb->setLinearVelocity(btVector3(0, 0, 0));
    b.rb->setAngularVelocity(btVector3(0, 0, 0));
    b.rb->setActivationState(ISLAND_SLEEPING);
    // Forces left over would wake the body again in the next syncBodies(), so they are dropped.
    b.body->pending_ = {};
}

void WorldImpl::wakeUp(BodyRec& b) {
    if (b.created && !b.kinematic) b.rb->activate(true);
}

// A kinematic body, or one not yet created, never counts as sleeping.
bool WorldImpl::isSleeping(const BodyRec& b) const {
    return b.created && !b.kinematic && b.rb->getActivationState() == ISLAND_SLEEPING;
}

Vec3 WorldImpl::closestPointOnBody(const BodyRec& b, const Vec3& p) const {
    const btVector3 q = toBt(p);
    // The body's position is the answer when no solid collider has a shape. Trigger colliders are
    // not considered.
    btVector3 best = toBt(position(b));
    float bestD = BT_LARGE_FLOAT;
    for (const ColliderRec* c : b.solids) {
        if (!c->shape) continue;
        const btVector3 x = closestPointOnShape(*c, worldTransform(*c), q);
        const float d = (x - q).length2();
        // If the point lies inside a collider, its distance is about 0 and the result is the point
        // itself. With equal distances the earlier collider wins.
        if (d < bestD) {
            bestD = d;
            best = x;
        }
    }
    return toVl(best);
}

}  // namespace vl::physics_detail
