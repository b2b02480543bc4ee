/*
 * Collects input from keys, mouse, gamepad and touches between frames and turns it into per-frame
 * state for the queries. Digital input is queued as events on slots, key codes first and named
 * buttons after them, and beginFrame applies the queue. Mouse motion, wheel and look drags add up
 * until that call, while stick positions and axis overrides are stored at once and sampled there.
 * Touches reach the same queue or the stick values through the on-screen controls they landed on.
 * Muting changes only what the queries return; the state underneath keeps moving.
 */
#include "engine/input/input.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/base/log.h"
#include "engine/math/mathf.h"

namespace vl {
namespace {

// Each slot holds a mask with one bit per source, so a key held by two devices stays held until
// both let go. Source values must stay below 8 to fit the byte.
uint8_t bit(InputSource s) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(s));
}

// A gamepad stick ignored through a resume works again once it is back inside this.
constexpr float kStickAtRest = kStickDeadZone;

// The value of largest magnitude wins; on a tie the earlier one stays.
void combine(float& acc, float v) {
    if (std::fabs(v) > std::fabs(acc)) acc = v;
}

// |v| below the dead zone reads 0; the rest is rescaled so the output still spans 0..1.
float applyDeadZone(float v, float deadZone) {
    float a = std::fabs(v);
    // With a dead zone of 0.2, an input of 0.1 reads 0 and 0.6 reads (0.6 - 0.2) / 0.8 = 0.5, so
    // the output starts from 0 at the edge instead of jumping to 0.2.
    if (a < deadZone) return 0.0f;
    // A dead zone of 1 would make the divisor below zero, so input that reaches it counts as full
    // deflection.
    if (deadZone >= 1.0f) return v > 0 ? 1.0f : -1.0f;
    float scaled = mathf::clamp01((a - deadZone) / (1.0f - deadZone));
    return v > 0 ? scaled : -scaled;
}

}  // namespace

Input::Input() {
    // Enough for a burst of events between two frames; beyond this the queue grows once.
    queue_.reserve(256);
    // Swapped with queue_ every frame, so it gets the same capacity.
    carry_.reserve(256);
    buttons_.reserve(16);
    joysticks_.reserve(8);
}

// ---------------------------------------------------------------------------------------
// Frame lifecycle

