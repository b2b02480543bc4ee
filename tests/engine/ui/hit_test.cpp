// Which widget is under a point, and where a press goes.
#include <gtest/gtest.h>

#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_scroll_view.h"
#include "tests/engine/ui/ui_test_util.h"

namespace vl::test {
namespace {

// Finds the element under a screen point and checks which button, if any, a press there reaches.
// The fixture centres a labelled button on a canvas and counts its clicks in clicks_; the tests
// then cover it, wrap it in groups or place other elements around it. elementAt() and
// selectableAt() answer directly, while press(), release() and tap() send a pointer through the
// interface. Points are in pixels, with y pointing up.
class HitTest : public UiFixture {
  protected:
    // A button at the centre (600..680 x 340..380) with a label child, under a full-screen
    // panel that is added later and so lies on top.
    void SetUp() override {
        UiFixture::SetUp();
        root_ = &canvas();
        SceneObject& b = element(*root_, "button", {0.5f, 0.5f}, {-40, -20}, {80, 40});
        // With the pivot at the bottom-left corner, the offset places that corner: 640 - 40 = 600
        // and 360 - 20 = 340.
        b.getComponent<UiRect>()->pivot = {0, 0};
        buttonImage_ = &b.addComponent<UiImage>();
        button_ = &b.addComponent<UiButton>();
        button_->onClick.add([this] { ++clicks_; });
        label_ = &panel(b, "label").addComponent<UiText>();
        label_->text = "Play";
    }
    SceneObject* root_ = nullptr;
    UiImage* buttonImage_ = nullptr;
    UiButton* button_ = nullptr;
    UiText* label_ = nullptr;
    int clicks_ = 0;
};

TEST_F(HitTest, TopmostElementWinsAndPassesThePressToItsButton) {
    ui().layout();
    // The label lies above its parent's image and is found first; selectableAt() then goes up from
    // it to the button.
    EXPECT_EQ(ui().elementAt({640, 360}), label_);
    EXPECT_EQ(ui().selectableAt({640, 360}), button_);
    EXPECT_EQ(ui().elementAt({10, 10}), nullptr);
    tap({640, 360});
    EXPECT_EQ(clicks_, 1);
}

TEST_F(HitTest, APanelOnTopSwallowsPressesUnlessItLetsThemThrough) {
    SceneObject& cover = panel(*root_, "cover");
    UiImage& coverImage = cover.addComponent<UiImage>();
    coverImage.color = {0, 0, 0, 0};  // invisible, still catches
    ui().layout();
    EXPECT_EQ(ui().elementAt({640, 360}), &coverImage);
    // The search stops at the top element: the cover has no button, so the answer is null although
    // one lies underneath.
    EXPECT_EQ(ui().selectableAt({640, 360}), nullptr);
    tap({640, 360});
    EXPECT_EQ(clicks_, 0);

    coverImage.raycastTarget = false;
    tap({640, 360});
    EXPECT_EQ(clicks_, 1);

    // The image catches again, so this time the group alone lets the press through. clicks_ keeps
    // counting, hence 2.
    coverImage.raycastTarget = true;
    cover.addComponent<UiGroup>().blocksInput = false;
    tap({640, 360});
    EXPECT_EQ(clicks_, 2);
}

struct GroupCase {
    const char* name;
    float alpha;
    bool interactable, blocksInput, active;
    bool clicks;
};

class GroupHits : public HitTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupHits, GroupAroundTheButtonDecidesWhetherItTakesClicks) {
    const GroupCase& c = GetParam();
    SceneObject& b = button_->object();
    UiGroup& g = b.addComponent<UiGroup>();
    g.alpha = c.alpha;
    g.interactable = c.interactable;
    g.blocksInput = c.blocksInput;
    b.setActive(c.active);
    tap({640, 360});
    EXPECT_EQ(clicks_, c.clicks ? 1 : 0);
    // Comes after the tap has been counted, so a click made here cannot disturb that check.
    EXPECT_EQ(button_->click(), c.clicks) << "click() follows the same rule";
}

// Alpha has no say: the fully transparent button still clicks while its group is interactable. The
// lambda supplies the test name suffixes, which gtest wants unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupHits,
    ::testing::Values(GroupCase{"Visible", 1, true, true, true, true},
                      GroupCase{"TransparentButInteractable", 0, true, true, true, true},
                      GroupCase{"TransparentAndNotInteractable", 0, false, false, true, false},
                      GroupCase{"FadedNotInteractable", 0.5f, false, true, true, false},
                      GroupCase{"Inactive", 1, true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HitTest, NonInteractableGroupSwallowsWhileNonBlockingOneLetsThrough) {
    // A second button underneath, covering the whole screen.
    SceneObject& back = panel(*root_, "back");
    // Moved to a canvas with sort order -1; left on the first one it would be a later sibling and
    // lie above the button.
    back.setParent(nullptr);
    SceneObject& under = canvas("under", -1);
    back.setParent(&under, false);
    back.addComponent<UiImage>();
    int backClicks = 0;
    back.addComponent<UiButton>().onClick.add([&] { ++backClicks; });

    UiGroup& g = button_->object().addComponent<UiGroup>();
    g.interactable = false;
    tap({640, 360});
    // Neither counter ever goes down, so a sum of 0 means that neither button was clicked.
    EXPECT_EQ(clicks_ + backClicks, 0) << "a blocking, non-interactable group swallows";

    g.blocksInput = false;
    tap({640, 360});
    EXPECT_EQ(clicks_, 0);
    EXPECT_EQ(backClicks, 1) << "a non-blocking group lets the press reach what is below";
}

TEST_F(HitTest, IgnoreParentGroupsRestoresInteraction) {
    // Being interactable itself does not help the button's own group: the parent's setting holds
    // until the group ignores its parents.
    root_->addComponent<UiGroup>().interactable = false;
    UiGroup& own = button_->object().addComponent<UiGroup>();
    tap({640, 360});
    EXPECT_EQ(clicks_, 0);
    own.ignoreParentGroups = true;
    tap({640, 360});
    EXPECT_EQ(clicks_, 1);
}

TEST_F(HitTest, PressThatLeavesTheButtonDoesNotClick) {
    press({640, 360});
    EXPECT_TRUE(button_->pressed());
    ui().onPointer(0, {10, 10}, PointerPhase::Move);
    release({10, 10});
    EXPECT_FALSE(button_->pressed());
    EXPECT_EQ(clicks_, 0);
}

TEST_F(HitTest, CircleImagesAreHitInsideTheCircleOnly) {
    SceneObject& c = element(*root_, "round", {0, 0}, {0, 0}, {100, 100});
    UiImage& img = c.addComponent<UiImage>();
    img.shape = UiShape::Circle;
    ui().layout();
    EXPECT_EQ(ui().elementAt({50, 50}), &img);
    // The circle has radius 50 around (50, 50), and (5, 5) is about 64 away from that centre.
    EXPECT_EQ(ui().elementAt({5, 5}), nullptr) << "the box corner lies outside the circle";
}

TEST_F(HitTest, ScrollViewClipsHitsToItsViewport) {
    SceneObject& view = element(*root_, "view", {0, 0}, {0, 0}, {200, 100});
    view.addComponent<UiImage>();
    UiScrollView& sv = view.addComponent<UiScrollView>();
    SceneObject& content = element(view, "content", {0, 1}, {0, 0}, {200, 400});
    sv.content = content.getComponent<UiRect>();
    // An entry of the content hanging below the viewport.
    SceneObject& entry = element(content, "entry", {0, 1}, {0, -150}, {200, 50});
    entry.getComponent<UiRect>()->pivot = {0, 1};
    int entryClicks = 0;
    entry.addComponent<UiImage>();
    entry.addComponent<UiButton>().onClick.add([&] { ++entryClicks; });
    ui().layout();
    // Content top at the viewport top (y 100); the entry spans y -100..-50 on screen.
    expectBox(entry.getComponent<UiRect>()->screenBox(), 0, -100, 200, -50);
    EXPECT_EQ(ui().selectableAt({100, -75}), nullptr) << "outside the viewport";
    // Scroll it into view.
    sv.scrollBy({0, 150});
    ui().layout();
    expectBox(entry.getComponent<UiRect>()->screenBox(), 0, 50, 200, 100);
    tap({100, 75});
    EXPECT_EQ(entryClicks, 1);
}

}  // namespace
}  // namespace vl::test
