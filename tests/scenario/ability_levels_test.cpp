// The two levels built round the abilities, played headless with the example runs shipped in
// assets/scripts. Grapples: the grapple carries the player over the gap, the stim shortens
// the long straight after it, and the level is won with its time kept as the best (a run
// without the grapple never gets over the gap: see the parkour courses' table). Standoff: the
// crash freezes two gunners in the open while the player closes in, and the fight is won
// unhurt; the same run without the crash is shot at and does not win.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "combat/player_attack.h"
#include "combat/player_health.h"
#include "combat/timemanager.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/headless_session.h"
#include "level/levelmanager.h"
#include "movement/rigidbody_first_person_controller.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

constexpr const char* kScript = "grapple_yard_run.txt";
constexpr const char* kStandoffScript = "combat_standoff_run.txt";
// The crash's tap in Standoff's run (seconds).
constexpr float kCrashTapFrom = 4.9f;
constexpr float kCrashTapTo = 4.95f;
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
    float lowestHealth = 1e9f;
    bool timeStopped = false;
};

// The shipped script without its E key events between from and to (seconds).
std::vector<ScriptedEvent> withoutAbilityKey(const char* script, float from, float to) {
    std::vector<ScriptedEvent> events = test::shippedScript(script);
    std::erase_if(events, [from, to](const ScriptedEvent& e) {
        return e.kind == ScriptedEvent::Kind::Key && e.key == KeyCode::E &&
               e.time >= from - 0.001f && e.time <= to + 0.001f;
    });
    return events;
}

class AbilityLevels : public ::testing::Test {
  protected:
    Outcome play(std::vector<ScriptedEvent> events, const char* level = "grapple_yard.json") {
        session_.reset();  // one game at a time: the scene's managers are found once and kept
        session_ = test::openOfficialLevel(folder_.path(), test::officialLevelIndex(level));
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
            if (const auto* h = scene.findComponent<game::player_health>())
                run.lowestHealth = std::min(run.lowestHealth, h->health);
            if (const auto* t = game::Timemanager::instance(scene)) run.timeStopped |= t->TimeIsStopped;
        }
        const game::Levelmanager& m = *scene.findComponent<game::Levelmanager>();
        run.won = m.LevelFinished && !m.LevelLost;
        run.time = m.TimeTaken;
        return run;
    }

    test::TempFolder folder_{"ability-levels"};
    std::unique_ptr<HeadlessSession> session_;
};

TEST_F(AbilityLevels, TheExampleRunGrapplesOverTheGapAndWins) {
    const Outcome run = play(test::shippedScript(kScript));
    EXPECT_TRUE(run.won) << "the run finishes";
    EXPECT_TRUE(run.grappled) << "the grapple pulled the player";
    EXPECT_TRUE(run.stim) << "the stim ran on the straight";
    EXPECT_LT(run.lowestStamina, 90.0f) << "the abilities spent stamina";
    EXPECT_FLOAT_EQ(session_->engine().prefs().getFloat("BestTimeGrapples", 0.0f), run.time);
}

TEST_F(AbilityLevels, TheStimWinsTime) {
    const Outcome with = play(test::shippedScript(kScript));
    const Outcome without = play(withoutAbilityKey(kScript, kStimTapFrom, kStimTapTo));
    ASSERT_TRUE(with.won);
    ASSERT_TRUE(without.won) << "the straight can be run without the stim too";
    EXPECT_FALSE(without.stim);
    EXPECT_GT(without.time - with.time, 1.5f) << with.time << " s with, " << without.time
                                              << " s without";
}

TEST_F(AbilityLevels, TheCrashWinsStandoffUnhurtAndWithoutItTheGunnersWin) {
    const Outcome with = play(test::shippedScript(kStandoffScript), "combat_standoff.json");
    EXPECT_TRUE(with.won) << "both gunners are destroyed";
    EXPECT_TRUE(with.timeStopped);
    EXPECT_FLOAT_EQ(with.lowestHealth, game::kFullHealth) << "hurt although time stood still";
    EXPECT_GT(session_->engine().prefs().getFloat("BestTimeStandoff", 0.0f), 0.0f);

    const Outcome without = play(withoutAbilityKey(kStandoffScript, kCrashTapFrom, kCrashTapTo),
                                 "combat_standoff.json");
    EXPECT_FALSE(without.timeStopped);
    EXPECT_FALSE(without.won) << "the same fight without the crash";
    EXPECT_LT(without.lowestHealth, game::kFullHealth - 100.0f) << "the gunners' bullets hurt";
}

}  // namespace
}  // namespace vl
