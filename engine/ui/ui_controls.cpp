/*
 * Holds the state of the interactive controls, changes it from pointer input or from code, and
 * paints it. Pointer events and direct calls end in the same setters, which bring the value into
 * range, drop changes that change nothing, store the result and only then run the callback.
 * Whether a control reacts is worked out afresh on each query from its own flags and the groups
 * above it, and the tint follows from that. An open dropdown also involves the UI system, which is
 * told about opening and closing.
 */
#include "engine/ui/ui_controls.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"

namespace vl {

// --- UiSelectable ---

bool UiSelectable::canReact() const {
    if (!interactable || !isActiveAndEnabled()) return false;
    // The walk starts at the control's own object, so a group there counts as well as those on its
    // ancestors.
    for (const SceneObject* o = &object(); o; o = o->parent()) {
        const UiGroup* g = o->getComponent<UiGroup>();
        if (!g || !g->enabled()) continue;
        // Tested before ignoreParentGroups: a group that blocks input does so even if it ignores
        // its parents, while one that allows input can end the walk and shield the control from
        // groups further up.
        if (!g->interactable) return false;
        if (g->ignoreParentGroups) break;
    }
    return true;
}

Color UiSelectable::tint() const {
    // The order sets the priority: disabled wins over pressed, and pressed wins over hovered.
    if (!canReact()) return colors.disabled;
    if (pressed_) return colors.pressed;
    if (hovered_) return colors.highlighted;
    return colors.neutral;
}

// --- UiButton ---

bool UiButton::click() {
    if (!canReact()) return false;
    onClick.invoke();
    return true;
}

void UiButton::pointerUp(Vec2, bool over) {
    if (over) click();
}

void UiButton::reportFields(FieldWriter& out) const {
    out.field("interactable", interactable);
    out.field("neutralColor", colors.neutral);
    out.field("pressedColor", colors.pressed);
}

// --- UiSlider ---

float UiSlider::clampValue(float v) const {
    // Sorting the bounds first matters because std::clamp is undefined when the low bound exceeds
    // the high one. With min 10 and max 0, a value of 12 becomes 10.
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    return whole_ ? std::round(v) : v;
}

void UiSlider::apply(float v, bool notify) {
    // NaN passes through std::clamp and differs from everything, itself included, so it would be
    // stored and reported as a change on each call.
    if (std::isnan(v)) {
        log::warning("slider '" + object().name() + "': NaN refused; the value stays " +
                     std::to_string(value_));
        return;
    }
    float nv = clampValue(v);
    if (nv == value_) return;
    // Stored before the callback runs, so a listener that reads value() sees the new one, and one
    // that sets the same value again stops at the test above.
    value_ = nv;
    if (notify) onValueChanged.invoke(value_);
}

void UiSlider::setValue(float v) {
    apply(v, true);
}
void UiSlider::setValueWithoutNotify(float v) {
    apply(v, false);
}

void UiSlider::setMinValue(float v) {
    // An infinite or NaN bound is ignored, and the old one stays.
    if (!std::isfinite(v) || v == min_) return;
    min_ = v;
    // Sends the current value through the new range: with a value of 1, setting the maximum to 0.5
    // moves it to 0.5 and notifies.
    apply(value_, true);
}

void UiSlider::setMaxValue(float v) {
    if (!std::isfinite(v) || v == max_) return;
    max_ = v;
    apply(value_, true);
}

void UiSlider::setWholeNumbers(bool whole) {
    if (whole == whole_) return;
    whole_ = whole;
    apply(value_, true);
}

float UiSlider::normalizedValue() const {
    // An empty range would divide by zero. A reversed one works, as both signs cancel: min 10, max
    // 0 and value 7.5 give -2.5 / -10 = 0.25.
    if (max_ == min_) return 0.0f;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void UiSlider::setNormalizedValue(float t) {
    if (std::isnan(t)) return;
    setValue(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f));
}

void UiSlider::setFromPointer(Vec2 p) {
    const Box2& b = screenBox();
    // The share of the box between the end that stands for min_ and the pointer. For a box from x
    // = 100 to 300, a pointer at 250 gives 0.75 from left to right and 0.25 from right to left.
    // Past the ends it leaves 0..1, and setNormalizedValue() clamps it; a box without extent gives
    // 0.
    float t = 0.0f;
    switch (direction) {
        case SliderDirection::LeftToRight:
            t = b.width() > 0 ? (p.x - b.min.x) / b.width() : 0.0f;
            break;
        case SliderDirection::RightToLeft:
            t = b.width() > 0 ? (b.max.x - p.x) / b.width() : 0.0f;
            break;
        case SliderDirection::BottomToTop:
            t = b.height() > 0 ? (p.y - b.min.y) / b.height() : 0.0f;
            break;
        case SliderDirection::TopToBottom:
            t = b.height() > 0 ? (b.max.y - p.y) / b.height() : 0.0f;
            break;
    }
    setNormalizedValue(t);
}

void UiSlider::pointerDown(Vec2 p) {
    setFromPointer(p);
}
void UiSlider::pointerDrag(Vec2 p) {
    setFromPointer(p);
}

void UiSlider::draw(UiDrawContext& ctx) const {
    const Box2& b = screenBox();
    Color tintc = tint();
    bool horizontal =
        direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    float thick = horizontal ? b.height() : b.width();
    float round = thick * 0.5f;
    Color bg = faded(multiply(backgroundColor, tintc));
    if (bg.a > 0) ctx.painter.fillRect(b, bg, round);

    float t = normalizedValue();
    // Starts as the full bar; the switch then moves only the edge that follows the value, and the
    // handle is later centred on that same edge.
    Box2 fill = b;
    switch (direction) {
        case SliderDirection::LeftToRight:
            fill.max.x = b.min.x + b.width() * t;
            break;
        case SliderDirection::RightToLeft:
            fill.min.x = b.max.x - b.width() * t;
            break;
        case SliderDirection::BottomToTop:
            fill.max.y = b.min.y + b.height() * t;
            break;
        case SliderDirection::TopToBottom:
            fill.min.y = b.max.y - b.height() * t;
            break;
    }
    Color fc = faded(multiply(fillColor, tintc));
    if (t > 0 && fc.a > 0) {
        // A short fill needs a smaller corner radius: on a bar 200 wide and 20 high, t = 0.05
        // leaves a fill 10 wide, so the radius drops from 10 to 5.
        float r = std::min(round, std::min(fill.width(), fill.height()) * 0.5f);
        ctx.painter.fillRect(fill, fc, r);
    }
    if (showHandle) {
        Vec2 at = horizontal
                      ? Vec2{direction == SliderDirection::LeftToRight ? fill.max.x : fill.min.x,
                             b.center().y}
                      : Vec2{b.center().x,
                             direction == SliderDirection::BottomToTop ? fill.max.y : fill.min.y};
        Color hc = faded(multiply(handleColor, tintc));
        if (hc.a > 0) ctx.painter.fillCircle(at, thick * 0.75f, hc);
    }
}

void UiSlider::reportFields(FieldWriter& out) const {
    out.field("value", value_);
    out.field("minValue", min_);
    out.field("maxValue", max_);
    out.field("wholeNumbers", whole_);
    out.field("fillColor", fillColor);
}

// --- UiToggle ---

void UiToggle::setIsOn(bool on) {
    if (on == on_) return;
    on_ = on;
    onValueChanged.invoke(on_);
}

bool UiToggle::click() {
    if (!canReact()) return false;
    setIsOn(!on_);
    return true;
}

void UiToggle::pointerUp(Vec2, bool over) {
    if (over) click();
}

void UiToggle::draw(UiDrawContext& ctx) const {
    const Box2& b = screenBox();
    float side = std::min(b.width(), b.height());
    // A square at the left end of the rectangle, centred vertically; the rest of the width stays
    // empty.
    Box2 box{{b.min.x, b.center().y - side * 0.5f}, {b.min.x + side, b.center().y + side * 0.5f}};
    Color tintc = tint();
    Color bc = faded(multiply(boxColor, tintc));
    if (bc.a > 0) ctx.painter.fillRect(box, bc, side * 0.15f);
    if (on_) {
        Color cc = faded(multiply(checkColor, tintc));
        float inset = side * 0.15f;
        Box2 inner{{box.min.x + inset, box.min.y + inset}, {box.max.x - inset, box.max.y - inset}};
        if (cc.a > 0) drawSprite(ctx.painter, "check", inner, cc);
    }
}

void UiToggle::reportFields(FieldWriter& out) const {
    out.field("isOn", on_);
    out.field("interactable", interactable);
}

// --- UiDropdown ---

int UiDropdown::clampIndex(int index) const {
    // With no options the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (options.empty()) return 0;
    return std::clamp(index, 0, static_cast<int>(options.size()) - 1);
}

void UiDropdown::setValue(int index) {
    int v = clampIndex(index);
    if (v == value_) return;
    value_ = v;
    onValueChanged.invoke(value_);
}

void UiDropdown::setValueWithoutNotify(int index) {
    value_ = clampIndex(index);
}

const std::string& UiDropdown::captionText() const {
    static const std::string kNone;
    if (options.empty()) return kNone;
    // Clamped again because options is public and may have become shorter since value_ was stored.
    return options[static_cast<std::size_t>(clampIndex(value_))];
}

void UiDropdown::show() {
    if (expanded_ || options.empty() || !canReact()) return;
    expanded_ = true;
    if (UiSystem* ui = uiSystem()) ui->dropdownOpened(*this);
}

void UiDropdown::hide() {
    if (!expanded_) return;
    // Cleared before the UI system is told, so a nested hide() returns at once.
    expanded_ = false;
    if (UiSystem* ui = uiSystem()) ui->dropdownClosed(*this);
}

void UiDropdown::choose(int index) {
    // An index outside the list changes nothing but still closes it. For a valid one,
    // onValueChanged runs while the list is still open.
    if (index >= 0 && index < static_cast<int>(options.size())) setValue(index);
    hide();
}

Box2 UiDropdown::optionBox(int index) const {
    const Box2& b = screenBox();
    float h = b.height();
    float n = static_cast<float>(options.size());
    float i = static_cast<float>(index);
    float top = b.min.y;
    // Not enough room below and enough above: open upwards, first option on top.
    const UiSystem* ui = uiSystem();
    float screenTop = ui ? static_cast<float>(ui->screenHeight()) : 1e9f;
    // With a caption from y = 100 to 130 and five options, the list would end at -50, so on a
    // screen 600 high it opens upwards: top becomes 280, option 0 spans 250 to 280 and option 4
    // spans 130 to 160, just above the caption. If neither side has room, it stays below.
    if (top - n * h < 0.0f && b.max.y + n * h <= screenTop) top = b.max.y + n * h;
    return {{b.min.x, top - (i + 1) * h}, {b.max.x, top - i * h}};
}

int UiDropdown::optionAt(Vec2 p) const {
    if (!expanded_) return -1;
    for (int i = 0; i < static_cast<int>(options.size()); ++i)
        if (optionBox(i).contains(p)) return i;
    return -1;
}

void UiDropdown::pointerUp(Vec2, bool over) {
    if (!over) return;
    if (expanded_)
        hide();
    else
        show();
}

void UiDropdown::onDisable() {
    // A disabled dropdown must not leave its list open, and going through hide() also informs the
    // UI system.
    hide();
}

void UiDropdown::draw(UiDrawContext& ctx) const {
    const Box2& b = screenBox();
    float pad = pixels(10.0f);
    float arrow = b.height() * 0.4f;
    // The right side gives up the arrow's width plus a margin on both sides of it, so the
    // caption's box ends before the arrow.
    Box2 textBox{{b.min.x + pad, b.min.y}, {b.max.x - pad - arrow - pad, b.max.y}};
    Color tc = faded(multiply(textColor, tint()));
    if (tc.a <= 0) return;
    ctx.painter.text(textBox, captionText(), pixels(fontSize), tc, TextAlign::Left, false);
    Vec2 c{b.max.x - pad - arrow * 0.5f, b.center().y};
    drawSprite(ctx.painter, "arrow_down",
               {{c.x - arrow * 0.5f, c.y - arrow * 0.5f}, {c.x + arrow * 0.5f, c.y + arrow * 0.5f}},
               tc);
}

void UiDropdown::drawList(UiDrawContext& ctx, int hoveredOption) const {
    float pad = pixels(10.0f);
    for (int i = 0; i < static_cast<int>(options.size()); ++i) {
        Box2 box = optionBox(i);
        // Both the option under the pointer and the current one are highlighted, so two rows can
        // be marked at once.
        Color bg = faded(i == hoveredOption || i == value_ ? highlightColor : listColor);
        ctx.painter.fillRect(box, bg);
        Box2 textBox{{box.min.x + pad, box.min.y}, {box.max.x - pad, box.max.y}};
        ctx.painter.text(textBox, options[static_cast<std::size_t>(i)], pixels(fontSize),
                         faded(textColor), TextAlign::Left, false);
    }
}

void UiDropdown::reportFields(FieldWriter& out) const {
    out.field("value", value_);
    out.field("caption", captionText());
    out.field("options", options);
}

}  // namespace vl
