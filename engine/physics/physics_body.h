// Physics bodies: the component that makes a scene object (with its colliders and the
// colliders of its children that have no body of their own) move under forces and contacts.
//
// The settings below are plain fields: the world reads them at every fixed step, so a change
// takes effect at the next step. Velocities and forces go through functions.
//
// Speed model: each step a body's velocity changes by the forces added since the last step
// and by gravity, then linear drag scales it by 1 / (1 + step * drag) (angular drag alike).
// A constant force F on mass m therefore settles at the top speed F / (m * drag), whatever the
// step length.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/physics/physics_types.h"

namespace vl {

// How a force added to a body turns into a velocity change at the next step.
enum class ForceMode : std::uint8_t {
    Force,           // newtons: dv = F * step / mass
    Acceleration,    // m/s^2:   dv = a * step (mass ignored)
    Impulse,         // N*s:     dv = I / mass
    VelocityChange,  // m/s:     dv = v (mass ignored)
};

// World axes a body may not move along or turn about; combine with |.
enum class BodyConstraints : std::uint8_t {
    None = 0,
    FreezePositionX = 1 << 0,
    FreezePositionY = 1 << 1,
    FreezePositionZ = 1 << 2,
    FreezePosition = 0x07,
    FreezeRotationX = 1 << 3,
    FreezeRotationY = 1 << 4,
    FreezeRotationZ = 1 << 5,
    FreezeRotation = 0x38,
    FreezeAll = 0x3F,
};
constexpr BodyConstraints operator|(BodyConstraints a, BodyConstraints b) {
    return static_cast<BodyConstraints>(static_cast<std::uint8_t>(a) |
                                        static_cast<std::uint8_t>(b));
}
constexpr BodyConstraints operator&(BodyConstraints a, BodyConstraints b) {
    return static_cast<BodyConstraints>(static_cast<std::uint8_t>(a) &
                                        static_cast<std::uint8_t>(b));
}
constexpr bool hasConstraint(BodyConstraints set, BodyConstraints flag) {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(flag)) ==
           static_cast<std::uint8_t>(flag);
}

class PhysicsBody : public Component {
    VL_COMPONENT(PhysicsBody)
  public:
    PhysicsBody();
    ~PhysicsBody() override;

    // Kilograms, > 0. Invalid values are refused with a warning (the last valid one stays).
    float mass = 1.0f;
    // Linear drag per second, >= 0 (see the speed model above).
    float drag = 0.0f;
    // Angular drag per second, >= 0.
    float angularDrag = 0.05f;
    bool useGravity = true;
    // A kinematic body follows its scene object (or movePosition / moveRotation), pushes
    // dynamic bodies out of its way and takes no forces, gravity or contacts.
    bool isKinematic = false;
    BodyConstraints constraints = BodyConstraints::None;
    // Swept collision for fast, small bodies (bullets) so that they do not pass through thin
    // walls in one step.
    bool continuousCollision = false;
    // Spin is capped at this many radians per second.
    float maxAngularVelocity = 7.0f;

    // --- State ---
    // m/s in world axes. Setting wakes the body; frozen axes stay zero. A kinematic body reports
    // the velocity of its last move.
    Vec3 velocity() const;
    void setVelocity(const Vec3& v);
    // Radians per second about world axes.
    Vec3 angularVelocity() const;
    void setAngularVelocity(const Vec3& w);
    // Where the simulation has the body: its scene object's origin, which is also the centre
    // of mass.
    Vec3 position() const;
    Quat rotation() const;

    // --- Forces (added up until the next fixed step, applied there, then cleared) ---
    void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    // Force in the body's own axes.
    void addRelativeForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    // Torque about world axes (N*m for Force mode; the same four modes as forces).
    void addTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    // Force applied at a world point: also turns the body about its centre of mass.
    void addForceAtPosition(const Vec3& force, const Vec3& point,
                            ForceMode mode = ForceMode::Force);
    // A blast of strength force at centre: pushes along the line from centre to the body
    // (the centre lowered by upwardsModifier for that direction, to throw things upwards),
    // applied at the body's point nearest the centre, fading linearly to nothing at radius.
    // radius 0 means no fading and no limit. A negative force pulls.
    void addExplosionForce(float force, const Vec3& centre, float radius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

    // --- Sleeping ---
    // Stops the body (velocities zero) until something touches or pushes it.
    void sleep();
    void wakeUp();
    bool isSleeping() const;

    // --- Kinematic moves ---
    // Moves the body to this pose during the next step, pushing what is in the way; the scene
    // object follows after the step. On a dynamic body it teleports at the next step.
    void movePosition(const Vec3& position);
    void moveRotation(const Quat& rotation);

    // In the simulation (enabled, active, registered with a physics world).
    bool inWorld() const { return rec_ != nullptr; }

    void onEnable() override;
    void onDisable() override;
    void reportFields(FieldWriter& out) const override;

  private:
    friend class physics_detail::WorldImpl;

    struct Accumulated {
        Vec3 force, acceleration, impulse, velocityChange;
        Vec3 torque, angularAcceleration, angularImpulse, angularVelocityChange;
        bool any = false;
    };
    void accumulate(const Vec3& linear, const Vec3& angular, ForceMode mode);

    physics_detail::BodyRec* rec_ = nullptr;
    physics_detail::WorldImpl* world_ = nullptr;
    // The record kept for this body while it is switched off, and its world.
    physics_detail::BodyRec* parked_ = nullptr;
    physics_detail::WorldImpl* parkedIn_ = nullptr;
    Accumulated pending_;
    // Velocities kept while the body is out of the world.
    Vec3 velocity_;
    Vec3 angularVelocity_;
};

}  // namespace vl
