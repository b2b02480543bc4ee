/*
 * Sends pointer events at pixel positions to Input and checks what on-screen buttons, sticks and a
 * look area deliver as keys, buttons and axes. The fixture places four controls on one screen and
 * registers them by address, so Input updates the same objects whose pressed flag and knob offset
 * the tests read. A pointer id ties Down, Move and Up together into one touch, and results are
 * queried after beginFrame. Pixel y grows upwards, so pushing the stick to a larger y gives a
 * positive Vertical.
 */
#include "engine/input/on_screen.h"

#include <gtest/gtest.h>

#include "engine/input/input.h"

namespace vl {
namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kW = 1000, kH = 500;

// Screen 1000 x 500. Placements are in units of the screen height (500 px).
class OnScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        input.setScreenSize(kW, kH);
        // Jump: bottom-right, centre at (900, 100), 100 px square.
        jump.placement = {{1, 0}, {-0.2f, 0.2f}, {0.2f, 0.2f}};
        // Only the key is set; the Jump button follows because Space holds it.
        jump.key = KeyCode::Space;
        // Attack: just left of it, centre at (750, 100); delivers a button only.
        attack.placement = {{1, 0}, {-0.5f, 0.2f}, {0.2f, 0.2f}};
        attack.button = "Fire1";
        // Movement stick: bottom-left, centre at (150, 150), 200 px square (radius 100).
        stick.placement = {{0, 0}, {0.3f, 0.3f}, {0.4f, 0.4f}};
        // Look area: the right half of the screen, below the buttons in priority.
        look.placement = {{0.75f, 0.5f}, {0, 0}, {1.0f, 1.0f}};
        // A look area reports how far the finger travels, not where it is. This one spans x 500 to
        // 1000 over the full height, so both buttons lie inside it.
        look.lookArea = true;
        look.axisX = "Mouse X";
        look.axisY = "Mouse Y";
        input.addOnScreenButton(&jump);
        input.addOnScreenButton(&attack);
        input.addOnScreenJoystick(&stick);
        input.addOnScreenJoystick(&look);
    }

    // GoogleTest builds a new fixture for each test, so touches and held controls do not leak
    // between them.
    Input input;
    OnScreenButton jump, attack;
    OnScreenJoystick stick, look;
};

