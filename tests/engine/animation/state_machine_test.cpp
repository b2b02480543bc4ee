// The state machine on its own: event crossings, playing and cross-fading, transitions and
// their conditions, triggers, damped floats and the handling of bad names and values.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/animation/state_machine.h"
#include "engine/base/log.h"
#include "tests/engine/animation/animation_test_util.h"

namespace vl {
namespace {

using Fired = std::vector<const AnimationEventDef*>;

// Operation names of the events fired over `steps` steps of dt.
std::vector<std::string> run(AnimationStateMachine& m, float dt, int steps) {
    // Holds copies of the operation names, since fired has just pointers to event definitions that
    // it does not own.
    std::vector<std::string> names;
    Fired fired;
    for (int i = 0; i < steps; ++i) {
        // Emptied before each step so that no event is counted twice; the vector keeps its
        // capacity.
        fired.clear();
        m.step(dt, fired);
        for (const auto* e : fired) names.push_back(e->operation);
    }
    return names;
}

int count(const std::vector<std::string>& names, const std::string& name) {
    int n = 0;
    for (const auto& s : names) n += s == name;
    return n;
}

// --- Event crossings ---

struct EventCase {
    const char* name;
    // In seconds. The event times of the cases are fractions of it, so 0.5 in a 2 s state comes
    // after 1 s.
    float length;
    bool loop;
    // Multiplies the time of each step; a negative value plays backwards.
    float speed;
    float start;  // normalised
    float dt;
    int steps;
    // Events at 0, 0.5 and 1 ("E0", "E5", "E10"): how often each fires.
    int expect0, expect5, expect10;
};

// Derivations: time covered = dt × steps × speed; a looping state passes e + k for each
// whole k with e + k in the range; the start instant counts in the first step.
const EventCase kEventCases[] = {
    // 0 → 1.2 s of a 2 s state: 0 at the start, 0.5 once, 1 not reached.
    {"normal steps", 2.0f, false, 1.0f, 0.0f, 0.1f, 12, 1, 1, 0},
    // Lands exactly on 0.5 and on 1 (0.25 s steps of 1 s): each once, also after the end.
    {"steps landing on events", 1.0f, false, 1.0f, 0.0f, 0.25f, 8, 1, 1, 1},
    // Looping 1 s state for 2.5 s in 0.1 s steps: 0 at 0, 1, 2; 0.5 at 0.5, 1.5, 2.5; 1 at 1, 2.
    {"loop wraps", 1.0f, true, 1.0f, 0.0f, 0.1f, 25, 3, 3, 2},
    // One 2.2 s step over a 0.5 s loop from 0.2: 0.2 → 4.6 crosses 1..4 (0 and 1), 0.5..4.5.
    {"big step over several loops", 0.5f, true, 1.0f, 0.2f, 2.2f, 1, 4, 5, 4},
    // Non-looping: one huge step fires each event once.
    {"big step past the end", 1.0f, false, 1.0f, 0.0f, 50.0f, 1, 1, 1, 1},
    // Speed 2: 1 s of a 1 s loop is two loops: 0 at 0, 1, 2 (the last step ends on 2).
    {"speed 2", 1.0f, true, 2.0f, 0.0f, 0.1f, 10, 3, 2, 2},
    // Speed 0: only the start instant.
    {"speed 0", 1.0f, true, 0.0f, 0.0f, 0.1f, 30, 1, 0, 0},
    // Starting at 0.6 skips the events before it; the loop brings them back.
    {"start past an event, looping", 1.0f, true, 1.0f, 0.6f, 0.1f, 10, 1, 1, 1},
    {"start past an event, once", 1.0f, false, 1.0f, 0.6f, 0.1f, 10, 0, 0, 1},
    // A loop started exactly at its end is at the start of its next loop, not at the end.
    {"loop started at its end", 1.0f, true, 1.0f, 1.0f, 0.1f, 1, 1, 0, 0},
    // A start before 0 (an offset of -0.2) reaches the start event when time passes 0.
    {"negative start", 1.0f, false, 1.0f, -0.2f, 0.1f, 4, 1, 0, 0},
    // Playing backwards from 0.8 for 0.6 s meets 0.5 only.
    {"backwards", 1.0f, true, -1.0f, 0.8f, 0.1f, 6, 0, 1, 0},
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

class AnimationEvents : public ::testing::TestWithParam<EventCase> {};

// Counting over a whole run catches both ways a crossing can go wrong: an event lost between two
// steps, and an event fired by the step that lands on it and again by the one that leaves it.
TEST_P(AnimationEvents, FireOncePerCrossing) {
    const EventCase& c = GetParam();
    std::string json = R"({"layers": [{"name": "L", "states": [{"name": "S", "length": )" +
                       std::to_string(c.length) + R"(, "loop": )" + (c.loop ? "true" : "false") +
                       R"(, "speed": )" + std::to_string(c.speed) + R"(, "events": [
        {"time": 0, "operation": "E0"}, {"time": 0.5, "operation": "E5"},
        {"time": 1, "operation": "E10"}]}]}]})";
    AnimationStateMachine m(test::controllerFromJson(json));
    // Asserted because a refused play would leave S at another start time, and the counts below
    // would mean nothing.
    ASSERT_TRUE(m.play("S", 0, c.start));
    auto names = run(m, c.dt, c.steps);
    EXPECT_EQ(count(names, "E0"), c.expect0) << c.name;
    EXPECT_EQ(count(names, "E5"), c.expect5) << c.name;
    EXPECT_EQ(count(names, "E10"), c.expect10) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, AnimationEvents, ::testing::ValuesIn(kEventCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// One step of 1.6 s covers two events of each kind. They have to come out in the order of passing
// time, not grouped by definition: early at 1.2 stands between late at 0.8 and late at 1.8.
TEST(AnimationEventOrder, FollowsTimeAcrossALoopWrap) {
    AnimationStateMachine m(test::controllerFromJson(R"({"layers": [{"name": "L", "states": [
        {"name": "S", "length": 1, "loop": true, "events": [
            {"time": 0.2, "operation": "early"}, {"time": 0.8, "operation": "late"}]}]}]})"));
    m.play("S", 0, 0.7f);
    // 0.7 → 2.3: late (0.8), early (1.2), late (1.8), early (2.2).
    EXPECT_EQ(run(m, 1.6f, 1), (std::vector<std::string>{"late", "early", "late", "early"}));
}

