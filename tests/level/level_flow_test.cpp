// The level scene played headless: the intro and the start frame, the timer, winning, losing,
// best times, pause, and the ways out of a level.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/ui/ui_controls.h"
#include "level/level.h"
#include "level/time_format.h"
#include "tests/level/level_test_util.h"

namespace vl::test {
namespace {

using game::Levelmanager;

// Plays the level scene without a window, advancing frames by hand and reading the results from
// the level manager, the HUD texts and the preference store. Calling start() builds a new session
// on the test's own data folder, so best times stored by one session are still there for the next.
// playIntro() takes a level past its intro, after which a test ends it by moving the player or by
// calling the manager directly. A scene load replaces the manager, so tests fetch it again with
// manager() after a load.
class LevelFlow : public LevelSceneTest {
  protected:
    // Puts the player at the centre of the Tutorial's finish volume. The level ends in the frames
    // that follow, not in this call, so the callers run three frames before they look at
    // LevelFinished.
    void reachFinish() {
        object("Player").setPosition(
            object("OfficialLevels/Tutorial/Volumes/FinishLine").position());
    }
};

TEST_F(LevelFlow, IntroLastsFourSecondsAndTheStartFrameIsSeenOnce) {
    start();
    Levelmanager& m = manager();
    EXPECT_TRUE(m.RunMode);
    EXPECT_FALSE(m.CombatMode);
    EXPECT_TRUE(object("OfficialLevels/Tutorial").activeSelf());
    EXPECT_FALSE(object("OfficialLevels/Momentum").activeSelf());

    // Both values are sampled after each single frame. A larger step could jump over a flag that
    // is up for one frame.
    int startFrames = 0;
    int firstStartFrame = -1;
    for (int f = 1; f <= 300; ++f) {
        frames(1);
        if (f == 1) {
            EXPECT_EQ(text("HUD/IntroBanner/StartingText"), "Reach the Goal");
        }
        if (m.LevelStartOnce) ++startFrames;
        // LevelStart stays true once it is set, so the test against -1 keeps the first frame
        // number and ignores the later ones.
        if (m.LevelStart && firstStartFrame < 0) firstStartFrame = f;
    }
    EXPECT_EQ(startFrames, 1) << "LevelStartOnce is true for exactly one frame";
    // Frame 1 schedules the start 4 s ahead; at 60 fps that is frame 241.
    EXPECT_NEAR(firstStartFrame, 241, 1);
    EXPECT_TRUE(m.LevelStart);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1.0f);
}

TEST_F(LevelFlow, TimerCountsScaledTimeAndStopsForGoodAtTheEnd) {
    start();
    Levelmanager& m = manager();
    frames(120);
    EXPECT_EQ(m.TimeTaken, 0.0f) << "the timer waits for the intro";
    playIntro();
    // playIntro() runs 242 frames and the level starts near frame 241, so the timer may already
    // have counted a little. The test therefore measures a difference, not the total.
    const float before = m.TimeTaken;
    // Sixty frames at 60 fps are one real second; at a scale of 0.5 the timer should gain 0.5 s.
    engine().time().setTimeScale(0.5f);
    frames(60);
    EXPECT_NEAR(m.TimeTaken - before, 0.5f, 0.01f) << "one real second at half speed";
    engine().time().setTimeScale(1.0f);

    // The player walks into the finish line.
    reachFinish();
    frames(3);
    ASSERT_TRUE(m.LevelFinished);
    EXPECT_FALSE(m.LevelLost);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 0.3f);
    // A step of 0.006 s of game time at a scale of 0.3 takes 0.02 s of real time.
    EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime(), 0.006f);
    const float atEnd = m.TimeTaken;
    // Two more real seconds pass and the comparison is exact, so even one extra tick of the timer
    // would fail it.
    frames(120);
    EXPECT_EQ(m.TimeTaken, atEnd);
    // Both ways of ending are called again on a level that has already ended; neither may move the
    // time or the stored best.
    m.LevelFinish();
    m.LoseLevel();
    frames(10);
    EXPECT_EQ(m.TimeTaken, atEnd) << "nothing restarts the timer";
    EXPECT_EQ(prefs().getFloat("BestTimeTutorial"), atEnd);
}

