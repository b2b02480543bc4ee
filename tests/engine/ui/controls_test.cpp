// Buttons, sliders, toggles, dropdowns, input fields and scroll views, operated by pointer,
// keyboard and code.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_input_field.h"
#include "engine/ui/ui_scroll_view.h"
#include "tests/engine/ui/ui_test_util.h"

namespace vl::test {
namespace {

// --- Callback lists ---

TEST(UiCallbacks, RunInOrderAndSurviveChangesWhileRunning) {
    UiCallbacks<int> list;
    std::vector<std::string> log;
    // Captured by reference, because the callback needs its own id and add returns that only after
    // the lambda has been made.
    int second = 0;
    list.add([&](int v) { log.push_back("a" + std::to_string(v)); });
    second = list.add([&](int v) {
        log.push_back("b" + std::to_string(v));
        list.remove(second);                                               // removes itself
        list.add([&](int w) { log.push_back("c" + std::to_string(w)); });  // runs next time
    });
    // The first call runs a and b; b removes itself and adds c, which has to wait. The second call
    // therefore runs a and c, which gives a1, b1, a2, c2 and leaves two entries.
    list.invoke(1);
    list.invoke(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a2", "c2"}));
    EXPECT_EQ(list.size(), 2u);
    list.clear();
    EXPECT_TRUE(list.empty());
}

class ControlFixture : public UiFixture {
  protected:
    template <class T>
    T& control(const std::string& name, Vec2 pos, Vec2 size) {
        // The canvas is made on first use and shared by all controls of a test, so they compete
        // for the same pointer events.
        if (!root_) root_ = &canvas();
        SceneObject& o = element(*root_, name, {0, 0}, pos, size);
        return o.addComponent<T>();
    }
    SceneObject* root_ = nullptr;
};

// A test component with a named operation, as scene data binds controls.
class Receiver : public Component {
    VL_COMPONENT(Receiver)
  public:
    std::vector<OperationArg> got;
    void onCreate() override {
        // Makes the method reachable by the name that addOperation is given, so both spellings
        // must match.
        bindOperation("Take", [this](const OperationArg& a) { got.push_back(a); });
    }
};

TEST_F(ControlFixture, ButtonCallsOperationsOfLiveComponentsOnly) {
    UiButton& b = control<UiButton>("b", {0, 0}, {100, 100});
    SceneObject& target = scene().createObject("target");
    Receiver& r = target.addComponent<Receiver>();
    b.onClick.addOperation(r, "Take");
    EXPECT_TRUE(b.click());
    ASSERT_EQ(r.got.size(), 1u);
    // The reference r dangles from here on, so the test may only look at the button.
    scene().destroyImmediate(target);
    EXPECT_TRUE(b.click()) << "a destroyed target is skipped, not called";
}

TEST_F(ControlFixture, ToggleAndSliderOperationsReceiveTheNewValue) {
    UiToggle& t = control<UiToggle>("t", {0, 0}, {30, 30});
    UiSlider& s = control<UiSlider>("s", {0, 100}, {200, 20});
    Receiver& r = scene().createObject("target").addComponent<Receiver>();
    t.onValueChanged.addOperation(r, "Take");
    s.onValueChanged.addOperation(r, "Take");
    t.setIsOn(true);
    s.setValue(0.25f);
    ASSERT_EQ(r.got.size(), 2u);
    // A toggle passes its state as an int, 1 for on, and a slider passes a float. std::get throws
    // if the argument holds another type, so this checks the type as well.
    EXPECT_EQ(std::get<int>(r.got[0]), 1);
    EXPECT_FLOAT_EQ(std::get<float>(r.got[1]), 0.25f);
}

// --- Slider ---

struct SliderCase {
    const char* name;
    float min, max;
    bool whole;
    float set;
    float expected;
};

// ControlFixture already brings the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring that base in a second time.
class SliderValues : public ControlFixture, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(SliderValues, ClampsAndRounds) {
    const SliderCase& c = GetParam();
    UiSlider& s = control<UiSlider>("s", {0, 0}, {200, 20});
    s.setMaxValue(c.max);
    s.setMinValue(c.min);
    s.setWholeNumbers(c.whole);
    s.setValue(c.set);
    EXPECT_FLOAT_EQ(s.value(), c.expected);
}

// 2.5 becomes 3, where rounding half to even would give 2. With swapped bounds the larger one
// still acts as the upper limit, so 20 ends at 10. Infinity is clamped like any large number,
// unlike NaN, which the next test shows being refused.
INSTANTIATE_TEST_SUITE_P(Cases, SliderValues,
                         ::testing::Values(SliderCase{"Inside", 0, 100, false, 42.5f, 42.5f},
                                           SliderCase{"AboveMax", 0, 100, false, 250, 100},
                                           SliderCase{"BelowMin", 0, 100, false, -3, 0},
                                           SliderCase{"WholeRoundsHalfAway", 0, 10, true, 2.5f, 3},
                                           SliderCase{"WholeRoundsDown", 0, 10, true, 7.4f, 7},
                                           SliderCase{"WholeClampsFirst", 0, 10, true, 99.7f, 10},
                                           SliderCase{"NegativeRange", -5, -1, false, 0, -1},
                                           SliderCase{"SwappedBounds", 10, 0, false, 20, 10},
                                           SliderCase{"Infinity", 0, 1, false, INFINITY, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlFixture, SliderNotifiesOnlyOnChangeAndRefusesNaN) {
    UiSlider& s = control<UiSlider>("s", {0, 0}, {200, 20});
    s.setMaxValue(100);
    std::vector<float> seen;
    s.onValueChanged.add([&](float v) { seen.push_back(v); });
    s.setValue(50);
    s.setValue(50);
    s.setValue(std::nanf(""));
    s.setValueWithoutNotify(10);
    s.setMaxValue(5);  // re-clamps 10 to 5 and says so
    // Only two calls come through: the first 50 and the 5 from the lowered maximum. The repeated
    // 50 is no change, NaN is refused, and 10 was set silently.
    EXPECT_EQ(seen, (std::vector<float>{50, 5}));
    EXPECT_FLOAT_EQ(s.value(), 5);
}

TEST_F(ControlFixture, SliderFollowsAPointerDrag) {
    UiSlider& s = control<UiSlider>("s", {100, 100}, {200, 20});
    s.setMaxValue(10);
    s.setWholeNumbers(true);
    ui().layout();
    // The bar runs from x = 100 to 300, so 150 is (150 - 100) / 200 = 0.25 of the way, or 2.5 of
    // 10, which rounds to 3.
    press({150, 110});
    EXPECT_FLOAT_EQ(s.value(), 3);  // a quarter of the way, rounded
    // Only x counts during a drag: (280 - 100) / 200 = 0.9 gives 9, although y is far above the
    // bar.
    ui().onPointer(0, {280, 300}, PointerPhase::Move);
    EXPECT_FLOAT_EQ(s.value(), 9);  // drags keep going off the bar
    ui().onPointer(0, {900, 110}, PointerPhase::Move);
    release({900, 110});
    EXPECT_FLOAT_EQ(s.value(), 10);
}

// --- Toggle ---

TEST_F(ControlFixture, ToggleFlipsOnClickAndCallsBack) {
    UiToggle& t = control<UiToggle>("t", {0, 0}, {40, 40});
    std::vector<bool> seen;
    t.onValueChanged.add([&](bool on) { seen.push_back(on); });
    ui().layout();
    tap({20, 20});
    tap({20, 20});
    t.setIsOn(false);  // no change, no call
    t.setIsOnWithoutNotify(true);
    // The two taps give true and then false. The later changes add nothing, the first because the
    // toggle is already off and the second because it is silent.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(t.isOn());
    t.interactable = false;
    // A click on a control that is not interactable returns false and leaves the state as it was.
    EXPECT_FALSE(t.click());
    EXPECT_TRUE(t.isOn());
}

// --- Dropdown ---

TEST_F(ControlFixture, DropdownOpensChoosesAndCloses) {
    UiDropdown& d = control<UiDropdown>("d", {100, 400}, {200, 30});
    d.options = {"Low", "Med", "High"};
    std::vector<int> seen;
    d.onValueChanged.add([&](int v) { seen.push_back(v); });
    ui().layout();
    tap({200, 415});
    ASSERT_TRUE(d.expanded());
    EXPECT_EQ(ui().openDropdown(), &d);
    // Options hang below the caption, 30 pixels each.
    expectBox(d.optionBox(2), 100, 310, 300, 340);
    // y = 325 is the middle of the third option's box, which spans 310 to 340.
    tap({200, 325});
    EXPECT_FALSE(d.expanded());
    EXPECT_EQ(d.value(), 2);
    EXPECT_EQ(d.captionText(), "High");

    // A click outside the open list only closes it.
    tap({200, 415});
    ASSERT_TRUE(d.expanded());
    tap({900, 600});
    EXPECT_FALSE(d.expanded());
    EXPECT_EQ(seen, (std::vector<int>{2}));

    // 7 is clamped to 2, which is already chosen, so no callback runs. -1 is clamped to 0, which
    // is a change and is reported.
    d.setValue(7);
    EXPECT_EQ(d.value(), 2) << "clamped to the last option, unchanged";
    d.setValue(-1);
    EXPECT_EQ(d.value(), 0);
    EXPECT_EQ(seen, (std::vector<int>{2, 0}));
}

TEST_F(ControlFixture, DropdownNearTheBottomOpensUpwards) {
    UiDropdown& d = control<UiDropdown>("d", {0, 10}, {200, 30});
    d.options = {"a", "b"};
    ui().layout();
    d.show();
    // The caption covers y = 10 to 40, so two rows of 30 below it would end at -50. The list sits
    // on top of the caption instead, from 40 to 100, still with the first option uppermost.
    expectBox(d.optionBox(0), 0, 70, 200, 100);
    expectBox(d.optionBox(1), 0, 40, 200, 70);
    d.object().setActive(false);
    EXPECT_FALSE(d.expanded()) << "hiding the dropdown closes its list";
}

// --- Input field ---

TEST_F(ControlFixture, InputFieldCutsAtTheCharacterLimitCountingCharacters) {
    UiInputField& f = control<UiInputField>("f", {0, 0}, {300, 40});
    f.setCharacterLimit(4);
    f.focus();
    EXPECT_EQ(f.insertText("ab"), 2);
    // insertText returns how many characters went in. Two of the four places are taken, so two é
    // fit, which is four bytes; counting bytes would have allowed one.
    EXPECT_EQ(f.insertText("\xC3\xA9\xC3\xA9\xC3\xA9"), 2);  // three é, two fit
    EXPECT_EQ(f.text(), "ab\xC3\xA9\xC3\xA9");
    EXPECT_EQ(f.length(), 4);
    EXPECT_EQ(f.insertText("z"), 0);
    // Lowering the limit also cuts text that is already there, and a limit of 0 means none, as the
    // 30 characters below show.
    f.setCharacterLimit(2);
    EXPECT_EQ(f.text(), "ab");
    f.setCharacterLimit(0);
    f.setText("a much longer name than before");
    EXPECT_EQ(f.length(), 30);
}

struct ContentCase {
    const char* name;
    ContentType type;
    const char* typed;
    const char* expected;
};

class ContentTypes : public ControlFixture, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ContentTypes, FilterWhatIsTyped) {
    const ContentCase& c = GetParam();
    UiInputField& f = control<UiInputField>("f", {0, 0}, {300, 40});
    f.setContentType(c.type);
    f.focus();
    // One character at a time, as key presses arrive.
    std::string typed = c.typed;
    // Steps through single bytes, so the typed texts in the table must stay plain ASCII; a longer
    // character would arrive in pieces.
    for (std::size_t i = 0; i < typed.size(); ++i) f.insertText(typed.substr(i, 1));
    EXPECT_EQ(f.text(), c.expected);
}

// The filters depend on what is already in the field: a minus is taken only at the start, so
// "-12-3.4a" gives "-1234", and a decimal takes just one point, so "-1.2.3x" gives "-1.23". Name
// fixes the case word by word, and an apostrophe does not start a new word: "o'neil2" becomes
// "O'neil".
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTypes,
    ::testing::Values(ContentCase{"Standard", ContentType::Standard, "Hi there!\t", "Hi there!"},
                      ContentCase{"Integer", ContentType::IntegerNumber, "-12-3.4a", "-1234"},
                      ContentCase{"Decimal", ContentType::DecimalNumber, "-1.2.3x", "-1.23"},
                      ContentCase{"Alphanumeric", ContentType::Alphanumeric, "ab_C 9!", "abC9"},
                      ContentCase{"Name", ContentType::Name, "mARY o'neil2", "Mary O'neil"},
                      ContentCase{"Pin", ContentType::Pin, "12a34", "1234"},
                      ContentCase{"Password", ContentType::Password, "pa ss", "pa ss"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlFixture, PasswordsShowAsterisks) {
    UiInputField& f = control<UiInputField>("f", {0, 0}, {300, 40});
    f.setContentType(ContentType::Pin);
    f.setText("4821");
    // Only the displayed text is masked; text() still returns what was entered.
    EXPECT_EQ(f.displayText(), "****");
    EXPECT_EQ(f.text(), "4821");
}

TEST_F(ControlFixture, EditingKeysMoveTheCaretAndEndTheEdit) {
    UiInputField& f = control<UiInputField>("f", {0, 0}, {300, 40});
    std::vector<std::string> ended;
    f.onEndEdit.add([&](const std::string& t) { ended.push_back(t); });
    f.setText("cat");
    ui().layout();
    tap({150, 20});
    ASSERT_TRUE(f.focused());
    EXPECT_TRUE(ui().wantsTextInput());
    // The tap left the caret at the end of "cat". Left and Backspace make it "ct", typing gives
    // "coat", Home and Delete leave "oat", and the b makes "boat".
    ui().onEditKey(KeyCode::Left);
    ui().onEditKey(KeyCode::Backspace);  // removes the 'a'
    ui().onTextInput("oa");
    ui().onEditKey(KeyCode::Home);
    ui().onEditKey(KeyCode::Delete);
    ui().onTextInput("b");
    EXPECT_EQ(f.text(), "boat");
    ui().onEditKey(KeyCode::Return);
    EXPECT_FALSE(f.focused());
    EXPECT_FALSE(ui().wantsTextInput());

    // Escape brings back the text the edit started with.
    f.focus();
    ui().onTextInput("s");
    // Escape ends the edit like Return does, so onEndEdit runs here too, with the restored "boat"
    // as its second entry.
    ui().onEditKey(KeyCode::Escape);
    EXPECT_EQ(f.text(), "boat");

    // A press elsewhere ends the edit too.
    f.focus();
    ui().onTextInput("!");
    tap({900, 600});
    EXPECT_FALSE(f.focused());
    EXPECT_EQ(ended, (std::vector<std::string>{"boat", "boat", "boat!"}));
    // Without a focused field, typed text goes nowhere.
    ui().onTextInput("ignored");
    EXPECT_EQ(f.text(), "boat!");
}

TEST_F(ControlFixture, FocusMovesBetweenFields) {
    UiInputField& a = control<UiInputField>("a", {0, 0}, {300, 40});
    UiInputField& b = control<UiInputField>("b", {0, 100}, {300, 40});
    int endedA = 0;
    a.onEndEdit.add([&](const std::string&) { ++endedA; });
    a.focus();
    // Focusing b ends the edit in a first, including its onEndEdit call, so there is one focused
    // field at a time.
    b.focus();
    EXPECT_FALSE(a.focused());
    EXPECT_EQ(endedA, 1);
    EXPECT_EQ(ui().focusedField(), &b);
    b.interactable = false;
    // interactable is a plain field, so clearing it triggers nothing by itself; the focus is
    // dropped during the layout.
    ui().layout();
    EXPECT_EQ(ui().focusedField(), nullptr) << "a field that can no longer react loses focus";
}

// --- Scroll view ---

class ScrollFixture : public ControlFixture {
  protected:
    void SetUp() override {
        ControlFixture::SetUp();
        view_ = &control<UiScrollView>("view", {100, 100}, {200, 300});
        view_->object().addComponent<UiImage>();
        SceneObject& c = element(view_->object(), "content", {0, 1}, {0, 0}, {200, 900});
        // With anchor and pivot both at the top left, anchoredPosition.y is 0 at the top and grows
        // as the content moves up. Content of 900 in a view of 300 leaves 600 to scroll.
        c.getComponent<UiRect>()->pivot = {0, 1};
        content_ = c.getComponent<UiRect>();
        view_->content = content_;
        ui().layout();
    }
    UiScrollView* view_ = nullptr;
    UiRect* content_ = nullptr;
};

TEST_F(ScrollFixture, WheelScrollsWithinTheContentsEnds) {
    EXPECT_FLOAT_EQ(view_->verticalNormalizedPosition(), 1.0f);
    ui().onScroll({200, 250}, -2);  // towards the user: further down
    // Two wheel steps move 60, so one step is 30. A hundred steps would be 3000 but stop at 900 -
    // 300 = 600.
    EXPECT_FLOAT_EQ(content_->anchoredPosition.y, 60);
    ui().onScroll({200, 250}, -100);
    EXPECT_FLOAT_EQ(content_->anchoredPosition.y, 600) << "stops with the bottom at the bottom";
    EXPECT_FLOAT_EQ(view_->verticalNormalizedPosition(), 0.0f);
    ui().onScroll({200, 250}, 100);
    EXPECT_FLOAT_EQ(content_->anchoredPosition.y, 0);
    ui().onScroll({900, 250}, -2);
    EXPECT_FLOAT_EQ(content_->anchoredPosition.y, 0) << "the wheel acts where the mouse is";
    view_->setVerticalNormalizedPosition(0.5f);
    // The normalized position runs from 1 at the top to 0 at the bottom, so 0.5 is half of the
    // 600.
    EXPECT_FLOAT_EQ(content_->anchoredPosition.y, 300);
}

TEST_F(ScrollFixture, ShortContentStaysAtTheTopAndCodeMovesAreClamped) {
    content_->sizeDelta = {200, 100};
    content_->anchoredPosition = {0, -50};  // a builder leaving it misplaced
    ui().layout();
    // Content shorter than the view has no range to scroll, so the layout pulls the misplaced -50
    // back to 0 and scrollBy cannot move it either.
    EXPECT_FLOAT_EQ(content_->anchoredPosition.y, 0);
    view_->scrollBy({0, 500});
    EXPECT_FLOAT_EQ(content_->anchoredPosition.y, 0);
}

TEST_F(ScrollFixture, DraggingFarEnoughScrollsInsteadOfClicking) {
    SceneObject& entry = element(content_->object(), "entry", {0, 1}, {0, 0}, {200, 50});
    entry.getComponent<UiRect>()->pivot = {0, 1};
    entry.addComponent<UiImage>();
    int clicks = 0;
    entry.addComponent<UiButton>().onClick.add([&] { ++clicks; });
    ui().layout();
    press({200, 380});
    ui().onPointer(0, {200, 382}, PointerPhase::Move);  // a wobble: still a press
    ui().onPointer(0, {200, 480}, PointerPhase::Move);
    release({200, 480});
    EXPECT_EQ(clicks, 0);
    // 98 and not 100: the 2 pixels of the wobble are not made up for, so scrolling counts from 382
    // to 480.
    EXPECT_NEAR(content_->anchoredPosition.y, 98, 1e-3f);
    // The entry went up past the viewport's top, where it cannot be pressed.
    ui().layout();
    // The entry now spans y = 448 to 498 while the view ends at 400, so the tap hits its box but
    // outside the visible part.
    tap(entry.getComponent<UiRect>()->screenBox().center());
    EXPECT_EQ(clicks, 0);
    view_->setVerticalNormalizedPosition(1.0f);
    ui().layout();
    tap(entry.getComponent<UiRect>()->screenBox().center());
    // Back at the top the same entry can be clicked, which shows that the earlier taps failed
    // because of its position and not because the drag broke the button.
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace vl::test