TEST_F(OnScreenTest, PlacementInPixels) {
    // The centre is the anchor times the screen size plus the offset times the height: x = 1 ×
    // 1000 - 0.2 × 500 = 900 and y = 0 + 0.2 × 500 = 100. Sizes use the height on both axes, so
    // the button stays square.
    EXPECT_EQ(jump.placement.centerPixels(kW, kH), Vec2(900, 100));
    EXPECT_EQ(jump.placement.sizePixels(kH), Vec2(100, 100));
    struct Case {
        Vec2 pixel;
        bool inside;
    };
    // Half of 100 px around (900, 100) gives x 850 to 950 and y 50 to 150. The edges belong to the
    // button, so its corners are inside, while x = 849 and y = 151 are just out.
    const Case cases[] = {{{900, 100}, true},  {{850, 50}, true},   {{950, 150}, true},
                          {{849, 100}, false}, {{900, 151}, false}, {{0, 0}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(jump.placement.containsPixel(c.pixel, kW, kH), c.inside)
            << c.pixel.x << "," << c.pixel.y;
    // x = 810 is left of the edge at 850 that applies at scale 1, so the next check passes only if
    // the scale changes the area tested.
    jump.placement.scale = 2.0f;
    EXPECT_TRUE(jump.placement.containsPixel({810, 100}, kW, kH));
}

TEST_F(OnScreenTest, ButtonDeliversItsKeyWhilePressed) {
    input.onPointer(7, {900, 100}, PointerPhase::Down);
    input.beginFrame(kDt);
    EXPECT_TRUE(jump.pressed);
    EXPECT_EQ(jump.currentColor(), jump.pressedColor);
    EXPECT_TRUE(input.getKeyDown(KeyCode::Space));
    EXPECT_TRUE(input.getButtonDown("Jump"));
    // A small move within the button's square must not end the press.
    input.onPointer(7, {905, 95}, PointerPhase::Move);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKey(KeyCode::Space));
    input.onPointer(7, {905, 95}, PointerPhase::Up);
    input.beginFrame(kDt);
    EXPECT_FALSE(jump.pressed);
    EXPECT_EQ(jump.currentColor(), jump.neutralColor);
    EXPECT_TRUE(input.getKeyUp(KeyCode::Space));
}

// Switched off (a desktop without a touch screen), the controls take no touch; switching
// them off lets go of what a finger holds; on again, they work as before.
TEST_F(OnScreenTest, SwitchedOffControlsTakeNoTouchAndLetGo) {
    input.onPointer(1, {900, 100}, PointerPhase::Down);
    input.onPointer(2, {150, 250}, PointerPhase::Down);  // stick pushed up
    input.beginFrame(kDt);
    ASSERT_TRUE(input.getKey(KeyCode::Space));
    ASSERT_GT(input.getAxisRaw("Vertical"), 0.5f);
    // Both fingers are still down here, so the releases seen in the next frame come from the
    // switch and not from an Up.
    input.setOnScreenControlsActive(false);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKeyUp(KeyCode::Space));
    EXPECT_FALSE(jump.pressed);
    EXPECT_FLOAT_EQ(input.getAxisRaw("Vertical"), 0.0f);
    // These fingers lift after their controls were let go, so nothing is left to release.
    input.onPointer(1, {900, 100}, PointerPhase::Up);
    input.onPointer(2, {150, 250}, PointerPhase::Up);
    input.onPointer(3, {750, 100}, PointerPhase::Down);
    input.beginFrame(kDt);
    EXPECT_FALSE(input.getButton("Fire1"));
    // Lifted before the controls come back, so that the press checked below comes from touch 4
    // alone.
    input.onPointer(3, {750, 100}, PointerPhase::Up);
    input.setOnScreenControlsActive(true);
    input.onPointer(4, {750, 100}, PointerPhase::Down);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getButtonDown("Fire1"));
}

// Down and Up both arrive before a single frame; as with a key tap, the press shows in the first
// frame and the release in the second.
TEST_F(OnScreenTest, QuickTapOnAButtonIsNotLost) {
    input.onPointer(1, {750, 100}, PointerPhase::Down);
    input.onPointer(1, {750, 100}, PointerPhase::Up);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getButtonDown("Fire1"));
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getButtonUp("Fire1"));
}

TEST_F(OnScreenTest, TwoFingersOnOneButtonAndSlidingOff) {
    // Both points lie inside the jump button, which stays pressed until neither finger is on it.
    input.onPointer(1, {900, 100}, PointerPhase::Down);
    input.onPointer(2, {880, 120}, PointerPhase::Down);
    input.beginFrame(kDt);
    input.onPointer(1, {900, 100}, PointerPhase::Up);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKey(KeyCode::Space)) << "the second finger still holds it";
    input.onPointer(2, {600, 120}, PointerPhase::Move);  // slides off the button
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKeyUp(KeyCode::Space));
    EXPECT_FALSE(jump.pressed);
    // Sliding back on does not press it again; only a new touch does.
    input.onPointer(2, {900, 100}, PointerPhase::Move);
    input.beginFrame(kDt);
    EXPECT_FALSE(input.getKey(KeyCode::Space));
}

// Touch and keyboard are separate holders of Space: lifting the finger leaves the keyboard's hold,
// so there is no release to report.
TEST_F(OnScreenTest, ButtonsAndKeyboardHoldTheSameKeyIndependently) {
    input.onKey(static_cast<int>(KeyCode::Space), true);
    input.onPointer(1, {900, 100}, PointerPhase::Down);
    input.beginFrame(kDt);
    input.onPointer(1, {900, 100}, PointerPhase::Up);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKey(KeyCode::Space));
    EXPECT_FALSE(input.getKeyUp(KeyCode::Space));
}

