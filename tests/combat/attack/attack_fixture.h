// The player template on a flat floor with robots, the time manager and a level manager that
// never starts by itself: the player's attacks against real robots.
#pragma once

#include <string>

#include "combat/hit_volumes.h"
#include "combat/player_attack.h"
#include "combat/raycast_target.h"
#include "combat/timemanager.h"
#include "enemies/new_bot_die.h"
#include "engine/animation/animation_controller.h"
#include "engine/ui/ui_system.h"
#include "scenes/robot_template.h"
#include "tests/movement/movement_test_util.h"

namespace vl::game::test {

class AttackFixture : public MovementFixture {
  protected:
    void SetUp() override {
        MovementFixture::SetUp();
        if (withInterface) UiSystem::install(*engine_);
        registerRobotTemplates(*engine_);
        ground({400, 1, 400});
        manager = &levelManager(true);
        timemanager = &scene().createObject("Timemanager").addComponent<Timemanager>();
        spawnPlayer();
        manager->StartLevel2();
        frames(2);
    }

    // A robot standing with its feet at (x, 0, z), facing the player at the origin.
    NewBotDie& robot(float x, float z, float health) {
        SceneObject* root =
            scene().instantiate("Robot", {x, 0, z}, Quat::fromEuler(0.0f, 180.0f, 0.0f));
        EXPECT_NE(root, nullptr);
        NewBotDie& r = *root->getComponentInChildren<NewBotDie>(true);
        r.Robot_health = health;
        return r;
    }
    static std::string robotState(const NewBotDie& r) {
        return std::string(r.anim->currentState(0).name());
    }

    PlayerAttack& attack() { return *player_->getComponentInChildren<PlayerAttack>(); }
    RaycastTarget& target() { return *player_->getComponentInChildren<RaycastTarget>(); }
    AnimationController& bodyAnim() { return *attack().PlayerAnim; }
    AnimationController& legsAnim() { return *attack().legs; }
    std::string bodyState() { return std::string(bodyAnim().currentState(0).name()); }
    // A hit volume of the player by object name ("PunchVolume").
    SceneObject& volume(const char* name) {
        SceneObject* v = player_->findChild(name);
        EXPECT_NE(v, nullptr) << name;
        return *v;
    }
    PunchCollider& hitVolume(const char* name) {
        return *volume(name).getComponent<PunchCollider>();
    }

    void holdAttack(bool down) { input().onButton("Fire1", down, InputSource::Script); }
    // Presses the attack button for one frame.
    void pressAttack() {
        holdAttack(true);
        frames(1);
        holdAttack(false);
    }

    // Set before SetUp: the engine lays out and can draw the interface (the arrows).
    bool withInterface = false;
    Levelmanager* manager = nullptr;
    Timemanager* timemanager = nullptr;
};

}  // namespace vl::game::test
