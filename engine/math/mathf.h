// Scalar helpers with the semantics gameplay code relies on.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/math/vec.h"

namespace vl::mathf {

inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
// t is clamped to 0..1.
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Where v lies between a and b, clamped to 0..1; 0 when a == b.
inline float inverseLerp(float a, float b, float v) {
    return a != b ? clamp01((v - a) / (b - a)) : 0.0f;
}
inline float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
// Sign with sign(0) == 1.
inline float sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
// Wraps t into [0, length).
inline float repeat(float t, float length) {
    if (length == 0.0f) return 0.0f;
    float r = clamp(t - std::floor(t / length) * length, 0.0f, length);
    // A tiny negative t rounds up to length itself.
    return length > 0.0f && r >= length ? 0.0f : r;
}
inline float pingPong(float t, float length) {
    t = repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}
// Shortest difference between two angles in degrees, in [-180, 180].
inline float deltaAngle(float current, float target) {
    float d = repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}
inline float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }
inline float moveTowardsAngle(float current, float target, float maxDelta) {
    float d = deltaAngle(current, target);
    if (-maxDelta < d && d < maxDelta) return target;
    return moveTowards(current, current + d, maxDelta);
}
inline bool approximately(float a, float b) {
    return std::fabs(b - a) <
           std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), kEpsilon * 8.0f);
}
inline float smoothStep(float from, float to, float t) {
    t = clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}

// Critically damped spring towards target (a closed-form step of a damped oscillator).
// smoothTime is about the time to reach the target; velocity is carried between calls.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = INFINITY);
float smoothDampAngle(float current, float target, float& velocity, float smoothTime,
                      float deltaTime, float maxSpeed = INFINITY);
Vec3 smoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                float deltaTime, float maxSpeed = INFINITY);

}  // namespace vl::mathf
