// What the player sees of the level scene's HUD, played headless on the shipped levels: the
// hint line sits low and small, covers none of the robots, and fades in and out; the song
// banner never covers a panel and is dimmed with the rest of the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "enemies/new_bot_die.h"
#include "engine/audio/audio_source.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "level/level_volumes.h"
#include "settings/song_manager.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

// Shared lookups for the HUD tests. Each helper finds its object again on every call and
// dereferences it unchecked, so call them only after open() has loaded a level.
class HudTest : public test::GameLevelTest {
  protected:
    game::LevelHint& hint() { return *object("HUD/Hint").getComponent<game::LevelHint>(); }
    float hintAlpha() { return object("HUD/Hint").getComponent<UiGroup>()->alpha; }
    Box2 hintBox() { return object("HUD/Hint").getComponent<UiRect>()->screenBox(); }
    UiSystem& ui() { return *UiSystem::of(engine()); }
    float screenHeight() { return static_cast<float>(ui().screenHeight()); }
    float screenWidth() { return static_cast<float>(ui().screenWidth()); }

    // Where an element sits in the draw order of the last layout (-1: not drawn).
    int drawIndex(const UiElement* e) {
        // The list is in draw order, so a higher index is painted over a lower one. It reflects
        // the last layout: after a change, run at least one frame before comparing indices.
        const auto& all = ui().elements();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].get() == e) return static_cast<int>(i);
        return -1;
    }

    // The screen box of a robot standing 2 m tall, as the main camera shows it.
    bool robotOnScreen(const game::NewBotDie& r, Box2& box) {
        // Projects the eight corners of an upright box, 0.9 m by 2 m by 0.9 m, centred on the
        // robot's position, and takes the screen rectangle around them. The robot's own rotation
        // is ignored. Use the box only when the result is true.
        const Camera* cam = Camera::main(engine().scene());
        if (!cam) return false;
        const Vec3 c = r.object().position();
        bool first = true;
        for (float x : {-0.45f, 0.45f})
            for (float y : {-1.0f, 1.0f})
                for (float z : {-0.45f, 0.45f}) {
                    const Vec3 p = cam->worldToScreenPoint(c + Vec3{x, y, z});
                    // A corner level with or behind the camera has no usable screen position, so
                    // the whole robot is given up rather than measured from the remaining corners.
                    if (p.z <= 0.0f) return false;
                    const Vec2 q{p.x, p.y};
                    // The first corner starts the box as a single point, so whatever the caller's
                    // box held before cannot widen it. Corners at x 300 and then 340 give a box
                    // from 300 to 340.
                    box = first ? Box2{q, q}
                                : Box2{{std::min(box.min.x, q.x), std::min(box.min.y, q.y)},
                                       {std::max(box.max.x, q.x), std::max(box.max.y, q.y)}};
                    first = false;
                }
        return true;
    }
};

TEST_F(HudTest, TheArenaHintSitsLowAndSmallAndCoversNoRobot) {
    open(test::officialLevelIndex("combat_arena.json"));
    session_->runSeconds(test::kLevelIntroSeconds + 1.0f);
    ASSERT_TRUE(hint().showing()) << "the player starts inside the Arena's hint volume";
    EXPECT_EQ(object("HUD/Hint/HintText").getComponent<UiText>()->text,
              "Destroy every robot. They fight back: when one rears up, let go of W, hold A or D "
              "and press Space to dodge.");
    EXPECT_FLOAT_EQ(hintAlpha(), 1.0f);

    const Box2 box = hintBox();
    // Screen y grows upwards from the bottom edge, so the hint's top is what must stay low: on a
    // screen 1080 high, at most 360.
    EXPECT_LE(box.max.y, screenHeight() / 3.0f) << "the hint is in the lower third";
    EXPECT_LE(box.width(), screenWidth() * 0.5f) << "at most half the width";
    EXPECT_LE(box.height(), screenHeight() * 0.1f);

    int seen = 0;
    for (const game::NewBotDie* r : engine().scene().findComponents<game::NewBotDie>()) {
        Box2 robot;
        if (!robotOnScreen(*r, robot)) continue;
        ++seen;
        EXPECT_TRUE(robot.intersect(box).empty())
            << r->object().path() << " is covered: robot y " << robot.min.y << ".." << robot.max.y
            << ", hint y " << box.min.y << ".." << box.max.y;
    }
    // Without this count the loop above would pass when no robot could be projected at all.
    EXPECT_EQ(seen, 3) << "all three robots are in view from the start";
}

