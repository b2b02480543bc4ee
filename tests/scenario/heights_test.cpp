// Heights played headless with its example run: the run drops off the overlook onto the robot
// below and plunges into it, the robots across the pit run into it after the player and fall
// to no blow of the player's, and the win keeps its time. Without the press in the fall the
// drop alone destroys nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "combat/player_attack.h"
#include "enemies/new_bot_die.h"
#include "engine/animation/animation_controller.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "level/level_data.h"
#include "level/levelmanager.h"
#include "tests/combat/game_level_test.h"
#include "tests/support/temp_folder.h"

namespace vl {
namespace {

using game::Levelmanager;
using game::NewBotDie;

constexpr const char* kLevelFile = "combat_heights.json";
constexpr const char* kScript = "combat_heights_run.txt";
constexpr int kTailFrames = 6 * 60;

// How one robot ended, watched frame by frame.
struct RobotEnd {
    float startHealth = 0;
    bool struck = false;     // its health went down and stayed above 0 at least once
    bool died = false;
    bool plunged = false;    // it was in "AirAttacked" when its health reached 0
    float diedAtZ = 0;       // where it stood then
    bool fullBeforeDeath = false;  // its health was whole the frame before it reached 0
};

struct Seen {
    bool airAttack = false;  // the player's full body played "AirAttack"
    std::map<std::string, RobotEnd> robots;
};

// The z where the pit begins and ends: the far edge of the near yard and the near edge of
// the far one.
struct Pit {
    float from = 0;
    float to = 0;
};

Pit pitOf(const game::LevelData& level) {
    Pit pit;
    for (const game::LevelBlock& b : level.blocks) {
        if (b.name == "YardNear") pit.from = b.position.z + 0.5f * b.scale.z;
        if (b.name == "YardFar") pit.to = b.position.z - 0.5f * b.scale.z;
    }
    return pit;
}

void watch(Scene& scene, Seen& run) {
    if (const auto* attack = scene.findComponent<game::PlayerAttack>())
        if (const AnimationController* body = attack->PlayerAnim.get())
            run.airAttack |= body->currentState(0).is("AirAttack");
    for (const NewBotDie* robot : scene.findComponents<NewBotDie>()) {
        const std::string key = robot->object().path();
        auto [it, first] = run.robots.try_emplace(key);
        RobotEnd& end = it->second;
        if (first) end.startHealth = robot->Robot_health;
        if (end.died) continue;
        const float health = robot->Robot_health;
        if (health > 0.0f) {
            end.struck |= health < end.startHealth;
            continue;
        }
        end.died = true;
        end.plunged = robot->inState("AirAttacked");
        end.diedAtZ = robot->object().position().z;
        end.fullBeforeDeath = !end.struck;
    }
}

class HeightsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        level_ = test::officialLevelIndex(kLevelFile);
        ASSERT_GE(level_, 0);
        const game::OfficialLevelList list = game::loadOfficialLevelList(assetFolder() / "levels");
        const game::LevelDataResult data = game::loadLevelFile(list.files[level_]);
        ASSERT_TRUE(data.ok()) << data.errors.front();
        name_ = data.level.name;
        pit_ = pitOf(data.level);
        ASSERT_GT(pit_.to - pit_.from, 1.0f) << "a pit between the yards";
        const auto path = assetFolder() / "scripts" / kScript;
        ScriptParseResult parsed = ScriptedInput::parseFile(path.string());
        ASSERT_TRUE(parsed.ok) << path;
        events_ = parsed.events;
        ASSERT_FALSE(events_.empty());
    }

    Seen play(std::vector<ScriptedEvent> events) {
        Seen run;
        auto session = test::openOfficialLevel(folder_.path(), level_);
        if (!session->ok()) return run;
        float end = 0;
        for (const ScriptedEvent& e : events) end = std::max(end, e.time);
        session->setScript(ScriptedInput(std::move(events)));
        Scene& scene = session->engine().scene();
        const int frames = static_cast<int>(end * 60.0f) + kTailFrames;
        for (int i = 0; i < frames; ++i) {
            session->runFrames(1);
            watch(scene, run);
        }
        bestTime_ = session->engine().prefs().getFloat("BestTime" + name_, 0.0f);
        if (const Levelmanager* manager = scene.findComponent<Levelmanager>()) {
            won_ = manager->LevelFinished && !manager->LevelLost;
            time_ = manager->TimeTaken;
        }
        return run;
    }

    test::TempFolder folder_{"heights"};
    int level_ = -1;
    std::string name_;
    Pit pit_;
    std::vector<ScriptedEvent> events_;
    bool won_ = false;
    float time_ = 0;
    float bestTime_ = 0;
};

TEST_F(HeightsTest, TheExampleRunPlungesDropsRobotsIntoThePitAndWins) {
    const Seen run = play(events_);
    EXPECT_TRUE(won_) << "every robot is destroyed";
    EXPECT_GT(time_, 0.0f);
    EXPECT_FLOAT_EQ(bestTime_, time_) << "the win is kept as the best time";
    EXPECT_TRUE(run.airAttack) << "the drop from the overlook ends in the plunging air attack";

    int plunged = 0, fellIn = 0;
    for (const auto& [path, end] : run.robots) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(end.died);
        if (end.plunged) {
            ++plunged;
            EXPECT_TRUE(end.fullBeforeDeath) << "one plunge and nothing before it destroys a robot";
        } else if (end.fullBeforeDeath && end.diedAtZ > pit_.from && end.diedAtZ < pit_.to) {
            ++fellIn;
        }
    }
    EXPECT_EQ(plunged, 1) << "one robot falls to the plunge";
    EXPECT_EQ(fellIn, static_cast<int>(run.robots.size()) - 1)
        << "the robots across the pit lose the ground over it and die untouched";
}

TEST_F(HeightsTest, TheDropWithoutTheAttackDestroysNothing) {
    std::vector<ScriptedEvent> events;
    for (const ScriptedEvent& e : events_)
        if (e.kind != ScriptedEvent::Kind::Button) events.push_back(e);
    ASSERT_LT(events.size(), events_.size()) << "the run presses the attack button";
    const Seen run = play(events);
    EXPECT_FALSE(run.airAttack);
    EXPECT_FALSE(won_);
    EXPECT_FLOAT_EQ(bestTime_, 0.0f);
    int plunged = 0, alive = 0;
    for (const auto& [path, end] : run.robots) {
        plunged += end.plunged;
        alive += !end.died;
    }
    EXPECT_EQ(plunged, 0);
    EXPECT_GE(alive, 1) << "landing on the robot below does not destroy it";
}

}  // namespace
}  // namespace vl
