// A small engine for the robot tests: the engine's systems, the robot template, a floor, the
// time manager and a level manager that does not start a level by itself.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "combat/time_body.h"
#include "combat/timemanager.h"
#include "enemies/new_bot_die.h"
#include "engine/animation/animation_controller.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/runtime/runner.h"
#include "engine/storage/files.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_rect.h"
#include "level/level.h"
#include "level/levelmanager.h"
#include "scenes/robot_template.h"

namespace vl::game::test {

inline std::filesystem::path makeEnemiesTempFolder(const std::string& tag) {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() /
             ("vl-enemies-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(p);
    return p;
}

class RobotFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = makeEnemiesTempFolder("unit");
        storage::setDataFolderOverride(folder_);
        engine_ = std::make_unique<Engine>(EngineOptions{folder_, true});
        installEngineSystems(*engine_);
        registerRobotTemplates(*engine_);
        if (auto* world = engine_->system<PhysicsWorld>()) world->setGravity({0, -25, 0});
        Scene::Batch batch(scene());
        SceneObject& ground = scene().createObject("Ground");
        ground.setPosition({0, -0.5f, 0});
        ground.addComponent<BoxCollider>().size = {200, 1, 200};
        timemanager = &scene().createObject("Timemanager").addComponent<Timemanager>();
        SceneObject& level = scene().createObject("Test level");
        level.addComponent<Level>().CombatLevel = true;
        level.setActive(false);
        SceneObject& lm = scene().createObject("LevelManager");
        lm.setTag("LevelManager");
        manager = &lm.addComponent<Levelmanager>();
        manager->Testing = true;
        manager->OfficialLevels.emplace_back(level);
    }
    void TearDown() override {
        engine_.reset();
        storage::setDataFolderOverride({});
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    Engine& engine() { return *engine_; }
    Scene& scene() { return engine_->scene(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->runFrame(kFrame);
    }
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }

    // A robot standing at x on the floor, facing +z; its health object.
    NewBotDie& robot(float x = 0.0f, float z = 5.0f) {
        SceneObject* root = scene().instantiate("Robot", {x, 0, z}, Quat::identity());
        EXPECT_NE(root, nullptr);
        return *root->getComponentInChildren<NewBotDie>(true);
    }
    static const std::string& state(const NewBotDie& r) {
        static std::string name;
        name = std::string(r.anim->currentState(0).name());
        return name;
    }

    static constexpr float kFrame = 1.0f / 60.0f;
    std::filesystem::path folder_;
    std::unique_ptr<Engine> engine_;
    Timemanager* timemanager = nullptr;
    Levelmanager* manager = nullptr;
};

}  // namespace vl::game::test
