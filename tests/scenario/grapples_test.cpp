// Grapples, the grapple's run level, played headless with the example run shipped in
// assets/scripts: the grapple carries the player over the gap, the stim shortens the long
// straight after it, and the level is won with its time kept as the best. (A run without the
// grapple never gets over the gap: see the parkour courses' table.)
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "combat/player_attack.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/headless_session.h"
#include "level/levelmanager.h"
#include "movement/rigidbody_first_person_controller.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

constexpr const char* kScript = "grapple_yard_run.txt";
constexpr int kTailFrames = 5 * 60;
// The stim's tap in the shipped run (seconds).
constexpr float kStimTapFrom = 10.8f;
constexpr float kStimTapTo = 10.85f;

struct Outcome {
    bool won = false;
    float time = 0;
    bool grappled = false;
    bool stim = false;
    float lowestStamina = 1e9f;
};

class Grapples : public ::testing::Test {
  protected:
    Outcome play(std::vector<ScriptedEvent> events) {
        session_ = test::openOfficialLevel(folder_.path(),
                                           test::officialLevelIndex("grapple_yard.json"));
        float end = 0;
        for (const ScriptedEvent& e : events) end = std::max(end, e.time);
        session_->setScript(ScriptedInput(std::move(events)));
        Scene& scene = session_->engine().scene();
        Outcome run;
        const int frames = static_cast<int>((end + 12.0f) * 60.0f) + kTailFrames;
        for (int i = 0; i < frames; ++i) {
            session_->runFrames(1);
            if (const auto* a = scene.findComponent<game::PlayerAttack>()) {
                run.grappled |= a->IsPulling;
                run.lowestStamina = std::min(run.lowestStamina, a->currentStamina);
            }
            if (const auto* c = scene.findComponent<game::RigidbodyFirstPersonController>())
                run.stim |= c->IsStim;
        }
        const game::Levelmanager& m = *scene.findComponent<game::Levelmanager>();
        run.won = m.LevelFinished && !m.LevelLost;
        run.time = m.TimeTaken;
        return run;
    }

    test::TempFolder folder_{"grapples"};
    std::unique_ptr<HeadlessSession> session_;
};

TEST_F(Grapples, TheExampleRunGrapplesOverTheGapAndWins) {
    const Outcome run = play(test::shippedScript(kScript));
    EXPECT_TRUE(run.won) << "the run finishes";
    EXPECT_TRUE(run.grappled) << "the grapple pulled the player";
    EXPECT_TRUE(run.stim) << "the stim ran on the straight";
    EXPECT_LT(run.lowestStamina, 90.0f) << "the abilities spent stamina";
    EXPECT_FLOAT_EQ(session_->engine().prefs().getFloat("BestTimeGrapples", 0.0f), run.time);
}

TEST_F(Grapples, TheStimWinsTime) {
    const Outcome with = play(test::shippedScript(kScript));
    std::vector<ScriptedEvent> events = test::shippedScript(kScript);
    std::erase_if(events, [](const ScriptedEvent& e) {
        return e.kind == ScriptedEvent::Kind::Key && e.key == KeyCode::E &&
               e.time >= kStimTapFrom - 0.001f && e.time <= kStimTapTo + 0.001f;
    });
    const Outcome without = play(std::move(events));
    ASSERT_TRUE(with.won);
    ASSERT_TRUE(without.won) << "the straight can be run without the stim too";
    EXPECT_FALSE(without.stim);
    EXPECT_GT(without.time - with.time, 1.5f) << with.time << " s with, " << without.time
                                              << " s without";
}

}  // namespace
}  // namespace vl