void Input::beginFrame(float dt) {
    if (!std::isfinite(dt) || dt < 0.0f) {
        reportOnce("input: a negative or non-finite frame time counts as 0");
        dt = 0.0f;
    }

    // Apply the queued events. A slot changes at most once per frame; the event that would
    // change it a second time, and everything after it for that slot, waits for the next
    // frame, so that a tap between two frames is pressed in one and released in the next.
    std::array<bool, kSlotCount> wasHeld;
    // Taken from slotState_, the state queries saw last frame, and before any event is applied,
    // because the pressed and released edges below are differences from it.
    for (int s = 0; s < kSlotCount; ++s) wasHeld[s] = (slotState_[s] & kHeld) != 0;
    changedThisFrame_.fill(false);
    deferredThisFrame_.fill(false);
    carry_.resize(0);
    for (const Event& e : queue_) applyEvent(e);
    // Deferred events become the start of the next frame's queue, ahead of whatever arrives later,
    // which keeps each slot's events in order.
    std::swap(queue_, carry_);
    // Must run after the events, so that keys going down in this frame are ignored too, and before
    // the edges are worked out from wasHeld.
    if (ignoreHeldPending_) ignoreHeld(wasHeld);

    anyHeld_ = false;
    anyDown_ = false;
    for (int s = 0; s < kSlotCount; ++s) {
        // An ignored slot counts again only after every source has let go. A release and a new
        // press of one slot never land in the same frame, so the empty mask is always seen here.
        if (ignored_[s] && sources_[s] == 0) ignored_[s] = false;
        bool held = sources_[s] != 0 && !ignored_[s];
        uint8_t st = held ? kHeld : 0;
        if (held && !wasHeld[s]) st |= kPressed;
        if (!held && wasHeld[s]) st |= kReleased;
        slotState_[s] = st;
        anyHeld_ = anyHeld_ || held;
        anyDown_ = anyDown_ || (st & kPressed);
    }

    // Named buttons: held directly by name or through any of their keys.
    for (int b = 0; b < kButtonCount; ++b) {
        // Needs this frame's slotState_, so it follows the slot loop. Edges are taken on the
        // combined result: pressing a second key of a held button gives no new press, and the
        // release comes when the last one is up.
        bool held = (slotState_[kKeyCodeCount + b] & kHeld) != 0;
        for (KeyCode k : kButtonDefinitions[b].keys)
            if (k != KeyCode::None && (slotState_[static_cast<int>(k)] & kHeld)) held = true;
        bool was = (buttonState_[b] & kHeld) != 0;
        uint8_t st = held ? kHeld : 0;
        if (held && !was) st |= kPressed;
        if (!held && was) st |= kReleased;
        buttonState_[b] = st;
    }

    // Motion is handed over once and cleared, so a frame without mouse events reads a zero delta.
    // The position is not cleared and stays where the mouse was last reported.
    mouseDelta_ = pendingMouseDelta_;
    pendingMouseDelta_ = {};
    mousePosition_ = pendingMousePosition_;
    wheel_ = pendingWheel_;
    pendingWheel_ = 0;

    // On-screen sticks: the largest deflection per axis.
    std::array<float, kAxisCount> touch{};
    for (const JoystickRecord& r : joysticks_) {
        const OnScreenJoystick& j = *r.control;
        // Look areas are left out because they deliver drag distances through touchLook, not a
        // deflection.
        if (j.lookArea || !j.pressed || r.ignored) continue;
        if (int i = axisIndexOrWarn(j.axisX); i >= 0) combine(touch[i], j.value.x);
        if (int i = axisIndexOrWarn(j.axisY); i >= 0) combine(touch[i], j.value.y);
    }

    for (int i = 0; i < kAxisCount; ++i) {
        const AxisDefinition& def = kAxisDefinitions[i];
        AxisState& st = axes_[i];

        // Keys: target -1, 0 or +1; the smoothed value walks toward it.
        bool pos = false, neg = false;
        for (KeyCode k : def.positiveKeys)
            if (k != KeyCode::None && (slotState_[static_cast<int>(k)] & kHeld)) pos = true;
        for (KeyCode k : def.negativeKeys)
            if (k != KeyCode::None && (slotState_[static_cast<int>(k)] & kHeld)) neg = true;
        // Opposite keys held together cancel to 0, and the smoothed value then falls back at the
        // gravity rate as if both were up.
        float target = (pos ? 1.0f : 0.0f) - (neg ? 1.0f : 0.0f);
        float k = st.keyValue;
        if (target != 0.0f) {
            // With snap, a value of 0.4 meeting a target of -1 restarts from 0 rather than first
            // walking back through 0.4. At sensitivity 3 and a 0.02 s frame it then moves 0.06 per
            // frame.
            if (def.snap && k * target < 0.0f) k = 0.0f;
            k = mathf::moveTowards(k, target, def.sensitivity * dt);
        } else {
            k = mathf::moveTowards(k, 0.0f, def.gravity * dt);
        }
        st.keyValue = k;
        float value = k;
        float raw = target;

        // The other sources are not smoothed: raw and smoothed alike.
        float other = 0.0f;
        if (def.stick && !stickIgnored_[static_cast<int>(*def.stick)]) {
            float v = gamepadAxes_[static_cast<int>(*def.stick)];
            if (def.invertStick) v = -v;
            v = applyDeadZone(v, def.deadZone);
            // A rate turns deflection into an amount per frame: full deflection at rate 100 gives
            // 2 in a 0.02 s frame and 1 in a 0.01 s one, the same total per second. Mouse motion
            // is already a distance, so it is not multiplied by dt.
            if (def.stickRate > 0.0f) v *= def.stickRate * dt;
            combine(other, v);
        }
        switch (def.motion) {
            case AxisMotion::None:
                break;
            case AxisMotion::MouseX:
                combine(other, mouseDelta_.x * def.motionScale);
                break;
            case AxisMotion::MouseY:
                combine(other, mouseDelta_.y * def.motionScale);
                break;
            case AxisMotion::Wheel:
                combine(other, wheel_ * def.motionScale);
                break;
        }
        combine(other, touch[i]);
        combine(other, st.touchLook);
        // Drag distance belongs to one frame and is used up here, whereas overrideValue stays in
        // force until it is set again.
        st.touchLook = 0.0f;
        if (!overrideIgnored_[i]) combine(other, st.overrideValue);

        // Sources compete rather than add: a key value of 0.3 and a stick at -0.8 give -0.8. The
        // result is not clamped, so mouse and look input may exceed 1.
        combine(value, other);
        combine(raw, other);
        st.value = value;
        st.raw = raw;
    }
}

