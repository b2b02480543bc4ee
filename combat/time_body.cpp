/*
 * Carries the Timemanager's stop flag over to single objects, by polling it each frame. TimeBody
 * only mirrors the flag, and ParticlesTimeBody pauses or plays its particle system from the
 * TimeBody on the same object. TimeBodyDefault freezes a physics body after a delay by saving its
 * motion and making it kinematic; on release it writes that motion back over several fixed steps.
 */
#include "combat/time_body.h"

#include "combat/timemanager.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_body.h"
#include "engine/render/particle_system.h"

namespace vl::game {

// --- TimeBody ---

void TimeBody::onStart() {
    timemanager = Timemanager::instance(scene());
}

void TimeBody::onUpdate() {
    // Looks again each frame for as long as no manager is held; until one is found the flag keeps
    // its value.
    if (!timemanager) timemanager = Timemanager::instance(scene());
    const Timemanager* m = timemanager.get();
    if (!m) return;
    if (m->TimeIsStopped && !TimeIsStopped) TimeIsStopped = true;
    if (!m->TimeIsStopped && TimeIsStopped) TimeIsStopped = false;
}

void TimeBody::reportFields(FieldWriter& out) const {
    out.field("TimeIsStopped", TimeIsStopped);
}

// --- TimeBodyDefault ---

TimeBodyDefault::TimeBodyDefault() {
    bindOperation("StopTime", [this] { StopTime(); });
    bindOperation("ContinueTime", [this] { ContinueTime(); });
}

void TimeBodyDefault::onStart() {
    timemanager = Timemanager::instance(scene());
    rb = object().getComponent<PhysicsBody>();
}

void TimeBodyDefault::onUpdate() {
    if (!timemanager) timemanager = Timemanager::instance(scene());
    const Timemanager* m = timemanager.get();
    PhysicsBody* body = rb.get();
    if (!m || !body) return;
    // A kinematic body is not marked as stopped, so it is tested again each frame and still
    // freezes if it turns dynamic during the stop.
    if (m->TimeIsStopped && !TimeIsStopped && !body->isKinematic) {
        TimeIsStopped = true;
        invoke("StopTime", kTimeBodyFreezeDelay);
    } else if (!m->TimeIsStopped && TimeIsStopped) {
        TimeIsStopped = false;
        ContinueTime();
    }
}

void TimeBodyDefault::StopTime() {
    PhysicsBody* body = rb.get();
    // The body can turn kinematic during the delay. Leaving frozen_ false then keeps ContinueTime
    // from releasing a body that was not frozen here.
    if (!body || body->isKinematic) return;
    velocity = body->velocity();
    angularVelocity_ = body->angularVelocity();
    body->isKinematic = true;
    frozen_ = true;
}

void TimeBodyDefault::ContinueTime() {
    // A freeze still pending would otherwise land after time resumed, with TimeIsStopped already
    // false, so onUpdate would not undo it.
    cancelInvoke("StopTime");
    resumeSteps_ = 0;
    // A stop that ended before the freeze leaves the body as it is: writing the motion saved
    // at an earlier freeze (or zero) would jerk a body that never stopped.
    if (!frozen_) return;
    frozen_ = false;
    PhysicsBody* body = rb.get();
    if (!body) return;
    body->isKinematic = false;
    resumeSteps_ = kKinematicReleaseSteps;
}

void TimeBodyDefault::onFixedStep() {
    if (resumeSteps_ <= 0) return;
    --resumeSteps_;
    PhysicsBody* body = rb.get();
    // A body made kinematic again, as by a new freeze, ends the restore early.
    if (!body || body->isKinematic) {
        resumeSteps_ = 0;
        return;
    }
    body->setVelocity(velocity);
    body->setAngularVelocity(angularVelocity_);
}

void TimeBodyDefault::reportFields(FieldWriter& out) const {
    out.field("TimeIsStopped", TimeIsStopped);
    out.field("frozen", frozen_);
    out.field("velocity", velocity);
}

// --- ParticlesTimeBody ---

void ParticlesTimeBody::onStart() {
    ElectricityParticleEffect = object().getComponent<ParticleSystem>();
    timebody = object().getComponent<TimeBody>();
}

void ParticlesTimeBody::onUpdate() {
    ParticleSystem* particles = ElectricityParticleEffect.get();
    const TimeBody* body = timebody.get();
    if (!particles || !body) return;
    if (body->TimeIsStopped && particles->isPlaying()) particles->pause();
    // A system that is neither playing nor paused is left alone, so resuming time does not start
    // it.
    if (!body->TimeIsStopped && particles->isPaused()) particles->play();
}

}  // namespace vl::game
