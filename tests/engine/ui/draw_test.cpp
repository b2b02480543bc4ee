// What the interface draws (through a recording painter) and what it reports headless.
#include <gtest/gtest.h>

#include <map>

#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_input_field.h"
#include "engine/ui/ui_scroll_view.h"
#include "tests/engine/ui/ui_test_util.h"

namespace vl::test {
namespace {

// Draws small scenes and single sprites through a RecordingPainter and checks the calls it
// collected: their kind, colour, box and clipping. Calls pile up in the painter, so one that is
// used again has to be empty before the next draw. The time handed to ui().draw() matters to the
// caret test. The last test draws nothing: widgets write their state into a MapWriter, which is
// then read by field name.
void expectColor(const Color& c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.r, r, 1e-5f);
    EXPECT_NEAR(c.g, g, 1e-5f);
    EXPECT_NEAR(c.b, b, 1e-5f);
    EXPECT_NEAR(c.a, a, 1e-5f);
}

// The drawn colour is the image's own colour multiplied, channel by channel, by the colour of the
// button's state. Pressed, red becomes 0.5 * 0.5 = 0.25 and green 1 * 0.5 = 0.5.
TEST_F(UiFixture, ButtonTintsItsImageByState) {
    SceneObject& root = canvas();
    SceneObject& b = element(root, "b", {0, 0}, {0, 0}, {100, 50});
    UiImage& img = b.addComponent<UiImage>();
    img.color = {0.5f, 1.0f, 1.0f, 1.0f};
    UiButton& button = b.addComponent<UiButton>();
    button.colors.neutral = {1, 1, 1, 1};
    button.colors.pressed = {0.5f, 0.5f, 0.5f, 1};
    button.colors.disabled = {1, 1, 1, 0.25f};

    RecordingPainter p;
    ui().draw(p, 0.0);
    ASSERT_NE(p.find("rect"), nullptr);
    expectColor(p.find("rect")->color, 0.5f, 1, 1, 1);

    press({50, 25});
    p.calls.clear();
    ui().draw(p, 0.0);
    expectColor(p.find("rect")->color, 0.25f, 0.5f, 0.5f, 1);
    release({50, 25});

    // The pointer is already up, so the disabled colour acts alone: alpha drops to 1 * 0.25 and
    // red stays 0.5.
    button.interactable = false;
    p.calls.clear();
    ui().draw(p, 0.0);
    expectColor(p.find("rect")->color, 0.5f, 1, 1, 0.25f);
}

TEST_F(UiFixture, GroupAlphaFadesTheSubtreeAndZeroDrawsNothing) {
    SceneObject& root = canvas();
    SceneObject& g = panel(root, "group");
    UiGroup& group = g.addComponent<UiGroup>();
    group.alpha = 0.5f;
    SceneObject& t = element(g, "t", {0, 0}, {0, 0}, {200, 40});
    UiText& text = t.addComponent<UiText>();
    text.text = "Best time 12.5";
    text.color = {1, 1, 1, 0.8f};
    text.fontSize = 20;

    // Twice 1280x720 gives scale 2, so the 200x40 box becomes 400x80 pixels. The text's alpha is
    // its own times the group's: 0.8 * 0.5 = 0.4.
    screen(2560, 1440);
    RecordingPainter p;
    ui().draw(p, 0.0);
    const auto* call = p.find("text", "Best time 12.5");
    ASSERT_NE(call, nullptr);
    expectColor(call->color, 1, 1, 1, 0.4f);
    EXPECT_FLOAT_EQ(call->size, 40.0f) << "font size in canvas units scales with the screen";
    expectBox(call->box, 0, 0, 400, 80);

    // At zero the subtree is skipped outright; not even a call with alpha 0 is recorded.
    group.alpha = 0.0f;
    p.calls.clear();
    ui().draw(p, 0.0);
    EXPECT_TRUE(p.calls.empty());
}

TEST_F(UiFixture, ShapesAndSpritesDrawInsideTheirBox) {
    SceneObject& root = canvas();
    // kind names the painter call the shape must produce. Sprites are themselves built from
    // painter calls, so "pause" is looked up as a rect and "jump" as a convex.
    struct ShapeCase {
        UiShape shape;
        const char* sprite;
        const char* kind;
    };
    const ShapeCase cases[] = {
        {UiShape::Rectangle, "", "rect"},   {UiShape::RoundedRectangle, "", "rect"},
        {UiShape::Circle, "", "circle"},    {UiShape::Ring, "", "ring"},
        {UiShape::Sprite, "pause", "rect"}, {UiShape::Sprite, "jump", "convex"}};
    for (const ShapeCase& c : cases) {
        SceneObject& o = element(root, "shape", {0, 0}, {100, 100}, {80, 40});
        UiImage& img = o.addComponent<UiImage>();
        img.shape = c.shape;
        img.sprite = c.sprite;
        RecordingPainter p;
        ui().draw(p, 0.0);
        const auto* call = p.find(c.kind);
        ASSERT_NE(call, nullptr) << shapeName(c.shape) << " " << c.sprite;
        const float eps = 1.0f;  // anti-aliasing pads nothing here; ring strokes straddle
        EXPECT_GE(call->box.min.x, 100 - eps);
        EXPECT_LE(call->box.max.x, 180 + eps);
        EXPECT_GE(call->box.min.y, 100 - eps);
        EXPECT_LE(call->box.max.y, 140 + eps);
        // Removed at once, or the next case's painter would record this shape as well and could
        // find the wrong call.
        scene().destroyImmediate(o);
    }
}

TEST_F(UiFixture, EveryListedSpriteDrawsAndUnknownOnesFallBackToARectangle) {
    for (std::string_view name : spriteNames()) {
        RecordingPainter p;
        EXPECT_TRUE(drawSprite(p, name, {{0, 0}, {10, 10}}, {1, 1, 1, 1})) << name;
        EXPECT_FALSE(p.calls.empty()) << name;
    }
    RecordingPainter p;
    // drawSprite() refuses an unknown name with false and draws nothing; the rectangle checked
    // further down is the image's own fallback.
    EXPECT_FALSE(drawSprite(p, "no such sprite", {{0, 0}, {10, 10}}, {1, 1, 1, 1}));
    EXPECT_TRUE(p.calls.empty());

    SceneObject& root = canvas();
    UiImage& img = element(root, "i", {0, 0}, {0, 0}, {10, 10}).addComponent<UiImage>();
    img.shape = UiShape::Sprite;
    img.sprite = "missing";
    // p is still empty, as just checked, so a rect found now can only come from the image.
    ui().draw(p, 0.0);
    EXPECT_NE(p.find("rect"), nullptr);
}

// The vignette covers the whole box (not a centred square): strongest at the edges, fading
// inwards, and leaving the middle untouched.
TEST_F(UiFixture, TheVignetteFadesFromTheEdgesAndKeepsTheMiddleClear) {
    RecordingPainter p;
    const Box2 screen{{0, 0}, {1280, 720}};
    ASSERT_TRUE(drawSprite(p, "vignette", screen, {1, 0, 0, 0.8f}));
    // The loop below would pass on an empty list, and calls.front() needs at least one entry.
    ASSERT_GT(p.calls.size(), 8u);
    float lastAlpha = 1.0f;
    for (const auto& c : p.calls) {
        EXPECT_EQ(c.kind, "strokeRect");
        EXPECT_LE(c.color.a, lastAlpha + 1e-6f) << "fades inwards";
        lastAlpha = c.color.a;
        EXPECT_GE(c.box.min.x, 0.0f);
        EXPECT_LE(c.box.max.x, 1280.0f);
        // No frame reaches further in than 40 % of the short side: the middle stays clear.
        EXPECT_LT(c.box.min.x + c.size * 0.5f, 0.4f * 720.0f);
        EXPECT_LT(c.box.min.y + c.size * 0.5f, 0.4f * 720.0f);
    }
    EXPECT_FLOAT_EQ(p.calls.front().color.a, 0.8f);
    EXPECT_FLOAT_EQ(p.calls.front().box.min.x, p.calls.front().size * 0.5f) << "from the edge";
    RecordingPainter none;
    drawSprite(none, "vignette", screen, {1, 0, 0, 0.0f});
    EXPECT_TRUE(none.calls.empty()) << "nothing drawn at full health";
}

TEST_F(UiFixture, ScrollContentIsClippedToTheViewport) {
    SceneObject& root = canvas();
    SceneObject& view = element(root, "view", {0, 0}, {10, 10}, {100, 100});
    UiScrollView& sv = view.addComponent<UiScrollView>();
    SceneObject& content = element(view, "content", {0, 1}, {0, 0}, {100, 300});
    // Hung from its top edge, the 300 high content runs from the viewport's top at 110 down to
    // -190, past the bottom at 10, so there is something to clip.
    content.getComponent<UiRect>()->pivot = {0, 1};
    sv.content = content.getComponent<UiRect>();
    content.addComponent<UiImage>();
    UiImage& after = element(root, "after", {1, 1}, {0, 0}, {10, 10}).addComponent<UiImage>();
    after.color = {1, 0, 0, 1};
    RecordingPainter p;
    ui().draw(p, 0.0);
    // One call for the content's image and one for the later sibling; the view has no image of its
    // own.
    ASSERT_EQ(p.calls.size(), 2u);
    EXPECT_TRUE(p.calls[0].clipped);
    expectBox(p.clip, 10, 10, 110, 110);
    EXPECT_FALSE(p.calls[1].clipped) << "the clip ends with the scroll view's subtree";
}

TEST_F(UiFixture, FocusedFieldDrawsABlinkingCaretAfterTheText) {
    SceneObject& root = canvas();
    UiInputField& f = element(root, "f", {0, 0}, {0, 0}, {300, 40}).addComponent<UiInputField>();
    f.fontSize = 20;
    f.placeholder = "Level name";
    RecordingPainter p;
    ui().draw(p, 0.0);
    EXPECT_NE(p.find("text", "Level name"), nullptr);
    EXPECT_EQ(p.find("line"), nullptr);

    f.focus();
    f.insertText("Ramp");
    p.calls.clear();
    // The time is in seconds: the caret shows at 0.25, in the first half of the second, and is
    // gone at 0.75.
    ui().draw(p, 0.25);
    ASSERT_NE(p.find("text", "Ramp"), nullptr);
    const auto* caret = p.find("line");
    ASSERT_NE(caret, nullptr);
    // Padding 8 + four characters of the recording painter's width (10 each).
    EXPECT_NEAR(caret->box.min.x, 48.0f, 1e-3f);
    p.calls.clear();
    ui().draw(p, 0.75);
    EXPECT_EQ(p.find("line"), nullptr) << "off half of each second";
}

// The list leaves the usual canvas order: its own canvas has sort order 0 and the cover's has 10,
// yet the last call recorded is the list's last option.
TEST_F(UiFixture, OpenDropdownListIsDrawnOverEverything) {
    SceneObject& root = canvas("low", 0);
    UiDropdown& d = element(root, "d", {0, 0}, {0, 300}, {200, 30}).addComponent<UiDropdown>();
    d.options = {"Yes", "No"};
    SceneObject& high = canvas("high", 10);
    panel(high, "cover").addComponent<UiImage>().raycastTarget = false;
    ui().layout();
    d.show();
    RecordingPainter p;
    ui().draw(p, 0.0);
    ASSERT_GE(p.calls.size(), 4u);
    EXPECT_EQ(p.calls.back().text, "No");
}

// --- Reports ---

class MapWriter : public FieldWriter {
  public:
    std::map<std::string, FieldValue> fields;
    void write(std::string_view name, FieldValue value) override {
        // The name is only a view, so it is copied into a string that the map owns. A name written
        // twice keeps its last value.
        fields[std::string(name)] = std::move(value);
    }
};

// Reporting needs neither a layout nor a painter. A missing field makes at() throw and a value of
// another type makes std::get throw, so either one fails the test.
TEST_F(UiFixture, WidgetsReportTheirTextsValuesAndColours) {
    SceneObject& root = canvas();
    SceneObject& o = element(root, "o", {0, 0}, {0, 0}, {100, 30});
    UiText& t = o.addComponent<UiText>();
    t.text = "Enemies left: 3";
    t.color = {1, 0, 0, 0.5f};
    MapWriter w;
    t.reportFields(w);
    EXPECT_EQ(std::get<std::string>(w.fields.at("text")), "Enemies left: 3");
    EXPECT_EQ(std::get<Color>(w.fields.at("color")), Color(1, 0, 0, 0.5f));

    UiImage& img = o.addComponent<UiImage>();
    img.color = {0.2f, 0.4f, 0.6f, 0.3f};
    // A fresh writer, because text and image both report "color" and would overwrite each other in
    // one map.
    MapWriter wi;
    img.reportFields(wi);
    EXPECT_EQ(std::get<Color>(wi.fields.at("color")), Color(0.2f, 0.4f, 0.6f, 0.3f));

    UiInputField& f = o.addComponent<UiInputField>();
    f.setText("abc");
    MapWriter wf;
    f.reportFields(wf);
    EXPECT_EQ(std::get<std::string>(wf.fields.at("text")), "abc");

    UiDropdown& d = o.addComponent<UiDropdown>();
    d.options = {"Low", "High"};
    d.setValue(1);
    MapWriter wd;
    d.reportFields(wd);
    EXPECT_EQ(std::get<std::string>(wd.fields.at("caption")), "High");
}

}  // namespace
}  // namespace vl::test