// One row of the best time table: what is stored beforehand, how the level ends, and what must be
// stored afterwards. The same expected value is checked in the store, in BestTime and, formatted,
// on the end panel.
struct BestTimeCase {
    const char* name;
    float stored;  // 0: none
    float taken;
    bool lost;
    float expected;
    // Whether ending the level leaves unsaved changes in the store.
    bool written;
    // GoogleTest finds this overload by argument lookup and prints the case name in a failure
    // instead of the raw bytes of the struct.
    friend void PrintTo(const BestTimeCase& c, std::ostream* os) { *os << c.name; }
};

class BestTimes : public LevelSceneTest, public ::testing::WithParamInterface<BestTimeCase> {};

TEST_P(BestTimes, KeptOnlyWhenFasterAndNeverAfterALoss) {
    const BestTimeCase& c = GetParam();
    std::vector<std::pair<std::string, std::string>> p;
    // A row with 0 passes no key at all, so it covers a player who has never completed the level.
    if (c.stored != 0.0f) p.push_back({"BestTimeTutorial", std::to_string(c.stored)});
    start(p);
    Levelmanager& m = manager();
    playIntro();
    // This must hold before the level ends, or the isDirty() check below could not tell whether
    // the ending itself wrote to the store.
    ASSERT_FALSE(prefs().isDirty()) << "the store was saved at the end of the last frame";
    // No frame runs between here and the checks. A frame could add to TimeTaken, and its save at
    // the end would clear the dirty flag.
    m.TimeTaken = c.taken;
    if (c.lost)
        m.LoseLevel();
    else
        m.LevelFinish();
    EXPECT_TRUE(m.LevelFinished);
    EXPECT_EQ(m.LevelLost, c.lost);
    EXPECT_FLOAT_EQ(prefs().getFloat("BestTimeTutorial"), c.expected);
    EXPECT_FLOAT_EQ(m.BestTime, c.expected);
    EXPECT_EQ(prefs().isDirty(), c.written) << "the store is written only for a new best";
    EXPECT_EQ(text("HUD/EndPanel/Box/BestTimeTaken"),
              "Best Time : " + game::FormatTime(c.expected));
}

