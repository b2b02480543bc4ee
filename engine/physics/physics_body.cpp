// Physics body component: registration, state read from the simulation, and forces gathered
// until the next step.
#include "engine/physics/physics_body.h"

#include <cmath>
#include <string>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/physics/bullet_backend.h"
#include "engine/physics/physics_world.h"

namespace vl {

using namespace physics_detail;

// findOwner() looks for this bit before it casts a component to PhysicsBody; without it, the
// colliders below would never find this body.
PhysicsBody::PhysicsBody() { addKindBits(kPhysicsKindBody); }

PhysicsBody::~PhysicsBody() {
    if (world_) world_->removeBody(*this);
    // A parked record still points back at this body, and the world's destructor writes through
    // that pointer, so the record must be given up here.
    if (parkedIn_) parkedIn_->dropParked(*this);
}

// addBody() only attaches a record and queues it; the Bullet body is made at the next flush. With
// no world, rec_ stays null and the other methods take their out-of-world branch.
void PhysicsBody::onEnable() {
    if (auto* w = engine().system<PhysicsWorld>())
        w->impl().addBody(*this);
    else
        log::warning("physics: PhysicsBody on '" + object().name() +
                     "' has no physics world (add one with engine.addSystem<PhysicsWorld>())");
}

void PhysicsBody::onDisable() {
    // Passing true parks the record for this body to take again when switched on. removeBody()
    // also copies the Bullet velocities into velocity_ and angularVelocity_, from which
    // createRigidBody() restarts a non-kinematic body.
    if (world_) world_->removeBody(*this, true);
}

void PhysicsBody::reportFields(FieldWriter& out) const {
    out.field("velocity", velocity());
    out.field("isKinematic", isKinematic);
}

Vec3 PhysicsBody::velocity() const {
    // rec_ and world_ are set and cleared together, so testing rec_ is enough before using world_.
    return rec_ ? world_->velocity(*rec_) : velocity_;
}

void PhysicsBody::setVelocity(const Vec3& v) {
    if (!v.isFinite()) {
        log::warning("physics: non-finite velocity for '" + object().name() + "' ignored");
        return;
    }
    if (rec_)
        world_->setVelocity(*rec_, v);
    else
        velocity_ = v;
}

Vec3 PhysicsBody::angularVelocity() const {
    return rec_ ? world_->angularVelocity(*rec_) : angularVelocity_;
}

void PhysicsBody::setAngularVelocity(const Vec3& w) {
    if (!w.isFinite()) {
        log::warning("physics: non-finite angular velocity for '" + object().name() + "' ignored");
        return;
    }
    if (rec_)
        world_->setAngularVelocity(*rec_, w);
    else
        angularVelocity_ = w;
}

Vec3 PhysicsBody::position() const {
    return rec_ ? world_->position(*rec_) : object().position();
}

Quat PhysicsBody::rotation() const {
    return rec_ ? world_->rotation(*rec_) : object().rotation();
}

void PhysicsBody::accumulate(const Vec3& linear, const Vec3& angular, ForceMode mode) {
    // Bodies out of the world and kinematic bodies take no forces; a body switched back to
    // physics this frame takes them from the switch on.
    if (!rec_ || isKinematic) return;
    // Tested after the early return, so a body that takes no forces gives no warning either.
    if (!linear.isFinite() || !angular.isFinite()) {
        log::warning("physics: non-finite force or torque on '" + object().name() + "' ignored");
        return;
    }
    if (linear == Vec3{} && angular == Vec3{}) return;
    Accumulated& a = pending_;
    // Each mode has its own sums because step length and mass enter differently. Two 10 N forces
    // on 2 kg with a 0.02 s step give 20 * 0.02 / 2 = 0.2 m/s.
    switch (mode) {
        case ForceMode::Force:
            a.force += linear;
            a.torque += angular;
            break;
        case ForceMode::Acceleration:
            a.acceleration += linear;
            a.angularAcceleration += angular;
            break;
        case ForceMode::Impulse:
            a.impulse += linear;
            a.angularImpulse += angular;
            break;
        case ForceMode::VelocityChange:
            a.velocityChange += linear;
            a.angularVelocityChange += angular;
            break;
    }
    a.any = true;
}

void PhysicsBody::addForce(const Vec3& force, ForceMode mode) {
    accumulate(force, {}, mode);
}

void PhysicsBody::addRelativeForce(const Vec3& force, ForceMode mode) {
    // Turned into world axes with the rotation at the time of the call; turning the body later
    // does not redirect a force already added.
    accumulate(rotation() * force, {}, mode);
}

void PhysicsBody::addTorque(const Vec3& torque, ForceMode mode) {
    accumulate({}, torque, mode);
}

void PhysicsBody::addForceAtPosition(const Vec3& force, const Vec3& point, ForceMode mode) {
    if (!point.isFinite()) {
        log::warning("physics: force at a non-finite point on '" + object().name() + "' ignored");
        return;
    }
    // The lever arm starts at the centre of mass: 10 N along +z applied 2 m out on +x gives a
    // torque of -20 N*m about y.
    accumulate(force, Vec3::cross(point - position(), force), mode);
}

void PhysicsBody::addExplosionForce(float force, const Vec3& centre, float radius,
                                    float upwardsModifier, ForceMode mode) {
    // accumulate() has the same test, but rec_ is dereferenced below before that is reached.
    if (!rec_ || isKinematic) return;
    if (!std::isfinite(force) || !centre.isFinite() || !std::isfinite(radius) ||
        !std::isfinite(upwardsModifier)) {
        log::warning("physics: explosion with non-finite values on '" + object().name() +
                     "' ignored");
        return;
    }
    const Vec3 at = world_->closestPointOnBody(*rec_, centre);
    const float distance = Vec3::distance(at, centre);
    if (radius > 0.0f && distance > radius) return;
    // With radius 10 and distance 4 the fade is 0.6, so a force of 500 pushes with 300.
    const float fade = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
    // Only the direction uses the lowered centre; distance and fade keep the real one. A point
    // level with the centre and 3 m away, with a modifier of 4, is pushed along (0.6, 0.8): more
    // up than out.
    const Vec3 from = centre - Vec3::up() * upwardsModifier;
    Vec3 dir = (at - from).normalized();
    // When the nearest point coincides with the lowered centre there is no direction, so the line
    // to the body's origin is tried, then straight up.
    if (dir == Vec3{}) dir = (position() - from).normalized();
    if (dir == Vec3{}) dir = Vec3::up();
    addForceAtPosition(dir * (force * fade), at, mode);
}

void PhysicsBody::sleep() {
    if (rec_) world_->sleep(*rec_);
}

void PhysicsBody::wakeUp() {
    if (rec_) world_->wakeUp(*rec_);
}

bool PhysicsBody::isSleeping() const {
    return rec_ && world_->isSleeping(*rec_);
}

void PhysicsBody::movePosition(const Vec3& p) {
    if (!p.isFinite()) {
        log::warning("physics: movePosition to a non-finite point on '" + object().name() +
                     "' ignored");
        return;
    }
    // Without a record no step would pick the target up, so the scene object moves at once.
    if (!rec_) {
        object().setPosition(p);
        return;
    }
    // The flag marks a waiting target, since any position, the origin included, is a valid one. A
    // second call before the step replaces the first.
    rec_->hasMovePosition = true;
    rec_->movePosition = p;
}

void PhysicsBody::moveRotation(const Quat& q) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) {
        log::warning("physics: moveRotation with a non-finite rotation on '" + object().name() +
                     "' ignored");
        return;
    }
    if (!rec_) {
        object().setRotation(q);
        return;
    }
    rec_->hasMoveRotation = true;
    // Scaled to unit length, so (0, 0, 0, 2) is stored as the identity (0, 0, 0, 1).
    rec_->moveRotation = q.normalized();
}

}  // namespace vl
