// Particle systems, simulated on the CPU in scaled time and drawn as camera-facing quads.
//
// A system emits from its object's position (in a sphere or cone around its forward), by
// bursts of a count and continuously at a rate per second, for a duration (looping or
// not). Particles live lifetime seconds, start with a speed, size and colour, fall with
// gravityModifier x 9.81 m/s^2 and fade out. In world space, particles stay where they were
// emitted when the object moves; in local space they move with it.
//
// State: playing (emitting and simulating), paused (frozen, still drawn) or stopped (no
// emission; stop() lets live particles finish unless clear is asked). Pausing freezes the
// whole system, which is how stopped time freezes effects.
//
// Simulation runs in onLateUpdate with the frame's scaled time; simulate(dt) is public so
// that tools and tests step it by hand. The particle buffer is sized to maxParticles when
// the system is created or maxParticles changes: no allocation in steady frames.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/fields.h"
#include "engine/math/random.h"
#include "engine/render/render_component.h"

namespace vl {

enum class ParticleBlend { Alpha, Additive };
enum class EmitterShape { Point, Sphere, Cone };

struct Particle {
    Vec3 position;  // world (or local, when not simulating in world space)
    Vec3 velocity;
    float size = 0.1f;
    float age = 0.0f;
    float lifetime = 1.0f;
};

struct ParticleBurst {
    float time = 0.0f;  // seconds into each cycle
    int count = 10;
};

class ParticleSystem : public RenderComponent {
    VL_COMPONENT(ParticleSystem)
  public:
    ParticleSystem() : RenderComponent(RenderKind::ParticleSystem) {}

    // --- Emission ---
    // One cycle lasts duration seconds; looping systems start the next cycle at its end.
    float duration = 1.0f;
    bool looping = true;
    // Starts playing when the component first starts.
    bool playOnStart = true;
    // Particles per second while playing.
    float rateOverTime = 10.0f;
    std::vector<ParticleBurst> bursts;
    EmitterShape shape = EmitterShape::Cone;
    float shapeRadius = 0.1f;
    float coneAngle = 25.0f;  // degrees off forward
    int maxParticles = 1000;

    // --- Particles ---
    float startLifetime = 1.0f;
    float startSpeed = 5.0f;
    float startSize = 0.2f;
    // A random value between the two for each particle; equal means fixed.
    float startSizeMin = 0.0f;  // 0: startSize
    Color startColor{1, 1, 1, 1};
    // Colour at the end of life (blended over the lifetime); alpha 0 fades out.
    Color endColor{1, 1, 1, 0};
    float endSizeFactor = 1.0f;
    float gravityModifier = 0.0f;
    float drag = 0.0f;  // fraction of speed lost per second
    bool simulateInWorldSpace = true;
    ParticleBlend blend = ParticleBlend::Additive;
    // Brightness multiplier of the drawn colour (above 1 blooms).
    float emissiveBoost = 1.0f;

    // --- Control ---
    void play();
    // Freezes particles and emission; play() resumes.
    void pause();
    // Ends emission. Live particles finish their lives unless clearParticles.
    void stop(bool clearParticles = false);
    void clear();
    // Emits count particles now (also while stopped or paused).
    void emit(int count);
    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    bool isStopped() const { return state_ == State::Stopped; }
    // Playing, or stopped with particles still alive.
    bool isAlive() const { return isPlaying() || particleCount() > 0; }
    int particleCount() const { return static_cast<int>(live_); }
    float cycleTime() const { return cycleTime_; }
    const Particle* particles() const { return pool_.data(); }
    // Seeds the emission randomness (default: from the object id, so runs repeat).
    void setSeed(std::uint64_t seed) { random_.seed(seed); }

    // One simulation step of dt scaled seconds (does nothing while paused).
    void simulate(float dt);

    void onCreate() override;
    void onStart() override;
    void onLateUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    enum class State { Stopped, Playing, Paused };

    void ensureCapacity();
    void spawn(int count);

    State state_ = State::Stopped;
    std::vector<Particle> pool_;
    std::size_t live_ = 0;
    float cycleTime_ = 0.0f;
    float emitCarry_ = 0.0f;
    bool cycleDone_ = false;
    bool resumeToPlaying_ = false;  // paused while playing (else while stopped)
    Random random_;
};

}  // namespace vl
