// A small engine for the robot tests: the engine's systems, the robot template, a floor, the
// time manager and a level manager that does not start a level by itself.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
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
#include "tests/support/engine_fixture.h"

namespace vl::game::test {

class RobotFixture : public vl::test::EngineFixture {
  protected:
    void SetUp() override {
        storage::setDataFolderOverride(folder_.path());
        EngineFixture::SetUp();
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
        EngineFixture::TearDown();
        storage::setDataFolderOverride({});
    }

    void frames(int n) { EngineFixture::frames(n, kFrame); }
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }

    // A robot standing at x on the floor, facing +z; its health object.
    // A robot of the template with `health` (these tests count in hundreds; the template's
    // own figure is tuning and may change).
    NewBotDie& robot(float x = 0.0f, float z = 5.0f, float health = 100.0f) {
        SceneObject* root = scene().instantiate("Robot", {x, 0, z}, Quat::identity());
        EXPECT_NE(root, nullptr);
        NewBotDie& r = *root->getComponentInChildren<NewBotDie>(true);
        r.Robot_health = health;
        return r;
    }
    static const std::string& state(const NewBotDie& r) {
        static std::string name;
        name = std::string(r.anim->currentState(0).name());
        return name;
    }

    static constexpr float kFrame = 1.0f / 60.0f;
    Timemanager* timemanager = nullptr;
    Levelmanager* manager = nullptr;
};

}  // namespace vl::game::test
