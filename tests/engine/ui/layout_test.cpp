// Anchored layout: where rectangles land on screens of different sizes.
#include <gtest/gtest.h>

#include "engine/ui/ui_graphics.h"
#include "tests/engine/ui/ui_test_util.h"

namespace vl::test {
namespace {

// Compares the pixel boxes that the layout computes with values worked out by hand, for several
// window sizes, canvas scales and kinds of canvas. The tests build objects under a canvas, set the
// window with screen() and read screenBox(); after other changes they call ui().layout() before
// reading again. Canvases are designed for 1280x720, so the scale is 1 there and 2 at 2560x1440.
// Later tests turn to what is left out of the layout, the order of canvases, and world canvases
// that reach the screen through a projection.
struct LayoutCase {
    const char* name;
    // Anchors are fractions of the parent's box and the pivot is a fraction of the rectangle's
    // own; position and sizeDelta are in canvas units.
    Vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
    // Expected screen box at 1280x720 and at 2560x1440 (twice the height: twice the pixels).
    Box2 at720, at1440;
};

class AnchoredLayout : public UiFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(AnchoredLayout, LandsWhereItsAnchorsSayAtTwoWindowSizes) {
    const LayoutCase& c = GetParam();
    SceneObject& root = canvas();
    SceneObject& o = scene().createObject("r", &root);
    UiRect& r = o.addComponent<UiRect>();
    r.anchorMin = c.anchorMin;
    r.anchorMax = c.anchorMax;
    r.pivot = c.pivot;
    r.anchoredPosition = c.position;
    // The size is the parent's span between the anchors plus sizeDelta. With equal anchors that
    // span is 0 and sizeDelta is the whole size; on stretched ones a negative value insets the
    // box.
    r.sizeDelta = c.sizeDelta;

