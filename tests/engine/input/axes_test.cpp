/*
 * Feeds key, mouse and gamepad events into an Input and checks the axis values that come out. A
 * test sends its input first, calls beginFrame with a frame time, and then reads getAxis for the
 * smoothed value and getAxisRaw for the unsmoothed one. Keys move the smoothed value by a rate
 * times the frame time, whereas sticks pass through a dead zone and count at once. Smoothed values
 * carry over from frame to frame, so each table case starts with a new Input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/input/input.h"

namespace vl {
namespace {

// Allows for the rounding of repeated 0.3 steps. Raw key values are exactly -1, 0 or 1 and are
// compared without a tolerance.
constexpr float kTol = 1e-5f;

// Holds exactly the given keys (pressing and releasing as needed), then runs one frame.
void frameWithKeys(Input& input, std::vector<KeyCode>& held, const std::vector<KeyCode>& want,
                   float dt) {
    // Releases go out before presses, and both before beginFrame, so a change from D to A reaches
    // the axis as one step with no frame in between where both or neither are down.
    for (KeyCode k : held)
        if (std::find(want.begin(), want.end(), k) == want.end())
            input.onKey(static_cast<int>(k), false);
    for (KeyCode k : want)
        if (std::find(held.begin(), held.end(), k) == held.end())
            input.onKey(static_cast<int>(k), true);
    // The next call works out its events from this list, so it has to match what the Input was
    // last told.
    held = want;
    input.beginFrame(dt);
}

// The keys held during one frame and the values expected after it. The smoothed value builds on
// the frames before, so rows cannot be reordered or dropped.
struct AxisFrame {
    std::vector<KeyCode> keys;
    float smoothed;
    float raw;
};

struct SmoothingCase {
    const char* name;
    const char* axis;
    std::vector<AxisFrame> frames;
};

// At dt = 0.1 s, sensitivity 3 and gravity 3 move the value by 0.3 a frame.
TEST(InputAxesTest, KeyboardSmoothingAndSnap) {
    using K = KeyCode;
    // Rising goes 0.3, 0.6, 0.9 and then stops at 1.0 instead of 1.2; falling goes 0.7, 0.4, 0.1
    // and stops at 0 instead of -0.2. Reversing at 0.6 first drops to 0 and then moves, giving
    // -0.3 where plain movement would give 0.3. Holding both directions aims at 0 without that
    // snap, so 0.6 falls to 0.3.
    const SmoothingCase cases[] = {
        {"rise to 1",
         "Horizontal",
         {{{K::D}, 0.3f, 1},
          {{K::D}, 0.6f, 1},
          {{K::D}, 0.9f, 1},
          {{K::D}, 1.0f, 1},
          {{K::D}, 1.0f, 1}}},
        {"fall back by gravity",
         "Horizontal",
         {{{K::D}, 0.3f, 1},
          {{K::D}, 0.6f, 1},
          {{K::D}, 0.9f, 1},
          {{K::D}, 1.0f, 1},
          {{}, 0.7f, 0},
          {{}, 0.4f, 0},
          {{}, 0.1f, 0},
          {{}, 0.0f, 0},
          {{}, 0.0f, 0}}},
        {"reversing snaps through 0",
         "Horizontal",
         {{{K::D}, 0.3f, 1},
          {{K::D}, 0.6f, 1},
          {{K::A}, -0.3f, -1},
          {{K::A}, -0.6f, -1},
          {{K::D}, 0.3f, 1}}},
        {"both directions cancel and fall back",
         "Horizontal",
         {{{K::D}, 0.3f, 1}, {{K::D}, 0.6f, 1}, {{K::D, K::A}, 0.3f, 0}, {{K::D, K::A}, 0.0f, 0}}},
        {"second key of a direction",
         "Horizontal",
         {{{K::Left}, -0.3f, -1}, {{K::Left, K::A}, -0.6f, -1}, {{K::A}, -0.9f, -1}}},
        {"vertical", "Vertical", {{{K::W}, 0.3f, 1}, {{K::S}, -0.3f, -1}, {{K::Up}, 0.3f, 1}}},
        {"ability wheel keys",
         "Horizontal1",
         {{{K::L}, 0.3f, 1}, {{K::J}, -0.3f, -1}, {{}, 0.0f, 0}}},
        {"ability wheel vertical", "Vertical1", {{{K::I}, 0.3f, 1}, {{K::K}, -0.3f, -1}}},
    };
    for (const SmoothingCase& c : cases) {
        Input input;
        // Starts empty together with the new Input. Carrying it over from the last case would
        // leave out presses that this Input has never seen.
        std::vector<KeyCode> held;
        for (size_t f = 0; f < c.frames.size(); ++f) {
            SCOPED_TRACE(std::string(c.name) + ", frame " + std::to_string(f));
            frameWithKeys(input, held, c.frames[f].keys, 0.1f);
            EXPECT_NEAR(input.getAxis(c.axis), c.frames[f].smoothed, kTol);
            EXPECT_EQ(input.getAxisRaw(c.axis), c.frames[f].raw);
        }
    }
}

// At 3 a second, 0.05 s moves the value by 0.15 and a frame of 0 s leaves it there. The 10 s frame
// would add 30, but the value ends at exactly 1.
TEST(InputAxesTest, SmoothingUsesTheFrameTime) {
    Input input;
    input.onKey(static_cast<int>(KeyCode::D), true);
    input.beginFrame(0.05f);
    EXPECT_NEAR(input.getAxis("Horizontal"), 0.15f, kTol);
    input.beginFrame(0.0f);
    EXPECT_NEAR(input.getAxis("Horizontal"), 0.15f, kTol);
    input.beginFrame(10.0f);  // a long hitch clamps at the target
    EXPECT_EQ(input.getAxis("Horizontal"), 1.0f);
}

TEST(InputAxesTest, BadFrameTimeCountsAsZero) {
    log::Capture capture;
    Input input;
    input.onKey(static_cast<int>(KeyCode::D), true);
    // Neither bad time may move the smoothed value, which stays at 0, yet the key still counts for
    // the raw one. A NaN let through would stay in the value for all later frames.
    input.beginFrame(NAN);
    input.beginFrame(-1.0f);
    EXPECT_EQ(input.getAxis("Horizontal"), 0.0f);
    EXPECT_EQ(input.getAxisRaw("Horizontal"), 1.0f);
    EXPECT_TRUE(capture.contains("frame time"));
}

// The dead zone maps |v| < 0.19 to 0 and rescales the rest: (|v| - 0.19) / 0.81.
TEST(InputAxesTest, StickDeadZoneAndDirection) {
    struct Case {
        GamepadAxis stick;
        float value;
        const char* axis;
        float expected;
    };
    // Worked through for 0.5: (0.5 - 0.19) / 0.81 is about 0.383. Taking off the 0.19 makes the
    // output begin at 0 at the edge of the zone instead of jumping, and full tilt still reaches 1.
    // The sign is put back afterwards, and y is also flipped so that up is positive.
    const Case cases[] = {
        {GamepadAxis::LeftX, 0.0f, "Horizontal", 0.0f},
        {GamepadAxis::LeftX, 0.18f, "Horizontal", 0.0f},
        {GamepadAxis::LeftX, -0.18f, "Horizontal", 0.0f},
        {GamepadAxis::LeftX, 0.19f, "Horizontal", 0.0f},
        {GamepadAxis::LeftX, 0.5f, "Horizontal", 0.31f / 0.81f},
        {GamepadAxis::LeftX, -0.6f, "Horizontal", -0.41f / 0.81f},
        {GamepadAxis::LeftX, 1.0f, "Horizontal", 1.0f},
        {GamepadAxis::LeftX, 3.0f, "Horizontal", 1.0f},          // out-of-range input is clamped
        {GamepadAxis::LeftY, 0.5f, "Vertical", -0.31f / 0.81f},  // sticks report y down
        {GamepadAxis::LeftY, -1.0f, "Vertical", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.axis) + " " + std::to_string(c.value));
        Input input;
        input.onGamepadAxis(c.stick, c.value);
        input.beginFrame(1.0f / 60.0f);
        // Not smoothed: the first frame already has the value, raw and smoothed alike.
        EXPECT_NEAR(input.getAxis(c.axis), c.expected, kTol);
        EXPECT_NEAR(input.getAxisRaw(c.axis), c.expected, kTol);
    }
}

TEST(InputAxesTest, LookAxesFromMouseAndRightStick) {
    struct Case {
        const char* name;
        Vec2 mouseDelta;
        Vec2 rightStick;  // as reported: y down
        float dt;
        float mouseX, mouseY;
    };
    // The stick counts as a speed of 60 a second: full tilt gives 60 / 60 = 1 in a 60 Hz frame and
    // 60 * 0.5 = 30 in half a second. The mouse is a distance and ignores the frame time. In the
    // last case 25 * 0.1 = 2.5 beats the stick's 1, and the two are not added.
    const Case cases[] = {
        {"mouse delta times 0.1", {25, -10}, {0, 0}, 1.0f / 60.0f, 2.5f, -1.0f},
        {"stick at full tilt for one 60 Hz frame", {0, 0}, {1, -1}, 1.0f / 60.0f, 1.0f, 1.0f},
        {"stick over a longer frame turns further", {0, 0}, {-1, 0}, 0.5f, -30.0f, 0.0f},
        {"stick inside the dead zone", {0, 0}, {0.1f, 0.15f}, 0.5f, 0.0f, 0.0f},
        {"the larger of mouse and stick wins", {25, 3}, {1, 0}, 1.0f / 60.0f, 2.5f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input input;
        // The movement is split over two events to check that deltas within a frame add up, while
        // the position is simply the last one reported.
        input.onMouseMotion(c.mouseDelta * 0.5f, {100, 100});
        input.onMouseMotion(c.mouseDelta * 0.5f, {110, 100});
        input.onGamepadAxis(GamepadAxis::RightX, c.rightStick.x);
        input.onGamepadAxis(GamepadAxis::RightY, c.rightStick.y);
        input.beginFrame(c.dt);
        EXPECT_NEAR(input.getAxis("Mouse X"), c.mouseX, 1e-4f);
        EXPECT_NEAR(input.getAxis("Mouse Y"), c.mouseY, 1e-4f);
        EXPECT_NEAR(input.getAxisRaw("Mouse X"), c.mouseX, 1e-4f);
        EXPECT_EQ(input.mousePosition(), Vec2(110, 100));
    }
}

TEST(InputAxesTest, MouseMotionAndWheelLastOneFrame) {
    Input input;
    input.onMouseMotion({30, 0}, {5, 5});
    // Two wheel events in one frame add up to 3, which the axis reports times 0.1 as 0.3 and
    // mouseScrollDelta reports unscaled.
    input.onMouseWheel(1);
    input.onMouseWheel(2);
    input.beginFrame(0.1f);
    EXPECT_NEAR(input.getAxis("Mouse X"), 3.0f, kTol);
    EXPECT_NEAR(input.getAxis("Mouse ScrollWheel"), 0.3f, kTol);
    EXPECT_EQ(input.mouseScrollDelta(), Vec2(0, 3));
    // A frame without new events: the deltas fall to 0 at once, with no smoothing, but the mouse
    // position is a state and stays.
    input.beginFrame(0.1f);
    EXPECT_EQ(input.getAxis("Mouse X"), 0.0f);
    EXPECT_EQ(input.getAxis("Mouse ScrollWheel"), 0.0f);
    EXPECT_EQ(input.mousePosition(), Vec2(5, 5));
}

TEST(InputAxesTest, DPadDrivesTheAbilityWheelAxes) {
    Input input;
    input.onGamepadButton(GamepadButton::DPadLeft, true);
    input.onGamepadButton(GamepadButton::DPadUp, true);
    input.beginFrame(0.1f);
    EXPECT_EQ(input.getAxisRaw("Horizontal1"), -1.0f);
    EXPECT_EQ(input.getAxisRaw("Vertical1"), 1.0f);
    // The D-pad must not leak into the movement axis, which has a similar name.
    EXPECT_EQ(input.getAxisRaw("Horizontal"), 0.0f);
}

// The sources are compared by size and the winner keeps its sign. Adding them would give about
// 0.083 for the smoothed value instead of 0.383.
TEST(InputAxesTest, KeysAndStickCombineByLargestMagnitude) {
    Input input;
    input.onKey(static_cast<int>(KeyCode::A), true);
    input.onGamepadAxis(GamepadAxis::LeftX, 0.5f);
    input.beginFrame(0.1f);
    // Smoothed keys are at -0.3, the stick at +0.383: the stick wins the smoothed value,
    // the key's -1 wins the raw one.
    EXPECT_NEAR(input.getAxis("Horizontal"), 0.31f / 0.81f, kTol);
    EXPECT_EQ(input.getAxisRaw("Horizontal"), -1.0f);
}

TEST(InputAxesTest, FocusLossCentresTheSticks) {
    Input input;
    input.onGamepadAxis(GamepadAxis::LeftX, 1.0f);
    input.beginFrame(0.1f);
    // Fatal, because the check after the focus loss means nothing unless the stick was at full
    // tilt before it.
    ASSERT_EQ(input.getAxis("Horizontal"), 1.0f);
    // No further stick event is sent, so the last reported 1.0 would still stand in the next frame
    // if this did not reset it.
    input.onFocusLost();
    input.beginFrame(0.1f);
    EXPECT_EQ(input.getAxis("Horizontal"), 0.0f);
}

TEST(InputAxesTest, UnknownAxisReadsZeroAndWarnsOnce) {
    log::Capture capture;
    Input input;
    // With D held, a name that wrongly fell back to "Horizontal" would read something other than
    // 0.
    input.onKey(static_cast<int>(KeyCode::D), true);
    for (int i = 0; i < 5; ++i) {
        input.beginFrame(0.1f);
        EXPECT_EQ(input.getAxis("Horizontal2"), 0.0f);
        EXPECT_EQ(input.getAxisRaw("Horizontal2"), 0.0f);
        // Axis names are case-sensitive, so this spelling is unknown too and gets a warning of its
        // own.
        EXPECT_EQ(input.getAxis("horizontal"), 0.0f);
    }
    const std::string& t = capture.text();
    // The first and the last match being the same place means that ten reads gave a single
    // warning. Two failed searches would also compare equal, so the next line has to rule that
    // out.
    EXPECT_EQ(t.find("\"Horizontal2\""), t.rfind("\"Horizontal2\""));
    EXPECT_NE(t.find("\"Horizontal2\""), std::string::npos);
    EXPECT_NE(t.find("\"horizontal\""), std::string::npos);
}

// An override skips the smoothing: 0.4 is there in the first frame, where a key would have reached
// only 0.3. It also holds over later frames without being set again, so a caller has to set 0 to
// let go.
TEST(InputAxesTest, OverrideSetsRawAndSmoothedUntilChanged) {
    Input input;
    input.setAxisOverride("Horizontal", 0.4f);
    input.beginFrame(0.1f);
    EXPECT_EQ(input.getAxis("Horizontal"), 0.4f);
    EXPECT_EQ(input.getAxisRaw("Horizontal"), 0.4f);
    input.beginFrame(0.1f);
    EXPECT_EQ(input.getAxis("Horizontal"), 0.4f);
    input.setAxisOverride("Horizontal", 0.0f);
    input.beginFrame(0.1f);
    EXPECT_EQ(input.getAxis("Horizontal"), 0.0f);
}

}  // namespace
}  // namespace vl
