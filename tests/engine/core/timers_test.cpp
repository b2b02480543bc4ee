// Delayed calls by name, repeating calls, timed routines and the next-frame call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/log.h"
#include "tests/support/engine_fixture.h"

namespace vl {
namespace {

// Counts calls, so that a test can hand hit to a delayed call or a routine and then compare fired
// with the number of frames run. The callbacks hold the component by reference and are valid only
// while it lives.
struct Timer : Component {
    VL_COMPONENT(Timer)
    int fired = 0;
    std::vector<double> firedAt;
    void hit() {
        ++fired;
        firedAt.push_back(engine().time().time());
    }
    // The delay is taken by value and so lives in the coroutine's own frame across the wait. The
    // wait counts scaled game time, as DelaysCountScaledTime checks.
    Routine waitThenHit(float seconds) {
        co_await waitSeconds(seconds);
        hit();
    }
    // Waits before it hits, so starting it counts nothing by itself: n frames after the start
    // there are n hits.
    Routine everyFrame(int n) {
        for (int i = 0; i < n; ++i) {
            co_await nextFrame();
            hit();
        }
    }
};

using Timers = test::EngineFixture;

// A delay of 0.5 s is 30 frames at 60 a second. The 60 extra frames at the end would show a second
// firing if the call were kept.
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
    // Due at frame 60. After 30 + 45 = 75 frames it would have fired if the cancel had failed; the
    // second schedule, made at frame 30, is due at frame 90.
    t.invoke("DisablePause", 1.0f, [&t] { t.hit(); });
    frames(30);
    t.cancelInvoke("DisablePause");
    t.invoke("DisablePause", 1.0f, [&t] { t.hit(); });
    frames(45);  // 1.25 s after the first schedule, 0.75 s after the second
    EXPECT_EQ(t.fired, 0);
    frames(15);
    EXPECT_EQ(t.fired, 1);

    // Two calls pending at once show that cancelling by name leaves the others alone. Without a
    // name, isInvoking asks whether anything is pending.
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
    // The function refers to itself by reference, so the local has to outlive the last scheduled
    // call. Three calls 0.1 s apart are over well before the 60 frames end.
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
    // Stores the callback under a name first, so that invoke can later be given the name and the
    // delay alone.
    t.bindOperation("StartLevel2", [&t] { t.hit(); });
    t.invoke("StartLevel2", 0.1f);
    frames(10);
    EXPECT_EQ(t.fired, 1);
}

TEST_F(Timers, RepeatingCallFiresAtOnceAndThenEveryPeriod) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    // The first call plus five periods makes six within the 0.6 s. The second run of 60 frames
    // would add about six more if the cancel did not hold.
    t.invokeRepeating("Repeat", 0.0f, 0.1f, [&t] { t.hit(); });
    frames(60, 0.01f);  // 0.6 s: at 0.01 (first frame), then every 0.1 s
    EXPECT_EQ(t.fired, 6);
    t.cancelInvoke("Repeat");
    frames(60, 0.01f);
    EXPECT_EQ(t.fired, 6);
}

TEST_F(Timers, DelaysCountScaledTime) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    // At half speed each frame adds 1/120 s of game time, so a delay of 1 s takes 120 frames. The
    // delayed call and the routine must both come due on that same frame, giving 2.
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
    // Counts into a local instead of the component, because c is destroyed before the check and
    // its fired field could no longer be read.
    c.invoke("Hit", 0.1f, [&cFired] { ++cFired; });
    // Disabling the component and deactivating its object are two separate cases, and neither
    // holds back a delayed call. Routines differ: the next test shows them ending with an inactive
    // object.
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
    // Tells an ended routine from a suspended one: seven of its ten hits were still to come, yet
    // nothing is left running after the object is active again.
    EXPECT_EQ(scene().runningRoutines(), 0u);
}

TEST_F(Timers, StopRoutineByIdAndName) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    RoutineId a = t.startRoutine(t.everyFrame(100));
    t.startRoutine(t.everyFrame(100), "named");
    // Both routines hit once a frame, giving 2. Stopping one leaves a single hit for the next
    // frame, making 3, and stopping the other leaves the count there. A length of 100 keeps either
    // from finishing by itself.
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
    // Refused at the time of the call, not dropped later: the result is false, the message carries
    // the given name, and two more frames confirm that nothing was queued.
    EXPECT_FALSE(t.callNextFrame([&t] { t.hit(); }, "StartLevel3"));
    EXPECT_TRUE(capture.contains("Trying to invoke StartLevel3 but it doesnt seem to exist"));
    frames(2);
    EXPECT_EQ(t.fired, 1);
}

