// Printing and closeness checks for math values in tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl {

inline void PrintTo(const Vec3& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const Quat& q, std::ostream* os) {
    *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

inline testing::AssertionResult vecNear(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
    if (Vec3::distance(a, b) <= tol) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

// Largest turn, in degrees, between the axes of two rotations. Unlike 2*acos(dot) this
// stays accurate for tiny differences.
inline float rotationGapDeg(const Quat& a, const Quat& b) {
    float gap = 0.0f;
    for (const Vec3& axis : {Vec3::right(), Vec3::up(), Vec3::forward()}) {
        gap = std::max(gap, Vec3::distance(a * axis, b * axis));
    }
    return gap * kRad2Deg;
}

inline float quatLength(const Quat& q) {
    return std::sqrt(Quat::dot(q, q));
}

}  // namespace vl
