/*
 * Simulates particles in a pool whose first live_ entries are the living ones, in no lasting
 * order. Each late update runs simulate, which ages and moves the living first and then emits for
 * the elapsed time, so new particles first move on the next step. Both simulate and emit size the
 * pool before spawn fills it. The play state decides whether simulate moves, emits or does
 * nothing.
 */
#include "engine/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"

namespace vl {

namespace {
constexpr float kGravity = 9.81f;
constexpr int kMaxParticlesCap = 1 << 20;
}  // namespace

void ParticleSystem::onCreate() {
    random_.seed(0x9A27ULL ^ (object().id() * 0x9E3779B97F4A7C15ULL));
    ensureCapacity();
}

void ParticleSystem::onStart() {
    if (playOnStart && isStopped() && live_ == 0) play();
}

void ParticleSystem::onLateUpdate() {
    simulate(engine().time().deltaTime());
}

void ParticleSystem::ensureCapacity() {
    // A negative maximum counts as 0. Shrinking the pool drops the living particles past its new
    // end.
    std::size_t want = static_cast<std::size_t>(std::clamp(maxParticles, 0, kMaxParticlesCap));
    if (pool_.size() != want) {
        pool_.resize(want);
        live_ = std::min(live_, want);
    }
}

void ParticleSystem::play() {
    if (state_ == State::Playing) return;
    // Only a pause taken while playing resumes mid-cycle; one taken while stopped falls through to
    // a new cycle.
    if (state_ == State::Paused && resumeToPlaying_) {
        state_ = State::Playing;
        return;
    }
    // From stopped (or paused while stopped): a new cycle; live particles carry on.
    state_ = State::Playing;
    cycleTime_ = 0.0f;
    emitCarry_ = 0.0f;
    cycleDone_ = false;
}

void ParticleSystem::pause() {
    // A second pause must not overwrite resumeToPlaying_, or play() would restart the cycle
    // instead of resuming it.
    if (state_ == State::Paused) return;
    resumeToPlaying_ = state_ == State::Playing;
    state_ = State::Paused;
}

void ParticleSystem::stop(bool clearParticles) {
    state_ = State::Stopped;
    cycleDone_ = true;
    if (clearParticles) clear();
}

void ParticleSystem::clear() {
    live_ = 0;
}

void ParticleSystem::emit(int count) {
    ensureCapacity();
    spawn(count);
}

void ParticleSystem::spawn(int count) {
    if (count <= 0) return;
    const SceneObject& o = object();
    const Quat rot = simulateInWorldSpace ? o.rotation() : Quat::identity();
    const Vec3 origin = simulateInWorldSpace ? o.position() : Vec3::zero();
    const float coneCos = std::cos(std::clamp(coneAngle, 0.0f, 180.0f) * kDeg2Rad);
    // A full pool silently drops the rest of the count.
    for (int i = 0; i < count && live_ < pool_.size(); ++i) {
        Vec3 dir = Vec3::forward();
        Vec3 offset;
        switch (shape) {
            case EmitterShape::Point:
                break;
            case EmitterShape::Sphere:
                dir = random_.onUnitSphere();
                offset = dir * (shapeRadius * random_.value());
                break;
            case EmitterShape::Cone: {
                // Uniform over the spherical cap around +Z.
                float z = coneCos + (1.0f - coneCos) * random_.value();
                // With coneAngle 25, coneCos is about 0.906, so z lies between 0.906 and 1 and r
                // between 0.42 and 0. The max guards the root against rounding.
                float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
                Vec2 d = random_.insideUnitCircle().normalized();
                if (d.lengthSquared() == 0) d = {1, 0};
                dir = {d.x * r, d.y * r, z};
                Vec2 disc = random_.insideUnitCircle();
                offset = Vec3{disc.x, disc.y, 0} * shapeRadius;
                break;
            }
        }
        Particle& p = pool_[live_++];
        p.position = origin + rot * offset;
        p.velocity = rot * dir * startSpeed;
        p.size = startSizeMin > 0 ? random_.rangeFloat(startSizeMin, startSize) : startSize;
        p.age = 0.0f;
        p.lifetime = std::max(startLifetime, 1e-3f);
    }
}

void ParticleSystem::simulate(float dt) {
    // Written as !(dt > 0) so that NaN is turned away along with zero and negative steps.
    if (state_ == State::Paused || !(dt > 0.0f) || !std::isfinite(dt)) return;
    ensureCapacity();

    // Age and move the live particles; the dead ones are swapped out.
    const Vec3 gravity{0, -kGravity * gravityModifier * dt, 0};
    const float keep = std::clamp(1.0f - drag * dt, 0.0f, 1.0f);
    for (std::size_t i = 0; i < live_;) {
        Particle& p = pool_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last living particle takes this slot, and i stays put so that it too is aged and
            // moved in this step.
            p = pool_[--live_];
            continue;
        }
        p.velocity = (p.velocity + gravity) * keep;
        p.position += p.velocity * dt;
        ++i;
    }

    if (state_ != State::Playing || cycleDone_) {
        if (state_ == State::Playing && live_ == 0) state_ = State::Stopped;
        return;
    }

    // Emission over (cycleTime, cycleTime + dt], wrapping into new cycles when looping.
    const float cycle = std::max(duration, 1e-3f);
    float remaining = dt;
    while (remaining > 0.0f && !cycleDone_) {
        // A step ends at the cycle's end. With duration 1, cycleTime_ 0.9 and dt 0.25, the first
        // covers 0.9 to 1 and wraps, the second 0 to 0.15, firing a burst set at 0.
        float step = std::min(remaining, cycle - cycleTime_);
        float from = cycleTime_, to = cycleTime_ + step;
        // The steps of a cycle cover [0, cycle) in half-open pieces: each burst fires once.
        for (const ParticleBurst& b : bursts)
            if (b.time >= from && b.time < to) spawn(b.count);
        // The fraction carries over: at 10 per second and dt 0.016 each step adds 0.16, so the
        // seventh reaches 1.12, spawns one and keeps 0.12.
        emitCarry_ += std::max(rateOverTime, 0.0f) * step;
        int n = static_cast<int>(emitCarry_);
        emitCarry_ -= static_cast<float>(n);
        spawn(n);
        cycleTime_ = to;
        remaining -= step;
        if (cycleTime_ >= cycle - 1e-7f) {
            if (looping) {
                cycleTime_ = 0.0f;
            } else {
                cycleTime_ = cycle;
                cycleDone_ = true;
            }
        }
        if (step <= 0.0f) break;
    }
}

void ParticleSystem::reportFields(FieldWriter& out) const {
    out.field("isPlaying", isPlaying());
    out.field("isPaused", isPaused());
    out.field("particleCount", particleCount());
    out.field("rateOverTime", rateOverTime);
    out.field("startLifetime", startLifetime);
    out.field("looping", looping);
}

}  // namespace vl
