// The interface's engine system: lays out every canvas, finds what is under a pointer, routes
// presses, drags, wheel notches and typed text to the controls, and draws the canvases in
// order through a UiPainter.
//
// Layout and hit testing are pure code: they need no window and no drawing context, so
// headless runs and tests can place, click and read the interface. The window backend calls
// layout() before it hands over each frame's pointer events, then draw(); in headless runs
// the layout runs after each frame's late update so that reports see current boxes.
//
// Hits follow draw order: the topmost element that catches pointers at a point takes the
// press, and passes it up its parents to the nearest selectable (a button's label clicks the
// button). A non-interactable control, or one inside a non-interactable group, swallows the
// press; a group that does not block input lets presses through to what lies underneath.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/input/input.h"
#include "engine/ui/ui_element.h"
#include "engine/ui/ui_rect.h"

namespace vl {

class UiDropdown;
class UiInputField;
class UiScrollView;

class UiSystem : public EngineSystem {
  public:
    explicit UiSystem(Engine& engine);
    ~UiSystem() override;

    // The engine's UiSystem, or null.
    static UiSystem* of(const Engine& engine);
    // The engine's UiSystem, added when missing. Add it before the first scene is built (a
    // system added during a frame would change the list the frame is walking).
    static UiSystem& install(Engine& engine);

    Engine& engine() const { return *engine_; }

    // The screen in pixels: the input layer's screen size, else 1280 x 720.
    int screenWidth() const;
    int screenHeight() const;

    // --- Layout ---
    void layout();
    // Elements in draw order after the last layout (only those it reached; an element
    // destroyed since reads as empty).
    const std::vector<Ref<UiElement>>& elements() const { return elements_; }
    // Counts layouts; elements and rects remember the pass that reached them.
    std::uint64_t layoutPass() const { return pass_; }

    // Projects a world point to screen pixels (origin bottom-left); false when it is behind
    // the camera. World canvases are drawn and hit only while one is set.
    using WorldProjection = std::function<bool(const Vec3& world, Vec2& screen)>;
    void setWorldProjection(WorldProjection projection) { projection_ = std::move(projection); }

    // --- Hit testing (after layout) ---
    // The topmost element catching pointers at p, or null.
    UiElement* elementAt(Vec2 p) const;
    // The selectable a press at p goes to: null when nothing is hit, when the hit element has
    // no selectable above it, or when that selectable cannot react.
    UiSelectable* selectableAt(Vec2 p) const;

    // --- Pointer and keyboard feed (screen pixels, origin bottom-left) ---
    // One touch or the mouse's primary button. Ids as for Input::onPointer.
    void onPointer(int pointerId, Vec2 p, PointerPhase phase);
    // Lifts every pointer without a click (focus lost, cursor locked).
    void cancelPointers();
    // The mouse moved with no button down (for highlights); null-safe to call often.
    void onHover(Vec2 p);
    void onMouseLeft();
    // Wheel notches at p, positive away from the user.
    void onScroll(Vec2 p, float notches);
    // Typed text for the focused input field.
    void onTextInput(std::string_view utf8);
    // An editing key (Backspace, Delete, arrows, Home, End, Return, Escape) for the focused
    // input field. Returns whether a field took it.
    bool onEditKey(KeyCode key);

    // --- Focus ---
    UiInputField* focusedField() const { return focused_.get(); }
    // Ends the edit of the focused field (if another) and focuses this one (null: none).
    void focus(UiInputField* field);
    // The window should deliver text input events.
    bool wantsTextInput() const { return focused_.get() != nullptr; }
    UiDropdown* openDropdown() const { return dropdown_.get(); }

    // --- Pad navigation (menus and panels played with a gamepad) ---
    // Moves the highlight to the reachable button or toggle nearest in that direction (screen
    // axes, y up); with nothing highlighted yet, highlights the first in reading order (top
    // to bottom, then left to right). Reachable means a press on its centre would reach it:
    // visible, able to react, not covered or blocked. Returns whether one is highlighted.
    bool navigate(Vec2 direction);
    // Clicks the highlighted control as a press and release on its centre would. Returns
    // whether it did (false when nothing is highlighted or it can no longer be reached).
    bool submit();
    void clearNavigation();
    UiSelectable* navigationFocus() const { return navFocus_.get(); }

    // --- Drawing ---
    void draw(UiPainter& painter, double time);

    // EngineSystem: headless layout after the late update.
    void afterLateUpdate(float dt) override;
    void onSceneUnloaded() override;

    // Canvases register themselves while enabled.
    void addCanvas(Canvas& canvas);
    void removeCanvas(Canvas& canvas);
    // Dropdowns report opening and closing, input fields gaining and losing focus.
    void dropdownOpened(UiDropdown& dropdown);
    void dropdownClosed(UiDropdown& dropdown);
    void fieldFocused(UiInputField& field);
    void fieldUnfocused(UiInputField& field);

  private:
    struct Frame;
    struct PointerState {
        int id = 0;
        bool active = false;
        Ref<UiSelectable> target;
        Ref<UiScrollView> scroll;
        Vec2 start, last;
        bool scrolling = false;
        int option = -1;  // pressed option of the open dropdown list
    };

    void layoutCanvas(Canvas& canvas, int width, int height);
    void visit(SceneObject& object, const Frame& parent, bool root);
    UiSelectable* handlerFor(UiElement& hit) const;
    UiScrollView* scrollViewFor(UiElement& hit) const;
    PointerState* pointer(int id, bool create);
    bool reachable(UiSelectable& s) const;
    void highlight(UiSelectable* s);
    void releasePointer(PointerState& p, Vec2 at, bool cancelled);

    Engine* engine_;
    std::vector<Ref<Canvas>> canvases_;
    std::vector<Canvas*> order_;
    std::vector<Ref<UiElement>> elements_;
    std::vector<PointerState> pointers_;
    WorldProjection projection_;
    Ref<UiInputField> focused_;
    Ref<UiDropdown> dropdown_;
    Ref<UiSelectable> hovered_;
    Ref<UiSelectable> navFocus_;
    int dropdownHover_ = -1;
    std::uint64_t pass_ = 0;
};

}  // namespace vl
