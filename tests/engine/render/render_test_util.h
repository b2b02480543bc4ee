// A small engine with a RenderSystem for render tests: a throw-away data folder and frames
// of a fixed time step.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/render/render_system.h"

namespace vl::test {

// Two draws from random_device go into the name so that test processes running side by side get
// different folders. create_directories does not complain about a folder that already exists, so a
// clash would go unnoticed.
inline std::filesystem::path makeRenderTempFolder(const std::string& tag) {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() /
             ("vl-render-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(p);
    return p;
}

class RenderFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = makeRenderTempFolder("t");
        engine_ = std::make_unique<Engine>(EngineOptions{folder_, true});
        // render_ only borrows the system that addSystem returns. It must not be used once
        // TearDown has reset engine_.
        render_ = &engine_->addSystem<RenderSystem>(*engine_);
    }
    void TearDown() override {
        // The engine goes first, so that nothing in it still uses the folder when it is deleted.
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    Engine& engine() { return *engine_; }
    Scene& scene() { return engine_->scene(); }
    RenderSystem& renderSystem() { return *render_; }
    void frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) engine_->runFrame(dt);
    }

    std::filesystem::path folder_;
    std::unique_ptr<Engine> engine_;
    RenderSystem* render_ = nullptr;
};

}  // namespace vl::test
