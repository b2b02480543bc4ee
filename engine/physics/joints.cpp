// Joints: Bullet constraints for hinges, cones and fixed joints; the spring joint is our own
// implicit spring, applied as an impulse before each step.
#include "engine/physics/joints.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/physics/bullet_backend.h"
#include "engine/physics/physics_world.h"

namespace vl {

using namespace physics_detail;

// Registers joints with the physics world, turns them into Bullet constraints, and drives springs
// by changing body velocities directly. Each enabled joint gets a slot-mapped record that starts
// dirty; buildJoint resolves its two bodies, stores the anchors in their frames and creates the
// constraint its kind needs. syncJoints compares the component's fields with the values captured
// at the last build and marks the record dirty when they differ. Springs get no constraint:
// applySprings works on the same built records, using the stored anchors. A record's body pointers
// may be used only while it is built.
Joint::Joint(Kind kind) : kind_(kind) {}

Joint::~Joint() {
    if (world_) world_->removeJoint(*this);
}

void Joint::onEnable() {
    if (auto* w = engine().system<PhysicsWorld>())
        w->impl().addJoint(*this);
    else
        log::warning("physics: " + std::string(typeName()) + " on '" + object().name() +
                     "' has no physics world (add one with engine.addSystem<PhysicsWorld>())");
}

void Joint::onDisable() {
    if (world_) world_->removeJoint(*this);
}

bool Joint::active() const {
    return rec_ && rec_->built;
}

Vec3 Joint::worldAnchor() const {
    // A built joint answers from the Bullet poses; otherwise the scene object's transform has to
    // do.
    if (rec_ && rec_->built) return world_->worldAnchor(*rec_);
    return object().transformPoint(anchor);
}

Vec3 Joint::worldConnectedAnchor() const {
    if (rec_ && rec_->built) return world_->worldConnectedAnchor(*rec_);
    if (const PhysicsBody* b = connectedBody.get())
        return b->object().transformPoint(connectedAnchor);
    return connectedAnchor;
}

float SpringJoint::currentDistance() const {
    return Vec3::distance(worldAnchor(), worldConnectedAnchor());
}

namespace physics_detail {
namespace {

float nonNegative(float v) {
    // Negative, NaN and infinite settings all become 0, so they cannot spread into the spring or
    // limit arithmetic.
    return std::isfinite(v) && v > 0.0f ? v : 0.0f;
}

// The values that, when changed, rebuild the joint (springs read the rest every step).
void captureBuildValues(JointRec& r) {
    // The fields copied here must stay the same set that buildValuesChanged compares: one missing
    // here would look changed again and again, one missing there would never trigger a rebuild.
    const Joint& j = *r.joint;
    r.connected = j.connectedBody.get();
    r.anchor = j.anchor;
    r.connectedAnchor = j.connectedAnchor;
    r.enableCollision = j.enableCollision;
    r.autoConfigure = j.autoConfigureConnectedAnchor;
    switch (j.kind()) {
        case Joint::Kind::Hinge: {
            const auto& h = static_cast<const HingeJoint&>(j);
            r.axis = h.axis;
            r.flag = h.useLimits;
            r.a = h.minAngle;
            r.b = h.maxAngle;
            break;
        }
        case Joint::Kind::Cone: {
            const auto& c = static_cast<const ConeJoint&>(j);
            r.axis = c.axis;
            r.swingAxis = c.swingAxis;
            r.a = c.swing1Limit;
            r.b = c.swing2Limit;
            r.c = c.twistLimit;
            break;
        }
        // Spring and fixed joints have no build values beyond the common ones above.
        default:
            break;
    }
}

bool buildValuesChanged(const JointRec& r) {
    const Joint& j = *r.joint;
    if (r.connected != j.connectedBody.get() || r.anchor != j.anchor ||
        r.connectedAnchor != j.connectedAnchor || r.enableCollision != j.enableCollision ||
        r.autoConfigure != j.autoConfigureConnectedAnchor)
        return true;
    switch (j.kind()) {
        case Joint::Kind::Hinge: {
            const auto& h = static_cast<const HingeJoint&>(j);
            return r.axis != h.axis || r.flag != h.useLimits || r.a != h.minAngle ||
                   r.b != h.maxAngle;
        }
        case Joint::Kind::Cone: {
            const auto& c = static_cast<const ConeJoint&>(j);
            return r.axis != c.axis || r.swingAxis != c.swingAxis || r.a != c.swing1Limit ||
                   r.b != c.swing2Limit || r.c != c.twistLimit;
        }
        default:
            return false;
    }
}

btVector3 unitOr(const Vec3& v, const btVector3& fallback) {
    const Vec3 u = v.normalized();
    // A vector without a usable direction normalizes to zero, and the fallback then keeps the
    // constraint frame valid.
    return u == Vec3{} ? fallback : toBt(u);
}

float radians(float deg) {
    return std::isfinite(deg) ? deg * kDeg2Rad : 0.0f;
}

}  // namespace

void WorldImpl::addJoint(Joint& j) {
    // A joint that already has a record keeps it, so a second call adds no duplicate.
    if (j.rec_) return;
    setEngine(&j.engine());
    auto rec = std::make_unique<JointRec>();
    rec->joint = &j;
    rec->world = this;
    JointRec* r = rec.get();
    std::uint32_t slot;
    if (!freeJointSlots_.empty()) {
        slot = freeJointSlots_.back();
        freeJointSlots_.pop_back();
        joints_[slot] = std::move(rec);
    } else {
        slot = static_cast<std::uint32_t>(joints_.size());
        joints_.push_back(std::move(rec));
        // Removing joints (a robot's body at its removal) must not grow the free list.
        freeJointSlots_.reserve(joints_.capacity());
    }
    r->slot = slot;
    j.rec_ = r;
    j.world_ = this;
    r->dirty = true;
    markDirty();
}

void WorldImpl::removeJoint(Joint& j) {
    JointRec* r = j.rec_;
    if (!r) return;
    // The constraint has to leave Bullet before the record that owns it is freed, and the slot
    // becomes reusable only after that.
    destroyJoint(*r);
    j.rec_ = nullptr;
    j.world_ = nullptr;
    const std::uint32_t slot = r->slot;
    joints_[slot].reset();
    freeJointSlots_.push_back(slot);
}

void WorldImpl::destroyJoint(JointRec& r) {
    if (r.constraint) {
        // Bullet holds only a raw pointer to the constraint, so it is removed from the world
        // before it is deleted.
        world_->removeConstraint(r.constraint.get());
        r.constraint.reset();
    }
    r.built = false;
    r.bodyA = r.bodyB = nullptr;
}

void WorldImpl::buildJoint(JointRec& r) {
    // Cleared before the early returns below, so a joint that cannot be built yet is not retried
    // by itself; something has to mark it dirty again.
    r.dirty = false;
    destroyJoint(r);
    Joint& j = *r.joint;
    // Captured even when the build then stops early, so that a later edit of the joint still shows
    // up as a change.
    captureBuildValues(r);
    PhysicsBody* self = nullptr;
    for (const auto& comp : j.object().components()) {
        auto* pb = dynamic_cast<PhysicsBody*>(comp.get());
        // The body must belong to this world and already have its rigid body, since its Bullet
        // pose is read below.
        if (pb && pb->rec_ && pb->world_ == this && pb->rec_->created) {
            self = pb;
            break;
        }
    }
    if (!self) {
        // Waits for a body on its object; says so when there is none at all.
        if (!r.warned && !j.object().getComponent<PhysicsBody>()) {
            r.warned = true;
            log::warning("physics: " + std::string(j.typeName()) + " on '" + j.object().name() +
                         "' needs a PhysicsBody on the same object");
        }
        return;
    }
    PhysicsBody* other = j.connectedBody.get();
    if (other == self) {
        log::warning("physics: " + std::string(j.typeName()) + " on '" + j.object().name() +
                     "' is connected to its own body; ignored");
        return;
    }
    BodyRec* a = self->rec_;
    BodyRec* b = nullptr;
    if (other) {
        // The connected body is not in Bullet yet; the joint stays unbuilt rather than being tied
        // to the world by mistake.
        if (!other->rec_ || other->world_ != this || !other->rec_->created) return;
        b = other->rec_;
    }

    const SceneObject& ao = j.object();
    const Vec3 worldAnchor = ao.transformPoint(j.anchor);
    if (j.autoConfigureConnectedAnchor) {
        // Places the connected anchor where the joint's own anchor is now, so the joint starts
        // without a gap. With no connected body and the anchor at world (0, 2, 0), connectedAnchor
        // becomes (0, 2, 0).
        j.connectedAnchor =
            other ? other->object().inverseTransformPoint(worldAnchor) : worldAnchor;
        // The captured copy follows the value just written to the component; otherwise
        // buildValuesChanged would take it for an edit and cause another rebuild.
        r.connectedAnchor = j.connectedAnchor;
    }
    const Vec3 worldConnected =
        other ? other->object().transformPoint(j.connectedAnchor) : j.connectedAnchor;
    const btTransform ta = a->rb->getWorldTransform();
    const btTransform tb = b ? b->rb->getWorldTransform() : btTransform::getIdentity();
    // Stored relative to the Bullet poses, so the anchors move with the bodies. Without a second
    // body tb is the identity and pivotB stays a world point.
    r.pivotA = ta.invXform(toBt(worldAnchor));
    r.pivotB = tb.invXform(toBt(worldConnected));
    // Bullet constraints need two bodies; its shared fixed body stands for the world.
    btRigidBody& rbB = b ? *b->rb : btTypedConstraint::getFixedBody();

    std::unique_ptr<btTypedConstraint> c;
    switch (j.kind()) {
        case Joint::Kind::Spring:
            break;
        case Joint::Kind::Hinge: {
            const auto& h = static_cast<const HingeJoint&>(j);
            // The axis is turned into world space once, then into each body's frame below; the
            // transpose of a rotation matrix is its inverse.
            const btVector3 axisW =
                quatRotate(toBt(ao.rotation()), unitOr(h.axis, btVector3(1, 0, 0)));
            auto hinge = std::make_unique<btHingeConstraint>(*a->rb, rbB, r.pivotA, r.pivotB,
                                                             ta.getBasis().transpose() * axisW,
                                                             tb.getBasis().transpose() * axisW);
            if (h.useLimits) hinge->setLimit(radians(h.minAngle), radians(h.maxAngle));
            c = std::move(hinge);
            break;
        }
        case Joint::Kind::Cone: {
            const auto& cone = static_cast<const ConeJoint&>(j);
            const btQuaternion q = toBt(ao.rotation());
            const btVector3 x = quatRotate(q, unitOr(cone.axis, btVector3(1, 0, 0)));
            btVector3 y = quatRotate(q, unitOr(cone.swingAxis, btVector3(0, 1, 0)));
            // Removes the part of y along x so that the frame is orthogonal: x = (1, 0, 0) and y =
            // (0.6, 0.8, 0) give a dot product of 0.6 and leave (0, 0.8, 0), which is then
            // normalized.
            y -= x * x.dot(y);
            // The swing axis was parallel to the main axis and nearly nothing is left. Crossing x
            // with a coordinate axis it is not close to gives a usable perpendicular: x = (1, 0,
            // 0) takes the Y axis and yields (0, 0, 1).
            if (y.length2() < 1e-8f)
                y = x.cross(std::fabs(x.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0));
            y.normalize();
            const btVector3 z = x.cross(y);
            // btMatrix3x3 takes its values row by row, so this order makes x, y and z the columns.
            const btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
            const btTransform frameA(ta.getBasis().transpose() * basis, r.pivotA);
            const btTransform frameB(tb.getBasis().transpose() * basis, r.pivotB);
            auto ct = std::make_unique<btConeTwistConstraint>(*a->rb, rbB, frameA, frameB);
            // Bullet's first swing span turns about the frame's Z, the second about its Y.
            ct->setLimit(radians(nonNegative(cone.swing2Limit)),
                         radians(nonNegative(cone.swing1Limit)),
                         radians(nonNegative(cone.twistLimit)), 0.9f, 0.3f, 1.0f);
            c = std::move(ct);
            break;
        }
        case Joint::Kind::Fixed: {
            const btTransform frameA(btMatrix3x3::getIdentity(), r.pivotA);
            // A's orientation as seen from B at build time, which makes the constraint hold the
            // present relative rotation instead of aligning the two bodies.
            const btTransform frameB(tb.getBasis().transpose() * ta.getBasis(), r.pivotB);
            c = std::make_unique<btFixedConstraint>(*a->rb, rbB, frameA, frameB);
            break;
        }
    }
    // Bullet's second argument switches collisions between the linked bodies off, hence the
    // negation. A spring has no constraint to add but still counts as built.
    if (c) world_->addConstraint(c.get(), !j.enableCollision);
    r.constraint = std::move(c);
    r.bodyA = a;
    r.bodyB = b;
    r.built = true;
}

void WorldImpl::syncJoints() {
    for (auto& j : joints_)
        if (j && !j->dirty && buildValuesChanged(*j)) {
            j->dirty = true;
            markDirty();
        }
}

void WorldImpl::applySprings(float dt) {
    for (auto& jr : joints_) {
        if (!jr || !jr->built || jr->joint->kind() != Joint::Kind::Spring) continue;
        const auto& sj = static_cast<const SpringJoint&>(*jr->joint);
        const float k = nonNegative(sj.spring);
        const float damper = nonNegative(sj.damper);
        if (k == 0.0f && damper == 0.0f) continue;
        BodyRec* a = jr->bodyA;
        BodyRec* b = jr->bodyB;
        const btTransform& ta = a->rb->getWorldTransform();
        const btVector3 pa = ta * jr->pivotA;
        const btVector3 pb = b ? b->rb->getWorldTransform() * jr->pivotB : jr->pivotB;
        const btVector3 d = pb - pa;
        const float dist = d.length();
        // Coinciding anchors give no direction to push along, and the division below would blow
        // up.
        if (dist < 1e-6f) continue;
        const btVector3 n = d / dist;
        const float minD = nonNegative(sj.minDistance);
        const float maxD = nonNegative(sj.maxDistance);
        float target;
        // Between the two distances the spring is slack, without even damping. With limits 1 and
        // 3, a distance of 4 gives x = 1, a distance of 0.5 gives x = -0.5, and 2 is skipped. The
        // minimum is tested first, so it wins if it exceeds the maximum.
        if (dist < minD)
            target = minD;  // too close: push
        else if (dist > maxD)
            target = maxD;  // too far: pull
        else
            continue;
        const float x = dist - target;

        // Velocities of the anchors and the inverse mass of the pair along the line.
        auto anchorVelocity = [](const BodyRec* body, const btVector3& p) {
            // The world does not move; for a body, the spin adds its share at the anchor's offset
            // from the centre of mass.
            if (!body) return btVector3(0, 0, 0);
            const btRigidBody& rb = *body->rb;
            return rb.getLinearVelocity() +
                   rb.getAngularVelocity().cross(p - rb.getWorldTransform().getOrigin());
        };
        auto inverseMass = [&](const BodyRec* body, const btVector3& p) {
            // Kinematic bodies and the world count as infinitely heavy, so the other side takes
            // the whole correction.
            if (!body || !body->dynamic()) return 0.0f;
            const btRigidBody& rb = *body->rb;
            const btVector3 rn = (p - rb.getWorldTransform().getOrigin()).cross(n);
            // The linear and angular factors enter here exactly as in push below, so the impulse
            // produces the intended speed even when some axes are locked.
            const btVector3 lin = n * rb.getLinearFactor();
            return rb.getInvMass() * lin.dot(n) +
                   rn.dot((rb.getInvInertiaTensorWorld() * rn) * rb.getAngularFactor());
        };
        // Positive when the anchors move apart.
        const float vrel = (anchorVelocity(b, pb) - anchorVelocity(a, pa)).dot(n);
        const float inv = inverseMass(a, pa) + inverseMass(b, pb);
        // Neither side can move along the line, and m would be a division by zero.
        if (inv <= 0.0f) continue;
        const float m = 1.0f / inv;
        // Implicit step of the damped spring along the line: stable for any stiffness.
        const float vNew = (m * vrel - dt * k * x) / (m + dt * dt * k + dt * damper);
        const btVector3 impulse = n * (m * (vNew - vrel));
        auto push = [](BodyRec* body, const btVector3& p, const btVector3& j) {
            if (!body || !body->dynamic()) return;
            btRigidBody& rb = *body->rb;
            // A sleeping body would not be moved by the new velocity, so it is woken first.
            rb.activate(true);
            // Velocities change at once, so a later spring in this loop that shares the body
            // already works with the result.
            rb.setLinearVelocity(rb.getLinearVelocity() +
                                 j * rb.getInvMass() * rb.getLinearFactor());
            const btVector3 r = p - rb.getWorldTransform().getOrigin();
            rb.setAngularVelocity(rb.getAngularVelocity() +
                                  (rb.getInvInertiaTensorWorld() * r.cross(j)) *
                                      rb.getAngularFactor());
        };
        // Equal and opposite, with n pointing from A to B: a stretched spring has a negative
        // impulse, which moves B towards A and A towards B.
        push(a, pa, -impulse);
        push(b, pb, impulse);
    }
}

Vec3 WorldImpl::worldAnchor(const JointRec& j) const {
    // Valid only for a built joint, because bodyA is null otherwise; the callers in Joint test
    // that first.
    return toVl(j.bodyA->rb->getWorldTransform() * j.pivotA);
}

Vec3 WorldImpl::worldConnectedAnchor(const JointRec& j) const {
    // Without a second body pivotB is already in world space and needs no transform.
    return toVl(j.bodyB ? j.bodyB->rb->getWorldTransform() * j.pivotB : j.pivotB);
}

}  // namespace physics_detail
}  // namespace vl