// --- Playing ---

const char* kTwoStates = R"({"layers": [
    {"name": "Base", "states": [{"name": "A", "length": 1}, {"name": "B", "length": 2, "loop": true}]},
    {"name": "Upper", "states": [{"name": "U", "length": 1}, {"name": "B", "length": 1}]}]})";

TEST(AnimationPlay, StartsAtTheGivenNormalisedTimeAndKeepsGrowing) {
    AnimationStateMachine m(test::controllerFromJson(kTwoStates));
    // No defaultState is given, so the layer starts in the first state of its list.
    EXPECT_TRUE(m.currentState(0).is("A"));
    ASSERT_TRUE(m.play("A", 0, 0.5f));
    EXPECT_FLOAT_EQ(m.currentState(0).normalizedTime, 0.5f);
    run(m, 0.25f, 4);
    // A non-looping state held at its end: the number goes on past 1.
    EXPECT_FLOAT_EQ(m.currentState(0).normalizedTime, 1.5f);
    // normalizedTime is free to grow, while clipTime is the position within the clip: it is
    // clamped to the 1 s length in a state that does not loop.
    EXPECT_FLOAT_EQ(m.clipTime(0, m.layerState(0).current), 1.0f);

    ASSERT_TRUE(m.play("B", 0, 0.0f));
    run(m, 0.5f, 5);  // 2.5 s of a 2 s loop
    EXPECT_FLOAT_EQ(m.currentState(0).normalizedTime, 1.25f);
    // In a looping state clipTime wraps, and it is in seconds: 1.25 loops leave 0.25, and 0.25 × 2
    // s = 0.5 s.
    EXPECT_FLOAT_EQ(m.clipTime(0, m.layerState(0).current), 0.5f);
}

// Without a start time, play leaves a state that is already playing where it is, so repeated calls
// do not restart it. A state that is not playing has no time to keep and starts at 0.
TEST(AnimationPlay, KeepTimeKeepsAPlayingStateAndStartsOthersAtZero) {
    AnimationStateMachine m(test::controllerFromJson(kTwoStates));
    m.play("A", 0, 0.4f);
    m.play("A");
    EXPECT_FLOAT_EQ(m.currentState(0).normalizedTime, 0.4f);
    m.play("B", 0);
    EXPECT_TRUE(m.currentState(0).is("B"));
    EXPECT_FLOAT_EQ(m.currentState(0).normalizedTime, 0.0f);
}

TEST(AnimationPlay, LayerMinusOneTakesTheFirstLayerThatHasTheState) {
    AnimationStateMachine m(test::controllerFromJson(kTwoStates));
    ASSERT_TRUE(m.play("U"));
    EXPECT_TRUE(m.currentState(1).is("U"));
    // Both layers have a B. The search stops at layer 0, and the checks below show that layer 1
    // was left on U.
    ASSERT_TRUE(m.play("B"));
    EXPECT_TRUE(m.currentState(0).is("B"));
    EXPECT_TRUE(m.currentState(1).is("U"));
    EXPECT_TRUE(m.hasState(-1, "U"));
    EXPECT_FALSE(m.hasState(0, "U"));
    EXPECT_EQ(m.layerIndex("Upper"), 1);
    EXPECT_EQ(m.layerIndex("Nope"), -1);
}