// The comparison is strict: 42.5 against a stored 50 replaces it, while 42.5 against 42.5 writes
// nothing. The two losses take 12 s, which would beat a stored 50 if a loss counted. The last
// argument turns the case name into the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Level, BestTimes,
    ::testing::Values(BestTimeCase{"FirstWin", 0.0f, 42.5f, false, 42.5f, true},
                      BestTimeCase{"Faster", 50.0f, 42.5f, false, 42.5f, true},
                      BestTimeCase{"Slower", 30.0f, 42.5f, false, 30.0f, false},
                      BestTimeCase{"Equal", 42.5f, 42.5f, false, 42.5f, false},
                      BestTimeCase{"LossWithNoBest", 0.0f, 12.0f, true, 0.0f, false},
                      BestTimeCase{"LossFasterThanBest", 50.0f, 12.0f, true, 50.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelFlow, EndPanelTellsAWinFromALoss) {
    start();
    Levelmanager& m = manager();
    playIntro();
    // 65.007 s is one minute, five seconds and seven milliseconds, so the leading zeros of the
    // milliseconds are put to the test.
    m.TimeTaken = 65.007f;
    m.LevelFinish();
    seconds(1.0f);
    EXPECT_EQ(text("HUD/EndPanel/Box/FinishText"), "Finish");
    EXPECT_EQ(text("HUD/EndPanel/Box/LevelfinishText"), "Level Complete");
    // Three digits of milliseconds everywhere: "01:05:07" would read as 65.07 s.
    EXPECT_EQ(text("HUD/EndPanel/Box/TimeTakenText"), "Time Taken : 01:05:007");
    EXPECT_EQ(text("HUD/Timer"), "01:05:007") << "the timer stopped at the same time";
    EXPECT_EQ(text("HUD/EndPanel/Box/LevelName"), "Tutorial");
    EXPECT_EQ(text("HUD/EndPanel/Box/LevelCreatorName"), "");
    auto* group = object("HUD/EndPanel").getComponent<UiGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_FLOAT_EQ(group->alpha, 1.0f) << "the panel has faded in";
    EXPECT_TRUE(object("HUD/EndPanel/Box/NextLevel").activeSelf()) << "Momentum follows";

    // The new session reads the same data folder, so the 65.007 s won above is the best time that
    // the failed run must show at the end.
    start();
    playIntro();
    manager().LoseLevel();
    frames(2);
    EXPECT_EQ(text("HUD/EndPanel/Box/FinishText"), "Fail");
    EXPECT_EQ(text("HUD/EndPanel/Box/LevelfinishText"), "Level Failed");
    EXPECT_EQ(text("HUD/EndPanel/Box/TimeTakenText"), "Time Taken : XXXXX");
    EXPECT_EQ(text("HUD/EndPanel/Box/BestTimeTaken"), "Best Time : 01:05:007");
}

// The first ending decides. A LoseLevel() that arrives after the finish must leave the flag, the
// panel text and the stored time as they were.
TEST_F(LevelFlow, FinishingThenLosingKeepsTheWin) {
    start();
    Levelmanager& m = manager();
    playIntro();
    reachFinish();
    frames(3);
    ASSERT_TRUE(m.LevelFinished);
    const float best = prefs().getFloat("BestTimeTutorial");
    m.LoseLevel();
    frames(2);
    EXPECT_FALSE(m.LevelLost);
    EXPECT_EQ(text("HUD/EndPanel/Box/LevelfinishText"), "Level Complete");
    EXPECT_EQ(prefs().getFloat("BestTimeTutorial"), best);
}

TEST_F(LevelFlow, PauseShowsThePanelAndAQuickSecondPauseKeepsIt) {
    start();
    Levelmanager& m = manager();
    SceneObject& panel = object("HUD/PausePanel");
    EXPECT_FALSE(panel.activeSelf());

    // PauseButton() is a toggle: the same call pauses and unpauses.
    m.PauseButton();
    frames(30);
    EXPECT_TRUE(m.IsPaused);
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_TRUE(m.PauseUI->getBool("Pause"));
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1.0f) << "pausing does not stop the game";

    m.PauseButton();  // unpause: the panel closes and hides 1 s later
    frames(30);
    m.PauseButton();  // pause again within the second
    // The first hide was due 60 frames after the unpause. By now 30 + 60 = 90 frames have passed,
    // so a hide that was still pending would have closed the panel.
    frames(60);
    EXPECT_TRUE(panel.activeSelf()) << "the pending hide was cancelled";
    EXPECT_TRUE(m.IsPaused);

    // Brackets the one second delay: 50 frames are about 0.83 s, and 15 more make 65 frames, about
    // 1.08 s.
    m.PauseButton();
    frames(50);
    EXPECT_TRUE(panel.activeSelf()) << "still closing";
    frames(15);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_FALSE(m.IsPaused);
}

TEST_F(LevelFlow, EscapeAndTheGamepadStartButtonPause) {
    start();
    // The two presses come at 0.5 s and 1.0 s, and the checks below fall between them, at about
    // 0.25, 0.75 and 1.25 s. Each press toggles the pause once, so the second one ends it.
    ASSERT_TRUE(
        session().setScriptText("0.5 key escape down\n0.55 key escape up\n"
                                "1.0 key 336 down\n1.05 key 336 up\n"));
    seconds(0.25f);
    EXPECT_FALSE(engine().cursor().menu) << "play: the pad is the player's";
    seconds(0.5f);
    EXPECT_TRUE(manager().IsPaused);
    EXPECT_TRUE(engine().cursor().menu) << "the pause panel takes the pad's highlight";
    seconds(0.5f);
    EXPECT_FALSE(manager().IsPaused);
    EXPECT_FALSE(engine().cursor().menu);
}

TEST_F(LevelFlow, ThePauseButtonOnTheHudIsClickable) {
    start();
    frames(2);
    auto* b = object("HUD/NormalUI/PauseButton").getComponent<UiButton>();
    ASSERT_NE(b, nullptr);
    // The click acts at once: IsPaused is checked without running another frame.
    EXPECT_TRUE(b->click());
    EXPECT_TRUE(manager().IsPaused);
}

