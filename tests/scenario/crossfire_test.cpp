// Crossfire, the ranged robots' level, played headless with the example run shipped in
// assets/scripts: the run wall-runs over the gap, slides under the barrier, takes fire on the
// way in and destroys every gunner, and the level is won with its time kept as the best. A run
// that leaves out the slide never gets past the barrier.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "combat/player_health.h"
#include "enemies/ranged_bot.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "level/levelmanager.h"
#include "movement/sliding.h"
#include "movement/wallrun.h"
#include "tests/combat/game_level_test.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

using game::Levelmanager;

constexpr const char* kScript = "combat_cover_run.txt";
constexpr const char* kBestTimeKey = "BestTimeCrossfire";
// The barrier's far side.
constexpr float kBarrierZ = 70.5f;
constexpr int kTailFrames = 5 * 60;

// What a player sees on the way.
struct Seen {
    bool wallrun = false;
    bool slide = false;
    float lowestHealth = 1e9f;
    float furthest = -1e9f;
    int gunners = 0;
};

class Crossfire : public ::testing::Test {
  protected:
    Levelmanager& play(std::vector<ScriptedEvent> events, Seen& seen) {
        session_ = test::openOfficialLevel(folder_.path(),
                                           test::officialLevelIndex("combat_cover.json"));
        float end = 0;
        for (const ScriptedEvent& e : events) end = std::max(end, e.time);
        session_->setScript(ScriptedInput(std::move(events)));
        Scene& scene = session_->engine().scene();
        seen.gunners = static_cast<int>(scene.findComponents<game::RangedBot>().size());
        const int frames = static_cast<int>(end * 60.0f) + kTailFrames;
        for (int i = 0; i < frames; ++i) {
            session_->runFrames(1);
            if (const auto* w = scene.findComponent<game::Wallrun>())
                seen.wallrun |= w->isWallL || w->isWallR;
            if (const auto* s = scene.findComponent<game::Sliding>()) seen.slide |= s->isslide;
            if (const auto* h = scene.findComponent<game::player_health>())
                seen.lowestHealth = std::min(seen.lowestHealth, h->health);
            if (const SceneObject* p = scene.findWithTag("Player"))
                seen.furthest = std::max(seen.furthest, p->position().z);
        }
        return *scene.findComponent<Levelmanager>();
    }

    test::TempFolder folder_{"crossfire"};
    std::unique_ptr<HeadlessSession> session_;
};

TEST_F(Crossfire, TheExampleRunClosesInAndDestroysEveryGunner) {
    Seen seen;
    Levelmanager& manager = play(test::shippedScript(kScript), seen);
    EXPECT_EQ(seen.gunners, 3) << "three ranged robots guard the room";
    ASSERT_TRUE(manager.LevelFinished) << "every robot destroyed";
    EXPECT_FALSE(manager.LevelLost);
    EXPECT_FLOAT_EQ(manager.enemiesleft, 0.0f);
    EXPECT_FLOAT_EQ(session_->engine().prefs().getFloat(kBestTimeKey, 0.0f), manager.TimeTaken)
        << "the won run's time is kept as the best";
    EXPECT_TRUE(seen.wallrun) << "over the gap on the wall";
    EXPECT_TRUE(seen.slide) << "under the barrier";
    EXPECT_LT(seen.lowestHealth, 1000.0f) << "the gunners hit the player on the way in";
    EXPECT_GT(seen.lowestHealth, 0.0f);
}

TEST_F(Crossfire, WithoutTheSlideTheBarrierStopsTheRun) {
    std::vector<ScriptedEvent> events;
    for (const ScriptedEvent& e : test::shippedScript(kScript))
        if (!(e.kind == ScriptedEvent::Kind::Key && e.key == KeyCode::C)) events.push_back(e);
    Seen seen;
    Levelmanager& manager = play(std::move(events), seen);
    EXPECT_FALSE(seen.slide);
    EXPECT_LT(seen.furthest, kBarrierZ) << "the barrier is too low to run under";
    EXPECT_FALSE(manager.LevelFinished);
}

}  // namespace
}  // namespace vl