    screen(1280, 720);
    ASSERT_TRUE(r.laidOut());
    expectBox(r.screenBox(), c.at720.min.x, c.at720.min.y, c.at720.max.x, c.at720.max.y);
    // No property is touched in between: the new window size alone has to move the box.
    screen(2560, 1440);
    expectBox(r.screenBox(), c.at1440.min.x, c.at1440.min.y, c.at1440.max.x, c.at1440.max.y);
}

// StretchedWithInsets is 1280 - 20 = 1260 wide about the centre 640, so it spans 10..1270.
// TopRightPivotCorner ends at 1280 - 10 = 1270 and starts 50 before that. OffCentrePivot has its
// pivot point at x 640 + 100 = 740 with a quarter of the width 80 to the left, so it starts at
// 720; three quarters of the height 40 lie below y 360, so its bottom is at 330.
INSTANTIATE_TEST_SUITE_P(Cases, AnchoredLayout,
                         ::testing::Values(LayoutCase{"BottomLeftFixed",
                                                      {0, 0},
                                                      {0, 0},
                                                      {0, 0},
                                                      {10, 20},
                                                      {100, 50},
                                                      {{10, 20}, {110, 70}},
                                                      {{20, 40}, {220, 140}}},
                                           LayoutCase{"CentredFixed",
                                                      {0.5f, 0.5f},
                                                      {0.5f, 0.5f},
                                                      {0.5f, 0.5f},
                                                      {0, 0},
                                                      {200, 100},
                                                      {{540, 310}, {740, 410}},
                                                      {{1080, 620}, {1480, 820}}},
                                           LayoutCase{"TopRightPivotCorner",
                                                      {1, 1},
                                                      {1, 1},
                                                      {1, 1},
                                                      {-10, -10},
                                                      {50, 50},
                                                      {{1220, 660}, {1270, 710}},
                                                      {{2440, 1320}, {2540, 1420}}},
                                           LayoutCase{"StretchedWithInsets",
                                                      {0, 0},
                                                      {1, 1},
                                                      {0.5f, 0.5f},
                                                      {0, 0},
                                                      {-20, -40},
                                                      {{10, 20}, {1270, 700}},
                                                      {{20, 40}, {2540, 1400}}},
                                           LayoutCase{"BottomBarStretchedAcross",
                                                      {0, 0},
                                                      {1, 0},
                                                      {0.5f, 0},
                                                      {0, 5},
                                                      {0, 60},
                                                      {{0, 5}, {1280, 65}},
                                                      {{0, 10}, {2560, 130}}},
                                           LayoutCase{"OffCentrePivot",
                                                      {0.5f, 0.5f},
                                                      {0.5f, 0.5f},
                                                      {0.25f, 0.75f},
                                                      {100, 0},
                                                      {80, 40},
                                                      {{720, 330}, {800, 370}},
                                                      {{1440, 660}, {1600, 740}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiFixture, WideScreenKeepsHeightScaleAndWidensTheCanvas) {
    SceneObject& root = canvas();
    SceneObject& right = element(root, "right", {1, 0.5f}, {-10, 0}, {100, 100});
    right.getComponent<UiRect>()->pivot = {1, 0.5f};
    screen(1920, 720);
    // Scale 1 (by height): the canvas is 1920 units wide and the element hugs its right side.
    EXPECT_FLOAT_EQ(root.getComponent<Canvas>()->scaleFactor(), 1.0f);
    expectBox(right.getComponent<UiRect>()->screenBox(), 1810, 310, 1910, 410);
    // 2160 / 720 = 3, so the gap of 10 becomes 30 pixels and the side of 100 becomes 300.
    // Vertically that is 150 to each side of 1080.
    screen(3840, 2160);
    EXPECT_FLOAT_EQ(root.getComponent<Canvas>()->scaleFactor(), 3.0f);
    expectBox(right.getComponent<UiRect>()->screenBox(), 3840 - 330, 930, 3840 - 30, 1230);
}

TEST_F(UiFixture, MatchingWidthScalesByWidth) {
    SceneObject& root = canvas();
    // 0 scales by width: 2560 / 1280 = 2. By height this window would give 1, so the two modes
    // cannot be confused.
    root.getComponent<Canvas>()->matchWidthOrHeight = 0.0f;
    screen(2560, 720);
    EXPECT_FLOAT_EQ(root.getComponent<Canvas>()->scaleFactor(), 2.0f);
    // A window without width gives scale 1, not 0, which would shrink the canvas to nothing.
    EXPECT_FLOAT_EQ(root.getComponent<Canvas>()->scaleFactorFor(0, 720), 1.0f);
}

TEST_F(UiFixture, ScaleAppliesAboutThePivotAndToChildren) {
    SceneObject& root = canvas();
    SceneObject& p = element(root, "p", {0.5f, 0.5f}, {0, 0}, {200, 200});
    // The unscaled box is 540..740 by 260..460. The z factor of 0 must not affect the flat result.
    p.getComponent<UiRect>()->localScale = {0.5f, 2.0f, 0.0f};
    SceneObject& child = element(p, "c", {0, 0}, {0, 0}, {20, 20});
    screen(1280, 720);
    // Parent: 200x200 about the centre (640, 360) becomes 100 wide and 400 high.
    expectBox(p.getComponent<UiRect>()->screenBox(), 590, 160, 690, 560);
    // Child at the parent's bottom-left corner, scaled the same way.
    expectBox(child.getComponent<UiRect>()->screenBox(), 590, 160, 600, 200);
}

TEST_F(UiFixture, NegativeScaleMirrorsButKeepsAnOrderedBox) {
    SceneObject& root = canvas();
    SceneObject& p = element(root, "p", {0, 0}, {100, 100}, {50, 20});
    // Unmirrored, the box would span x 100..150. The factor -1 swaps its left and right edges, so
    // they must be put back in order for min to stay below max.
    p.getComponent<UiRect>()->localScale = {-1.0f, 1.0f, 1.0f};
    screen(1280, 720);
    // Pivot at the bottom-left corner (100, 100): mirrored to the left of it.
    expectBox(p.getComponent<UiRect>()->screenBox(), 50, 100, 100, 120);
}

TEST_F(UiFixture, ObjectsWithoutRectFillTheirParentAndNestedRectsFollow) {
    SceneObject& root = canvas();
    SceneObject& p = element(root, "p", {0, 0}, {100, 100}, {300, 200});
    // Without a UiRect it takes over its parent's box, 100..400 by 100..300, and passes it on as
    // the box that "inner" is anchored in.
    SceneObject& plain = scene().createObject("plain", &p);
    UiImage& img = plain.addComponent<UiImage>();
    SceneObject& inner = element(plain, "inner", {1, 1}, {0, 0}, {10, 10});
    screen(1280, 720);
    expectBox(img.screenBox(), 100, 100, 400, 300);
    expectBox(inner.getComponent<UiRect>()->screenBox(), 390, 290, 400, 300);
}

TEST_F(UiFixture, InactiveObjectsAndDisabledCanvasesAreNotLaidOut) {
    SceneObject& root = canvas();
    SceneObject& a = element(root, "a", {0, 0}, {0, 0}, {10, 10});
    UiImage& img = a.addComponent<UiImage>();
    screen(1280, 720);
    EXPECT_TRUE(img.laidOut());
    // Changes to the active or enabled state are followed by a layout before the result is read.
    // The rectangle loses its laid-out state along with the image.
    a.setActive(false);
    ui().layout();
    EXPECT_FALSE(img.laidOut());
    EXPECT_FALSE(a.getComponent<UiRect>()->laidOut());
    a.setActive(true);
    root.getComponent<Canvas>()->setEnabled(false);
    ui().layout();
    EXPECT_FALSE(img.laidOut());
    root.getComponent<Canvas>()->setEnabled(true);
    ui().layout();
    EXPECT_TRUE(img.laidOut());
}

// A canvas inside another is laid out as part of it: switched off, it hides only its own
// subtree, and the outer canvas's groups reach into it.
TEST_F(UiFixture, ANestedCanvasSwitchedOffHidesOnlyItsSubtree) {
    SceneObject& root = canvas();
    root.addComponent<UiGroup>().alpha = 0.5f;
    SceneObject& outer = element(root, "outer", {0, 0}, {0, 0}, {10, 10});
    UiImage& outerImg = outer.addComponent<UiImage>();
    SceneObject& inner = element(root, "inner", {1, 1}, {0, 0}, {20, 20});
    Canvas& innerCanvas = inner.addComponent<Canvas>();
    SceneObject& leaf = element(inner, "leaf", {0, 0}, {0, 0}, {5, 5});
    UiImage& leafImg = leaf.addComponent<UiImage>();
    // Its alpha of 0 would hide the leaf if a disabled group still counted; only the outer
    // canvas's 0.5 may reach it.
    UiGroup& off = leaf.addComponent<UiGroup>();
    off.alpha = 0.0f;
    off.setEnabled(false);
    screen(1280, 720);
    EXPECT_TRUE(leafImg.laidOut());
    EXPECT_FLOAT_EQ(leafImg.groupAlpha(), 0.5f);  // the switched-off group does not count
    // The inner canvas is placed like a plain rectangle at the top right: 1280 - 20 = 1260 and 720
    // - 20 = 700, and the leaf sits in its bottom-left corner.
    EXPECT_EQ(leafImg.screenBox().min, (Vec2{1260, 700}));
    innerCanvas.setEnabled(false);
    ui().layout();
    EXPECT_FALSE(leafImg.laidOut());
    EXPECT_TRUE(outerImg.laidOut());
}

TEST_F(UiFixture, ElementsOutsideAnyCanvasAreNeverLaidOut) {
    // It has a rectangle and an image but no canvas above it, so there is no box to place it in.
    SceneObject& loose = scene().createObject("loose");
    loose.addComponent<UiRect>();
    UiImage& img = loose.addComponent<UiImage>();
    screen(1280, 720);
    EXPECT_FALSE(img.laidOut());
    EXPECT_EQ(ui().elementAt({640, 360}), nullptr);
}

TEST_F(UiFixture, CanvasesDrawInSortOrderWithWorldCanvasesFirst) {
    // Created before the lower canvas, so creation order cannot be what sorts them.
    SceneObject& top = canvas("top", 5);
    UiImage& a = panel(top, "a").addComponent<UiImage>();
    SceneObject& bottom = canvas("bottom", -1);
    UiImage& b = panel(bottom, "b").addComponent<UiImage>();
    // The highest sort order of the three, yet world mode puts it first; the number does not lift
    // it above screen canvases.
    SceneObject& world = canvas("world", 100);
    world.getComponent<Canvas>()->mode = CanvasMode::World;
    UiImage& w = world.addComponent<UiImage>();
    ui().setWorldProjection([](const Vec3& p, Vec2& out) {
        out = {p.x * 10 + 640, p.y * 10 + 360};
        return true;
    });
    screen(1280, 720);
    ASSERT_EQ(ui().elements().size(), 3u);
    EXPECT_EQ(ui().elements()[0].get(), &w);
    EXPECT_EQ(ui().elements()[1].get(), &b);
    EXPECT_EQ(ui().elements()[2].get(), &a);
}

TEST_F(UiFixture, WorldCanvasFollowsItsObjectThroughTheProjection) {
    SceneObject& world = canvas("world");
    world.getComponent<Canvas>()->mode = CanvasMode::World;
    UiRect& size = world.addComponent<UiRect>();
    size.sizeDelta = {2, 1};  // metres
    SceneObject& bar = panel(world, "bar");
    UiImage& img = bar.addComponent<UiImage>();
    world.setPosition({3, 4, 0});
    screen(1280, 720);
    EXPECT_FALSE(img.visible()) << "no projection: laid out but not drawn";
    // Without a projection it has no place on the screen, so it cannot be hit either.
    EXPECT_EQ(ui().elementAt({640, 360}), nullptr);

    // 10 pixels per metre, origin at the screen centre.
    ui().setWorldProjection([](const Vec3& p, Vec2& out) {
        out = {p.x * 10 + 640, p.y * 10 + 360};
        return true;
    });
    ui().layout();
    ASSERT_TRUE(img.visible());
    // Centred on (3, 4), the 2x1 canvas spans x 2..4 and y 3.5..4.5, so its lower corner lands at
    // 2 * 10 + 640 = 660 and 3.5 * 10 + 360 = 395.
    expectBox(img.screenBox(), 660, 395, 680, 405);
    EXPECT_EQ(ui().elementAt({670, 400}), &img);

    // Seen from close up (1,000 pixels a metre), a limit of 1/72 of the screen height per
    // metre keeps it at 10 pixels a metre, shrunk about the object's origin (690, 400).
    world.getComponent<Canvas>()->maxUnitOnScreen = 10.0f / 720.0f;
    ui().setWorldProjection([](const Vec3& p, Vec2& out) {
        out = {(p.x - 3) * 1000 + 690, (p.y - 4) * 1000 + 400};
        return true;
    });
    ui().layout();
    // Unlimited, the canvas would measure 2000x1000 pixels. The limit allows 10 / 720 * 720 = 10
    // pixels a metre, so it is 20x10 about (690, 400).
    expectBox(img.screenBox(), 680, 395, 700, 405);
}

}  // namespace
}  // namespace vl::test
