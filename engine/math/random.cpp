#include "engine/math/random.h"

#include <cmath>

namespace vl {

namespace {

constexpr uint64_t kMultiplier = 6364136223846793005ULL;
// Stream 54 of the reference generator, so its published sequences check this one.
constexpr uint64_t kIncrement = (54ULL << 1) | 1ULL;
constexpr float kMaxOf24Bits = 16777215.0f;

}  // namespace

void Random::seed(uint64_t s) {
    state_ = 0;
    nextUint();
    state_ += s;
    nextUint();
}

uint32_t Random::nextUint() {
    uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    uint32_t xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    return (xorShifted >> rot) | (xorShifted << ((0u - rot) & 31u));
}

int Random::rangeInt(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    uint32_t range = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - min);
    // Multiply-shift with rejection of the few low products that would bias the result.
    uint64_t m = static_cast<uint64_t>(nextUint()) * range;
    uint32_t low = static_cast<uint32_t>(m);
    if (low < range) {
        uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            m = static_cast<uint64_t>(nextUint()) * range;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(m >> 32));
}

float Random::value() {
    return static_cast<float>(nextUint() >> 8) / kMaxOf24Bits;
}

float Random::rangeFloat(float min, float maxInclusive) {
    if (min == maxInclusive) return min;
    float t = value();
    // Weighted sum rather than min + (max - min) * t: t == 1 gives max exactly and a range
    // wider than the float range does not overflow.
    float r = min * (1.0f - t) + maxInclusive * t;
    float lo = min < maxInclusive ? min : maxInclusive;
    float hi = min < maxInclusive ? maxInclusive : min;
    return r < lo ? lo : (r > hi ? hi : r);
}

Vec3 Random::insideUnitSphere() {
    for (;;) {
        Vec3 p{value() * 2.0f - 1.0f, value() * 2.0f - 1.0f, value() * 2.0f - 1.0f};
        if (p.lengthSquared() <= 1.0f) return p;
    }
}

Vec3 Random::onUnitSphere() {
    for (;;) {
        Vec3 p{value() * 2.0f - 1.0f, value() * 2.0f - 1.0f, value() * 2.0f - 1.0f};
        float sq = p.lengthSquared();
        // Points near the centre are dropped: their direction is poorly resolved.
        if (sq <= 1.0f && sq > 1e-4f) return p / std::sqrt(sq);
    }
}

Vec2 Random::insideUnitCircle() {
    for (;;) {
        Vec2 p{value() * 2.0f - 1.0f, value() * 2.0f - 1.0f};
        if (p.lengthSquared() <= 1.0f) return p;
    }
}

Quat Random::rotationUniform() {
    // A uniform direction in 4D is a uniform rotation.
    for (;;) {
        Quat q{value() * 2.0f - 1.0f, value() * 2.0f - 1.0f, value() * 2.0f - 1.0f,
               value() * 2.0f - 1.0f};
        float sq = Quat::dot(q, q);
        if (sq <= 1.0f && sq > 1e-4f) {
            float inv = 1.0f / std::sqrt(sq);
            return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
        }
    }
}

Random& sharedRandom() {
    static Random instance;
    return instance;
}

}  // namespace vl