TEST_F(LevelFlow, NextLevelMovesOnAndTheLastLevelOffersOnlyTheMenu) {
    start({{"ChosenLevel", "0"}});
    playIntro();
    manager().LevelFinish();
    // NextLevel() stores the new index immediately, while the scene itself changes later.
    manager().NextLevel();
    EXPECT_EQ(prefs().getInt("ChosenLevel"), 1);
    seconds(2.0f);  // 0.5 s of game time at a time scale of 0.3
    EXPECT_TRUE(object("OfficialLevels/Momentum").activeSelf());
    EXPECT_FALSE(object("OfficialLevels/Tutorial").activeSelf());
    // The load has replaced the scene, so the manager is looked up again; the checks below show
    // that the end state and the slow time scale did not carry over.
    Levelmanager& m = manager();
    EXPECT_FALSE(m.LevelFinished);
    EXPECT_TRUE(m.CanDash) << "Momentum allows the dash";
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1.0f);

    // On to the last level: the parkour courses come before the combat arena.
    playIntro();
    m.LevelFinish();
    // NextLevel() counts from the stored index, not from the level on screen. Storing 4 while
    // Momentum, index 1, is loaded leads to 5 without playing the levels in between.
    prefs().setInt("ChosenLevel", 4);
    m.NextLevel();
    EXPECT_EQ(prefs().getInt("ChosenLevel"), 5);
    seconds(2.0f);
    EXPECT_TRUE(object("OfficialLevels/Arena").activeSelf()) << "then the combat arena";

    // The combat levels come after the parkour courses; Crossfire is the last.
    Levelmanager& arena = manager();
    playIntro();
    arena.LevelFinish();
    EXPECT_TRUE(arena.hasNextLevel());
    arena.NextLevel();
    EXPECT_EQ(prefs().getInt("ChosenLevel"), 6);
    seconds(2.0f);
    EXPECT_TRUE(object("OfficialLevels/Crossfire").activeSelf()) << "the ranged robots come last";

    Levelmanager& last = manager();
    playIntro();
    last.LevelFinish();
    // The end panel gets two frames to show its buttons before the test looks for the missing one.
    frames(2);
    EXPECT_FALSE(object("HUD/EndPanel/Box/NextLevel").activeSelf());
    EXPECT_FALSE(last.hasNextLevel());
    last.NextLevel();
    EXPECT_EQ(prefs().getInt("ChosenLevel"), 6) << "no level past the last one";
    EXPECT_EQ(last.lvlload->pendingScene(), 1)
        << "the menu, which is the level scene until the main menu exists";
}

TEST_F(LevelFlow, AChosenLevelOutsideTheListPlaysTheFirstLevel) {
    // The capture has to exist before start(), because the message is expected while the scene is
    // being set up.
    log::Capture log;
    // Seven levels have the indices 0 to 6, so 9 is out of range. The stored index is corrected to
    // 0 as well, not just ignored.
    start({{"ChosenLevel", "9"}});
    EXPECT_TRUE(object("OfficialLevels/Tutorial").activeSelf());
    EXPECT_EQ(prefs().getInt("ChosenLevel"), 0);
    EXPECT_TRUE(log.contains("ChosenLevel 9 is not one of the 7 official levels"));
}

TEST_F(LevelFlow, MenuAndRestartLoadTheSceneHalfASecondLater) {
    start({{"LevelEditorTrial", "0"}});
    Levelmanager& m = manager();
    // The id is copied because m refers to an object of the old scene, which is gone after the
    // reload.
    const std::uint64_t first = m.object().id();
    playIntro();
    m.Restart();
    m.MainMenu();  // a second tap while the first load waits changes nothing
    EXPECT_EQ(m.lvlload->pendingScene(), 1);
    // 29 frames are about 0.48 s and the 3 that follow bring it to about 0.53 s, so the load has
    // to happen between the two checks.
    frames(29);
    EXPECT_EQ(manager().object().id(), first) << "still the same scene before 0.5 s";
    frames(3);
    EXPECT_NE(manager().object().id(), first) << "a fresh level scene";
    EXPECT_EQ(manager().TimeTaken, 0.0f);
}

}  // namespace
}  // namespace vl::test
