/*
 * Turns UI rectangles into touch areas for the input layer and paints the buttons and sticks shown
 * there. Enabling a view hands the input layer a pointer to its model with an empty placement; a
 * layout then fills in the real one from the screen box, and draw() reads the current colour and
 * the knob offset back from the same model. The pointer stays registered until the view is
 * disabled or destroyed, so the model must stay at the same address in between.
 */
#include "engine/ui/on_screen_views.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/ui/ui_system.h"

namespace vl {

// Both axes are divided by the height, so a unit has the same length across and up. On a 1920 x
// 1080 screen a box centred at (1728, 216) and 216 pixels wide and high gives position (1.6, 0.2)
// and size (0.2, 0.2).
ScreenPlacement placementForBox(const Box2& box, int width, int height) {
    ScreenPlacement p;
    p.anchor = {0.0f, 0.0f};
    p.scale = 1.0f;
    // A screen without a size would lead to a division by zero, so it gets an empty placement.
    if (width <= 0 || height <= 0) {
        p.size = {0.0f, 0.0f};
        return p;
    }
    float h = static_cast<float>(height);
    p.position = box.center() / h;
    p.size = box.size() / h;
    return p;
}

namespace {

// Nothing to touch until a layout has placed the control.
ScreenPlacement hiddenPlacement() {
    ScreenPlacement p;
    p.size = {0.0f, 0.0f};
    return p;
}

ScreenPlacement placementOf(const UiElement& e, const UiSystem* ui) {
    if (!ui || !e.visible()) return hiddenPlacement();
    return placementForBox(e.screenBox(), ui->screenWidth(), ui->screenHeight());
}

}  // namespace

// --- OnScreenButtonView ---

OnScreenButtonView::~OnScreenButtonView() {
    // Still set only if onDisable() has not run since the last enable; without the removal the
    // input layer would keep a pointer to a destroyed model.
    if (registered_) registered_->removeOnScreenButton(&model);
}

void OnScreenButtonView::onEnable() {
    // Emptied before registering, so that a placement left from an earlier enable is not in force
    // until the next onLayout().
    model.placement = hiddenPlacement();
    registered_ = &engine().input();
    registered_->addOnScreenButton(&model);
}

void OnScreenButtonView::onDisable() {
    if (registered_) registered_->removeOnScreenButton(&model);
    registered_ = nullptr;
}

void OnScreenButtonView::onLayout() {
    model.placement = placementOf(*this, uiSystem());
}

void OnScreenButtonView::draw(UiDrawContext& ctx) const {
    if (registered_ && !registered_->onScreenControlsActive()) return;
    Color c = faded(model.currentColor());
    const Box2& b = screenBox();
    if (c.a > 0) drawShape(ctx.painter, shape, {}, b, c, pixels(12.0f), pixels(ringThickness));
    if (!icon.empty()) {
        Color ic = iconColor.withAlpha(iconColor.a * c.a);
        if (ic.a <= 0) return;
        Vec2 m = b.center();
        Vec2 half = b.size() * 0.3f;
        drawSprite(ctx.painter, icon, {m - half, m + half}, ic);
    }
}

void OnScreenButtonView::reportFields(FieldWriter& out) const {
    out.field("pressed", model.pressed);
    out.field("neutralColor", model.neutralColor);
    out.field("pressedColor", model.pressedColor);
    if (model.key) out.field("key", static_cast<int>(*model.key));
    if (!model.button.empty()) out.field("button", model.button);
}

// --- OnScreenJoystickView ---

OnScreenJoystickView::~OnScreenJoystickView() {
    if (registered_) registered_->removeOnScreenJoystick(&model);
}

void OnScreenJoystickView::onEnable() {
    model.placement = hiddenPlacement();
    registered_ = &engine().input();
    registered_->addOnScreenJoystick(&model);
}

void OnScreenJoystickView::onDisable() {
    if (registered_) registered_->removeOnScreenJoystick(&model);
    registered_ = nullptr;
}

void OnScreenJoystickView::onLayout() {
    model.placement = placementOf(*this, uiSystem());
}

void OnScreenJoystickView::draw(UiDrawContext& ctx) const {
    if (registered_ && !registered_->onScreenControlsActive()) return;
    if (model.lookArea && !showLookArea) return;
    Color c = faded(model.currentColor());
    if (c.a <= 0) return;
    const Box2& b = screenBox();
    if (model.lookArea) {
        ctx.painter.strokeRect(b, c, std::max(1.0f, pixels(2.0f)));
        return;
    }
    float r = std::min(b.width(), b.height()) * 0.5f;
    Vec2 centre = b.center();
    ctx.painter.fillCircle(centre, r, c.withAlpha(c.a * 0.4f));
    // The radius shrinks by half the stroke width, so a stroke centred on it ends at r.
    ctx.painter.strokeCircle(centre, r - pixels(1.5f), c, std::max(1.0f, pixels(3.0f)));
    // The input layer gives the knob offset in units of the screen height.
    const UiSystem* ui = uiSystem();
    // Without a UI system the offset counts as zero and the knob sits in the centre.
    float h = ui ? static_cast<float>(ui->screenHeight()) : 0.0f;
    ctx.painter.fillCircle(centre + model.knobOffset * h, r * knobSize, c);
}

void OnScreenJoystickView::reportFields(FieldWriter& out) const {
    out.field("pressed", model.pressed);
    out.field("value", Vec3(model.value.x, model.value.y, 0.0f));
    out.field("neutralColor", model.neutralColor);
    out.field("pressedColor", model.pressedColor);
}

}  // namespace vl
