// A small engine for one test: a throw-away data folder and frames of a fixed time step.
// The test links the engine libraries it needs (vl_core at least) next to vl_test_support.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "tests/support/temp_folder.h"

namespace vl::test {

class EngineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        engine_ = std::make_unique<Engine>(EngineOptions{folder_.path(), true});
    }
    void TearDown() override { engine_.reset(); }

    Engine& engine() { return *engine_; }
    Scene& scene() { return engine_->scene(); }
    // Runs n frames of dt seconds (unscaled).
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) engine_->runFrame(dt);
    }

    TempFolder folder_{"engine"};
    std::unique_ptr<Engine> engine_;
};

}  // namespace vl::test