// Called from beginFrame when everything held at that moment must be hidden from the game. Each
// kind of input comes back on its own condition: a slot when all its sources are up, a stick when
// near rest, an override when set again, an on-screen stick when its touch ends.
void Input::ignoreHeld(std::array<bool, kSlotCount>& wasHeld) {
    ignoreHeldPending_ = false;
    // To the game nothing was held before this frame, so nothing is released in it either
    // (a key let go just now, the one that ended the pause say).
    wasHeld.fill(false);
    for (int s = 0; s < kSlotCount; ++s)
        if (sources_[s] != 0) ignored_[s] = true;
    // beginFrame reads the old buttonState_ as the previous state, so clearing it keeps named
    // buttons from reporting a release in this frame.
    for (int b = 0; b < kButtonCount; ++b) buttonState_[b] = 0;
    for (int a = 0; a < kGamepadAxisCount; ++a)
        stickIgnored_[a] = std::fabs(gamepadAxes_[a]) > kStickAtRest;
    for (int i = 0; i < kAxisCount; ++i) {
        // Without this an axis would glide down from its old key value although its keys are
        // ignored.
        axes_[i].keyValue = 0.0f;
        overrideIgnored_[i] = axes_[i].overrideValue != 0.0f;
    }
    for (JoystickRecord& r : joysticks_) r.ignored = r.control->pressed;
}

// Applies one event or moves it to carry_. If Down, Up, Down for a slot arrive between two frames,
// the first Down applies now, Up in the next frame and the second Down in the one after, so each
// change is visible for a frame.
void Input::applyEvent(const Event& e) {
    if (e.kind == EventKind::ReleaseAll) {
        for (int s = 0; s < kSlotCount; ++s) {
            if (deferredThisFrame_[s]) {
                // The release has to queue behind the events already waiting for this slot, even
                // if it is up now, since one of them may press it again.
                carry_.push_back({EventKind::ReleaseSlot, 0, static_cast<int16_t>(s)});
            } else if (sources_[s] != 0) {
                if (changedThisFrame_[s]) {
                    deferredThisFrame_[s] = true;
                    // The slot went down in this very frame; releasing it at once would hide the
                    // press, so its own release is carried over.
                    carry_.push_back({EventKind::ReleaseSlot, 0, static_cast<int16_t>(s)});
                } else {
                    sources_[s] = 0;
                    changedThisFrame_[s] = true;
                }
            }
        }
        return;
    }
    int s = e.slot;
    if (deferredThisFrame_[s]) {
        carry_.push_back(e);
        return;
    }
    uint8_t before = sources_[s];
    uint8_t after = before;
    switch (e.kind) {
        case EventKind::Down:
            after = before | e.source;
            break;
        case EventKind::Up:
            after = before & static_cast<uint8_t>(~e.source);
            break;
        case EventKind::ReleaseSlot:
            after = 0;
            break;
        case EventKind::ReleaseAll:
            break;
    }
    // Only a switch between no source and some source counts. A second device joining takes the
    // mask from 1 to 3 and applies at once, as does a repeated Down from the same source, which
    // leaves the mask as it was.
    bool changes = (before != 0) != (after != 0);
    if (changes && changedThisFrame_[s]) {
        deferredThisFrame_[s] = true;
        carry_.push_back(e);
        return;
    }
    sources_[s] = after;
    if (changes) changedThisFrame_[s] = true;
}

