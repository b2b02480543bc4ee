// The interface tree's placement components.
//
// A Canvas is the root of an interface tree: every scene object below it with a UiRect is laid
// out inside it. A screen canvas covers the whole screen and measures it in canvas units: the
// reference resolution (1280 x 720) scaled by the window height, so that a layout made for
// 720p keeps its proportions and stays legible on a 4K screen. Canvases draw in order of
// their sort order (higher on top).
//
// A UiRect places its object inside the rectangle of the nearest UiRect above it (or of the
// canvas). Its anchors are points of the parent rectangle in fractions (0, 0 bottom-left,
// 1, 1 top-right); with both anchors equal the rectangle has a fixed size, sizeDelta, and
// sits with its pivot at anchoredPosition from the anchor point. With anchors apart it
// stretches: sizeDelta is added to the anchors' span. localScale scales the rectangle and
// everything below it about the pivot. All lengths are canvas units.
//
// A UiGroup fades, disables or lets clicks through a whole subtree.
#pragma once

#include "engine/core/component.h"
#include "engine/math/vec.h"
#include "engine/ui/ui_types.h"

namespace vl {

enum class CanvasMode : std::uint8_t {
    // Covers the screen, drawn over the 3D view.
    Screen,
    // A flat panel in the 3D world (a health bar over a robot): one canvas unit is one
    // metre of the canvas object's local x and y, scaled by the object. Drawn and clickable
    // only while a world projection is given to the UiSystem.
    World,
};

class Canvas : public Component {
    VL_COMPONENT(Canvas)
  public:
    Canvas() { addKindBits(kUiKindCanvas); }
    CanvasMode mode = CanvasMode::Screen;
    // Higher draws on top of lower; equal orders draw in order of enabling.
    int sortOrder = 0;
    Vec2 referenceResolution{1280.0f, 720.0f};
    // 1 scales by the screen height, 0 by the width, in between blends the two.
    float matchWidthOrHeight = 1.0f;
    // World canvases: the largest one canvas unit may look, as a fraction of the screen
    // height (0: no limit), so that a panel seen from close up does not flood the view. It
    // shrinks about the canvas object's origin.
    float maxUnitOnScreen = 0.0f;

    // Pixels per canvas unit on a screen of width x height pixels (1 for sizes <= 0).
    float scaleFactorFor(int width, int height) const;
    // Scale factor of the last layout.
    float scaleFactor() const { return scaleFactor_; }

    void onEnable() override;
    void onDisable() override;
    void reportFields(FieldWriter& out) const override;

  private:
    friend class UiSystem;
    float scaleFactor_ = 1.0f;
};

class UiRect : public Component {
    VL_COMPONENT(UiRect)
  public:
    UiRect() { addKindBits(kUiKindRect); }
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0.0f, 0.0f};
    Vec2 sizeDelta{100.0f, 100.0f};
    // x and y scale the rectangle; z is kept for layouts that store three numbers.
    Vec3 localScale{1.0f, 1.0f, 1.0f};

    // Both anchors at one point.
    void setAnchors(Vec2 anchor) { anchorMin = anchorMax = anchor; }
    void setAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    // Stretches over the whole parent rectangle (anchors 0..1, no offsets).
    void stretch() {
        anchorMin = {0, 0};
        anchorMax = {1, 1};
        anchoredPosition = {0, 0};
        sizeDelta = {0, 0};
    }

    // The rectangle in the parent's units (its unscaled size) for a parent rectangle.
    Box2 localBoxIn(const Box2& parent) const;
    // Where the pivot lies in the parent's units.
    Vec2 pivotPointIn(const Box2& parent) const;

    // Results of the last layout: the box on screen in pixels (after every scale), the box in
    // the parent's units, and whether the last layout reached this object.
    const Box2& screenBox() const { return screenBox_; }
    const Box2& localBox() const { return localBox_; }
    bool laidOut() const;

    void reportFields(FieldWriter& out) const override;

  private:
    friend class UiSystem;
    Box2 screenBox_;
    Box2 localBox_;
    std::uint64_t pass_ = 0;
};

class UiGroup : public Component {
    VL_COMPONENT(UiGroup)
  public:
    UiGroup() { addKindBits(kUiKindGroup); }
    // Multiplies the opacity of everything below (0..1; values outside are clamped).
    float alpha = 1.0f;
    // False: no control below reacts (they still catch clicks when blocksInput is set).
    bool interactable = true;
    // False: nothing below catches clicks; they reach whatever lies underneath.
    bool blocksInput = true;
    // True: the groups above this one do not apply below it.
    bool ignoreParentGroups = false;

    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl
