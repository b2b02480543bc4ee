// Delayed calls by name, repeating calls, timed routines and the next-frame call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/log.h"
#include "tests/support/engine_fixture.h"

namespace vl {
namespace {

struct Timer : Component {
    VL_COMPONENT(Timer)
    int fired = 0;
    std::vector<double> firedAt;
    void hit() {
        ++fired;
        firedAt.push_back(engine().time().time());
    }
    Routine waitThenHit(float seconds) {
        co_await waitSeconds(seconds);
        hit();
    }
    Routine everyFrame(int n) {
        for (int i = 0; i < n; ++i) {
            co_await nextFrame();
            hit();
        }
    }
};

using Timers = test::EngineFixture;

TEST_F(Timers, DelayedCallFiresOnceAfterItsDelay) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    t.invoke("Hit", 0.5f, [&t] { t.hit(); });
    EXPECT_TRUE(t.isInvoking("Hit"));
    frames(29);  // 0.4833 s
    EXPECT_EQ(t.fired, 0);
    frames(1);  // 0.5 s
    EXPECT_EQ(t.fired, 1);
    EXPECT_FALSE(t.isInvoking("Hit"));
    frames(60);
    EXPECT_EQ(t.fired, 1);
}

TEST_F(Timers, CancelAndRescheduleByName) {
    // The pause panel pattern: cancel a pending hide and schedule it again.
    auto& t = scene().createObject("T").addComponent<Timer>();
    t.invoke("DisablePause", 1.0f, [&t] { t.hit(); });
    frames(30);
    t.cancelInvoke("DisablePause");
    t.invoke("DisablePause", 1.0f, [&t] { t.hit(); });
    frames(45);  // 1.25 s after the first schedule, 0.75 s after the second
    EXPECT_EQ(t.fired, 0);
    frames(15);
    EXPECT_EQ(t.fired, 1);

    t.invoke("Other", 0.1f, [&t] { t.hit(); });
    t.invoke("Kept", 0.1f, [&t] { t.hit(); });
    t.cancelInvoke("Other");
    EXPECT_FALSE(t.isInvoking("Other"));
    EXPECT_TRUE(t.isInvoking("Kept"));
    EXPECT_TRUE(t.isInvoking());
    frames(10);
    EXPECT_EQ(t.fired, 2);
}

TEST_F(Timers, ACallMayRescheduleItselfByName) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    std::function<void()> again = [&] {
        t.hit();
        if (t.fired < 3) t.invoke("Again", 0.1f, again);
    };
    t.invoke("Again", 0.1f, again);
    frames(60);
    EXPECT_EQ(t.fired, 3);
}

TEST_F(Timers, BoundOperationCalledByName) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    t.bindOperation("StartLevel2", [&t] { t.hit(); });
    t.invoke("StartLevel2", 0.1f);
    frames(10);
    EXPECT_EQ(t.fired, 1);
}

TEST_F(Timers, RepeatingCallFiresAtOnceAndThenEveryPeriod) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    t.invokeRepeating("Repeat", 0.0f, 0.1f, [&t] { t.hit(); });
    frames(60, 0.01f);  // 0.6 s: at 0.01 (first frame), then every 0.1 s
    EXPECT_EQ(t.fired, 6);
    t.cancelInvoke("Repeat");
    frames(60, 0.01f);
    EXPECT_EQ(t.fired, 6);
}

TEST_F(Timers, DelaysCountScaledTime) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    engine().time().setTimeScale(0.5f);
    t.invoke("Hit", 1.0f, [&t] { t.hit(); });
    t.startRoutine(t.waitThenHit(1.0f));
    frames(119);  // 1.983 s of real time = 0.99 s of game time
    EXPECT_EQ(t.fired, 0);
    frames(1);
    EXPECT_EQ(t.fired, 2);
}

TEST_F(Timers, DelayedCallsKeepRunningWhileDisabledOrInactiveButNotAfterDestroy) {
    auto& a = scene().createObject("A").addComponent<Timer>();
    auto& b = scene().createObject("B").addComponent<Timer>();
    auto& c = scene().createObject("C").addComponent<Timer>();
    a.invoke("Hit", 0.1f, [&a] { a.hit(); });
    b.invoke("Hit", 0.1f, [&b] { b.hit(); });
    int cFired = 0;
    c.invoke("Hit", 0.1f, [&cFired] { ++cFired; });
    a.setEnabled(false);
    b.object().setActive(false);
    scene().destroy(c.object());
    frames(10);
    EXPECT_EQ(a.fired, 1);
    EXPECT_EQ(b.fired, 1);
    EXPECT_EQ(cFired, 0);
}

TEST_F(Timers, RoutineWaitsFramesAndStopsWithItsObject) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    t.startRoutine(t.everyFrame(10));
    frames(3);
    EXPECT_EQ(t.fired, 3);
    t.object().setActive(false);
    frames(3);
    t.object().setActive(true);
    frames(3);
    EXPECT_EQ(t.fired, 3) << "a routine ends when its object becomes inactive";
    EXPECT_EQ(scene().runningRoutines(), 0u);
}

TEST_F(Timers, StopRoutineByIdAndName) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    RoutineId a = t.startRoutine(t.everyFrame(100));
    t.startRoutine(t.everyFrame(100), "named");
    frames(1);
    EXPECT_EQ(t.fired, 2);
    t.stopRoutine(a);
    frames(1);
    EXPECT_EQ(t.fired, 3);
    t.stopRoutine("named");
    frames(1);
    EXPECT_EQ(t.fired, 3);
}

TEST_F(Timers, NextFrameCallRunsOneFrameLaterOrSaysWhyNot) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    frames(1);
    EXPECT_TRUE(t.callNextFrame([&t] { t.hit(); }, "StartLevel3"));
    EXPECT_EQ(t.fired, 0);
    frames(1);
    EXPECT_EQ(t.fired, 1);

    t.object().setActive(false);
    log::Capture capture;
    EXPECT_FALSE(t.callNextFrame([&t] { t.hit(); }, "StartLevel3"));
    EXPECT_TRUE(capture.contains("Trying to invoke StartLevel3 but it doesnt seem to exist"));
    frames(2);
    EXPECT_EQ(t.fired, 1);
}

}  // namespace
}  // namespace vl