// Nothing is visible to the queries until the next beginFrame applies the event.
void Input::queue(EventKind kind, InputSource source, int slot) {
    queue_.push_back({kind, bit(source), static_cast<int16_t>(slot)});
}

// ---------------------------------------------------------------------------------------
// Queries

uint8_t Input::keyState(int code) const {
    // Checked before muting, so a bad code is reported even while muted. The buffer holds any int
    // in decimal, and the text serves as the key that limits the warning to once per code.
    if (!isValidKeyCode(code)) {
        char buf[16];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, code);
        warnOnce('k', std::string_view(buf, static_cast<size_t>(end - buf)));
        return 0;
    }
    return muted_ ? 0 : slotState_[code];
}

bool Input::getKey(int code) const {
    return keyState(code) & kHeld;
}
bool Input::getKeyDown(int code) const {
    return keyState(code) & kPressed;
}
bool Input::getKeyUp(int code) const {
    return keyState(code) & kReleased;
}

uint8_t Input::buttonState(std::string_view name) const {
    int b = buttonIndex(name);
    if (b < 0) {
        warnOnce('b', name);
        return 0;
    }
    return muted_ ? 0 : buttonState_[b];
}

bool Input::getButton(std::string_view name) const {
    return buttonState(name) & kHeld;
}
bool Input::getButtonDown(std::string_view name) const {
    return buttonState(name) & kPressed;
}
bool Input::getButtonUp(std::string_view name) const {
    return buttonState(name) & kReleased;
}

int Input::axisIndexOrWarn(std::string_view name) const {
    int i = axisIndex(name);
    if (i < 0) warnOnce('a', name);
    return i;
}

const Input::AxisState* Input::axisState(std::string_view name) const {
    int i = axisIndexOrWarn(name);
    return i >= 0 ? &axes_[i] : nullptr;
}

float Input::getAxis(std::string_view name) const {
    const AxisState* a = axisState(name);
    return a && !muted_ ? a->value : 0.0f;
}

float Input::getAxisRaw(std::string_view name) const {
    const AxisState* a = axisState(name);
    return a && !muted_ ? a->raw : 0.0f;
}

void Input::reportOnce(std::string_view message) const {
    warnOnce('x', message);
}

// Remembers each pair of kind and name, so a bad name polled every frame logs a single line, while
// an axis and a button with the same wrong name are reported separately. The linear search runs
// only for names that failed or messages already on an error path.
void Input::warnOnce(char kind, std::string_view name) const {
    for (const Warned& w : warned_)
        if (w.kind == kind && w.name == name) return;
    warned_.push_back({kind, std::string(name)});
    switch (kind) {
        case 'a':
            log::warning("input: unknown axis \"" + std::string(name) + "\" reads 0");
            break;
        case 'b':
            log::warning("input: unknown button \"" + std::string(name) + "\" reads false");
            break;
        case 'k':
            log::warning("input: key code " + std::string(name) +
                         " is outside 0..349 and is ignored");
            break;
        default:
            log::warning(name);
            break;
    }
}

// ---------------------------------------------------------------------------------------
// Feeds

