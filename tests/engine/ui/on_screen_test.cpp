// On-screen buttons and joysticks: placement follows the rectangle, touches go through the
// input layer, and the drawn colour follows the pressed state and the HUD alpha.
#include <gtest/gtest.h>

#include "engine/ui/on_screen_views.h"
#include "tests/engine/ui/ui_test_util.h"

namespace vl::test {
namespace {

class OnScreenFixture : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        root_ = &canvas();
        SceneObject& b = element(*root_, "jump", {1, 0}, {-150, 50}, {100, 100});
        b.getComponent<UiRect>()->pivot = {0.5f, 0.5f};
        jump_ = &b.addComponent<OnScreenButtonView>();
        jump_->model.key = KeyCode::Space;
        jump_->model.neutralColor = {1, 1, 1, 0.5f};
        jump_->model.pressedColor = {1, 0, 0, 0.5f};
        SceneObject& s = element(*root_, "stick", {0, 0}, {300, 300}, {200, 200});
        s.getComponent<UiRect>()->pivot = {0.5f, 0.5f};
        stick_ = &s.addComponent<OnScreenJoystickView>();
        ui().layout();
    }
    void frame() { engine().runFrame(1.0f / 60.0f); }
    SceneObject* root_ = nullptr;
    OnScreenButtonView* jump_ = nullptr;
    OnScreenJoystickView* stick_ = nullptr;
};

TEST_F(OnScreenFixture, PlacementFollowsTheRectangleAtEveryScreenSize) {
    Input& in = engine().input();
    // Button centre: anchor at the right edge, 150 left and 50 up from it.
    EXPECT_TRUE(jump_->model.placement.containsPixel({1280 - 150, 50}, 1280, 720));
    EXPECT_FALSE(jump_->model.placement.containsPixel({1280 - 250, 50}, 1280, 720));
    screen(2560, 1440);
    EXPECT_TRUE(jump_->model.placement.containsPixel({2560 - 300, 100}, in.screenWidth(),
                                                     in.screenHeight()));
    // Moving and scaling the rectangle (the HUD layout editor) moves what touches hit.
    UiRect& r = *jump_->object().getComponent<UiRect>();
    r.anchoredPosition = {-600, 300};
    r.localScale = {2, 2, 0};
    ui().layout();
    EXPECT_TRUE(jump_->model.placement.containsPixel({2560 - 1200 + 190, 600}, 2560, 1440));
}

TEST_F(OnScreenFixture, TouchPressesTheKeyAndDrawsThePressedColour) {
    Input& in = engine().input();
    in.onPointer(1, {1130, 50}, PointerPhase::Down);
    frame();
    EXPECT_TRUE(in.getKey(KeyCode::Space));
    EXPECT_TRUE(jump_->model.pressed);
    RecordingPainter p;
    ui().draw(p, 0.0);
    const auto* circle = p.find("circle");
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->color, Color(1, 0, 0, 0.5f));

    in.onPointer(1, {1130, 50}, PointerPhase::Up);
    frame();
    EXPECT_FALSE(in.getKey(KeyCode::Space));
    // The HUD transparency option sets the alpha of both colours.
    jump_->model.setAlpha(0.2f);
    p.calls.clear();
    ui().draw(p, 0.0);
    EXPECT_EQ(p.find("circle")->color, Color(1, 1, 1, 0.2f));
}

TEST_F(OnScreenFixture, JoystickDrivesItsAxesAndDrawsTheKnobWhereTheFingerIs) {
    Input& in = engine().input();
    // Stick centre (300, 300), radius 100: a finger 50 to the right is half deflection.
    in.onPointer(2, {300, 300}, PointerPhase::Down);
    in.onPointer(2, {350, 300}, PointerPhase::Move);
    frame();
    EXPECT_NEAR(in.getAxisRaw("Horizontal"), 0.5f, 1e-4f);
    RecordingPainter p;
    ui().draw(p, 0.0);
    // Base, then knob: the last circle is the knob, centred 50 px right of the base.
    const RecordingPainter::Call* knob = nullptr;
    for (const auto& c : p.calls)
        if (c.kind == "circle") knob = &c;
    ASSERT_NE(knob, nullptr);
    EXPECT_NEAR(knob->box.center().x, 350.0f, 1e-3f);
    EXPECT_NEAR(knob->box.center().y, 300.0f, 1e-3f);
}

TEST_F(OnScreenFixture, HiddenControlsLeaveTheInputLayer) {
    Input& in = engine().input();
    jump_->object().setActive(false);
    in.onPointer(1, {1130, 50}, PointerPhase::Down);
    frame();
    EXPECT_FALSE(in.getKey(KeyCode::Space));
    in.onPointer(1, {1130, 50}, PointerPhase::Up);
    jump_->object().setActive(true);
    ui().layout();
    in.onPointer(1, {1130, 50}, PointerPhase::Down);
    frame();
    EXPECT_TRUE(in.getKey(KeyCode::Space));
    // Destroying the view while held releases what it held.
    scene().destroyImmediate(jump_->object());
    frame();
    EXPECT_FALSE(in.getKey(KeyCode::Space));
}

TEST_F(OnScreenFixture, HeadlessFramesKeepPlacementsCurrent) {
    // No explicit layout: the UiSystem lays out after each frame's late update.
    UiRect& r = *jump_->object().getComponent<UiRect>();
    r.anchoredPosition = {-1000, 500};
    frame();
    EXPECT_TRUE(jump_->model.placement.containsPixel({280, 500}, 1280, 720));
}

}  // namespace
}  // namespace vl::test
