// Texts and images: the visible parts of the interface.
#pragma once

#include <string>

#include "engine/ui/ui_element.h"

namespace vl {

class UiText : public UiElement {
    VL_COMPONENT(UiText)
  public:
    std::string text;
    // Line height in canvas units.
    float fontSize = 14.0f;
    Color color{0.196f, 0.196f, 0.196f, 1.0f};
    TextAlign alignment = TextAlign::TopLeft;
    // Breaks lines at spaces to fit the width; otherwise one line per '\n'.
    bool wrap = true;
    // Catches pointers (a button's label passes its clicks on to the button).
    bool raycastTarget = true;

    bool catchesPointer() const override { return raycastTarget; }
    void draw(UiDrawContext& ctx) const override;
    void reportFields(FieldWriter& out) const override;
};

enum class UiShape : std::uint8_t { Rectangle, RoundedRectangle, Circle, Ring, Sprite };

class UiImage : public UiElement {
    VL_COMPONENT(UiImage)
  public:
    // Alpha matters: 0 is invisible (but still catches pointers when raycastTarget is set).
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    UiShape shape = UiShape::Rectangle;
    // Corner radius of a rounded rectangle, canvas units.
    float cornerRadius = 8.0f;
    // Line width of a ring, canvas units.
    float ringThickness = 4.0f;
    // Name of a procedural sprite (painter.h spriteNames()) for UiShape::Sprite. An unknown
    // name draws a plain rectangle and is reported once.
    std::string sprite;
    bool raycastTarget = true;

    // Colour drawn: colour x the tint of a selectable on the same object x group opacity.
    Color drawnColor() const;
    bool catchesPointer() const override { return raycastTarget; }
    bool coversPoint(Vec2 p) const override;
    void draw(UiDrawContext& ctx) const override;
    void reportFields(FieldWriter& out) const override;

  private:
    mutable bool warned_ = false;
};

const char* shapeName(UiShape shape);

// Draws a shape into box (pixels). roundingPx: corner radius of a rounded rectangle;
// ringPx: line width of a ring. Returns false for a sprite name drawSprite() does not know
// (a plain rectangle is drawn instead).
bool drawShape(UiPainter& painter, UiShape shape, std::string_view sprite, const Box2& box,
               Color color, float roundingPx, float ringPx);

}  // namespace vl
