// Steady-state frames of the input layer must not allocate: this executable counts every
// global allocation while a busy frame loop runs.
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "tests/support/alloc_counter.h"

namespace vl {
namespace {

TEST(InputNoAllocTest, BusyFramesDoNotAllocate) {
    Input input;
    input.setScreenSize(800, 600);
    OnScreenButton jump;
    jump.placement = {{1, 0}, {-0.2f, 0.2f}, {0.2f, 0.2f}};
    jump.key = KeyCode::Space;
    jump.button = "Jump";
    OnScreenJoystick stick;
    stick.placement = {{0, 0}, {0.3f, 0.3f}, {0.4f, 0.4f}};
    input.addOnScreenButton(&jump);
    input.addOnScreenJoystick(&stick);
    ScriptParseResult parsed = ScriptedInput::parse(
        "0.5 axis Vertical 1\n1 key e down\n1.5 key e up\n2 button Fire1 down\n3 button Fire1 "
        "up\n");
    ASSERT_TRUE(parsed.ok);
    // The events lie between 0.5 s and 3 s, roughly frames 30 to 180, so they are applied inside
    // the measured range of 10 to 399.
    ScriptedInput scripted(parsed.events);

    // Adds up the query results so that the calls have a use; the last check expects it to be
    // nonzero.
    float sink = 0;
    // The inputs toggle with periods of 2, 3, 4 and 5 frames, so presses and releases meet in
    // changing combinations that repeat only after 60 frames.
    auto frame = [&](int i) {
        float now = static_cast<float>(i) / 60.0f;
        scripted.apply(input, now);
        input.onKey(static_cast<int>(KeyCode::W), i % 2 == 0);
        input.onMouseMotion({1.0f, -2.0f}, {400, 300});
        input.onMouseButton(0, i % 3 == 0);
        input.onMouseWheel(0.5f);
        input.onGamepadAxis(GamepadAxis::LeftX, 0.5f);
        input.onGamepadAxis(GamepadAxis::TriggerRight, i % 4 == 0 ? 1.0f : 0.0f);
        input.onGamepadButton(GamepadButton::A, i % 5 == 0);
        input.onPointer(1, {700, 120}, i % 2 ? PointerPhase::Down : PointerPhase::Up);
        input.onPointer(2, {180, 180}, PointerPhase::Down);
        input.onPointer(2, {200, 190}, PointerPhase::Move);
        input.beginFrame(1.0f / 60.0f);
        sink += input.getAxis("Horizontal") + input.getAxisRaw("Vertical") +
                input.getAxis("Mouse X") + input.getAxis("Nonexistent");
        // Code 999 and the unknown names stay in the loop on purpose: looking them up again after
        // their first report must not allocate either.
        sink += input.getKey(KeyCode::Space) + input.getKeyDown(32) + input.getKeyUp(999);
        sink += input.getButton("Fire1") + input.getButtonDown("Jump") + input.getButtonUp("Nope");
        sink += input.anyKey() + input.anyKeyDown() + input.mousePosition().x;
    };
    // Warm-up: the first use of a bad name is reported once (that may allocate).
    for (int i = 0; i < 10; ++i) frame(i);
    // Read after the warm-up, since only the growth from here on counts.
    long before = test::allocationCount();
    for (int i = 10; i < 400; ++i) frame(i);
    EXPECT_EQ(test::allocationCount() - before, 0);
    // Shows that the script ran to its end, so applying its events was part of the measurement.
    EXPECT_TRUE(scripted.finished());
    EXPECT_NE(sink, 0.0f);
}

}  // namespace
}  // namespace vl
