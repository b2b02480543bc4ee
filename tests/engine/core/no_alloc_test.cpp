// A steady frame of components, repeating calls and a looping routine allocates nothing.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vl
