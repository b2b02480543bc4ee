// Steady-state interface frames must not allocate: this executable counts every
// global allocation while layouts, hit tests, pointer moves and draws repeat.
#include <gtest/gtest.h>

#include "engine/ui/on_screen_views.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_input_field.h"
#include "engine/ui/ui_scroll_view.h"
#include "tests/engine/ui/ui_test_util.h"
#include "tests/support/alloc_counter.h"

namespace vl::test {
namespace {

// Draws nowhere; counts calls.
class NullPainter : public UiPainter {
  public:
    long calls = 0;
    void setClip(const Box2*) override { ++calls; }
    void fillRect(const Box2&, Color, float) override { ++calls; }
    void strokeRect(const Box2&, Color, float, float) override { ++calls; }
    void fillCircle(Vec2, float, Color) override { ++calls; }
    void strokeCircle(Vec2, float, Color, float) override { ++calls; }
    void fillConvex(const Vec2*, int, Color) override { ++calls; }
    void line(Vec2, Vec2, Color, float) override { ++calls; }
    void text(const Box2&, std::string_view, float, Color, TextAlign, bool) override { ++calls; }
    // Measuring text is not added to calls, so the check on calls at the end of the test stands
    // for drawing alone. The width needs no string of its own: "jump" at size 20 gives 4 * 20 =
    // 80.
    float textWidth(std::string_view t, float s) override {
        return static_cast<float>(t.size()) * s;
    }
};

TEST_F(UiFixture, SteadyInterfaceFramesDoNotAllocate) {
    SceneObject& root = canvas();
    for (int i = 0; i < 8; ++i) {
        SceneObject& b = element(root, "button", {0, 0}, {10.0f + 120 * i, 10}, {100, 40});
        b.addComponent<UiImage>().shape = UiShape::RoundedRectangle;
        b.addComponent<UiButton>();
        UiText& t = panel(b, "label").addComponent<UiText>();
        // At 36 characters the label is past the small buffer of the common std::string
        // implementations, so a copy of it made during a frame would show up in the count.
        t.text = "A label long enough to need the heap";
    }
    element(root, "slider", {0, 0}, {10, 100}, {300, 20}).addComponent<UiSlider>();
    element(root, "toggle", {0, 0}, {10, 140}, {30, 30}).addComponent<UiToggle>().setIsOn(true);
    UiInputField& field =
        element(root, "field", {0, 0}, {10, 200}, {300, 40}).addComponent<UiInputField>();
    field.setContentType(ContentType::Password);
    // Twenty-eight characters, so a masked copy built afresh in a frame would be counted too.
    field.setText("a secret longer than sixteen");
    field.focus();
    SceneObject& view = element(root, "view", {0, 0}, {400, 100}, {300, 300});
    UiScrollView& sv = view.addComponent<UiScrollView>();
    SceneObject& content = element(view, "content", {0, 1}, {0, 0}, {300, 900});
    sv.content = content.getComponent<UiRect>();
    element(content, "entry", {0, 1}, {0, -10}, {300, 50}).addComponent<UiImage>();
    OnScreenButtonView& jump =
        element(root, "jump", {1, 0}, {-100, 100}, {80, 80}).addComponent<OnScreenButtonView>();
    jump.icon = "jump";
    element(root, "stick", {0, 0}, {200, 400}, {150, 150}).addComponent<OnScreenJoystickView>();

    NullPainter painter;
    auto frame = [&](int i) {
        engine().runFrame(1.0f / 60.0f);
        // In the measured frames x runs from 60 to 249: off the first button (10 to 110), over the
        // gap and across the second (130 to 230), so the hovered control changes.
        ui().onHover({50.0f + static_cast<float>(i % 900), 30});
        ui().onPointer(3, {100, 110}, PointerPhase::Down);
        // A whole press, drag and release inside the slider, at most to x = 299 of its 310, so the
        // next frame starts with pointer 3 up.
        ui().onPointer(3, {100.0f + static_cast<float>(i % 200), 110}, PointerPhase::Move);
        ui().onPointer(3, {100, 110}, PointerPhase::Up);
        // The direction flips from frame to frame, which keeps the content moving instead of
        // resting at one end.
        ui().onScroll({500, 200}, i % 2 ? 1.0f : -1.0f);
        ui().draw(painter, i / 60.0);
    };
    // Buffers that grow on first use may allocate here; the count is read after these ten frames.
    for (int i = 0; i < 10; ++i) frame(i);
    long before = test::allocationCount();
    for (int i = 10; i < 200; ++i) frame(i);
    EXPECT_EQ(test::allocationCount() - before, 0);
    // No allocations would mean little if nothing had been drawn.
    EXPECT_GT(painter.calls, 0);
}

}  // namespace
}  // namespace vl::test
