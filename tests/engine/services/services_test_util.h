// The services tests: the shared engine fixture and closeness checks for vectors.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "engine/core/engine.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"
#include "tests/support/engine_fixture.h"

namespace vl {

// GoogleTest finds this overload by argument-dependent lookup, so it stays in the namespace of
// Vec3; a failed comparison then prints components instead of raw bytes.
inline void PrintTo(const Vec3& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const Quat& q, std::ostream* os) {
    *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

namespace test {

inline testing::AssertionResult near(const Vec3& a, const Vec3& b, float tol) {
    // The bound is inclusive. A NaN distance compares false and so falls through to the failure,
    // which prints both vectors and the gap.
    if (Vec3::distance(a, b) <= tol) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", "
           << b.z << "), gap " << Vec3::distance(a, b);
}

using ServicesFixture = EngineFixture;

}  // namespace test
}  // namespace vl
