// A small engine for the combat tests: the engine's systems, a time manager and a stand-in
// player whose controller flags the tests set by hand (the controller is disabled, so it
// never overwrites them).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "combat/timemanager.h"
#include "engine/core/engine.h"
#include "engine/runtime/runner.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game::test {

inline std::filesystem::path makeCombatTempFolder() {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() /
             ("vl-combat-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(p);
    return p;
}

class CombatFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = makeCombatTempFolder();
        engine_ = std::make_unique<Engine>(EngineOptions{folder_, true});
        installEngineSystems(*engine_);
        Scene::Batch batch(scene());
        SceneObject& player = scene().createObject("Player");
        player.setTag("Player");
        controller = &player.addComponent<RigidbodyFirstPersonController>();
        controller->setEnabled(false);
        controller->m_IsGrounded = true;
        manager = &scene().createObject("Timemanager").addComponent<Timemanager>();
    }
    void TearDown() override {
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    Engine& engine() { return *engine_; }
    Scene& scene() { return engine_->scene(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->runFrame(kFrame);
    }
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }

    static constexpr float kFrame = 1.0f / 60.0f;
    std::filesystem::path folder_;
    std::unique_ptr<Engine> engine_;
    RigidbodyFirstPersonController* controller = nullptr;
    Timemanager* manager = nullptr;
};

}  // namespace vl::game::test