TEST_F(HudTest, AHintFadesInWhenThePlayerEntersAndOutWhenTheyLeave) {
    open(test::officialLevelIndex("tutorial.json"));
    // Stops at the first frame that shows the hint, ten at most, so the alpha read next belongs to
    // the start of the fade.
    for (int f = 0; f < 10 && !hint().showing(); ++f) session_->runFrames(1);
    ASSERT_TRUE(hint().showing()) << "the first hint covers the start";
    const float first = hintAlpha();
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, 0.5f) << "the hint does not pop up at full strength";
    session_->runSeconds(0.3f);
    EXPECT_FLOAT_EQ(hintAlpha(), 1.0f) << "and is fully shown within a third of a second";

    const std::string text = object("HUD/Hint/HintText").getComponent<UiText>()->text;
    player().setPosition({4.0f, 1.0f, 30.0f});  // beside the course, in no hint volume
    session_->runSeconds(0.2f);
    // showing() turns false as soon as the player is outside, while the alpha is still on its way
    // down; the two must not be treated as one state.
    EXPECT_FALSE(hint().showing());
    EXPECT_GT(hintAlpha(), 0.2f) << "leaving fades the hint out";
    EXPECT_LT(hintAlpha(), 0.9f);
    // Clearing the text on leaving would blank the line in the middle of its fade.
    EXPECT_EQ(object("HUD/Hint/HintText").getComponent<UiText>()->text, text)
        << "the text stays while it fades";
    // Now 0.6 s after leaving, the fade has to have reached exactly zero.
    session_->runSeconds(0.4f);
    EXPECT_FLOAT_EQ(hintAlpha(), 0.0f);
}

// One way of covering the view with a panel. The plain function pointer is enough because the
// lambdas below capture nothing.
struct PanelCase {
    const char* name;
    const char* panel;  // the panel's dimming root under the HUD
    void (*open)(game::Levelmanager&);
};

// HudTest already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would add a second Test base.
class SongBannerTest : public HudTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(SongBannerTest, TheBannerDrawsUnderThePanelAndItsDim) {
    const PanelCase& c = GetParam();
    open(test::officialLevelIndex("tutorial.json"));
    session_->runSeconds(test::kLevelIntroSeconds + 0.5f);
    game::SongManager* songs = game::SongManager::instance();
    ASSERT_NE(songs, nullptr);

    // The next song starts: its banner slides in.
    songs->source->stop();
    // One second covers both the start of the next song and the banner's slide, so the alpha check
    // below sees it nearly full.
    session_->runSeconds(1.0f);
    SceneObject& banner = object("SongManager/SongBanner");
    ASSERT_GT(banner.getComponent<UiGroup>()->alpha, 0.9f) << "the banner shows";

    c.open(manager());
    session_->runSeconds(0.5f);
    SceneObject& panel = object(std::string("HUD/") + c.panel);
    ASSERT_TRUE(panel.activeInHierarchy());
    // The dim is the image on the panel's root itself. If there were none, the null pointer would
    // match no drawn element and the index check below would stop the test.
    const UiImage* dim = panel.getComponent<UiImage>();
    const UiText* title = object("SongManager/SongBanner/SongName").getComponent<UiText>();
    ASSERT_GT(banner.getComponent<UiGroup>()->alpha, 0.0f) << "the banner is still up";
    const int dimAt = drawIndex(dim);
    ASSERT_GE(dimAt, 0) << "the panel's dim is drawn";
    // An undrawn banner has index -1 and would pass the "less than" check that follows, so it must
    // first be shown to be drawn.
    EXPECT_GE(drawIndex(banner.getComponent<UiImage>()), 0);
    EXPECT_LT(drawIndex(banner.getComponent<UiImage>()), dimAt)
        << "the banner is drawn before the dim, so the dim darkens it";
    EXPECT_LT(drawIndex(title), dimAt);
    // The dim alone is not enough: texts and buttons on the panel must lie over the title too. A
    // panel element that is not drawn has index -1 and fails here.
    for (const UiElement* e : panel.getComponentsInChildren<UiElement>())
        EXPECT_LT(drawIndex(title), drawIndex(e))
            << "the song title is under " << e->object().path();
}

// Losing opens the end panel and pausing the pause panel, so both go through the same checks. The
// case name becomes part of the test's name and must be unique, with letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(Panels, SongBannerTest,
                         ::testing::Values(PanelCase{"EndPanel", "EndPanel",
                                                     [](game::Levelmanager& m) { m.LoseLevel(); }},
                                           PanelCase{
                                               "PausePanel", "PausePanel",
                                               [](game::Levelmanager& m) { m.PauseButton(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