void Input::onKey(int code, bool down, InputSource source) {
    if (!isValidKeyCode(code)) {
        keyState(code);  // reports the bad code once
        return;
    }
    queue(down ? EventKind::Down : EventKind::Up, source, code);
}

void Input::onButton(std::string_view name, bool down, InputSource source) {
    int b = buttonIndex(name);
    if (b < 0) {
        warnOnce('b', name);
        return;
    }
    // Named buttons have slots of their own after the key codes, so a direct press does not
    // disturb the keys bound to that button; beginFrame joins the two.
    queue(down ? EventKind::Down : EventKind::Up, source, kKeyCodeCount + b);
}

void Input::setAxisOverride(std::string_view name, float value) {
    int i = axisIndexOrWarn(name);
    if (i < 0) return;
    if (!std::isfinite(value)) {
        reportOnce("input: a non-finite axis value is ignored");
        return;
    }
    // Stays in effect every frame until the next call. Setting 0 ends it, because 0 never wins in
    // combine. Setting any value, even the same one, also lifts an ignore left by ignoreHeld.
    axes_[i].overrideValue = value;
    overrideIgnored_[i] = false;
}

void Input::onMouseMotion(Vec2 delta, Vec2 position) {
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || !std::isfinite(position.x) ||
        !std::isfinite(position.y)) {
        reportOnce("input: non-finite mouse motion is ignored");
        return;
    }
    // Several motions between two frames add up, while only the latest position matters.
    pendingMouseDelta_ += delta;
    pendingMousePosition_ = position;
}

void Input::onMouseButton(int button, bool down) {
    if (button < 0 || button >= kMouseButtonCount) {
        reportOnce("input: mouse buttons are numbered 0..6; others are ignored");
        return;
    }
    queue(down ? EventKind::Down : EventKind::Up, InputSource::Mouse,
          static_cast<int>(KeyCode::Mouse0) + button);
}

void Input::onMouseWheel(float notches) {
    if (!std::isfinite(notches)) {
        reportOnce("input: non-finite mouse wheel motion is ignored");
        return;
    }
    pendingWheel_ += notches;
}

void Input::onGamepadAxis(GamepadAxis axis, float value) {
    int a = static_cast<int>(axis);
    if (a < 0 || a >= kGamepadAxisCount) {
        reportOnce("input: unknown gamepad axis ignored");
        return;
    }
    if (!std::isfinite(value)) {
        reportOnce("input: a non-finite gamepad axis value reads 0");
        // Treated as 0 instead of being dropped, so a stick or trigger cannot stay stuck at its
        // last value.
        value = 0.0f;
    }
    value = mathf::clamp(value, -1.0f, 1.0f);
    gamepadAxes_[a] = value;
    if (std::fabs(value) <= kStickAtRest) stickIgnored_[a] = false;

    // Analogue triggers press the digital trigger buttons.
    bool* state = axis == GamepadAxis::TriggerLeft    ? &leftTriggerDown_
                  : axis == GamepadAxis::TriggerRight ? &rightTriggerDown_
                                                      : nullptr;
    if (state) {
        bool down = value >= kTriggerPressThreshold;
        // Only crossing the threshold sends an event. The flag remembers the side last seen, so a
        // stream of values from a squeezed trigger queues one Down and, later, one Up.
        if (down != *state) {
            *state = down;
            onGamepadButton(axis == GamepadAxis::TriggerLeft ? GamepadButton::LeftTrigger
                                                             : GamepadButton::RightTrigger,
                            down);
        }
    }
}

