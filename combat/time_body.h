// Objects that follow the time stop.
//
// TimeBody mirrors the manager's stop flag onto its object, at most one frame late, for the
// object's own components to react to (robots, robot bullets, ParticlesTimeBody).
// TimeBodyDefault freezes a plain physics body: 0.2 s after the stop (delayed call
// "StopTime") it saves the body's motion and makes it kinematic; when time runs again it gives
// the motion back. A body that is kinematic when time stops is left alone for the whole stop,
// and a stop that ends before the freeze cancels it and leaves the body's motion untouched.
// ParticlesTimeBody pauses a particle system while the TimeBody beside it says time is stopped.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/vec.h"

namespace vl {
class PhysicsBody;
class ParticleSystem;
}  // namespace vl

namespace vl::game {

class Timemanager;

// Seconds a plain body keeps moving after time stops.
inline constexpr float kTimeBodyFreezeDelay = 0.2f;
// Fixed steps over which a body released from kinematic is given its motion: the world makes
// it dynamic in the first step after the release and takes a velocity from the second on.
inline constexpr int kKinematicReleaseSteps = 2;

class TimeBody : public Component {
    VL_COMPONENT(TimeBody)
  public:
    Ref<Timemanager> timemanager;
    bool TimeIsStopped = false;

    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;
};

class TimeBodyDefault : public Component {
    VL_COMPONENT(TimeBodyDefault)
  public:
    Ref<Timemanager> timemanager;
    bool TimeIsStopped = false;
    Ref<PhysicsBody> rb;
    Vec3 velocity;

    TimeBodyDefault();
    void StopTime();
    void ContinueTime();
    // The body hangs still (the delayed freeze has run and time has not resumed).
    bool frozen() const { return frozen_; }

    void onStart() override;
    void onUpdate() override;
    void onFixedStep() override;
    void reportFields(FieldWriter& out) const override;

  private:
    bool frozen_ = false;
    // Fixed steps left in which the saved motion is written again: the physics world drops a
    // velocity given in the step a body stops being kinematic.
    int resumeSteps_ = 0;
    Vec3 angularVelocity_;
};

class ParticlesTimeBody : public Component {
    VL_COMPONENT(ParticlesTimeBody)
  public:
    Ref<ParticleSystem> ElectricityParticleEffect;
    Ref<TimeBody> timebody;

    void onStart() override;
    void onUpdate() override;
};

}  // namespace vl::game
