// The Arena played headless as a player would: the example fight shipped in assets/scripts
// wins it and keeps its time as the best, and on the way every robot winds up an attack, the
// player dodges and is still hurt; a player who only stands there loses to the robots; and a
// robot's death costs no heap allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "combat/player_health.h"
#include "enemies/melee_bot.h"
#include "enemies/new_bot_die.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "level/levelmanager.h"
#include "movement/rigidbody_first_person_controller.h"
#include "tests/combat/game_level_test.h"
#include "tests/support/alloc_counter.h"

namespace vl {
namespace {

using game::Levelmanager;

// What the fight showed the player, watched frame by frame.
struct Fight {
    std::set<std::string> woundUp;  // the robots (template names) that started an attack
    float lowestHealth = game::kFullHealth;
    bool dodged = false;
    bool movedInTheIntro = false;  // a robot ran or attacked before the level started
};

void watch(Scene& scene, Fight& fight) {
    const Levelmanager* manager = scene.findComponent<Levelmanager>();
    const bool intro = manager && !manager->LevelStart;
    for (const game::MeleeBot* bot : scene.findComponents<game::MeleeBot>()) {
        if (bot->IsRealAttack || bot->IsCharge) fight.woundUp.insert(bot->object().parent()->name());
        fight.movedInTheIntro |= intro && (bot->CanMove || bot->IsRealAttack || bot->IsCharge);
    }
    if (const auto* health = scene.findComponent<game::player_health>())
        fight.lowestHealth = std::min(fight.lowestHealth, health->health);
    if (const auto* c = scene.findComponent<game::RigidbodyFirstPersonController>())
        fight.dodged |= c->IsDodge;
}

class ArenaFight : public test::GameLevelTest {
  protected:
    void SetUp() override { open(test::officialLevelIndex("combat_arena.json")); }
};

TEST_F(ArenaFight, TheExampleFightWinsAgainstRobotsThatFightBack) {
    const auto path = assetFolder() / "scripts" / "combat_arena_run.txt";
    ScriptParseResult parsed = ScriptedInput::parseFile(path.string());
    ASSERT_TRUE(parsed.ok) << path;
    float end = 0;
    for (const ScriptedEvent& e : parsed.events) end = std::max(end, e.time);
    session_->setScript(ScriptedInput(std::move(parsed.events)));

    Fight fight;
    const int frames = static_cast<int>(std::ceil((end + 3.0f) * 60.0f));
    for (int f = 0; f < frames && !manager().LevelFinished; ++f) {
        session_->runFrames(1);
        watch(engine().scene(), fight);
    }
    Levelmanager& m = manager();
    ASSERT_TRUE(m.LevelFinished) << "the fight destroys every robot; " << m.enemiesleft << " left";
    EXPECT_FALSE(m.LevelLost);
    EXPECT_FLOAT_EQ(m.enemiesleft, 0.0f);
    EXPECT_GT(m.TimeTaken, 0.0f);
    EXPECT_FLOAT_EQ(engine().prefs().getFloat("BestTimeArena", 0.0f), m.TimeTaken)
        << "the win is kept as the best time";

    EXPECT_EQ(fight.woundUp, (std::set<std::string>{"MeleeRobotLunge", "MeleeRobotCharge",
                                                    "MeleeRobotBlast"}))
        << "every robot in the Arena attacks the player";
    EXPECT_FALSE(fight.movedInTheIntro) << "the robots wait for the end of the intro";
    EXPECT_TRUE(fight.dodged) << "the fight dodges a wind-up";
    EXPECT_LT(fight.lowestHealth, game::kFullHealth) << "the robots' blows hurt the player";
    EXPECT_GT(fight.lowestHealth, 0.0f);
}

TEST_F(ArenaFight, APlayerWhoOnlyStandsThereLosesToTheRobots) {
    session_->runSeconds(test::kLevelIntroSeconds + 40.0f);
    Levelmanager& m = manager();
    EXPECT_TRUE(m.LevelFinished);
    EXPECT_TRUE(m.LevelLost) << "the robots beat a player who never fights back";
    EXPECT_LE(engine().scene().findComponent<game::player_health>()->health, 0.0f);
    EXPECT_GT(m.enemiesleft, 0.0f);
    EXPECT_FALSE(engine().prefs().hasKey("BestTimeArena")) << "a loss keeps no time";
}

// A robot's death in the middle of the fight turns it into a ragdoll (colliders and bodies
// switched over, its AI and sensors off), schedules its removal and then removes its whole
// body: none of that, nor the fight going on meanwhile, takes anything from the heap.
TEST_F(ArenaFight, ARobotsDeathAndRemovalAllocateNothing) {
    session_->runSeconds(test::kLevelIntroSeconds + 1.0f);
    std::vector<game::NewBotDie*> robots = engine().scene().findComponents<game::NewBotDie>();
    ASSERT_EQ(robots.size(), 3u);
    const long before = test::threadAllocationCount();
    robots.front()->GetDamage(10000.0f, "Kicked");
    session_->runSeconds(3.5f);  // the death, the ragdoll's fall and the removal after 3 s
    EXPECT_EQ(test::threadAllocationCount() - before, 0);
    EXPECT_EQ(engine().scene().findComponents<game::NewBotDie>().size(), 2u)
        << "the dead robot is gone";
    EXPECT_FLOAT_EQ(manager().enemiesleft, 2.0f);
}

}  // namespace
}  // namespace vl