void Input::onGamepadButton(GamepadButton button, bool down) {
    int b = static_cast<int>(button);
    if (b < 0 || b >= kGamepadButtonCount) {
        reportOnce("input: unknown gamepad button ignored");
        return;
    }
    EventKind kind = down ? EventKind::Down : EventKind::Up;
    // One press can feed several slots: the button's own key code, then the key and the named
    // button of every matching table row. The search goes on after a match because a button may
    // have more than one row.
    queue(kind, InputSource::Gamepad, static_cast<int>(joystickButtonKey(button)));
    for (const GamepadBinding& g : kGamepadBindings) {
        if (g.pad != button) continue;
        if (g.key != KeyCode::None) queue(kind, InputSource::Gamepad, static_cast<int>(g.key));
        if (!g.button.empty()) onButton(g.button, down, InputSource::Gamepad);
    }
}

// Releases that happen while another window has the focus may never arrive, so everything is let
// go here. Touches and sticks are cleared at once; slots wait for the queued ReleaseAll, behind
// earlier events, so a press just before the loss is still seen.
void Input::onFocusLost() {
    for (Pointer& p : pointers_)
        if (p.active) pointerUp(p);
    gamepadAxes_.fill(0.0f);
    stickIgnored_.fill(false);
    // No Up event is needed, as ReleaseAll empties the trigger slots. With the flag down, the next
    // value past the threshold counts as a new press.
    leftTriggerDown_ = false;
    rightTriggerDown_ = false;
    queue_.push_back({EventKind::ReleaseAll, 0, 0});
}

// ---------------------------------------------------------------------------------------
// On-screen controls

void Input::setScreenSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        log::warning("input: screen size " + std::to_string(width) + "x" + std::to_string(height) +
                     " ignored; both sides must be positive");
        return;
    }
    screenWidth_ = width;
    screenHeight_ = height;
}

// The result points into buttons_ and is valid only until a button is added or removed.
Input::ButtonRecord* Input::findButton(const OnScreenButton* control) {
    for (ButtonRecord& r : buttons_)
        if (r.control == control) return &r;
    return nullptr;
}

Input::JoystickRecord* Input::findJoystick(const OnScreenJoystick* control) {
    for (JoystickRecord& r : joysticks_)
        if (r.control == control) return &r;
    return nullptr;
}

Input::Pointer* Input::findPointer(int id) {
    for (Pointer& p : pointers_)
        if (p.active && p.id == id) return &p;
    return nullptr;
}

// The record keeps the caller's pointer and reads through it later, so a control must be removed
// before it is destroyed. Adding one twice has no effect.
void Input::addOnScreenButton(OnScreenButton* button) {
    if (!button || findButton(button)) return;
    button->pressed = false;
    buttons_.push_back({button});
}

void Input::removeOnScreenButton(OnScreenButton* button) {
    ButtonRecord* r = findButton(button);
    if (!r) return;
    // Touches forget the button first, so that their later moves and lifts do not refer to it.
    for (Pointer& p : pointers_)
        if (p.button == button) p.button = nullptr;
    if (r->pointers > 0) {
        r->pointers = 0;
        // Has to come before the erase: it queues the Up events from the record, and the count is
        // already 0 as releaseButton expects.
        releaseButton(*r);
    }
    buttons_.erase(buttons_.begin() + (r - buttons_.data()));
}

void Input::addOnScreenJoystick(OnScreenJoystick* joystick) {
    if (!joystick || findJoystick(joystick)) return;
    joystick->pressed = false;
    joystick->value = {};
    joystick->knobOffset = {};
    joysticks_.push_back({joystick});
}

void Input::removeOnScreenJoystick(OnScreenJoystick* joystick) {
    JoystickRecord* r = findJoystick(joystick);
    if (!r) return;
    for (Pointer& p : pointers_)
        if (p.joystick == joystick) p.joystick = nullptr;
    releaseJoystick(*r);
    joysticks_.erase(joysticks_.begin() + (r - joysticks_.data()));
}

