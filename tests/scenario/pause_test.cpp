// The pause in the Arena, played headless as a player would: run at a robot, punch it, and
// press Escape while it reels and the stick is still held forward. While the panel shows,
// the world stands still: the player, its velocity, the timer and the robots are exactly
// where they were, however long the stick stays held. On resume play goes on from there with
// nothing held through the pause acting on it: the run is the same as one in which the player
// let go of the stick at the moment of the pause, only later. Pausing again within the second of the panel's
// closing keeps it shown, and Restart on the panel reloads the level while the world waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "enemies/new_bot_die.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/physics/physics_body.h"
#include "engine/runtime/report.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_rect.h"
#include "level/levelmanager.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

using game::Levelmanager;
using game::NewBotDie;
using nlohmann::json;

constexpr int kEscape = static_cast<int>(KeyCode::Escape);

// The report of every object the pause holds (all but the pause panel, the pause keys, the
// scene loader and the music): poses and reported fields.
json world(Engine& e) {
    const json report = buildReport(e);
    json out = json::array();
    const auto& objects = e.scene().objects();
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!objects[i]->runsWhilePaused()) out.push_back(report["objects"][i]);
    return out;
}

// Where a world snapshot first differs, for a readable failure.
std::string firstDifference(const json& a, const json& b) {
    if (a.size() != b.size()) return "object count " + std::to_string(a.size()) + " vs " +
                                     std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i].value("path", "?") + ":\n" + a[i].dump() + "\n" + b[i].dump();
    return "";
}

class ArenaPause : public test::GameLevelTest {
  protected:
    // The intro, then a run at the first robot with the stick forward and a burst of punches,
    // and while the robot reels a step back and aside, the stick still held.
    void fightUntilThePause(HeadlessSession& s) {
        s.runSeconds(test::kLevelIntroSeconds + 0.5f);
        Engine& e = s.engine();
        NewBotDie* robot = e.scene().findComponent<NewBotDie>();
        ASSERT_NE(robot, nullptr);
        SceneObject* p = e.scene().findWithTag("Player");
        p->setPosition(robot->object().position() - Vec3{0, 0, 6.0f});
        stick(e, 0.0f, 1.0f);
        s.runFrames(20);
        e.input().onButton("Fire1", true, InputSource::Script);
        s.runFrames(25);
        e.input().onButton("Fire1", false, InputSource::Script);
        stick(e, -0.7f, -0.7f);
        s.runFrames(15);
        healthAtPause_ = robot->Robot_health;
    }

    // The pad's left stick (x right, y forward): unsmoothed, so that letting go is over at
    // once.
    static void stick(Engine& e, float x, float y) {
        e.input().onGamepadAxis(GamepadAxis::LeftX, x);
        e.input().onGamepadAxis(GamepadAxis::LeftY, -y);
    }

    void tap(Engine& e, int key) {
        e.input().onKey(key, true);
        session_->runFrames(1);
        e.input().onKey(key, false);
    }

    float healthAtPause_ = 0.0f;
};

// Snapshots 1, 30 and 120 frames after the stick is let go or the pause ends.
constexpr int kSteps[] = {1, 29, 90};

