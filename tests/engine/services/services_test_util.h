// A small engine for the services tests: a throw-away data folder, fixed frame steps, and
// closeness checks for vectors.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "engine/core/engine.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl {

inline void PrintTo(const Vec3& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const Quat& q, std::ostream* os) {
    *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

namespace test {

inline testing::AssertionResult near(const Vec3& a, const Vec3& b, float tol) {
    if (Vec3::distance(a, b) <= tol) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", "
           << b.z << "), gap " << Vec3::distance(a, b);
}

class ServicesFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        folder_ = std::filesystem::temp_directory_path() /
                  ("vl-services-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(folder_);
        engine_ = std::make_unique<Engine>(EngineOptions{folder_, true});
    }
    void TearDown() override {
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    Engine& engine() { return *engine_; }
    Scene& scene() { return engine_->scene(); }
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) engine_->runFrame(dt);
    }

    std::filesystem::path folder_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace test
}  // namespace vl