void Input::pressButton(ButtonRecord& r) {
    OnScreenButton& b = *r.control;
    b.pressed = true;
    // The delivered key and slot are stored so that the release matches the press even if the
    // control's binding is changed while it is held. -1 means none.
    r.heldKey = b.key ? static_cast<int>(*b.key) : -1;
    r.heldButtonSlot = -1;
    if (!b.button.empty()) {
        int i = buttonIndex(b.button);
        if (i >= 0)
            r.heldButtonSlot = kKeyCodeCount + i;
        else
            warnOnce('b', b.button);
    }
    if (isValidKeyCode(r.heldKey)) queue(EventKind::Down, InputSource::Touch, r.heldKey);
    if (r.heldButtonSlot >= 0) queue(EventKind::Down, InputSource::Touch, r.heldButtonSlot);
}

void Input::releaseButton(ButtonRecord& r) {
    r.control->pressed = false;
    // Another pressed on-screen button may deliver the same key; it keeps holding it.
    bool keyShared = false, buttonShared = false;
    // All on-screen buttons share the single Touch bit. If two of them deliver the same key and
    // one is lifted, an Up would clear that bit while the other is still down, so it is left to
    // the last one.
    for (const ButtonRecord& o : buttons_) {
        if (&o == &r || o.pointers == 0) continue;
        keyShared = keyShared || (r.heldKey >= 0 && o.heldKey == r.heldKey);
        buttonShared =
            buttonShared || (r.heldButtonSlot >= 0 && o.heldButtonSlot == r.heldButtonSlot);
    }
    if (isValidKeyCode(r.heldKey) && !keyShared)
        queue(EventKind::Up, InputSource::Touch, r.heldKey);
    if (r.heldButtonSlot >= 0 && !buttonShared)
        queue(EventKind::Up, InputSource::Touch, r.heldButtonSlot);
    r.heldKey = -1;
    r.heldButtonSlot = -1;
}

void Input::updateJoystick(JoystickRecord& r, Vec2 pos) {
    OnScreenJoystick& j = *r.control;
    Vec2 centre = j.placement.centerPixels(screenWidth_, screenHeight_);
    Vec2 size = j.placement.sizePixels(screenHeight_);
    // The shorter side sets the reach: a 200 x 160 stick has a radius of 80 pixels, so a touch 40
    // pixels from the centre gives 0.5 and one 120 pixels away is held at length 1. A zero size
    // gives 0 instead of dividing by it.
    float radius = 0.5f * std::fmin(std::fabs(size.x), std::fabs(size.y));
    Vec2 v = radius > 0.0f ? (pos - centre) / radius : Vec2{};
    if (v.lengthSquared() > 1.0f) v = v.normalized();
    j.value = v;
    // Expressed as a fraction of the screen height: half deflection of an 80 pixel radius on a
    // height of 800 is 0.05.
    j.knobOffset = v * (radius / static_cast<float>(screenHeight_));
}

void Input::releaseJoystick(JoystickRecord& r) {
    r.pointerId = -1;
    r.ignored = false;
    r.control->pressed = false;
    r.control->value = {};
    r.control->knobOffset = {};
}

// Switching off lifts all touches, so nothing stays pressed. Their entries are freed, so a finger
// still on the screen does nothing after switching on again until it is lifted and put down anew.
void Input::setOnScreenControlsActive(bool active) {
    if (active == onScreenActive_) return;
    onScreenActive_ = active;
    if (active) return;
    for (Pointer& p : pointers_)
        if (p.active) pointerUp(p);
}