TEST_F(OnScreenTest, JoystickDeliversItsAxes) {
    struct Case {
        Vec2 touch;
        Vec2 value;
    };
    // Centre (150, 150), radius 100; the value is clamped to the unit circle.
    const Case cases[] = {
        {{150, 150}, {0, 0}},     {{200, 150}, {0.5f, 0}},
        {{150, 75}, {0, -0.75f}}, {{250, 250}, {0.70710677f, 0.70710677f}},
        {{450, 150}, {1, 0}},     {{100, 200}, {-0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.touch.x << "," << c.touch.y);
        input.onPointer(3, {150, 150}, PointerPhase::Down);
        // The offset from the centre is divided by the radius: (150, 75) gives (0, -75) / 100 =
        // (0, -0.75). (250, 250) gives (1, 1), whose length of 1.414 is scaled back to 1, hence
        // 0.7071 each. (450, 150) is far off the stick, so the touch must stay with the control it
        // started on.
        input.onPointer(3, c.touch, PointerPhase::Move);
        input.beginFrame(kDt);
        EXPECT_TRUE(stick.pressed);
        EXPECT_NEAR(input.getAxis("Horizontal"), c.value.x, 1e-5f);
        // The smoothed and the raw reading agree after a single frame, so stick values are not
        // eased in.
        EXPECT_NEAR(input.getAxisRaw("Horizontal"), c.value.x, 1e-5f);
        EXPECT_NEAR(input.getAxis("Vertical"), c.value.y, 1e-5f);
        // Knob offset in screen-height units: value × radius (100 px) / 500 px.
        EXPECT_NEAR(stick.knobOffset.x, c.value.x * 0.2f, 1e-5f);
        EXPECT_NEAR(stick.knobOffset.y, c.value.y * 0.2f, 1e-5f);
        input.onPointer(3, c.touch, PointerPhase::Up);
        input.beginFrame(kDt);
        EXPECT_FALSE(stick.pressed);
        // Exactly zero in the first frame after the lift: the axis does not glide back.
        EXPECT_EQ(input.getAxis("Horizontal"), 0.0f);
        EXPECT_EQ(stick.knobOffset, Vec2(0, 0));
    }
}

TEST_F(OnScreenTest, AbilityJoystickDrivesItsOwnAxes) {
    OnScreenJoystick ability;
    ability.placement = {{0.5f, 0.5f}, {0, 0}, {0.2f, 0.2f}};  // centre (500, 250), radius 50
    ability.axisX = "Horizontal1";
    ability.axisY = "Vertical1";
    input.addOnScreenJoystick(&ability);
    // The touch is 25 px above the centre and the radius is 50 px, hence 0.5. A Down alone sets
    // the value, without any Move.
    input.onPointer(1, {500, 275}, PointerPhase::Down);
    input.beginFrame(kDt);
    EXPECT_NEAR(input.getAxisRaw("Vertical1"), 0.5f, 1e-5f);
    EXPECT_EQ(input.getAxisRaw("Horizontal1"), 0.0f);
    EXPECT_EQ(input.getAxisRaw("Vertical"), 0.0f);
    // Input was given the address of a local, so it is taken out before the local ends.
    input.removeOnScreenJoystick(&ability);
}

TEST_F(OnScreenTest, MultiTouchStickAndButtonTogether) {
    input.onPointer(1, {150, 150}, PointerPhase::Down);
    input.onPointer(1, {250, 150}, PointerPhase::Move);
    input.onPointer(2, {900, 100}, PointerPhase::Down);
    input.beginFrame(kDt);
    EXPECT_EQ(input.getAxis("Horizontal"), 1.0f);
    EXPECT_TRUE(input.getKeyDown(KeyCode::Space));
    // A second finger on the held stick does not take it over.
    input.onPointer(3, {150, 150}, PointerPhase::Down);
    // Finger 3 is at the stick's centre, so Horizontal would drop from 1 to 0 if it had taken
    // over.
    input.beginFrame(kDt);
    EXPECT_EQ(input.getAxis("Horizontal"), 1.0f);
}

TEST_F(OnScreenTest, LookAreaDeliversDragDeltas) {
    input.onPointer(4, {600, 300}, PointerPhase::Down);  // right half, not on a button
    input.onPointer(4, {610, 300}, PointerPhase::Move);
    input.onPointer(4, {620, 295}, PointerPhase::Move);
    input.beginFrame(kDt);
    EXPECT_TRUE(look.pressed);
    EXPECT_NEAR(input.getAxis("Mouse X"), 2.0f, 1e-5f);  // 20 px × 0.1
    // The two moves of one frame add up: y goes from 300 to 295, and -5 px × 0.1 is -0.5.
    EXPECT_NEAR(input.getAxis("Mouse Y"), -0.5f, 1e-5f);
    input.beginFrame(kDt);  // no motion this frame
    EXPECT_EQ(input.getAxis("Mouse X"), 0.0f);
    // A touch on a button inside the look area presses the button, not the look area.
    input.onPointer(5, {900, 100}, PointerPhase::Down);
    input.onPointer(5, {901, 100}, PointerPhase::Move);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKeyDown(KeyCode::Space));
    // The 1 px move on the button would read as 0.1 here if it also reached the look area.
    EXPECT_EQ(input.getAxis("Mouse X"), 0.0f);
}