TEST(AnimationPlay, BadNamesAndTimesAreLoggedOnceAndChangeNothing) {
    AnimationStateMachine m(test::controllerFromJson(kTwoStates));
    // A start of 0.3 makes an unwanted restart visible: a refused call that reset A would leave 0.
    m.play("A", 0, 0.3f);
    log::Capture capture;
    // The three calls with this name share one message, though they differ in layer and in method.
    EXPECT_FALSE(m.play("Jmup"));
    EXPECT_FALSE(m.play("Jmup", 0));
    EXPECT_FALSE(m.crossFade("Jmup", 0.1f));
    EXPECT_FALSE(m.play("U", 0));  // exists, but on layer 1
    EXPECT_FALSE(m.play("A", 7));  // no such layer
    // NaN and infinity are refused up front; once in a state's time they would spread through the
    // later sums.
    EXPECT_FALSE(m.play("B", 0, std::nanf("")));
    EXPECT_FALSE(m.crossFade("B", INFINITY));
    EXPECT_TRUE(m.currentState(0).is("A"));
    EXPECT_FLOAT_EQ(m.currentState(0).normalizedTime, 0.3f);
    EXPECT_FALSE(m.isInTransition(0));

    const std::string& text = capture.text();
    std::size_t first = text.find("'Jmup'");
    // Needed before the second search: npos + 1 wraps to 0, and that search would start from the
    // beginning again.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("'Jmup'", first + 1), std::string::npos) << text;
    EXPECT_TRUE(capture.contains("layer 0 ('Base') has no such state"));
    EXPECT_TRUE(capture.contains("has no layer 7"));
    EXPECT_TRUE(capture.contains("not a finite number"));
}

// --- Cross-fades ---

struct FadeCase {
    const char* name;
    float targetLength;
    float targetSpeed;
    // A fraction of the target's length, or seconds when fixed is set.
    float duration;
    // Chooses crossFadeInFixedTime instead of crossFade.
    bool fixed;
    float expectedSeconds;  // of controller time
};

// The expected seconds are duration × target length: 0.1 × 2 = 0.2, 0.4 × 0.5 = 0.2 and 0.25 × 2 =
// 0.5, the last with the speed of 3 left out. A fixed duration is taken as it is, whatever the
// target's length.
const FadeCase kFadeCases[] = {
    {"0.1 of a 2 s state", 2.0f, 1.0f, 0.1f, false, 0.2f},
    {"0.4 of a 0.5 s state", 0.5f, 1.0f, 0.4f, false, 0.2f},
    {"target speed does not stretch the fade", 2.0f, 3.0f, 0.25f, false, 0.5f},
    {"fixed 0.3 s", 4.0f, 1.0f, 0.3f, true, 0.3f},
};

void PrintTo(const FadeCase& c, std::ostream* os) {
    *os << c.name;
}

class AnimationCrossFade : public ::testing::TestWithParam<FadeCase> {};

