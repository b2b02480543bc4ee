// The frame order and the component lifecycle the game's timing relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/log.h"
#include "tests/support/engine_fixture.h"

namespace vl {
namespace {

using Log = std::vector<std::string>;

// Turns each lifecycle callback into one word in a log it shares with the test, so comparing that
// vector checks both which callbacks ran and their order.
class Recorder : public Component {
    VL_COMPONENT(Recorder)
public:
    Recorder(Log& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
    void onCreate() override { put("create"); }
    void onEnable() override { put("enable"); }
    void onDisable() override { put("disable"); }
    void onStart() override {
        put("start");
        // A zero delay still doesn't call back from inside onStart: the entry appears later in the
        // same frame, after "update".
        if (scheduleInStart) invoke("Later", 0.0f, [this] { put("delayed"); });
        if (routineInStart) startRoutine(waitOne());
    }
    void onFixedStep() override { put("fixed"); }
    void onUpdate() override { put("update"); }
    void onLateUpdate() override { put("late"); }
    void onDestroy() override { put("destroy"); }

    Routine waitOne() {
        co_await nextFrame();
        put("routine");
    }
    // An empty tag logs the bare word; tag "new" gives "new:create", which tells objects apart in
    // one log.
    void put(const std::string& what) { log_.push_back(tag_.empty() ? what : tag_ + ":" + what); }

    bool scheduleInStart = false;
    bool routineInStart = false;
    Log& log_;
    std::string tag_;
};

// Writes to the same log as the components, which places the engine's own phases between their
// callbacks.
class RecordingSystem : public EngineSystem {
public:
    explicit RecordingSystem(Log& log) : log_(log) {}
    void fixedStep(float) override { log_.push_back("physics"); }
    void afterUpdate(float) override { log_.push_back("animate"); }
    void afterLateUpdate(float) override { log_.push_back("audio"); }
    void render() override { log_.push_back("render"); }
    Log& log_;
};

using FrameOrder = test::EngineFixture;

TEST_F(FrameOrder, OneFrameRunsEveryPhaseInOrder) {
    Log log;
    engine().addSystem<RecordingSystem>(log);
    auto& r = scene().createObject("A").addComponent<Recorder>(log, "");
    // Setting the flags after addComponent is early enough, because onStart waits for the first
    // frame.
    r.scheduleInStart = true;
    r.routineInStart = true;
    EXPECT_EQ(log, (Log{"create", "enable"}));  // at once, outside a creation batch
    log.clear();

    frames(1, 0.02f);  // exactly one fixed step
    EXPECT_EQ(log, (Log{"start", "fixed", "physics", "update", "delayed", "animate", "late",
                        "audio", "render"}));
    log.clear();
    frames(1, 0.02f);
    // "start" and "delayed" happen once, so they are gone; the routine, suspended since the first
    // frame, resumes between update and animate.
    EXPECT_EQ(log, (Log{"fixed", "physics", "update", "routine", "animate", "late", "audio",
                        "render"}));
}

TEST_F(FrameOrder, FixedStepsFollowScaledTime) {
    struct Case {
        float scale, step;
        int expectedSteps;  // over 60 frames of 1/60 s
    };
    // The 60 frames make one real second, so the expected count is scale / step: 0.3 / 0.006 = 50,
    // 0.5 / 0.02 = 25, and a zero scale gives no steps.
    for (Case c : {Case{1.0f, 0.02f, 50}, Case{0.3f, 0.006f, 50}, Case{0.1f, 0.002f, 50},
                   Case{0.5f, 0.02f, 25}, Case{0.0f, 0.02f, 0}}) {
        Log log;
        // A new engine for each case keeps the clock and any leftover step time from carrying
        // over.
        auto e = std::make_unique<Engine>(EngineOptions{folder_ / "x", true});
        e->time().setTimeScale(c.scale);
        e->time().setFixedDeltaTime(c.step);
        e->scene().createObject("A").addComponent<Recorder>(log, "");
        for (int i = 0; i < 60; ++i) e->runFrame(1.0f / 60.0f);
        EXPECT_EQ(std::count(log.begin(), log.end(), "fixed"), c.expectedSteps)
            << "scale " << c.scale << " step " << c.step;
    }
}

TEST_F(FrameOrder, BatchDefersCreationUntilTheTreeIsWired) {
    Log log;
    struct Wired : Component {
        VL_COMPONENT(Wired)
        Log* log = nullptr;
        Ref<SceneObject> other;
        void onCreate() override { log->push_back(other ? "wired" : "unwired"); }
    };
    {
        // Outside a batch onCreate would run inside addComponent, while log is still null and
        // other unset. The batch holds it back until this scope closes.
        Scene::Batch batch(scene());
        auto& a = scene().createObject("A");
        auto& w = a.addComponent<Wired>();
        w.log = &log;
        EXPECT_TRUE(log.empty());
        w.other = &scene().createObject("B");
    }
    EXPECT_EQ(log, (Log{"wired"}));
}

TEST_F(FrameOrder, DeactivationDisablesStopsRoutinesAndReactivationDoesNotRecreate) {
    Log log;
    auto& parent = scene().createObject("P");
    auto& child = scene().createObject("C", &parent);
    auto& r = child.addComponent<Recorder>(log, "");
    frames(1);
    // Left waiting on its next frame, so it would log "routine" in the frames below if
    // deactivation didn't stop it.
    r.startRoutine(r.waitOne());
    log.clear();

    parent.setActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    EXPECT_EQ(log, (Log{"disable"}));
    log.clear();
    frames(2);
    EXPECT_TRUE(log.empty()) << "no callbacks and no routine on an inactive object";

    parent.setActive(true);
    frames(1);
    // Time keeps running while the object is inactive. With 0.02 s steps, the four 1/60 s frames
    // so far make 0.067 s, and the third step falls in this last one.
    EXPECT_EQ(log, (Log{"enable", "fixed", "update", "late"}))
        << "no second create or start, and the stopped routine stays stopped";
}

TEST_F(FrameOrder, DisabledComponentStartsOnlyWhenEnabled) {
    Log log;
    auto& o = scene().createObject("A");
    auto& r = o.addComponent<Recorder>(log, "");
    // Disabled before any frame has run, so onStart is still owed; create and enable already ran
    // inside addComponent.
    r.setEnabled(false);
    frames(2, 0.01f);
    EXPECT_EQ(log, (Log{"create", "enable", "disable"}));
    log.clear();
    r.setEnabled(true);
    frames(1, 0.01f);  // no fixed step due
    // setEnabled logs "enable" at once, and the owed start follows in the next frame, ahead of
    // update.
    EXPECT_EQ(log, (Log{"enable", "start", "update", "late"}));
}

TEST_F(FrameOrder, ObjectsCreatedInUpdateStartNextFrame) {
    Log log;
    struct Spawner : Component {
        VL_COMPONENT(Spawner)
        Log* log = nullptr;
        bool done = false;
        void onUpdate() override {
            // Spawns once only; otherwise the second frame would add another object's create and
            // enable to the log.
            if (done) return;
            done = true;
            scene().createObject("New").addComponent<Recorder>(*log, "new");
        }
    };
    scene().createObject("S").addComponent<Spawner>().log = &log;
    frames(1, 0.005f);  // no fixed step is due in these two frames
    // Create and enable run inside the spawner's onUpdate, but the new object gets not even a late
    // update in that frame.
    EXPECT_EQ(log, (Log{"new:create", "new:enable"}));
    log.clear();
    frames(1, 0.005f);
    EXPECT_EQ(log, (Log{"new:start", "new:update", "new:late"}));
}

}  // namespace
}  // namespace vl
