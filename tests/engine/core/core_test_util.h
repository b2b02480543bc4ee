// A small engine for core tests: a throw-away data folder, a fixed frame time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace vl::test {

inline std::filesystem::path makeTempFolder(const std::string& tag) {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() /
             ("vl-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(p);
    return p;
}

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = makeTempFolder("core");
        engine_ = std::make_unique<Engine>(EngineOptions{folder_, true});
    }
    void TearDown() override {
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    Engine& engine() { return *engine_; }
    Scene& scene() { return engine_->scene(); }
    // Runs n frames of dt seconds (unscaled).
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) engine_->runFrame(dt);
    }

    std::filesystem::path folder_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace vl::test