TEST_F(Timers, ACallRescheduledByAnEarlierCallOfTheSameFrameWaitsForItsNewTime) {
    // Both are due in one frame; the first pushes the second back, which must not fire from
    // the list of calls the frame found due.
    auto& t = scene().createObject("T").addComponent<Timer>();
    int late = 0;
    // Second moves from 0.1 s to 0.1 + 0.5 = 0.6 s, which is frame 36, and the test runs 6 + 30
    // frames. A count of 2 at the end would mean that the old entry had fired as well.
    t.invoke("First", 0.1f, [&] {
        t.cancelInvoke("Second");
        t.invoke("Second", 0.5f, [&] { ++late; });
    });
    t.invoke("Second", 0.1f, [&] { ++late; });
    frames(6);  // 0.1 s
    EXPECT_EQ(late, 0);
    EXPECT_TRUE(t.isInvoking("Second"));
    frames(30);
    EXPECT_EQ(late, 1);
}

TEST_F(Timers, ARepeatingCallMayStopItselfAndStartAgainWithAnotherCallback) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    int slow = 0;
    t.invokeRepeating("Sample", 0.0f, 0.1f, [&] {
        t.hit();
        if (t.fired == 3) {
            // Cancels the very call that is running and then reuses its name. The closure must
            // stay alive until it returns, since it still reads its captured references after the
            // cancel.
            t.cancelInvoke("Sample");
            t.invokeRepeating("Sample", 0.5f, 0.5f, [&] { ++slow; });
        }
    });
    frames(60);  // 1 s: three fast samples by 0.2 s, then slow ones at 0.7 and 1.2...
    EXPECT_EQ(t.fired, 3);
    EXPECT_EQ(slow, 1);
    EXPECT_TRUE(t.isInvoking("Sample"));
}

TEST_F(Timers, CallbacksKeepTheirStateWhileTheyScheduleManyMore) {
    // Scheduling from inside a call grows the list of calls; the running callback and the
    // repeating one must keep what they captured.
    auto& t = scene().createObject("T").addComponent<Timer>();
    int spawned = 0;
    const int tag = 7;
    std::string seen;
    // The tag is captured by value, so it lives inside the callback itself. It is read after the
    // 200 insertions, where a callback moved or freed by the growing list would show up as a wrong
    // digit.
    t.invokeRepeating("Spawner", 0.0f, 0.1f, [&t, &spawned, &seen, tag] {
        // All 200 calls share one name and all must fire: invoke adds to a name already in use
        // instead of replacing it. Five rounds of 200 give the 1000 expected below.
        for (int i = 0; i < 200; ++i) t.invoke("Child", 0.05f, [&spawned] { ++spawned; });
        seen += std::to_string(tag);
    });
    frames(28);  // fires at 0, 0.1, 0.2, 0.3 and 0.4 s
    t.cancelInvoke("Spawner");
    frames(10);
    EXPECT_EQ(seen, "77777");
    EXPECT_EQ(spawned, 1000);
}

TEST_F(Timers, RoutinesStartedByARoutineRunAndTheStarterGoesOn) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    // A static function receives t as a parameter, which the coroutine frame keeps. A lambda
    // coroutine would reach its captures through the lambda object, which can be gone by the time
    // it resumes.
    struct Starter {
        static Routine run(Timer& t) {
            for (int i = 0; i < 100; ++i) t.startRoutine(t.waitThenHit(0.05f), "child");
            co_await nextFrame();
            t.hit();
        }
    };
    t.startRoutine(Starter::run(t), "starter");
    frames(10);
    // One hit from each of the 100 children plus the starter's own, made after it has waited a
    // frame. Starting the children must not disturb the routine that is starting them.
    EXPECT_EQ(t.fired, 101);
    EXPECT_EQ(scene().runningRoutines(), 0u);
}

TEST_F(Timers, ACallWithoutACallbackIsRefused) {
    auto& t = scene().createObject("T").addComponent<Timer>();
    log::Capture capture;
    // An empty std::function throws when called, so it has to be turned away when it is scheduled.
    // The 10 frames at the end run past the 0.1 s delay to show that nothing is called then.
    t.invoke("Nothing", 0.1f, std::function<void()>());
    EXPECT_FALSE(t.isInvoking("Nothing"));
    EXPECT_TRUE(capture.contains("delayed call 'Nothing' on Timer has no callback"));
    frames(10);
}

}  // namespace
}  // namespace vl
