// Seedable random numbers that come out the same on every machine for the same seed.
//
// The generator is PCG32 (64-bit linear congruential state, 32-bit permuted output). All
// derived values use integer arithmetic, IEEE division and square roots only (no library
// distributions, no trigonometry), so a seeded replay draws the same values on any
// standard library. Sphere and rotation draws use rejection sampling and may take a few
// generator steps each.
#pragma once

#include <cstdint>

#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl {

class Random {
  public:
    static constexpr uint64_t kDefaultSeed = 0x5EED5EEDULL;

    Random() { seed(kDefaultSeed); }
    explicit Random(uint64_t s) { seed(s); }

    // Restarts the sequence; the same seed always gives the same sequence.
    void seed(uint64_t s);

    // Next raw 32-bit output.
    uint32_t nextUint();

    // Uniform integer in [min, maxExclusive); min itself when maxExclusive <= min.
    int rangeInt(int min, int maxExclusive);
    // Uniform float between min and maxInclusive, both bounds reachable; the bounds may be
    // given in either order and equal bounds return that value.
    float rangeFloat(float min, float maxInclusive);
    // Uniform float in [0, 1], both ends included (24-bit resolution).
    float value();

    // Uniform point in the solid unit ball.
    Vec3 insideUnitSphere();
    // Uniform direction (unit length).
    Vec3 onUnitSphere();
    // Uniform point in the unit disc.
    Vec2 insideUnitCircle();
    // Uniformly distributed rotation (unit quaternion).
    Quat rotationUniform();

  private:
    uint64_t state_ = 0;
};

// The game's shared generator, seeded with Random::kDefaultSeed until someone reseeds it.
// Game-thread only.
Random& sharedRandom();

}  // namespace vl
