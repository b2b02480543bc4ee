// The world pause: the scaled clock stands still, and only objects that run while paused get
// their callbacks, delayed calls and routines; the rest keep their state, and carry on where
// they stopped when the pause ends. A pause takes effect at the start of the next frame, and
// a scene load ends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace vl {
namespace {

using Log = std::vector<std::string>;

// Writes an entry for each callback and routine step, prefixed with its tag, so that several
// actors can share one log. The log is held by reference and has to outlive every entry written to
// it.
class Actor : public Component {
    VL_COMPONENT(Actor)
  public:
    Actor(Log& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
    void onStart() override { put("start"); }
    void onFixedStep() override { put("fixed"); }
    void onUpdate() override {
        put("update");
        seconds += engine().time().deltaTime();
    }
    void onLateUpdate() override { put("late"); }
    // Never finishes by itself. The wait inside the loop hands control back each time round;
    // without it the first resume would never return.
    Routine everyFrame() {
        for (;;) {
            co_await nextFrame();
            put("frame routine");
        }
    }
    // Waits on the game clock, which stands still during a pause, whereas afterRealSeconds waits
    // on the real one. The pair shows that a routine can be held by its clock or by its object.
    Routine afterSeconds(float s) {
        co_await waitSeconds(s);
        put("seconds routine");
    }
    Routine afterRealSeconds(float s) {
        co_await waitRealSeconds(s);
        put("real seconds routine");
    }
    // The entry text is what the tests search for, so changing the format here means changing the
    // strings they count.
    void put(const std::string& what) { log_.push_back(tag_ + ":" + what); }
    double seconds = 0.0;  // scaled time seen in onUpdate

  private:
    Log& log_;
    std::string tag_;
};

// Matches whole entries, so "world:seconds routine" does not also count "world:real seconds
// routine".
int count(const Log& log, const std::string& entry) {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// Provides one actor that the pause stops and one that keeps running, both writing to the same
// log. The two pointers are good only while the first scene is loaded.
class WorldPause : public test::EngineFixture {
  protected:
    // The base class has to be set up first, because scene() is used straight after it.
    void SetUp() override {
        EngineFixture::SetUp();
        world_ = &scene().createObject("World").addComponent<Actor>(log_, "world");
        SceneObject& panel = scene().createObject("Panel");
        panel.setRunsWhilePaused(true);
        // Below an object that runs while paused, a child does too.
        panelChild_ = &scene().createObject("Button", &panel).addComponent<Actor>(log_, "panel");
        // Lets both actors start and run once, then drops those entries, so that each test counts
        // from an empty log.
        frames(1);
        log_.clear();
    }

    Log log_;
    Actor* world_ = nullptr;
    Actor* panelChild_ = nullptr;
};

TEST_F(WorldPause, TheWorldStandsStillWhileThePanelRuns) {
    // Taken before the pause and compared exactly later on: a clock that stands still adds
    // nothing, so not even rounding may change it.
    const double time = engine().time().time();
    const double unscaled = engine().time().unscaledTime();
    // Only records the request. The state that engine().time() reports changes when the next frame
    // starts, which is why the check below still sees false.
    engine().setWorldPaused(true);
    EXPECT_FALSE(engine().time().worldPaused()) << "not before the next frame starts";
    frames(60);
    EXPECT_TRUE(engine().time().worldPaused());
    EXPECT_EQ(count(log_, "world:update"), 0);
    EXPECT_EQ(count(log_, "world:late"), 0);
    EXPECT_EQ(count(log_, "world:fixed"), 0) << "no physics step while paused";
    EXPECT_EQ(count(log_, "panel:update"), 60);
    EXPECT_EQ(count(log_, "panel:late"), 60);
    EXPECT_EQ(count(log_, "panel:fixed"), 0) << "no fixed step is due for anybody";
    EXPECT_EQ(engine().time().time(), time) << "the game clock stands still";
    EXPECT_EQ(engine().time().deltaTime(), 0.0f);
    EXPECT_NEAR(engine().time().unscaledTime(), unscaled + 1.0, 1e-4);
    EXPECT_EQ(engine().time().timeScale(), 1.0f) << "the time scale is not touched";

    log_.clear();
    engine().setWorldPaused(false);
    frames(60);
    EXPECT_EQ(count(log_, "world:update"), 60);
    // One second of game time gives 50 fixed steps, or one every 0.02 s. The second spent in the
    // pause must not be made up afterwards, which would add 50 more.
    EXPECT_EQ(count(log_, "world:fixed"), 50);
    EXPECT_NEAR(engine().time().time(), time + 1.0, 1e-4) << "and goes on from where it stood";
}

TEST_F(WorldPause, DelayedCallsAndRoutinesOfTheWorldWait) {
    int worldCalls = 0;
    // Everything with a delay waits 0.5 s and has used 0.25 s of it when the pause begins, leaving
    // 15 frames of game time for afterwards.
    world_->invoke("Soon", 0.5f, [&] { ++worldCalls; });
    world_->startRoutine(world_->everyFrame());
    world_->startRoutine(world_->afterSeconds(0.5f));
    world_->startRoutine(world_->afterRealSeconds(0.5f));
    panelChild_->startRoutine(panelChild_->everyFrame());
    panelChild_->startRoutine(panelChild_->afterRealSeconds(0.5f));
    panelChild_->startRoutine(panelChild_->afterSeconds(0.5f));
    frames(15);  // 0.25 s
    log_.clear();

    engine().setWorldPaused(true);
    // Real time passes the 0.5 s mark 15 frames into the pause. The panel's real-time routine
    // resumes there, but the world's is due and still held, because its object does not run.
    frames(120);  // 2 s of real time
    EXPECT_EQ(worldCalls, 0);
    EXPECT_EQ(count(log_, "world:frame routine"), 0);
    EXPECT_EQ(count(log_, "world:seconds routine"), 0);
    EXPECT_EQ(count(log_, "world:real seconds routine"), 0) << "the world's routines wait";
    EXPECT_EQ(count(log_, "panel:frame routine"), 120);
    EXPECT_EQ(count(log_, "panel:real seconds routine"), 1) << "real time goes on";
    EXPECT_EQ(count(log_, "panel:seconds routine"), 0) << "game time does not, for anybody";

    log_.clear();
    engine().setWorldPaused(false);
    // One frame short of the 15 that remain, so the game-time waits are still pending, while the
    // overdue real-time routine of the world has been let go.
    frames(14);  // 0.2333 s of game time: 0.4833 s in all
    EXPECT_EQ(worldCalls, 0) << "the pause did not count towards the delay";
    EXPECT_EQ(count(log_, "world:seconds routine"), 0);
    EXPECT_EQ(count(log_, "world:real seconds routine"), 1) << "held, then resumed when due";
    frames(1);
    EXPECT_EQ(worldCalls, 1);
    EXPECT_EQ(count(log_, "world:seconds routine"), 1);
    EXPECT_EQ(count(log_, "panel:seconds routine"), 1);
    // One entry for each of the 14 + 1 frames since the pause ended: the 120 frames missed in
    // between are not caught up.
    EXPECT_EQ(count(log_, "world:frame routine"), 15);
}

TEST_F(WorldPause, ARequestTakesEffectAtTheNextFrameSoAFrameRunsWhole) {
    // Asked for in the middle of a frame (as the pause button does in its onUpdate), the rest
    // of the world still runs that frame.
    struct Pauser : Component {
        VL_COMPONENT(Pauser)
        bool pause = false;
        // The test sets the flag and this clears it, so the request is made once, from inside the
        // update phase of a running frame.
        void onUpdate() override {
            if (pause) engine().setWorldPaused(true);
            pause = false;
        }
    };
    auto& pauser = scene().createObject("Pauser").addComponent<Pauser>();
    scene().createObject("Later").addComponent<Actor>(log_, "later");
    // Gets the two new objects past their first frame, so that the counts below belong to the
    // frame of the request alone.
    frames(1);
    log_.clear();
    pauser.pause = true;
    frames(1);
    EXPECT_EQ(count(log_, "later:update"), 1);
    EXPECT_EQ(count(log_, "later:late"), 1);
    EXPECT_EQ(count(log_, "world:late"), 1);
    // The first frame that is really paused: the count stays at 1 instead of reaching 2.
    frames(1);
    EXPECT_EQ(count(log_, "later:update"), 1);
    EXPECT_TRUE(engine().worldPauseRequested());
}

TEST_F(WorldPause, ComponentsMadeDuringThePauseStartWhenItEnds) {
    // The pause must be in force before the objects are made, hence the frame run first. New has
    // no running parent and waits, while NewPanel inherits the permission from Panel, two levels
    // up.
    engine().setWorldPaused(true);
    frames(1);
    scene().createObject("New").addComponent<Actor>(log_, "new");
    scene().createObject("NewPanel", &panelChild_->object()).addComponent<Actor>(log_, "np");
    frames(3);
    EXPECT_EQ(count(log_, "new:start"), 0);
    EXPECT_EQ(count(log_, "np:start"), 1) << "under the panel it starts at once";
    engine().setWorldPaused(false);
    frames(1);
    EXPECT_EQ(count(log_, "new:start"), 1);
    // Start and update both come in the first frame after the pause; the start does not use up a
    // frame of its own.
    EXPECT_EQ(count(log_, "new:update"), 1);
}

TEST_F(WorldPause, ASceneLoadEndsIt) {
    engine().addScene("Next", [](Scene& s) { s.createObject("Fresh"); });
    engine().setWorldPaused(true);
    frames(2);
    // Makes sure that the pause is really in force, since the checks after the load would
    // otherwise pass without proving anything.
    ASSERT_TRUE(engine().time().worldPaused());
    // Drops the request at once, but the clock follows only at the start of the next frame. From
    // here on world_ and panelChild_ belong to the old scene and must not be used.
    engine().loadSceneNow(0);
    EXPECT_FALSE(engine().worldPauseRequested());
    frames(1);
    EXPECT_FALSE(engine().time().worldPaused());
    EXPECT_GT(engine().time().deltaTime(), 0.0f);
}

TEST_F(WorldPause, SubsystemsHearWhenItTakesEffect) {
    struct Listener : EngineSystem {
        std::vector<bool> heard;
        void onWorldPauseChanged(bool paused) override { heard.push_back(paused); }
    };
    auto& listener = engine().addSystem<Listener>();
    engine().setWorldPaused(true);
    engine().setWorldPaused(false);  // changed its mind before a frame: nothing happens
    frames(1);
    engine().setWorldPaused(true);
    frames(3);
    engine().setWorldPaused(false);
    frames(1);
    // The first pair of requests cancels out before a frame sees it. The three paused frames then
    // give a single true, so listeners hear of changes and not of every frame.
    EXPECT_EQ(listener.heard, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace vl
