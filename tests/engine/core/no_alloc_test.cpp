// A steady frame of components, repeating calls and a looping routine allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core_test_util.h"

namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t n) {
    ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The counting operator new above pairs with these; GCC cannot see that and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
    long before = gAllocations.load();
    frames(600);
    EXPECT_EQ(gAllocations.load() - before, 0);
    EXPECT_GT(scene().findComponent<Busy>()->ticks, 600);
}

}  // namespace
}  // namespace vl
