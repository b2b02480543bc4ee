/*
 * Feeds Input raw key, mouse, pad, trigger and named-button events and checks what the game reads
 * from them. Events collect until beginFrame, which turns them into held, pressed and released
 * state, so the tests feed events, call beginFrame and then query. Presses and releases are
 * visible for one frame, which is why many checks run a further frame to see them end. Every Input
 * is local to a test or to one table row, so nothing held carries over. Besides plain edges, the
 * tests cover focus loss, muting and the warnings for bad names and codes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/input/input.h"

namespace vl {
namespace {

constexpr float kDt = 1.0f / 60.0f;
// onKey takes the code as an int, while the queries below take the KeyCode itself.
constexpr int kSpace = static_cast<int>(KeyCode::Space);

// The default source lets most rows name only the direction; the two-source row sets it to
// Gamepad.
struct KeyEvent {
    bool down;
    InputSource source = InputSource::Keyboard;
};

// What happens to the space key before a frame, and what that frame must report.
struct Frame {
    std::vector<KeyEvent> events;
    // held is the state after the frame, while pressed and released mark a change in that frame.
    // No row expects both changes at once: a tap reads as held and pressed first and as released
    // one frame later.
    bool held, pressed, released;
};

struct EdgeCase {
    const char* name;
    std::vector<Frame> frames;
};

// A key changes direction at most once per frame, and further changes wait their turn. Down, up,
// down, up queued before frame 0 therefore reads as pressed, released, pressed, released over
// frames 0 to 3, with no tap lost.
TEST(InputKeysTest, EdgesAcrossFrames) {
    const KeyEvent down{true}, up{false};
    const KeyEvent padDown{true, InputSource::Gamepad}, padUp{false, InputSource::Gamepad};
    // The last row tracks holds by source: the keyboard's release leaves Space held because the
    // pad still holds it, and the release is reported only when the pad lets go as well.
    const EdgeCase cases[] = {
        {"press, hold, release",
         {{{down}, true, true, false},
          {{}, true, false, false},
          {{up}, false, false, true},
          {{}, false, false, false}}},
        {"tap between two frames is pressed, then released",
         {{{down, up}, true, true, false}, {{}, false, false, true}, {{}, false, false, false}}},
        {"release and press again between frames",
         {{{down}, true, true, false}, {{up, down}, false, false, true}, {{}, true, true, false}}},
        {"two taps between frames keep their order",
         {{{down, up, down, up}, true, true, false},
          {{}, false, false, true},
          {{}, true, true, false},
          {{}, false, false, true}}},
        {"key repeat gives no second press",
         {{{down}, true, true, false}, {{down, down}, true, false, false}}},
        {"a release without a press does nothing", {{{up}, false, false, false}}},
        {"two sources: the key stays held until both let go",
         {{{down, padDown}, true, true, false},
          {{up}, true, false, false},
          {{padUp}, false, false, true}}},
    };
    for (const EdgeCase& c : cases) {
        // A fresh Input for each case, because the key repeat case ends with Space still down and
        // would swallow the first press of the next one.
        Input input;
        for (size_t f = 0; f < c.frames.size(); ++f) {
            const Frame& fr = c.frames[f];
            for (const KeyEvent& e : fr.events) input.onKey(kSpace, e.down, e.source);
            input.beginFrame(kDt);
            SCOPED_TRACE(std::string(c.name) + ", frame " + std::to_string(f));
            EXPECT_EQ(input.getKey(KeyCode::Space), fr.held);
            EXPECT_EQ(input.getKeyDown(KeyCode::Space), fr.pressed);
            EXPECT_EQ(input.getKeyUp(KeyCode::Space), fr.released);
            // Jump is held by Space, so the button queries must show the same edges in the same
            // frames as the key queries.
            EXPECT_EQ(input.getButton("Jump"), fr.held);
            EXPECT_EQ(input.getButtonDown("Jump"), fr.pressed);
            EXPECT_EQ(input.getButtonUp("Jump"), fr.released);
        }
    }
}

TEST(InputKeysTest, ATapDoesNotHoldBackOtherKeys) {
    Input input;
    input.onKey(kSpace, true);
    input.onKey(kSpace, false);
    // Space's release has to wait for the second frame, but C, queued behind it, must not. If one
    // waiting change blocked the whole queue, C would be pressed a frame late.
    input.onKey(static_cast<int>(KeyCode::C), true);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKeyDown(KeyCode::Space));
    EXPECT_TRUE(input.getKeyDown(KeyCode::C));
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKeyUp(KeyCode::Space));
    EXPECT_TRUE(input.getKey(KeyCode::C));
    EXPECT_FALSE(input.getKeyDown(KeyCode::C));
}

// Each way of holding "Fire1" (and one other button) must hold it.
TEST(InputKeysTest, ButtonsFromEverySource) {
    struct Case {
        const char* name;
        const char* button;
        // The lambdas capture nothing, so they convert to plain function pointers; true holds the
        // input and false lets it go.
        void (*press)(Input&, bool);
    };
    // The trigger row uses 0.9 and 0.1 instead of 1 and 0: an analog value must act as a button,
    // and a trigger that rests slightly above zero must count as let go.
    const Case cases[] = {
        {"left mouse", "Fire1", [](Input& in, bool d) { in.onMouseButton(0, d); }},
        {"left ctrl", "Fire1",
         [](Input& in, bool d) { in.onKey(static_cast<int>(KeyCode::LeftControl), d); }},
        {"gamepad X", "Fire1", [](Input& in, bool d) { in.onGamepadButton(GamepadButton::X, d); }},
        {"right trigger", "Fire1",
         [](Input& in, bool d) { in.onGamepadAxis(GamepadAxis::TriggerRight, d ? 0.9f : 0.1f); }},
        {"by name", "Fire1",
         [](Input& in, bool d) { in.onButton("Fire1", d, InputSource::Touch); }},
        {"right mouse", "Fire2", [](Input& in, bool d) { in.onMouseButton(1, d); }},
        {"left alt", "Fire2",
         [](Input& in, bool d) { in.onKey(static_cast<int>(KeyCode::LeftAlt), d); }},
        {"space", "Jump", [](Input& in, bool d) { in.onKey(kSpace, d); }},
        {"gamepad A", "Jump", [](Input& in, bool d) { in.onGamepadButton(GamepadButton::A, d); }},
        {"return", "Submit",
         [](Input& in, bool d) { in.onKey(static_cast<int>(KeyCode::Return), d); }},
        {"escape", "Cancel",
         [](Input& in, bool d) { in.onKey(static_cast<int>(KeyCode::Escape), d); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input input;
        c.press(input, true);
        input.beginFrame(kDt);
        EXPECT_TRUE(input.getButtonDown(c.button));
        EXPECT_TRUE(input.getButton(c.button));
        input.beginFrame(kDt);
        EXPECT_TRUE(input.getButton(c.button));
        EXPECT_FALSE(input.getButtonDown(c.button));
        c.press(input, false);
        input.beginFrame(kDt);
        EXPECT_FALSE(input.getButton(c.button));
        EXPECT_TRUE(input.getButtonUp(c.button));
    }
}

TEST(InputKeysTest, GamepadButtonsHoldTheirGameKeys) {
    struct Case {
        GamepadButton pad;
        KeyCode key;
    };
    const Case cases[] = {
        {GamepadButton::A, KeyCode::Space},
        {GamepadButton::B, KeyCode::C},
        {GamepadButton::Y, KeyCode::E},
        {GamepadButton::RightShoulder, KeyCode::Q},
        {GamepadButton::LeftStick, KeyCode::LeftShift},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(keyName(c.key));
        Input input;
        input.onGamepadButton(c.pad, true);
        input.beginFrame(kDt);
        EXPECT_TRUE(input.getKeyDown(c.key));
        // One pad event holds two codes: the game key from the table and the pad button's own
        // joystick code.
        EXPECT_TRUE(input.getKey(joystickButtonKey(c.pad)));
        input.onGamepadButton(c.pad, false);
        input.beginFrame(kDt);
        EXPECT_TRUE(input.getKeyUp(c.key));
    }
}

// Each axis report above the press point is not a new press: 0.6 and 0.8 in one frame give a
// single press, and 0.7 in the next only keeps it held.
TEST(InputKeysTest, TriggerPressesOnceAcrossSmallChanges) {
    Input input;
    input.onGamepadAxis(GamepadAxis::TriggerRight, 0.6f);
    input.onGamepadAxis(GamepadAxis::TriggerRight, 0.8f);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getButtonDown("Fire1"));
    input.onGamepadAxis(GamepadAxis::TriggerRight, 0.7f);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getButton("Fire1"));
    EXPECT_FALSE(input.getButtonDown("Fire1"));
}

TEST(InputKeysTest, FocusLossReleasesEverySource) {
    Input input;
    input.onKey(static_cast<int>(KeyCode::W), true);
    input.onMouseButton(0, true);
    input.onGamepadButton(GamepadButton::A, true);
    input.onButton("Fire2", true, InputSource::Touch);
    input.beginFrame(kDt);
    ASSERT_TRUE(input.getKey(KeyCode::W));
    ASSERT_TRUE(input.getButton("Fire1"));
    ASSERT_TRUE(input.getButton("Fire2"));

    input.onFocusLost();
    input.beginFrame(kDt);
    // Each line stands for one source: W for the keyboard, Space for pad A, Fire1 for the mouse
    // and Fire2 for touch. Focus loss shows up as ordinary releases in the next frame.
    EXPECT_TRUE(input.getKeyUp(KeyCode::W));
    EXPECT_TRUE(input.getKeyUp(KeyCode::Space));
    EXPECT_TRUE(input.getButtonUp("Fire1"));
    EXPECT_TRUE(input.getButtonUp("Fire2"));
    EXPECT_FALSE(input.anyKey());
    // The sources really let go: a later release changes nothing, a new press is seen.
    input.onKey(static_cast<int>(KeyCode::W), false);
    input.beginFrame(kDt);
    EXPECT_FALSE(input.getKeyUp(KeyCode::W));
    // The pad never sent a release of its own. If it were still recorded as holding Space, this
    // press would change nothing and go unseen.
    input.onGamepadButton(GamepadButton::A, true);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKeyDown(KeyCode::Space));
}

TEST(InputKeysTest, KeyPressedInTheFrameOfFocusLossIsStillSeen) {
    Input input;
    input.onKey(kSpace, true);
    // The release caused by focus loss lines up behind the waiting press, so the pair plays out
    // like a tap over two frames. Clearing the state at once would lose the press.
    input.onFocusLost();
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKeyDown(KeyCode::Space));
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKeyUp(KeyCode::Space));
    EXPECT_FALSE(input.getKey(KeyCode::Space));
}

TEST(InputKeysTest, AnyKey) {
    Input input;
    input.beginFrame(kDt);
    EXPECT_FALSE(input.anyKey());
    EXPECT_FALSE(input.anyKeyDown());
    // A mouse button is used here to show that anyKey covers more than the keyboard.
    input.onMouseButton(2, true);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.anyKey());
    EXPECT_TRUE(input.anyKeyDown());
    input.beginFrame(kDt);
    EXPECT_TRUE(input.anyKey());
    EXPECT_FALSE(input.anyKeyDown());
}

// Muted input reads idle from every source, and is current again when the mute ends: a key
// held through the mute is held but not pressed, a key pressed and let go during it is gone.
TEST(InputKeysTest, MutedInputReadsIdleAndComesBackCurrent) {
    Input input;
    input.setAxisOverride("Vertical", 1.0f);
    input.onKey(kSpace, true);
    input.onButton("Fire1", true, InputSource::Touch);
    input.onMouseMotion({40.0f, 0.0f}, {100.0f, 100.0f});
    input.onMouseWheel(2.0f);
    // Muting comes after the events but before the frame that takes them in. Space's press is thus
    // used up while muted, which is why it later reads as held but not pressed.
    input.setMuted(true);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.muted());
    EXPECT_FALSE(input.getKey(KeyCode::Space));
    EXPECT_FALSE(input.getKeyDown(KeyCode::Space));
    EXPECT_FALSE(input.getButton("Jump"));
    EXPECT_FALSE(input.getButton("Fire1"));
    EXPECT_FALSE(input.getButtonDown("Fire1"));
    EXPECT_EQ(input.getAxis("Vertical"), 0.0f);
    EXPECT_EQ(input.getAxisRaw("Vertical"), 0.0f);
    EXPECT_EQ(input.getAxis("Mouse X"), 0.0f);
    EXPECT_EQ(input.mouseScrollDelta().y, 0.0f);
    EXPECT_FALSE(input.anyKey());
    EXPECT_FALSE(input.anyKeyDown());
    EXPECT_EQ(input.mousePosition(), (Vec2{100.0f, 100.0f})) << "the pointer still moves";

    // A tap of C during the mute, and Space let go: nothing of either shows afterwards.
    const int c = static_cast<int>(KeyCode::C);
    input.onKey(c, true);
    input.onKey(c, false);
    // Fire1 gets its release during the mute and must read as let go afterwards; Space gets none
    // and stays down.
    input.onButton("Fire1", false, InputSource::Touch);
    input.beginFrame(kDt);
    EXPECT_FALSE(input.getKeyDown(KeyCode::C));
    // A tap is spread over two frames, so a second muted frame lets C's release fall inside the
    // mute as well.
    input.beginFrame(kDt);
    EXPECT_FALSE(input.getKeyUp(KeyCode::C));
    input.setMuted(false);
    input.beginFrame(kDt);
    EXPECT_TRUE(input.getKey(KeyCode::Space)) << "held through the mute";
    EXPECT_FALSE(input.getKeyDown(KeyCode::Space)) << "and not pressed again";
    EXPECT_FALSE(input.getKey(KeyCode::C));
    EXPECT_FALSE(input.getKeyUp(KeyCode::C));
    EXPECT_FALSE(input.getButton("Fire1"));
    EXPECT_EQ(input.getAxis("Vertical"), 1.0f) << "the override stayed in force underneath";
    EXPECT_TRUE(input.anyKey());
}

TEST(InputKeysTest, BadNamesAndCodesReadFalseAndWarnOnce) {
    // Created before the bad calls so that it is already collecting when their warnings are
    // logged.
    log::Capture capture;
    Input input;
    input.onKey(5000, true);
    input.onKey(-1, true);
    input.onMouseButton(9, true);
    // Three rounds repeat the same bad names and codes, so a count of one shows that the warning
    // is given once and not per frame. Codes 5000 and -1 have already been passed to onKey, and
    // the queries share that single report.
    for (int i = 0; i < 3; ++i) {
        input.beginFrame(kDt);
        EXPECT_FALSE(input.getButton("Fire9"));
        EXPECT_FALSE(input.getButtonDown("fire1"));  // names are case-sensitive
        EXPECT_FALSE(input.getKey(5000));
        EXPECT_FALSE(input.getKeyDown(-1));
    }
    EXPECT_FALSE(input.anyKey());
    const std::string& t = capture.text();
    // Counts occurrences by restarting the search one character after each hit until find returns
    // npos.
    auto count = [&](std::string_view s) {
        size_t n = 0;
        for (size_t p = t.find(s); p != std::string::npos; p = t.find(s, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("unknown button \"Fire9\""), 1u);
    EXPECT_EQ(count("unknown button \"fire1\""), 1u);
    EXPECT_EQ(count("key code 5000"), 1u);
    EXPECT_EQ(count("key code -1"), 1u);
    EXPECT_EQ(count("mouse buttons"), 1u);
}

}  // namespace
}  // namespace vl