// Checks the fade on both sides of its last frame, so one frame too few or too many fails. In the
// case with speed 3 the target itself has reached 0.5 × 3 / 2 = 0.75 by then.
TEST_P(AnimationCrossFade, EndsAfterItsDuration) {
    const FadeCase& c = GetParam();
    std::string json = R"({"layers": [{"name": "L", "states": [{"name": "From", "length": 1,
        "loop": true}, {"name": "To", "loop": true, "length": )" +
                       std::to_string(c.targetLength) + R"(, "speed": )" +
                       std::to_string(c.targetSpeed) + "}]}]}";
    AnimationStateMachine m(test::controllerFromJson(json));
    const float dt = 1.0f / 60.0f;
    // Rounded, not truncated: 0.2 / dt may come out just under 12, and a plain cast would then
    // give 11 frames.
    const int frames = static_cast<int>(std::lround(c.expectedSeconds / dt));
    ASSERT_TRUE(c.fixed ? m.crossFadeInFixedTime("To", c.duration, 0)
                        : m.crossFade("To", c.duration, 0));
    EXPECT_TRUE(m.isInTransition(0));
    // While fading, the layer reports the source as current and the target as next; the target
    // becomes current when the fade ends.
    EXPECT_TRUE(m.currentState(0).is("From"));
    EXPECT_TRUE(m.nextState(0).is("To"));
    // One frame short of the end. With 12 frames the progress is now 11/12, about 0.917.
    run(m, dt, frames - 1);
    EXPECT_TRUE(m.isInTransition(0)) << c.name;
    EXPECT_NEAR(m.transitionProgress(0), (frames - 1) / static_cast<float>(frames), 1e-4f);
    run(m, dt, 1);
    EXPECT_FALSE(m.isInTransition(0)) << c.name;
    EXPECT_TRUE(m.currentState(0).is("To"));
    EXPECT_FALSE(m.nextState(0).valid());
    // The target ran during the fade at its own speed.
    EXPECT_NEAR(m.currentState(0).normalizedTime,
                c.expectedSeconds * c.targetSpeed / c.targetLength, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnimationCrossFade, ::testing::ValuesIn(kFadeCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// A state may fade into itself. Source and target are then two separate plays of A, each with its
// own time, here 0.7 and 0.2.
TEST(AnimationCrossFadeRules, ToTheCurrentStateRestartsItFromTheOffset) {
    AnimationStateMachine m(test::controllerFromJson(kTwoStates));
    m.play("A", 0, 0.7f);
    ASSERT_TRUE(m.crossFade("A", 0.1f, 0, 0.2f));
    EXPECT_TRUE(m.isInTransition(0));
    EXPECT_FLOAT_EQ(m.currentState(0).normalizedTime, 0.7f);
    EXPECT_FLOAT_EQ(m.nextState(0).normalizedTime, 0.2f);
    run(m, 0.05f, 2);  // 0.1 × 1 s
    EXPECT_FALSE(m.isInTransition(0));
    EXPECT_TRUE(m.currentState(0).is("A"));
    // The target started at 0.2 and ran for 0.1 s of its 1 s length, giving 0.3.
    EXPECT_NEAR(m.currentState(0).normalizedTime, 0.3f, 1e-5f);
}

// A fade to the state that is already the target is left alone, so code may ask for it in each
// frame. A restart would put both values checked below back to 0.
TEST(AnimationCrossFadeRules, RepeatingTheSameFadeDoesNotRestartIt) {
    AnimationStateMachine m(test::controllerFromJson(kTwoStates));
    m.crossFade("B", 0.5f, 0);  // 1 s
    run(m, 0.25f, 2);
    m.crossFade("B", 0.5f, 0);
    EXPECT_FLOAT_EQ(m.transitionProgress(0), 0.5f);
    EXPECT_FLOAT_EQ(m.nextState(0).normalizedTime, 0.25f);
}

// crossFade without an offset begins the target at 0, unlike play without a time, which keeps the
// time of a playing state.
TEST(AnimationCrossFadeRules, ZeroDurationSwitchesAtOnceAndDefaultOffsetIsTheStart) {
    AnimationStateMachine m(test::controllerFromJson(kTwoStates));
    m.play("B", 0, 0.6f);
    m.crossFade("A", 0.0f, 0);
    EXPECT_FALSE(m.isInTransition(0));
    EXPECT_TRUE(m.currentState(0).is("A"));
    EXPECT_FLOAT_EQ(m.currentState(0).normalizedTime, 0.0f);
}

// A layer blends two sides, so a new fade in the middle of another has to let one go. The heavier
// one stays, which keeps the jump in the pose small.
TEST(AnimationCrossFadeRules, InterruptingKeepsTheHeavierSideAsSource) {
    AnimationStateMachine m(test::controllerFromJson(kTwoStates));
    m.crossFadeInFixedTime("B", 1.0f, 0);
    run(m, 0.25f, 1);
    m.crossFadeInFixedTime("A", 1.0f, 0, 0.5f);  // B weighs 0.25: A stays the source
    EXPECT_TRUE(m.currentState(0).is("A"));
    EXPECT_FLOAT_EQ(m.nextState(0).normalizedTime, 0.5f);

    m.play("A", 0, 0.0f);
    m.crossFadeInFixedTime("B", 1.0f, 0);
    run(m, 0.25f, 3);
    m.crossFadeInFixedTime("A", 1.0f, 0);  // B weighs 0.75 and becomes the source
    EXPECT_TRUE(m.currentState(0).is("B"));
    EXPECT_TRUE(m.nextState(0).is("A"));
    // The new fade counts from its own beginning and does not take over the 0.75 of the old one.
    EXPECT_FLOAT_EQ(m.transitionProgress(0), 0.0f);
}

TEST(AnimationCrossFadeRules, PlayEndsAFade) {
    AnimationStateMachine m(test::controllerFromJson(kTwoStates));
    m.crossFade("B", 0.5f, 0);
    run(m, 0.1f, 1);
    m.play("B");  // towards the target: it takes over with its time
    EXPECT_FALSE(m.isInTransition(0));
    EXPECT_TRUE(m.currentState(0).is("B"));
    // 0.1 s of B's 2 s is 0.05; a restart would give 0.
    EXPECT_NEAR(m.currentState(0).normalizedTime, 0.05f, 1e-6f);
}

// --- Transitions ---

struct ConditionCase {
    const char* name;
    // Goes into the JSON and also picks the setter in the test.
    const char* type;
    const char* condition;  // the JSON of one condition on parameter "P"
    float value;            // set as bool (value != 0), float or int by type
    bool fires;
};

// The comparisons are strict: 0.5 is not greater than 0.5, and 2 is not less than 2. 0.5 is exact
// in binary, so the float case tests true equality.
const ConditionCase kConditionCases[] = {
    {"bool if true", "bool", R"({"parameter": "P", "mode": "if"})", 1, true},
    {"bool if false", "bool", R"({"parameter": "P", "mode": "if"})", 0, false},
    {"bool ifNot false", "bool", R"({"parameter": "P", "mode": "ifNot"})", 0, true},
    {"bool ifNot true", "bool", R"({"parameter": "P", "mode": "ifNot"})", 1, false},
    {"float greater above", "float", R"({"parameter": "P", "mode": "greater", "threshold": 0.5})",
     0.6f, true},
    {"float greater equal", "float", R"({"parameter": "P", "mode": "greater", "threshold": 0.5})",
     0.5f, false},
    {"float less below", "float", R"({"parameter": "P", "mode": "less", "threshold": -1})", -1.5f,
     true},
    {"float less above", "float", R"({"parameter": "P", "mode": "less", "threshold": -1})", 0.0f,
     false},
    {"int greater", "int", R"({"parameter": "P", "mode": "greater", "threshold": 2})", 3, true},
    {"int less equal", "int", R"({"parameter": "P", "mode": "less", "threshold": 2})", 2, false},
    {"int equals same", "int", R"({"parameter": "P", "mode": "equals", "threshold": 4})", 4, true},
    {"int equals other", "int", R"({"parameter": "P", "mode": "equals", "threshold": 4})", 5,
     false},
    {"int notEqual other", "int", R"({"parameter": "P", "mode": "notEqual", "threshold": 4})", 5,
     true},
    {"int notEqual same", "int", R"({"parameter": "P", "mode": "notEqual", "threshold": 4})", 4,
     false},
    {"trigger set", "trigger", R"({"parameter": "P", "mode": "if"})", 1, true},
    {"trigger unset", "trigger", R"({"parameter": "P", "mode": "if"})", 0, false},
};

void PrintTo(const ConditionCase& c, std::ostream* os) {
    *os << c.name;
}

class AnimationConditions : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(AnimationConditions, DecideWhetherTheTransitionFires) {
    const ConditionCase& c = GetParam();
    std::string json = std::string(R"({"parameters": [{"name": "P", "type": ")") + c.type +
                       R"("}], "layers": [{"name": "L", "states": [
        {"name": "A", "length": 1, "loop": true}, {"name": "B", "length": 1}],
        "transitions": [{"from": "A", "to": "B", "conditions": [)" +
                       c.condition + "]}]}]}";
    AnimationStateMachine m(test::controllerFromJson(json));
    std::string type = c.type;
    // The setter has to match the declared type, since a mismatch is logged and changes nothing.
    if (type == "bool") m.setBool("P", c.value != 0);
    if (type == "float") m.setFloat("P", c.value);
    if (type == "int") m.setInteger("P", static_cast<int>(c.value));
    // A trigger has no false to set; the unset case simply leaves it alone.
    if (type == "trigger" && c.value != 0) m.setTrigger("P");
    // One step is enough: without a duration the transition switches at once, so B is already
    // current.
    run(m, 0.1f, 1);
    EXPECT_EQ(m.currentState(0).is("B"), c.fires) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, AnimationConditions, ::testing::ValuesIn(kConditionCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(AnimationTransitions, AllConditionsMustHold) {
    AnimationStateMachine m(test::controllerFromJson(R"({"parameters": [
        {"name": "Grounded", "type": "bool"}, {"name": "Run", "type": "float"}],
        "layers": [{"name": "L", "states": [{"name": "Idle", "length": 1, "loop": true},
                                             {"name": "Run", "length": 1, "loop": true}],
        "transitions": [{"from": "Idle", "to": "Run", "duration": 0.5, "conditions": [
            {"parameter": "Grounded", "mode": "if"},
            {"parameter": "Run", "mode": "greater", "threshold": 0.2}]}]}]})"));
    m.setFloat("Run", 1.0f);
    // Run already passes its condition, so what holds the transition back is Grounded.
    run(m, 0.1f, 3);
    EXPECT_FALSE(m.isInTransition(0));
    m.setBool("Grounded", true);
    run(m, 0.1f, 1);
    EXPECT_TRUE(m.nextState(0).is("Run"));
}

// Once leaves at 0.75 without any condition. Loop also needs Go at the moment when its time passes
// 0.5.
const char* kExitTimes = R"({"parameters": [{"name": "Go", "type": "bool"}],
    "layers": [{"name": "L", "defaultState": "Once", "states": [
        {"name": "Once", "length": 1}, {"name": "Loop", "length": 1, "loop": true},
        {"name": "Next", "length": 1, "loop": true}],
    "transitions": [
        {"from": "Once", "to": "Next", "hasExitTime": true, "exitTime": 0.75},
        {"from": "Loop", "to": "Next", "hasExitTime": true, "exitTime": 0.5,
         "conditions": [{"parameter": "Go", "mode": "if"}]}]}]})";

// Seven steps reach 0.7, short of 0.75; the eighth passes it. Next then starts at 0, without the
// 0.05 by which the step overshot.
TEST(AnimationTransitions, ExitTimeOfANonLoopingState) {
    AnimationStateMachine m(test::controllerFromJson(kExitTimes));
    run(m, 0.1f, 7);
    EXPECT_TRUE(m.currentState(0).is("Once"));
    run(m, 0.1f, 1);
    EXPECT_TRUE(m.currentState(0).is("Next"));
    EXPECT_FLOAT_EQ(m.currentState(0).normalizedTime, 0.0f);
}

// An exit time in a loop is a moment to be crossed, not a threshold: setting Go at 0.7 is too late
// for 0.5, and the next chance is 1.5.
TEST(AnimationTransitions, ExitTimeOfALoopingStateComesOncePerLoop) {
    AnimationStateMachine m(test::controllerFromJson(kExitTimes));
    m.play("Loop", 0, 0.0f);
    run(m, 0.1f, 7);  // passes 0.5 with Go unset
    m.setBool("Go", true);
    run(m, 0.1f, 7);  // 1.4: not yet at the next 0.5
    EXPECT_TRUE(m.currentState(0).is("Loop"));
    run(m, 0.1f, 1);
    EXPECT_TRUE(m.currentState(0).is("Next"));
}

// The "any" transition is listed second and still wins over the one from Idle, although both
// conditions hold in the same step.
TEST(AnimationTransitions, AnyStateComesFirstAndDoesNotRestartItsOwnTarget) {
    AnimationStateMachine m(test::controllerFromJson(R"({"parameters": [
        {"name": "Dead", "type": "bool"}, {"name": "Walk", "type": "bool"}],
        "layers": [{"name": "L", "states": [{"name": "Idle", "length": 1, "loop": true},
            {"name": "Walk", "length": 1}, {"name": "Die", "length": 1}],
        "transitions": [
            {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "Walk", "mode": "if"}]},
            {"from": "any", "to": "Die", "conditions": [{"parameter": "Dead", "mode": "if"}]}]}]})"));
    m.setBool("Walk", true);
    m.setBool("Dead", true);
    run(m, 0.1f, 1);
    EXPECT_TRUE(m.currentState(0).is("Die"));
    run(m, 0.1f, 5);  // Dead still set: no restart
    // Five steps of 0.1 s since the switch. A restart in each step would hold the time near 0.
    EXPECT_NEAR(m.currentState(0).normalizedTime, 0.5f, 1e-5f);
}

