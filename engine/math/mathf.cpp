/*
 * Steps a value towards a target as a critically damped spring, for scalars, angles and vectors.
 * The caller keeps `velocity` and passes the same variable on each step; the angle version only
 * unwraps the target and hands over to the scalar one.
 */
#include "engine/math/mathf.h"

namespace vl::mathf {

float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
    // Keeps omega finite when smoothTime is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Pade approximation of exp(-x), accurate for the small steps of a frame.
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    // The overshoot test needs the real goal, since the clamp moves `target` closer when maxSpeed
    // limits the step.
    float originalTarget = target;
    float maxChange = maxSpeed * smoothTime;
    change = clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    float result = target + (change + temp) * e;
    // Never overshoot the target.
    if ((originalTarget - current > 0.0f) == (result > originalTarget)) {
        result = originalTarget;
        velocity = deltaTime > 0 ? (result - originalTarget) / deltaTime : 0.0f;
    }
    return result;
}

float smoothDampAngle(float current, float target, float& velocity, float smoothTime,
                      float deltaTime, float maxSpeed) {
    // Takes the short way round: from 350 to 10 the target becomes 370, so the result can leave
    // 0..360.
    target = current + deltaAngle(current, target);
    return smoothDamp(current, target, velocity, smoothTime, deltaTime, maxSpeed);
}

Vec3 smoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                float deltaTime, float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vec3 change = current - target;
    Vec3 originalTarget = target;
    float maxChange = maxSpeed * smoothTime;
    change = Vec3::clampLength(change, maxChange);
    Vec3 tgt = current - change;
    Vec3 temp = (velocity + change * omega) * deltaTime;
    velocity = (velocity - temp * omega) * e;
    Vec3 result = tgt + (change + temp) * e;
    // A positive dot product means the step went past the target along the line from `current`.
    if (Vec3::dot(originalTarget - current, result - originalTarget) > 0) {
        result = originalTarget;
        velocity = Vec3{};
    }
    return result;
}

}  // namespace vl::mathf
