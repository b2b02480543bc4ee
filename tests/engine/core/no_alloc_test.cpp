// Steady frames allocate nothing: components, repeating calls and looping routines, and each
// timer pattern the game uses every frame (a delayed call cancelled and rescheduled by name, a
// repeating call that schedules another, next-frame calls, named routines, an object switched
// off and on).
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "tests/support/alloc_counter.h"
#include "tests/support/engine_fixture.h"

namespace vl {
namespace {

struct Busy : Component {
    VL_COMPONENT(Busy)
    int ticks = 0;
    void onStart() override {
        invokeRepeating("Tick", 0.0f, 0.05f, [this] { ++ticks; });
        startRoutine(loop());
    }
    void onUpdate() override { object().setLocalPosition(object().localPosition() + Vec3{0, 0, 0.01f}); }
    void onFixedStep() override { ++ticks; }
    Routine loop() {
        for (;;) {
            co_await nextFrame();
            ++ticks;
            co_await waitSeconds(0.1f);
        }
    }
};

using SteadyFrame = test::EngineFixture;

TEST_F(SteadyFrame, AllocatesNothing) {
    for (int i = 0; i < 50; ++i) {
        auto& o = scene().createObject("Busy" + std::to_string(i));
        scene().createObject("Child", &o).addComponent<Busy>();
        o.addComponent<Busy>();
    }
    frames(120);  // warm up: first starts, routine frames, list capacities
    long before = test::allocationCount();
    frames(600);
    EXPECT_EQ(test::allocationCount() - before, 0);
    EXPECT_GT(scene().findComponent<Busy>()->ticks, 600);
}

// Runs one timer pattern every frame; `done` counts the callbacks that arrived.
struct Pattern : Component {
    VL_COMPONENT(Pattern)
    void (*perFrame)(Pattern&) = nullptr;
    SceneObject* child = nullptr;
    int done = 0;
    float a = 0.0f, b = 0.0f;

    Pattern() {
        // Names longer than a short string's inline room, as the game's are.
        bindOperation("StopAfterWallrun", [this] { ++done; });
        bindOperation("LastPositionSample", [this] {
            ++done;
            invoke("UpdatePositionSample", 0.05f);
        });
        bindOperation("UpdatePositionSample", [this] { ++done; });
    }
    void onUpdate() override { perFrame(*this); }
    Routine turnOn(float seconds) {
        co_await waitSeconds(seconds);
        ++done;
    }
};

struct PatternCase {
    const char* name;
    void (*perFrame)(Pattern&);
    friend void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }
};

const PatternCase kPatterns[] = {
    {"ReschedulingABoundOperationByName",
     [](Pattern& p) {
         p.cancelInvoke("StopAfterWallrun");
         p.invoke("StopAfterWallrun", p.engine().time().frameCount() % 10 == 0 ? 0.0f : 0.2f);
     }},
    {"RepeatingCallThatSchedulesAnother",
     [](Pattern& p) {
         if (!p.isInvoking("LastPositionSample"))
             p.invokeRepeating("LastPositionSample", 0.0f, 0.1f);
     }},
    {"LambdaWithCapturesRescheduled",
     [](Pattern& p) {
         float* a = &p.a;
         float* b = &p.b;
         p.cancelInvoke("FinishDelayOfTheAttack");
         p.invoke("FinishDelayOfTheAttack", 0.0f, [&p, a, b] {
             *a += 1.0f;
             *b = *a;
             ++p.done;
         });
     }},
    {"NextFrameCall", [](Pattern& p) { p.callNextFrame([&p] { ++p.done; }, "CanRotateTrue"); }},
    {"NamedRoutineEveryFewFrames",
     [](Pattern& p) {
         if (p.engine().time().frameCount() % 4 == 0)
             p.startRoutine(p.turnOn(0.1f), "TurnOnHitVolume");
     }},
    {"NamedRoutineStoppedAndRestarted",
     [](Pattern& p) {
         p.stopRoutine("TurnOnHitVolume");
         p.startRoutine(p.turnOn(0.1f), "TurnOnHitVolume");
         ++p.done;
     }},
    {"ChildSwitchedOffAndOn",
     [](Pattern& p) {
         p.child->setActive(false);
         p.child->setActive(true);
         ++p.done;
     }},
};

class TimerPatterns : public test::EngineFixture,
                      public ::testing::WithParamInterface<PatternCase> {};

TEST_P(TimerPatterns, AllocateNothingInSteadyFrames) {
    auto& o = scene().createObject("Player");
    auto& child = scene().createObject("Arrow", &o);
    child.addComponent<Busy>();
    scene().createObject("Tip", &child).addComponent<Busy>();
    auto& p = o.addComponent<Pattern>();
    p.perFrame = GetParam().perFrame;
    p.child = &child;
    frames(120);
    const int doneBefore = p.done;
    const long before = test::allocationCount();
    frames(600);
    EXPECT_EQ(test::allocationCount() - before, 0);
    EXPECT_GT(p.done, doneBefore + 20) << "the pattern ran";
}

INSTANTIATE_TEST_SUITE_P(Core, TimerPatterns, ::testing::ValuesIn(kPatterns),
                         [](const auto& info) { return std::string(info.param.name); });

// A fight brings timers that never ran before in the level: a robot's first "DestroyGO", a
// finishing move's first routines. Their names and routine frames are new to the scene.
struct Newcomer : Component {
    VL_COMPONENT(Newcomer)
    int done = 0;
    Routine small(float s) {
        co_await waitSeconds(s);
        ++done;
    }
    // A frame of a size no other routine here has (the array lives across the wait).
    Routine large(float s) {
        volatile char room[700] = {};
        co_await waitSeconds(s);
        done += room[0] + 1;
    }
};

// Names longer than a short string's room, none seen by the scene before the test counts.
constexpr const char* kNewNames[] = {
    "HealthDecreaseFalseAfterTheFirstBlow", "DestroyTheRobotAfterItsRagdollFell",
    "StopDodgeOnceTheSideStepIsOver",       "TurnOffTheFinishingMoveCollider",
    "CameraShakeOfTheFinishingMove",        "PlayTheReactionWithTheFinisherTime",
};

TEST_F(SteadyFrame, TheFirstCallsAndRoutinesOfNewNamesAllocateNothing) {
    auto& n = scene().createObject("Robot").addComponent<Newcomer>();
    frames(10);
    const long before = test::allocationCount();
    for (const char* name : kNewNames) n.invoke(name, 0.05f, [&n] { ++n.done; });
    n.startRoutine(n.small(0.05f), "FirstSmallRoutineOfTheFight");
    n.startRoutine(n.large(0.05f), "FirstLargeRoutineOfTheFight");
    frames(10);
    EXPECT_EQ(test::allocationCount() - before, 0);
    EXPECT_EQ(n.done, static_cast<int>(std::size(kNewNames)) + 2) << "every call and routine ran";
}

}  // namespace
}  // namespace vl