TEST(AnimationTransitions, TriggerIsConsumedByTheTransitionThatUsesIt) {
    AnimationStateMachine m(test::controllerFromJson(R"({"parameters": [
        {"name": "Hit", "type": "trigger"}],
        "layers": [{"name": "L", "states": [{"name": "Idle", "length": 1, "loop": true},
            {"name": "Busy", "length": 0.5}, {"name": "Hurt", "length": 0.25}],
        "transitions": [
            {"from": "Idle", "to": "Hurt", "conditions": [{"parameter": "Hit", "mode": "if"}]},
            {"from": "Hurt", "to": "Idle", "hasExitTime": true},
            {"from": "Busy", "to": "Idle", "hasExitTime": true}]}]})"));
    // Set twice, used once.
    m.setTrigger("Hit");
    // A trigger is a flag and not a counter, so the second call adds nothing.
    m.setTrigger("Hit");
    run(m, 0.1f, 1);
    EXPECT_TRUE(m.currentState(0).is("Hurt"));
    // getBool also reads triggers; false shows that the transition took it.
    EXPECT_FALSE(m.getBool("Hit"));
    // Hurt lasts 0.25 s. With no exitTime given it leaves at its end, in the third step.
    run(m, 0.1f, 3);
    EXPECT_TRUE(m.currentState(0).is("Idle"));
    run(m, 0.1f, 5);
    EXPECT_TRUE(m.currentState(0).is("Idle"));

    // Set in a state no transition of which tests it: it waits until one does.
    m.play("Busy", 0, 0.0f);
    m.setTrigger("Hit");
    run(m, 0.1f, 4);
    EXPECT_TRUE(m.currentState(0).is("Busy"));
    EXPECT_TRUE(m.getBool("Hit"));
    run(m, 0.1f, 2);  // Busy ends at 0.5 s → Idle, whose Hit transition fires next step
    EXPECT_TRUE(m.currentState(0).is("Hurt"));

    m.play("Idle", 0, 0.0f);
    // Set and taken back before a step, so the transition gets no chance to see it.
    m.setTrigger("Hit");
    m.resetTrigger("Hit");
    run(m, 0.1f, 2);
    EXPECT_TRUE(m.currentState(0).is("Idle"));
}

