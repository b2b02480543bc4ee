// Content that scrolls: the scroll view's own rectangle is the viewport, and `content` (a
// UiRect on a direct child object) is moved inside it by the mouse wheel, by dragging, or by
// code. The content is kept covering the viewport: it never scrolls past its ends, and
// content smaller than the viewport stays at the top (or left). Everything below the
// viewport is clipped to it when drawn and when hit.
#pragma once

#include "engine/core/ref.h"
#include "engine/ui/ui_element.h"
#include "engine/ui/ui_rect.h"

namespace vl {

class UiScrollView : public UiElement {
    VL_COMPONENT(UiScrollView)
  public:
    UiScrollView() { addKindBits(kUiKindScrollView); }
    Ref<UiRect> content;
    bool horizontal = false;
    bool vertical = true;
    // Canvas units per wheel notch.
    float scrollSensitivity = 30.0f;

    // Moves the content by delta canvas units (positive y moves it up, showing what lies
    // further down), then keeps it in range.
    void scrollBy(Vec2 delta);
    // 1 at the top, 0 at the bottom (1 when everything fits).
    float verticalNormalizedPosition() const;
    void setVerticalNormalizedPosition(float t);

    bool catchesPointer() const override { return true; }
    void onLayout() override;
    void reportFields(FieldWriter& out) const override;

  private:
    friend class UiSystem;
    // The content's valid offsets along y (and x) relative to its anchored position.
    bool contentRange(Vec2& lowest, Vec2& highest) const;
    void clampContent();
    Box2 viewLocal_;  // own rectangle in own local units, from the last layout
    mutable bool warned_ = false;
};

}  // namespace vl
