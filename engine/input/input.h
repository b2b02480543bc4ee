// The input layer. The platform backend (SDL window, touch screen) and scripted input feed
// events in through the on...() functions at any time; the runtime calls beginFrame() once
// at the start of every frame, which applies the events queued since the last frame and
// computes this frame's held / pressed / released states and axis values. Game code only
// reads, through the named axes and buttons of input_map.h and keys by key code.
//
// A key that goes down and up again between two frames is still seen: pressed in one frame
// and released in the next. Every source (keyboard, mouse, gamepad, on-screen controls,
// scripts) holds keys and buttons on its own; a key is held while any source holds it, and
// an axis takes the value of largest magnitude among its sources.
//
// Queries never allocate. An unknown axis or button name reads as 0 / false and is reported
// once per name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input_map.h"
#include "engine/input/key_code.h"
#include "engine/input/on_screen.h"
#include "engine/math/vec.h"

namespace vl {

enum class InputSource : uint8_t { Keyboard, Mouse, Gamepad, Touch, Script };

enum class PointerPhase { Down, Move, Up };

class Input {
  public:
    Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Frame lifecycle. unscaledDeltaTime in seconds (usually 1/60); it drives the smoothing
    // of key axes and the gamepad look rate. A negative or non-finite value counts as 0.
    void beginFrame(float unscaledDeltaTime);

    // Keys by key code (KeyCode values); codes outside 0..349 read false.
    bool getKey(int code) const;
    bool getKeyDown(int code) const;
    bool getKeyUp(int code) const;
    bool getKey(KeyCode key) const { return getKey(static_cast<int>(key)); }
    bool getKeyDown(KeyCode key) const { return getKeyDown(static_cast<int>(key)); }
    bool getKeyUp(KeyCode key) const { return getKeyUp(static_cast<int>(key)); }

    // Named buttons ("Fire1", "Jump", ...).
    bool getButton(std::string_view name) const;
    bool getButtonDown(std::string_view name) const;
    bool getButtonUp(std::string_view name) const;

    // Named axes ("Horizontal", "Mouse X", ...): smoothed and raw values of this frame.
    float getAxis(std::string_view name) const;
    float getAxisRaw(std::string_view name) const;

    // Pointer position in pixels, origin bottom-left; wheel notches this frame in y.
    Vec2 mousePosition() const { return mousePosition_; }
    Vec2 mouseScrollDelta() const { return {0.0f, muted_ ? 0.0f : wheel_}; }
    // Any key or button held / pressed this frame, from any source.
    bool anyKey() const { return anyHeld_ && !muted_; }
    bool anyKeyDown() const { return anyDown_ && !muted_; }

    // While muted every key, button and axis reads as idle (not held, pressed or released;
    // 0) and so do the wheel and anyKey(). The feeds are still applied underneath, so the
    // state is current the moment the mute ends: a key held through it then reads as held,
    // not as pressed. The pointer position and the interface (which has its own feed) are
    // not affected. A game mutes play input behind a panel that only the interface works.
    void setMuted(bool muted) { muted_ = muted; }
    bool muted() const { return muted_; }

    // Feeds for the platform layer; all take effect at the next beginFrame().
    void onKey(int code, bool down, InputSource source = InputSource::Keyboard);
    // Holds a named button directly (on-screen controls and scripts do this).
    void onButton(std::string_view name, bool down, InputSource source);
    // Sets an axis' value, raw and smoothed alike, until changed again (scripted input).
    // 0 removes the override.
    void setAxisOverride(std::string_view name, float value);
    // Mouse motion in pixels since the last event and the pointer position, both with the
    // origin bottom-left and y upwards (the backend flips window coordinates).
    void onMouseMotion(Vec2 delta, Vec2 position);
    // 0 left, 1 right, 2 middle, 3..6 extra buttons: keys Mouse0..Mouse6.
    void onMouseButton(int button, bool down);
    // Wheel notches, positive away from the user.
    void onMouseWheel(float notches);
    void onGamepadAxis(GamepadAxis axis, float value);
    // Holds JoystickButton0 + button and whatever kGamepadBindings gives the button.
    void onGamepadButton(GamepadButton button, bool down);
    // The window lost focus: every key and button of every source is released (seen as
    // released in the next frame), sticks centre and touches end. Axis overrides stay.
    void onFocusLost();
    // From the next beginFrame on, whatever is held then (keys, buttons, gamepad sticks off
    // centre, on-screen sticks, scripted axis values, also those whose press is still
    // queued) reads as not held, without a release, until it is let go (a stick back near
    // its centre, an axis value set again): then it works as usual. The world's resume from
    // a pause uses this, so that nothing held through the pause acts on the game.
    void ignoreHeldUntilReleased() { ignoreHeldPending_ = true; }

