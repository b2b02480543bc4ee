// What is held when the world resumes from a pause reads as released until it is let go and
// pressed again (Input::ignoreHeldUntilReleased), for every way of holding something: no
// move, no press and no release comes out of the pause.
#include <gtest/gtest.h>

#include <string>

#include "engine/input/input.h"
#include "engine/input/on_screen.h"

namespace vl {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// One way of holding: what it holds, how it is held and let go, and what the game reads.
struct Hold {
    const char* name;
    void (*hold)(Input&, bool);
    // The game's view: held, pressed this frame, released this frame, and the axis it drives.
    bool (*held)(const Input&);
    bool (*pressed)(const Input&);
    bool (*released)(const Input&);
    const char* axis;  // "" when it drives none
};

void key(Input& in, KeyCode k, bool d) { in.onKey(static_cast<int>(k), d); }

const Hold kHolds[] = {
    {"W for forward", [](Input& in, bool d) { key(in, KeyCode::W, d); },
     [](const Input& in) { return in.getKey(KeyCode::W); },
     [](const Input& in) { return in.getKeyDown(KeyCode::W); },
     [](const Input& in) { return in.getKeyUp(KeyCode::W); }, "Vertical"},
    {"space for a jump", [](Input& in, bool d) { key(in, KeyCode::Space, d); },
     [](const Input& in) { return in.getButton("Jump"); },
     [](const Input& in) { return in.getButtonDown("Jump"); },
     [](const Input& in) { return in.getButtonUp("Jump"); }, ""},
    {"the mouse button for an attack", [](Input& in, bool d) { in.onMouseButton(0, d); },
     [](const Input& in) { return in.getButton("Fire1"); },
     [](const Input& in) { return in.getButtonDown("Fire1"); },
     [](const Input& in) { return in.getButtonUp("Fire1"); }, ""},
    {"pad B for a slide", [](Input& in, bool d) { in.onGamepadButton(GamepadButton::B, d); },
     [](const Input& in) { return in.getKey(KeyCode::C); },
     [](const Input& in) { return in.getKeyDown(KeyCode::C); },
     [](const Input& in) { return in.getKeyUp(KeyCode::C); }, ""},
    {"an on-screen button by name",
     [](Input& in, bool d) { in.onButton("Fire1", d, InputSource::Touch); },
     [](const Input& in) { return in.getButton("Fire1"); },
     [](const Input& in) { return in.getButtonDown("Fire1"); },
     [](const Input& in) { return in.getButtonUp("Fire1"); }, ""},
    {"the left stick forward",
     [](Input& in, bool d) { in.onGamepadAxis(GamepadAxis::LeftY, d ? -1.0f : 0.05f); },
     [](const Input& in) { return in.getAxisRaw("Vertical") != 0.0f; }, nullptr, nullptr,
     "Vertical"},
    {"a scripted axis", [](Input& in, bool d) { in.setAxisOverride("Horizontal", d ? 1.0f : 0.0f); },
     [](const Input& in) { return in.getAxisRaw("Horizontal") != 0.0f; }, nullptr, nullptr,
     "Horizontal"},
};

TEST(HeldInput, WhatIsHeldAtTheResumeWaitsUntilItIsLetGoAndPressedAgain) {
    for (const Hold& h : kHolds) {
        SCOPED_TRACE(h.name);
        Input input;
        auto expect = [&](bool held, bool pressed, bool released, const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(h.held(input), held);
            if (h.pressed) { EXPECT_EQ(h.pressed(input), pressed); }
            if (h.released) { EXPECT_EQ(h.released(input), released); }
            if (*h.axis) { EXPECT_EQ(input.getAxis(h.axis) != 0.0f, held); }
        };
        h.hold(input, true);
        for (int i = 0; i < 30; ++i) input.beginFrame(kDt);
        expect(true, false, false, "held before the pause ends");

        input.ignoreHeldUntilReleased();
        input.beginFrame(kDt);
        expect(false, false, false, "the resumed frame: not held, and no release either");
        for (int i = 0; i < 30; ++i) input.beginFrame(kDt);
        expect(false, false, false, "still held by the player, still ignored");

        h.hold(input, false);
        input.beginFrame(kDt);
        expect(false, false, false, "let go: nothing to release");
        h.hold(input, true);
        input.beginFrame(kDt);
        expect(true, true, false, "pressed again: it works");
        h.hold(input, false);
        input.beginFrame(kDt);
        expect(false, false, true, "and lets go as usual");
    }
}

TEST(HeldInput, APressStillQueuedAtTheResumeIsIgnoredToo) {
    // A click on the panel's Resume button: its press and release reach the input layer
    // before the resumed frame.
    Input input;
    input.onMouseButton(0, true);
    input.onMouseButton(0, false);
    input.ignoreHeldUntilReleased();
    input.beginFrame(kDt);
    EXPECT_FALSE(input.getButtonDown("Fire1"));
    EXPECT_FALSE(input.getButton("Fire1"));
    input.beginFrame(kDt);
    EXPECT_FALSE(input.getButtonUp("Fire1"));
    input.onMouseButton(0, true);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getButtonDown("Fire1")) << "the next click is an attack";
}