TEST_F(ArenaPause, TheWorldStandsStillBehindThePanelAndGoesOnAsIfTheStickHadBeenLetGo) {
    // The reference: the same fight, the stick let go where the other run pauses (after the
    // frame that reads Escape there, which still runs whole).
    open(test::officialLevelIndex("combat_arena.json"));
    fightUntilThePause(*session_);
    ASSERT_LT(healthAtPause_, 400.0f) << "the punches landed";
    session_->runFrames(1);
    stick(engine(), 0.0f, 0.0f);
    std::vector<json> reference;
    for (int n : kSteps) {
        session_->runFrames(n);
        reference.push_back(world(engine()));
    }
    const float referenceTime = manager().TimeTaken;

    // The run that pauses.
    open(test::officialLevelIndex("combat_arena.json"));
    fightUntilThePause(*session_);
    Levelmanager& m = manager();
    PhysicsBody* body = player().getComponent<PhysicsBody>();
    ASSERT_NE(body, nullptr);
    ASSERT_GT(body->velocity().length(), 1.0f) << "running when the pause comes";
    NewBotDie* robot = engine().scene().findComponent<NewBotDie>();

    tap(engine(), kEscape);  // the frame in which Escape is read still runs whole
    ASSERT_TRUE(m.IsPaused);
    const json atPause = world(engine());
    const Vec3 position = player().position();
    const Vec3 velocity = body->velocity();
    const float timer = m.TimeTaken;
    const Vec3 robotAt = robot->object().position();

    auto expectStill = [&] {
        EXPECT_EQ(player().position(), position);
        EXPECT_EQ(body->velocity(), velocity);
        EXPECT_EQ(m.TimeTaken, timer) << "the timer does not run";
        EXPECT_EQ(robot->object().position(), robotAt);
        EXPECT_EQ(robot->Robot_health, healthAtPause_);
    };
    // Three seconds with the stick held.
    for (int second = 0; second < 3; ++second) {
        session_->runFrames(60);
        SCOPED_TRACE("after " + std::to_string(second + 1) + " s of pause");
        EXPECT_TRUE(engine().time().worldPaused());
        expectStill();
        const json now = world(engine());
        EXPECT_TRUE(now == atPause) << firstDifference(atPause, now);
    }
    EXPECT_TRUE(object("HUD/PausePanel").activeSelf());
    EXPECT_GT(object("HUD/PausePanel").getComponent<UiGroup>()->alpha, 0.9f)
        << "the panel's animation ran while the world stood still";

    tap(engine(), kEscape);  // resume; the stick is still held
    EXPECT_FALSE(m.IsPaused);
    {
        SCOPED_TRACE("the frame that reads the resume is still paused");
        expectStill();
    }

    // From here the run is the reference run, three seconds later.
    for (std::size_t k = 0; k < reference.size(); ++k) {
        session_->runFrames(kSteps[k]);
        SCOPED_TRACE("snapshot " + std::to_string(k) + " after the resume");
        const json now = world(engine());
        EXPECT_TRUE(now == reference[k]) << firstDifference(reference[k], now);
    }
    EXPECT_EQ(m.TimeTaken, referenceTime);
    EXPECT_FALSE(object("HUD/PausePanel").activeSelf()) << "hidden a second after the resume";

    // Let go and pushed again, the stick drives the player once more.
    stick(engine(), 0.0f, 0.0f);
    session_->runFrames(30);
    const Vec3 before = player().position();
    stick(engine(), -0.7f, -0.7f);
    session_->runFrames(30);
    EXPECT_GT((player().position() - before).length(), 0.5f);
}

TEST_F(ArenaPause, PausingAgainWithinTheSecondKeepsThePanelAndTheTimerWaits) {
    open(test::officialLevelIndex("combat_arena.json"));
    session_->runSeconds(test::kLevelIntroSeconds + 1.0f);
    Levelmanager& m = manager();
    SceneObject& panel = object("HUD/PausePanel");
    tap(engine(), kEscape);
    session_->runFrames(59);
    const float timer = m.TimeTaken;
    tap(engine(), kEscape);  // resume: the panel closes and would hide a second later
    session_->runFrames(29);
    EXPECT_NEAR(m.TimeTaken, timer + 29.0f / 60.0f, 1e-4f) << "the timer runs again";
    tap(engine(), kEscape);  // paused again half a second later, after this frame
    session_->runFrames(119);
    EXPECT_TRUE(m.IsPaused);
    EXPECT_TRUE(panel.activeSelf()) << "the pending hide was cancelled";
    EXPECT_NEAR(m.TimeTaken, timer + 30.0f / 60.0f, 1e-4f) << "and it waits again";
}

TEST_F(ArenaPause, RestartOnThePanelReloadsTheLevelWhileTheWorldWaits) {
    open(test::officialLevelIndex("combat_arena.json"));
    session_->runSeconds(test::kLevelIntroSeconds + 2.0f);
    tap(engine(), kEscape);
    session_->runFrames(20);
    ASSERT_GT(manager().TimeTaken, 1.0f);
    auto* restart = object("HUD/PausePanel/Box/Restart").getComponent<UiButton>();
    ASSERT_NE(restart, nullptr);
    ASSERT_TRUE(restart->click());
    session_->runFrames(40);  // the fade's half second, in real time
    EXPECT_FALSE(engine().time().worldPaused()) << "the new level plays";
    Levelmanager& after = manager();
    EXPECT_FALSE(after.IsPaused);
    EXPECT_FALSE(after.LevelStart) << "from its intro";
    EXPECT_EQ(after.TimeTaken, 0.0f);
}

}  // namespace
}  // namespace vl
