// The player on a wide floor with melee robots placed around it, the time manager and a level
// manager that the fixture starts (so that the robots switch their AI on).
#pragma once

#include <string>

#include "enemies/melee_bot.h"
#include "enemies/new_bot_die.h"
#include "enemies/new_raycast_detect.h"
#include "movement/detect_obstruction.h"
#include "movement/parkour_player.h"
#include "scenes/robot_template.h"
#include "tests/combat/health/health_fixture.h"

namespace vl::game::test {

class MeleeFixture : public HealthFixture {
  protected:
    void SetUp() override {
        HealthFixture::SetUp();
        registerRobotTemplates(*engine_);
        timemanager = scene().findComponent<Timemanager>();
    }

    // A melee robot of the template ("MeleeRobotLunge", ...) with its feet at `at`, facing
    // `yaw` degrees (180: toward a player nearer the origin on -z).
    MeleeBot& meleeRobot(const char* templateName, const Vec3& at, float yaw = 180.0f) {
        SceneObject* root = scene().instantiate(templateName, at, Quat::fromEuler(0, yaw, 0));
        EXPECT_NE(root, nullptr) << templateName;
        return *root->getComponentInChildren<MeleeBot>(true);
    }
    // The player at the origin on the floor, the level started.
    void startFight(const Vec3& playerAt = {0, 1.0f, 0}) { start(playerAt); }

    static NewBotDie& healthOf(MeleeBot& bot) { return *bot.bot_die; }
    ParkourPlayer& traversal() { return *player_->getComponentInChildren<ParkourPlayer>(); }
    Vec3 playerPosition() const { return player_->position(); }
    // Keeps the player where it is, still (the robot's knock-back moves it again).
    void holdPlayer(const Vec3& at) {
        player_->setPosition(at);
        body().setVelocity({});
    }
    // Runs until pred holds or `limit` seconds pass; whether it held.
    template <class Pred>
    bool until(Pred pred, float limit) {
        for (float t = 0.0f; t < limit; t += frameTime) {
            if (pred()) return true;
            frames(1);
        }
        return pred();
    }

    Timemanager* timemanager = nullptr;
};

}  // namespace vl::game::test