    // Touch layer. Screen size in pixels maps pointer pixels to screen placements.
    void setScreenSize(int width, int height);
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    // Non-owning: the owner calls remove...() before the control dies. Later additions lie
    // on top of earlier ones; buttons lie on top of joysticks, joysticks on top of look areas.
    void addOnScreenButton(OnScreenButton* button);
    void removeOnScreenButton(OnScreenButton* button);
    void addOnScreenJoystick(OnScreenJoystick* joystick);
    void removeOnScreenJoystick(OnScreenJoystick* joystick);
    // One touch (or the mouse) at a pixel position, origin bottom-left. A touch belongs to
    // the control it went down on: a button stays pressed until the touch lifts or leaves
    // it, a joystick follows the touch anywhere until it lifts. Up to kMaxPointers at once.
    void onPointer(int pointerId, Vec2 screenPos, PointerPhase phase);
    // Whether the on-screen controls take touches and are drawn (on by default). The window
    // turns them off on a machine without a touch screen, and on again at the first touch,
    // so that a desktop player does not look through discs nobody uses. Turning them off
    // lets go of whatever they hold.
    void setOnScreenControlsActive(bool active);
    bool onScreenControlsActive() const { return onScreenActive_; }

    static constexpr int kMaxPointers = 10;

  private:
    static constexpr int kAxisCount = static_cast<int>(kAxisDefinitions.size());
    static constexpr int kButtonCount = static_cast<int>(kButtonDefinitions.size());
    // One state slot per key code, then one per named button (held directly by name).
    static constexpr int kSlotCount = kKeyCodeCount + kButtonCount;

    enum class EventKind : uint8_t { Down, Up, ReleaseSlot, ReleaseAll };
    struct Event {
        EventKind kind;
        uint8_t source;
        int16_t slot;
    };

    enum : uint8_t { kHeld = 1, kPressed = 2, kReleased = 4 };

    struct AxisState {
        float keyValue = 0;       // smoothed key-driven value
        float value = 0;          // this frame's smoothed value
        float raw = 0;            // this frame's raw value
        float overrideValue = 0;  // scripted value
        float touchLook = 0;      // look-area drag collected since the last frame
    };

    struct ButtonRecord {
        OnScreenButton* control = nullptr;
        int pointers = 0;  // touches holding it down
        int heldKey = -1;  // what it delivered when it went down
        int heldButtonSlot = -1;
    };

    struct JoystickRecord {
        OnScreenJoystick* control = nullptr;
        int pointerId = -1;
        bool ignored = false;  // held through ignoreHeldUntilReleased(), until lifted
    };

    struct Pointer {
        bool active = false;
        int id = 0;
        Vec2 last;
        OnScreenButton* button = nullptr;
        OnScreenJoystick* joystick = nullptr;
    };

    void queue(EventKind kind, InputSource source, int slot);
    // Marks what is held now as ignored (see ignoreHeldUntilReleased).
    void ignoreHeld(std::array<bool, kSlotCount>& wasHeld);
    void applyEvent(const Event& e);
    uint8_t keyState(int code) const;
    uint8_t buttonState(std::string_view name) const;
    const AxisState* axisState(std::string_view name) const;
    int axisIndexOrWarn(std::string_view name) const;
    // Logs once per (kind, name): 'a' axis, 'b' button, 'k' key code; 'x' logs the text as is.
    void warnOnce(char kind, std::string_view name) const;
    void reportOnce(std::string_view message) const;

    ButtonRecord* findButton(const OnScreenButton* control);
    JoystickRecord* findJoystick(const OnScreenJoystick* control);
    Pointer* findPointer(int id);
    void pointerDown(Pointer& p, Vec2 pos);
    void pointerMove(Pointer& p, Vec2 pos);
    void pointerUp(Pointer& p);
    void pressButton(ButtonRecord& r);
    void releaseButton(ButtonRecord& r);
    void updateJoystick(JoystickRecord& r, Vec2 pos);
    void releaseJoystick(JoystickRecord& r);

    std::vector<Event> queue_;
    std::vector<Event> carry_;                   // events held back for the next frame
    std::array<uint8_t, kSlotCount> sources_{};  // bit per InputSource holding the slot
    std::array<uint8_t, kSlotCount> slotState_{};
    std::array<bool, kSlotCount> changedThisFrame_{};
    std::array<bool, kSlotCount> deferredThisFrame_{};
    std::array<bool, kSlotCount> ignored_{};  // held, but read as released until let go
    bool ignoreHeldPending_ = false;
    std::array<uint8_t, kButtonCount> buttonState_{};
    std::array<AxisState, kAxisCount> axes_{};
    bool anyHeld_ = false;
    bool anyDown_ = false;
    bool onScreenActive_ = true;
    bool muted_ = false;

    std::array<float, kGamepadAxisCount> gamepadAxes_{};
    std::array<bool, kGamepadAxisCount> stickIgnored_{};
    std::array<bool, kAxisDefinitions.size()> overrideIgnored_{};
    bool leftTriggerDown_ = false;
    bool rightTriggerDown_ = false;

    Vec2 pendingMouseDelta_, mouseDelta_;
    Vec2 pendingMousePosition_, mousePosition_;
    float pendingWheel_ = 0, wheel_ = 0;

    int screenWidth_ = 0;
    int screenHeight_ = 0;
    std::vector<ButtonRecord> buttons_;
    std::vector<JoystickRecord> joysticks_;
    std::array<Pointer, kMaxPointers> pointers_{};

    struct Warned {
        char kind;
        std::string name;
    };
    mutable std::vector<Warned> warned_;
};

}  // namespace vl