TEST(HeldInput, AKeyLetGoJustBeforeTheResumedFrameIsNotReleasedInIt) {
    // Escape pressed to end the pause and let go at once: the look must not see a release.
    Input input;
    key(input, KeyCode::Escape, true);
    input.beginFrame(kDt);
    key(input, KeyCode::Escape, false);
    input.ignoreHeldUntilReleased();
    input.beginFrame(kDt);
    EXPECT_FALSE(input.getKeyUp(KeyCode::Escape));
    EXPECT_FALSE(input.getKey(KeyCode::Escape));
    key(input, KeyCode::Escape, true);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKeyDown(KeyCode::Escape));
}

TEST(HeldInput, WhatIsNotHeldIsNotTouched) {
    Input input;
    key(input, KeyCode::W, true);
    input.beginFrame(kDt);
    input.ignoreHeldUntilReleased();
    input.beginFrame(kDt);
    key(input, KeyCode::D, true);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKeyDown(KeyCode::D));
    EXPECT_GT(input.getAxisRaw("Horizontal"), 0.0f);
    EXPECT_EQ(input.getAxisRaw("Vertical"), 0.0f) << "W is still ignored";
}

TEST(HeldInput, AnOnScreenStickHeldThroughWaitsUntilTheTouchLifts) {
    Input input;
    input.setScreenSize(1000, 500);
    OnScreenJoystick stick;
    stick.placement = {{0, 0}, {0.3f, 0.3f}, {0.4f, 0.4f}};  // centre (150, 150), radius 100
    input.addOnScreenJoystick(&stick);
    input.onPointer(1, {150, 150}, PointerPhase::Down);
    input.onPointer(1, {150, 250}, PointerPhase::Move);  // full forward
    input.beginFrame(kDt);
    ASSERT_GT(input.getAxisRaw(stick.axisY), 0.5f);

    input.ignoreHeldUntilReleased();
    input.beginFrame(kDt);
    EXPECT_EQ(input.getAxisRaw(stick.axisY), 0.0f);
    input.onPointer(1, {150, 240}, PointerPhase::Move);
    input.beginFrame(kDt);
    EXPECT_EQ(input.getAxisRaw(stick.axisY), 0.0f) << "the same touch stays ignored";
    input.onPointer(1, {150, 240}, PointerPhase::Up);
    input.onPointer(2, {150, 150}, PointerPhase::Down);
    input.onPointer(2, {150, 250}, PointerPhase::Move);
    input.beginFrame(kDt);
    EXPECT_GT(input.getAxisRaw(stick.axisY), 0.5f) << "a new touch works";
    input.removeOnScreenJoystick(&stick);
}

}  // namespace
}  // namespace vl
