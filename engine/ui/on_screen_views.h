// The touch controls drawn on the HUD. Each view owns one on-screen control model of the input
// layer, registers it with Input while enabled, keeps the model's screen placement in step
// with the view's UiRect (so moving or scaling the rectangle moves what a touch hits), and
// draws it in the model's current colour: the neutral one, or the pressed one while a touch
// holds it. The HUD transparency option changes the alpha of those colours.
#pragma once

#include <string>

#include "engine/input/on_screen.h"
#include "engine/ui/ui_element.h"
#include "engine/ui/ui_graphics.h"

namespace vl {

class Input;

class OnScreenButtonView : public UiElement {
    VL_COMPONENT(OnScreenButtonView)
  public:
    OnScreenButton model;
    UiShape shape = UiShape::Circle;
    float ringThickness = 4.0f;
    // Icon drawn over the shape (a procedural sprite name; empty: none). Its alpha is
    // multiplied by the alpha of the control's current colour.
    std::string icon;
    Color iconColor{1.0f, 1.0f, 1.0f, 1.0f};

    ~OnScreenButtonView() override;
    void onEnable() override;
    void onDisable() override;
    void onLayout() override;
    void draw(UiDrawContext& ctx) const override;
    void reportFields(FieldWriter& out) const override;

  private:
    Input* registered_ = nullptr;
};

class OnScreenJoystickView : public UiElement {
    VL_COMPONENT(OnScreenJoystickView)
  public:
    OnScreenJoystick model;
    // Knob diameter as a fraction of the base's.
    float knobSize = 0.45f;
    // A look area draws nothing unless this is set.
    bool showLookArea = false;

    ~OnScreenJoystickView() override;
    void onEnable() override;
    void onDisable() override;
    void onLayout() override;
    void draw(UiDrawContext& ctx) const override;
    void reportFields(FieldWriter& out) const override;

  private:
    Input* registered_ = nullptr;
};

// The placement of a control whose box on a width x height screen is box (pixels).
ScreenPlacement placementForBox(const Box2& box, int width, int height);

}  // namespace vl