TEST_F(OnScreenTest, RemovingAPressedButtonReleasesItsKey) {
    input.onPointer(1, {900, 100}, PointerPhase::Down);
    input.beginFrame(kDt);
    // The finger is still down, so the release must come from the removal itself, which also
    // resets the control's pressed flag.
    input.removeOnScreenButton(&jump);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKeyUp(KeyCode::Space));
    EXPECT_FALSE(jump.pressed);
    input.onPointer(1, {900, 100}, PointerPhase::Up);  // the finger lifts later: harmless
    input.beginFrame(kDt);
    EXPECT_FALSE(input.getKey(KeyCode::Space));
}

TEST_F(OnScreenTest, FocusLossEndsTouches) {
    input.onPointer(1, {900, 100}, PointerPhase::Down);
    input.onPointer(2, {150, 150}, PointerPhase::Down);
    input.onPointer(2, {250, 150}, PointerPhase::Move);
    input.beginFrame(kDt);
    // No Up is sent for either finger; focus loss alone must end both touches.
    input.onFocusLost();
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKeyUp(KeyCode::Space));
    EXPECT_FALSE(jump.pressed);
    EXPECT_FALSE(stick.pressed);
    EXPECT_EQ(input.getAxis("Horizontal"), 0.0f);
}

TEST_F(OnScreenTest, AlphaKeepsTheColours) {
    jump.neutralColor = {0.2f, 0.4f, 0.6f, 1.0f};
    jump.pressedColor = {1.0f, 0.0f, 0.0f, 1.0f};
    // Replaces the alpha of both colours and leaves red, green and blue as they were.
    jump.setAlpha(0.25f);
    EXPECT_EQ(jump.neutralColor, Color(0.2f, 0.4f, 0.6f, 0.25f));
    EXPECT_EQ(jump.pressedColor, Color(1.0f, 0.0f, 0.0f, 0.25f));
}

TEST(OnScreenNoScreenTest, PointersBeforeTheScreenSizeAreIgnored) {
    Input input;
    OnScreenButton b;
    b.key = KeyCode::E;
    // Ten screen heights wide and centred on the origin, the button would be hit by the touch at
    // (0, 0) on any real screen. It stays unpressed because setScreenSize has not been called.
    b.placement = {{0, 0}, {0, 0}, {10, 10}};
    input.addOnScreenButton(&b);
    input.onPointer(1, {0, 0}, PointerPhase::Down);
    input.beginFrame(kDt);
    EXPECT_FALSE(input.getKey(KeyCode::E));
    input.removeOnScreenButton(&b);
}

}  // namespace
}  // namespace vl