TEST(AnimationTransitions, OffsetAndDurationOfADefinedTransition) {
    AnimationStateMachine m(test::controllerFromJson(R"({"parameters": [
        {"name": "Go", "type": "trigger"}],
        "layers": [{"name": "L", "states": [{"name": "A", "length": 1, "loop": true},
            {"name": "B", "length": 2}],
        "transitions": [{"from": "A", "to": "B", "duration": 0.25, "offset": 0.5,
                         "conditions": [{"parameter": "Go", "mode": "if"}]}]}]})"));
    m.setTrigger("Go");
    // This step fires the transition and leaves B at the offset 0.5; B's time moves from the next
    // step on.
    run(m, 0.1f, 1);
    ASSERT_TRUE(m.isInTransition(0));
    EXPECT_FLOAT_EQ(m.nextState(0).normalizedTime, 0.5f);
    run(m, 0.1f, 5);  // 0.25 × 2 s = 0.5 s
    EXPECT_FALSE(m.isInTransition(0));
    EXPECT_NEAR(m.currentState(0).normalizedTime, 0.75f, 1e-5f);
}

// --- Parameters ---

const char* kParams = R"({"parameters": [{"name": "Run", "type": "float", "default": 0.25},
    {"name": "Jump", "type": "bool", "default": true}, {"name": "Combo", "type": "int", "default": 3},
    {"name": "Hit", "type": "trigger"}],
    "layers": [{"name": "L", "states": [{"name": "S", "length": 1}]}]})";

