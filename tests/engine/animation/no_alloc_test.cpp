// Steady-state animation frames allocate nothing: stepping, transitions, cross-fades, events
// and keyframe poses all run on storage that was sized during the first frames.
#include <gtest/gtest.h>

#include <memory>

#include "engine/animation/animation_system.h"
#include "engine/core/engine.h"
#include "tests/engine/animation/animation_test_util.h"
#include "tests/support/alloc_counter.h"

namespace vl {
namespace {

// Counts "Tick" events. Its handler captures this and ignores the argument, so ticks with no
// argument, a string or a float count alike.
class Counter : public Component {
    VL_COMPONENT(Counter)

  public:
    Counter() {
        bindOperation("Tick", [this](const OperationArg&) { ++ticks; });
    }
    int ticks = 0;
};

TEST(AnimationNoAlloc, SteadyFramesAllocateNothing) {
    // Declared before the engine so that it is destroyed after it.
    test::TempFolder folder;
    Engine engine(EngineOptions{folder.path(), true});
    auto& system = engine.addSystem<AnimationSystem>(folder.path());
    auto def = test::controllerFromJson(R"({"parameters": [{"name": "Run", "type": "bool"},
        {"name": "Hit", "type": "trigger"}, {"name": "Mul", "type": "float", "default": 1}],
        "layers": [{"name": "Base", "states": [
            {"name": "Idle", "length": 0.5, "loop": true, "speedParameter": "Mul",
             "events": [{"time": 0.1, "operation": "Tick"}, {"time": 0.6, "operation": "Tick", "string": "x"}],
             "tracks": [{"node": "Arm", "property": "rotation", "keys": [
                 {"time": 0, "value": [0, 0, 0]}, {"time": 0.5, "value": [0, 180, 0]}]}]},
            {"name": "Run", "length": 0.3, "loop": true,
             "events": [{"time": 0.5, "operation": "Tick", "float": 1}],
             "tracks": [{"node": "Arm", "property": "position", "keys": [
                 {"time": 0, "value": [0, 0, 0]}, {"time": 0.3, "value": [0, 1, 0]}]}]},
            {"name": "Hurt", "length": 0.2}],
        "transitions": [
            {"from": "Idle", "to": "Run", "duration": 0.2, "conditions": [{"parameter": "Run", "mode": "if"}]},
            {"from": "Run", "to": "Idle", "duration": 0.2, "conditions": [{"parameter": "Run", "mode": "ifNot"}]},
            {"from": "any", "to": "Hurt", "duration": 0.1, "conditions": [{"parameter": "Hit", "mode": "if"}]},
            {"from": "Hurt", "to": "Idle", "hasExitTime": true, "duration": 0.1}]}]})");
    SceneObject& body = engine.scene().createObject("Body");
    // A child of Body, so that the tracks' node "Arm" can be found below the object that carries
    // the controller.
    engine.scene().createObject("Arm", &body);
    auto& counter = body.addComponent<Counter>();
    auto& anim = body.addComponent<AnimationController>(def);

    auto frame = [&](int i) {
        // Run flips every 40 frames (off for 0 to 39, on for 40 to 79), driving both fades between
        // Idle and Run.
        anim.setBool("Run", (i / 40) % 2 == 1);
        anim.setFloat("Mul", 2.0f, 0.1f, 1.0f / 60.0f);
        // The periods 97 and 131 do not line up with the 40 frames, so hits and cross-fades
        // interrupt the controller at varying points.
        if (i % 97 == 0) anim.setTrigger("Hit");
        if (i % 131 == 0) anim.crossFade("Idle", 0.3f, 0, 0.25f);
        system.afterUpdate(1.0f / 60.0f);
    };
    // These 400 frames take in five hits and four cross-fades, so each kind of work has sized its
    // storage before counting starts.
    for (int i = 0; i < 400; ++i) frame(i);
    const int ticksBefore = counter.ticks;
    const long before = test::allocationCount();
    // Continues at 400 to keep the pattern going: 600 frames, ten seconds, with six more hits and
    // four more cross-fades.
    for (int i = 400; i < 1000; ++i) frame(i);
    EXPECT_EQ(test::allocationCount() - before, 0);
    EXPECT_GT(counter.ticks, ticksBefore);  // the frames did fire events
}

}  // namespace
}  // namespace vl
