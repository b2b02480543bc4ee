// Playing the interface with a pad: the highlight moves between the buttons a press could
// reach, and submit clicks the highlighted one.
#include <gtest/gtest.h>

#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "tests/engine/ui/ui_test_util.h"

namespace vl::test {
namespace {

// An end panel: three buttons in a row (Restart, Next, Menu) and a Quit button below them.
class PadNavigation : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        root_ = &canvas();
        restart_ = &button("Restart", {-200, 0});
        next_ = &button("Next", {0, 0});
        menu_ = &button("Menu", {200, 0});
        quit_ = &button("Quit", {10, -120});
    }
    UiButton& button(const char* name, Vec2 pos) {
        SceneObject& o = element(*root_, name, {0.5f, 0.5f}, pos, {160, 60});
        o.addComponent<UiImage>();
        auto& b = o.addComponent<UiButton>();
        b.onClick.add([this, name] { clicked_.push_back(name); });
        return b;
    }
    std::string focus() {
        UiSelectable* s = ui().navigationFocus();
        return s ? s->object().name() : "<none>";
    }
    SceneObject* root_ = nullptr;
    UiButton *restart_ = nullptr, *next_ = nullptr, *menu_ = nullptr, *quit_ = nullptr;
    std::vector<std::string> clicked_;
};

TEST_F(PadNavigation, TheHighlightMovesBetweenButtonsAndSubmitClicks) {
    EXPECT_FALSE(ui().submit()) << "nothing highlighted yet";
    ASSERT_TRUE(ui().navigate({0, -1}));
    EXPECT_EQ(focus(), "Restart") << "the first press highlights the first in reading order";
    EXPECT_TRUE(restart_->hovered()) << "the highlight shows as the hover look";
    struct Step {
        Vec2 direction;
        const char* expected;
    };
    for (const Step& s : {Step{{1, 0}, "Next"}, Step{{1, 0}, "Menu"},
                          Step{{1, 0}, "Menu"},  // nothing further right: stays
                          Step{{0, -1}, "Quit"}, Step{{0, 1}, "Next"}, Step{{-1, 0}, "Restart"}}) {
        ui().navigate(s.direction);
        EXPECT_EQ(focus(), s.expected) << s.direction.x << "," << s.direction.y;
    }
    EXPECT_FALSE(next_->hovered()) << "the old highlight is gone";
    // The highlight is drawn as a ring round the highlighted button, over everything.
    RecordingPainter painter;
    ui().draw(painter, 0.0);
    ASSERT_FALSE(painter.calls.empty());
    const auto& ring = painter.calls.back();
    EXPECT_EQ(ring.kind, "strokeRect");
    const Box2& b = restart_->screenBox();
    EXPECT_TRUE(ring.box.min.x < b.min.x && ring.box.min.y < b.min.y && ring.box.max.x > b.max.x &&
                ring.box.max.y > b.max.y)
        << "the ring encloses the button";
    EXPECT_TRUE(ui().submit());
    ASSERT_EQ(clicked_.size(), 1u);
    EXPECT_EQ(clicked_[0], "Restart");
}

TEST_F(PadNavigation, OnlyReachableButtonsAreVisited) {
    // Next cannot react, Menu lies under a panel that swallows presses: neither is reachable.
    next_->interactable = false;
    SceneObject& cover = element(*root_, "cover", {0.5f, 0.5f}, {200, 0}, {200, 100});
    cover.addComponent<UiImage>().color = {0, 0, 0, 0};
    ui().navigate({0, 0});
    EXPECT_EQ(focus(), "Restart");
    ui().navigate({1, 0});
    EXPECT_EQ(focus(), "Quit") << "the only reachable button to the right, past the others";
    ui().navigate({1, 0});
    EXPECT_EQ(focus(), "Quit");

    // A highlighted button that goes away is not clicked; the next move starts afresh.
    quit_->object().setActive(false);
    EXPECT_FALSE(ui().submit());
    EXPECT_TRUE(clicked_.empty());
    ui().navigate({0, -1});
    EXPECT_EQ(focus(), "Restart");
    ui().clearNavigation();
    EXPECT_EQ(focus(), "<none>");
    EXPECT_FALSE(restart_->hovered());
}

}  // namespace
}  // namespace vl::test