TEST(AnimationParameters, StartAtTheirDefaults) {
    AnimationStateMachine m(test::controllerFromJson(kParams));
    EXPECT_FLOAT_EQ(m.getFloat("Run"), 0.25f);
    EXPECT_TRUE(m.getBool("Jump"));
    EXPECT_EQ(m.getInteger("Combo"), 3);
    EXPECT_FALSE(m.getBool("Hit"));
    m.setInteger("Combo", 7);
    // Drops the 7 and restores the default from the definition.
    m.reset();
    EXPECT_EQ(m.getInteger("Combo"), 3);
}

// The damped setter moves the value part of the way on each call, so it has to be called once per
// frame with that frame's time.
TEST(AnimationParameters, DampedFloatApproachesWithoutOvershoot) {
    AnimationStateMachine m(test::controllerFromJson(kParams));
    // Two arguments set the value at once, which replaces the default 0.25 and gives the curve a
    // known start.
    m.setFloat("Run", 0.0f);
    const float dt = 1.0f / 60.0f, damp = 0.1f;
    float last = 0.0f;
    for (int i = 0; i < 60; ++i) {
        m.setFloat("Run", 1.0f, damp, dt);
        float v = m.getFloat("Run");
        // Not falling and not above the target: together these two checks rule out overshoot and
        // swinging.
        EXPECT_GE(v, last);
        EXPECT_LE(v, 1.0f);
        if (i == 0) {
            // The first frame moves the value, but by less than a fifth of the way.
            EXPECT_GT(v, 0.0f);
            EXPECT_LT(v, 0.2f);
        }
        if (i == 5) {
            EXPECT_LT(v, 0.9f);  // a tenth of a second: still on its way
        }
        last = v;
    }
    EXPECT_NEAR(last, 1.0f, 1e-3f);  // ten damping times later
    // A damping time of 0 turns damping off, so the value is -2 after one call.
    m.setFloat("Run", -2.0f, 0.0f, dt);
    EXPECT_FLOAT_EQ(m.getFloat("Run"), -2.0f);
    m.setFloat("Run", 5.0f, damp, 0.0f);  // no time, no change
    EXPECT_FLOAT_EQ(m.getFloat("Run"), -2.0f);
}