// Gives a new touch at most one control, which it keeps until it ends or slides off a button. A
// touch that hits nothing stays tracked but has no effect.
void Input::pointerDown(Pointer& p, Vec2 pos) {
    p.last = pos;
    if (!onScreenActive_) return;
    // Buttons on top, the latest added first.
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
        if (!it->control->placement.containsPixel(pos, screenWidth_, screenHeight_)) continue;
        p.button = it->control;
        // Counts the touches on the button: only the first presses it, and it is released when the
        // last one leaves.
        if (it->pointers++ == 0) pressButton(*it);
        return;
    }
    // Then free sticks, then free look areas.
    for (int pass = 0; pass < 2; ++pass) {
        bool wantLook = pass == 1;
        for (auto it = joysticks_.rbegin(); it != joysticks_.rend(); ++it) {
            OnScreenJoystick& j = *it->control;
            // A stick follows one touch at a time; pointerId is -1 while it is free, so pointer
            // ids must be 0 or more. A second touch falls through to another control beneath.
            if (j.lookArea != wantLook || it->pointerId >= 0) continue;
            if (!j.placement.containsPixel(pos, screenWidth_, screenHeight_)) continue;
            p.joystick = &j;
            it->pointerId = p.id;
            j.pressed = true;
            // A stick deflects from the first contact, but a look area has no distance to report
            // before the first move.
            if (!j.lookArea) updateJoystick(*it, pos);
            return;
        }
    }
}

void Input::pointerMove(Pointer& p, Vec2 pos) {
    Vec2 delta = pos - p.last;
    p.last = pos;
    if (p.button) {
        if (p.button->placement.containsPixel(pos, screenWidth_, screenHeight_)) return;
        // The touch slid off the button.
        ButtonRecord* r = findButton(p.button);
        // The touch keeps no control from here on, so sliding back onto the button or onto another
        // one presses nothing.
        p.button = nullptr;
        if (r && --r->pointers == 0) releaseButton(*r);
        return;
    }
    if (p.joystick) {
        JoystickRecord* r = findJoystick(p.joystick);
        if (!r) return;
        OnScreenJoystick& j = *p.joystick;
        if (!j.lookArea) {
            // There is no area check for sticks: a drag that leaves the control keeps steering it
            // until the touch ends.
            updateJoystick(*r, pos);
            return;
        }
        // Adds up over all moves since the last frame, so a drag split into several events turns
        // as far as one long move.
        if (int i = axisIndexOrWarn(j.axisX); i >= 0) axes_[i].touchLook += delta.x * j.lookScale;
        if (int i = axisIndexOrWarn(j.axisY); i >= 0) axes_[i].touchLook += delta.y * j.lookScale;
    }
}

void Input::pointerUp(Pointer& p) {
    if (p.button) {
        ButtonRecord* r = findButton(p.button);
        if (r && --r->pointers == 0) releaseButton(*r);
    }
    if (p.joystick) {
        if (JoystickRecord* r = findJoystick(p.joystick)) releaseJoystick(*r);
    }
    // Frees the entry for another touch, and comes last because the releases above still need its
    // control pointers.
    p = Pointer{};
}

void Input::onPointer(int pointerId, Vec2 screenPos, PointerPhase phase) {
    if (screenWidth_ <= 0 || screenHeight_ <= 0) {
        reportOnce("input: pointer events are ignored until setScreenSize() is called");
        return;
    }
    if (!std::isfinite(screenPos.x) || !std::isfinite(screenPos.y)) {
        reportOnce("input: a non-finite pointer position is ignored");
        return;
    }
    Pointer* p = findPointer(pointerId);
    switch (phase) {
        case PointerPhase::Down: {
            // Ending the old touch first keeps one entry per id and takes its count off the button
            // it was holding.
            if (p) pointerUp(*p);  // a lift we never heard of
            for (Pointer& q : pointers_) {
                if (q.active) continue;
                q.active = true;
                q.id = pointerId;
                pointerDown(q, screenPos);
                return;
            }
            // The refused touch has no entry, so its later Move and Up events are ignored as well.
            reportOnce("input: more than 10 touches at once; the extra ones are ignored");
            return;
        }
        case PointerPhase::Move:
            if (p) pointerMove(*p, screenPos);
            return;
        case PointerPhase::Up:
            if (p) {
                // The lift may be at a new position: moving there first lets the last stretch of a
                // look drag count.
                pointerMove(*p, screenPos);
                pointerUp(*p);
            }
            return;
    }
}

}  // namespace vl
