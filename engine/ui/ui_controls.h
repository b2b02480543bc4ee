// The controls: buttons, sliders, toggles and dropdowns. Each works without a window: the
// value setters, click() and choose() do what a pointer would, so headless runs and tests can
// operate the interface.
#pragma once

#include <string>
#include <vector>

#include "engine/ui/ui_element.h"

namespace vl {

// Calls onClick when a pointer goes down and lifts again over it. It draws nothing itself:
// it tints the images of its object (colors.neutral, colors.pressed...).
class UiButton : public UiSelectable {
    VL_COMPONENT(UiButton)
  public:
    UiCallbacks<> onClick;

    // Calls onClick when the button can react; returns whether it did.
    bool click();

    void pointerUp(Vec2 p, bool over) override;
    void reportFields(FieldWriter& out) const override;
};

enum class SliderDirection : std::uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A value between minValue and maxValue, shown as a filled bar with a round handle.
class UiSlider : public UiSelectable {
    VL_COMPONENT(UiSlider)
  public:
    UiCallbacks<float> onValueChanged;
    SliderDirection direction = SliderDirection::LeftToRight;
    Color backgroundColor{0.25f, 0.25f, 0.25f, 1.0f};
    Color fillColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color handleColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool showHandle = true;

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    float value() const { return value_; }
    bool wholeNumbers() const { return whole_; }
    // The value is clamped to the range (either bound may be the larger) and, with whole
    // numbers, rounded; onValueChanged runs when it changes. NaN is refused with a log line.
    void setValue(float v);
    void setValueWithoutNotify(float v);
    // Changing the range or whole numbers re-clamps the value (and notifies when it moved).
    void setMinValue(float v);
    void setMaxValue(float v);
    void setWholeNumbers(bool whole);
    // 0..1 along the range.
    float normalizedValue() const;
    void setNormalizedValue(float t);

    void pointerDown(Vec2 p) override;
    void pointerDrag(Vec2 p) override;
    bool yieldsToScroll() const override { return false; }
    void draw(UiDrawContext& ctx) const override;
    void reportFields(FieldWriter& out) const override;

  private:
    float clampValue(float v) const;
    void apply(float v, bool notify);
    void setFromPointer(Vec2 p);
    float min_ = 0.0f, max_ = 1.0f, value_ = 0.0f;
    bool whole_ = false;
};

// An on/off box; a click flips it.
class UiToggle : public UiSelectable {
    VL_COMPONENT(UiToggle)
  public:
    UiCallbacks<bool> onValueChanged;
    Color boxColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color checkColor{0.2f, 0.2f, 0.2f, 1.0f};

    bool isOn() const { return on_; }
    // onValueChanged runs when the state changes.
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on) { on_ = on; }
    // What a click does: flips the state when the toggle can react; returns whether it did.
    bool click();

    void pointerUp(Vec2 p, bool over) override;
    void draw(UiDrawContext& ctx) const override;
    void reportFields(FieldWriter& out) const override;

  private:
    bool on_ = false;
};

// A caption showing the chosen option; a click opens the list of options below it, a click
// on an option chooses it, and a click anywhere else closes the list.
class UiDropdown : public UiSelectable {
    VL_COMPONENT(UiDropdown)
  public:
    std::vector<std::string> options;
    UiCallbacks<int> onValueChanged;
    float fontSize = 14.0f;
    Color textColor{0.196f, 0.196f, 0.196f, 1.0f};
    Color listColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color highlightColor{0.78f, 0.85f, 1.0f, 1.0f};

    int value() const { return value_; }
    // Clamped to the options (0 with none); onValueChanged runs when it changes.
    void setValue(int index);
    void setValueWithoutNotify(int index);
    // The chosen option's text ("" with no options).
    const std::string& captionText() const;

    bool expanded() const { return expanded_; }
    void show();
    void hide();
    // What a click on option i of the open list does: chooses it and closes the list.
    void choose(int index);
    // Box of option i of the open list, in screen pixels (below the caption, or above it when
    // the list would leave the bottom of the screen).
    Box2 optionBox(int index) const;
    // The option under p in the open list, or -1.
    int optionAt(Vec2 p) const;

    void pointerUp(Vec2 p, bool over) override;
    void onDisable() override;
    void draw(UiDrawContext& ctx) const override;
    // The open list, drawn over everything by the UiSystem.
    void drawList(UiDrawContext& ctx, int hoveredOption) const;
    void reportFields(FieldWriter& out) const override;

  private:
    int clampIndex(int index) const;
    int value_ = 0;
    bool expanded_ = false;
};

}  // namespace vl