TEST(AnimationParameters, UnknownNamesAndWrongTypesAreLoggedOncePerName) {
    AnimationStateMachine m(test::controllerFromJson(kParams));
    log::Capture capture;
    m.setBool("Jmup", true);
    m.setBool("Jmup", false);
    EXPECT_FALSE(m.getBool("Jmup"));
    m.setFloat("Jump", 3.0f);  // a bool
    m.setFloat("Jump", 4.0f);
    m.setInteger("Run", 2);  // a float
    m.setFloat("Run", std::nanf(""));
    // Covers two refusals: neither the int 2 nor NaN replaced the default.
    EXPECT_FLOAT_EQ(m.getFloat("Run"), 0.25f);
    EXPECT_TRUE(m.getBool("Jump"));
    const std::string& text = capture.text();
    auto occurrences = [&](const std::string& s) {
        int n = 0;
        for (auto p = text.find(s); p != std::string::npos; p = text.find(s, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(occurrences("no parameter 'Jmup'"), 1) << text;
    EXPECT_EQ(occurrences("parameter 'Jump' is of type bool, not float"), 1) << text;
    EXPECT_EQ(occurrences("parameter 'Run' is of type float, not int"), 1) << text;
    EXPECT_EQ(occurrences("not a finite number"), 1) << text;
}

// The state's speed and the parameter multiply: 2 × 1 × 0.1 s adds 0.2, then 2 × 0.5 × 0.1 s adds
// 0.1. The new value affects later steps and does not rescale the time already passed.
TEST(AnimationParameters, SpeedParameterScalesTheState) {
    AnimationStateMachine m(test::controllerFromJson(R"({"parameters": [
        {"name": "Mul", "type": "float", "default": 1}],
        "layers": [{"name": "L", "states": [{"name": "S", "length": 1, "loop": true, "speed": 2,
                                             "speedParameter": "Mul"}]}]})"));
    run(m, 0.1f, 1);
    EXPECT_NEAR(m.currentState(0).normalizedTime, 0.2f, 1e-6f);
    m.setFloat("Mul", 0.5f);
    run(m, 0.1f, 1);
    EXPECT_NEAR(m.currentState(0).normalizedTime, 0.3f, 1e-6f);
}

// A speed parameter can still drive the shortest, fastest state a file may hold to loop
// about 1e46 times in one step. Counting loops by adding 1 to a double that large changed
// nothing, and the event loop ran for ever; each step now ends after the last 256 loops.
TEST(AnimationEventsBound, AHugeLoopCountStillEndsTheStep) {
    AnimationStateMachine m(test::controllerFromJson(R"({"parameters": [
        {"name": "Mul", "type": "float", "default": 1}],
        "layers": [{"name": "L", "states": [{"name": "S", "length": 0.001, "loop": true,
            "speed": 100, "speedParameter": "Mul", "events": [{"time": 0.5, "operation": "E"}]}]}]})"));
    log::Capture capture;
    // Close to the largest float, yet finite, so setFloat accepts it. Times the speed of 100 it is
    // 3e40, which no longer fits a float.
    m.setFloat("Mul", 3.0e38f);
    const auto names = run(m, 1.0f / 3.0f, 3);
    // The one event at 0.5 is reported 257 times in each of the three steps, 771 in total.
    EXPECT_EQ(count(names, "E"), 3 * 257) << "each step fires the events of its last loops";
    EXPECT_TRUE(capture.contains("looped more than 256 times")) << capture.text();
}

// A default-constructed machine has no layers, so questions about layer 0 must be answered with an
// invalid state, false or nothing instead of by indexing.
TEST(AnimationEmpty, AnEmptyControllerAnswersEverythingSafely) {
    AnimationStateMachine m;
    log::Capture capture;
    EXPECT_EQ(m.layerCount(), 0);
    EXPECT_FALSE(m.currentState(0).valid());
    EXPECT_EQ(m.currentState(0).name(), "");
    // An invalid state has the name "" but matches no name, not even that one, so is() cannot
    // confuse it with a real state.
    EXPECT_FALSE(m.currentState(0).is(""));
    EXPECT_FALSE(m.play("Idle"));
    EXPECT_FALSE(m.isInTransition(0));
    Fired fired;
    m.step(0.1f, fired);
    EXPECT_TRUE(fired.empty());
}

}  // namespace
}  // namespace vl
