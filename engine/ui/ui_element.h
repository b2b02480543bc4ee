// The base of every drawn or clickable interface component.
//
// UiSystem::layout() visits each interface tree and gives every element below a canvas its
// box on screen, its opacity (the product of the groups above it), whether the groups let it
// react and catch clicks, and the clip box of the scroll views around it. Elements draw
// themselves through a UiPainter; selectable elements (buttons, sliders, toggles, dropdowns,
// input fields) take pointer presses routed to them by the UiSystem.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/ui/painter.h"
#include "engine/ui/ui_types.h"

namespace vl {

class UiSystem;

struct UiDrawContext {
    UiPainter& painter;
    // Unscaled seconds, for blinking carets.
    double time = 0.0;
};

class UiElement : public Component {
  public:
    UiElement() { addKindBits(kUiKindElement); }
    // Results of the last layout. The box is in screen pixels.
    const Box2& screenBox() const { return layout_.box; }
    // Pixels per canvas unit in x and y (canvas scale times every scale above).
    Vec2 pixelScale() const { return layout_.scale; }
    // Opacity from the groups above, 0..1.
    float groupAlpha() const { return layout_.alpha; }
    // The groups above let controls react.
    bool groupInteractable() const { return layout_.interactable; }
    // The groups above let it catch pointers.
    bool groupBlocksInput() const { return layout_.blocksInput; }
    // Scroll views around it cut it to this box.
    bool clipped() const { return layout_.clipped; }
    const Box2& clipBox() const { return layout_.clip; }
    // The last layout reached it (it is enabled, on an active object below an enabled canvas).
    bool laidOut() const;
    // Laid out and drawn: false for world canvases while no world projection is set.
    bool visible() const { return laidOut() && layout_.visible; }

    // The element catches pointers where it is drawn (images and texts: raycastTarget).
    virtual bool catchesPointer() const { return false; }
    // A point of the screen this element covers, for hit testing (default: its box).
    virtual bool coversPoint(Vec2 p) const { return screenBox().contains(p); }
    virtual void draw(UiDrawContext& ctx) const {}
    // Called by layout() right after this element's box is known, before its children's.
    virtual void onLayout() {}

  protected:
    UiSystem* uiSystem() const;
    // A font size in canvas units as pixels (by the vertical scale).
    float pixels(float canvasUnits) const { return canvasUnits * layout_.scale.y; }
    // A colour with the group opacity applied.
    Color faded(Color c) const { return c.withAlpha(c.a * layout_.alpha); }

  private:
    friend class UiSystem;
    struct Layout {
        Box2 box;
        Vec2 scale{1.0f, 1.0f};
        Box2 clip;
        float alpha = 1.0f;
        bool interactable = true;
        bool blocksInput = true;
        bool clipped = false;
        bool visible = false;
        std::uint64_t pass = 0;
    };
    Layout layout_;
};

// Colours a selectable tints the images of its own object with, by state (multiplied).
struct SelectableColors {
    Color neutral{1.0f, 1.0f, 1.0f, 1.0f};
    Color highlighted{0.96f, 0.96f, 0.96f, 1.0f};
    Color pressed{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
};

class UiSelectable : public UiElement {
  public:
    bool interactable = true;
    SelectableColors colors;

    // Enabled, on an active object, interactable and in interactable groups.
    bool canReact() const;
    // A pointer went down on it and has not lifted or been taken by a scroll drag.
    bool pressed() const { return pressed_; }
    // The mouse is over it.
    bool hovered() const { return hovered_; }
    // The tint for the current state.
    Color tint() const;

    bool catchesPointer() const override { return true; }

    // Pointer handling, called by the UiSystem while canReact() (screen pixels).
    virtual void pointerDown(Vec2 p) {}
    virtual void pointerDrag(Vec2 p) {}
    // over: the pointer lifted over this element (a click).
    virtual void pointerUp(Vec2 p, bool over) {}
    // A scroll view may take the pointer over when it drags far enough (buttons let it;
    // sliders keep it).
    virtual bool yieldsToScroll() const { return true; }

  private:
    friend class UiSystem;
    bool pressed_ = false;
    bool hovered_ = false;
};

}  // namespace vl
