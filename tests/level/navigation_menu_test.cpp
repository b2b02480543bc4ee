// The main menu and the scene loader played headless: the level list with best times,
// starting a level, the preference keys of each load, the message dialog, and the way back
// from a level's end panel.
#include <gtest/gtest.h>

#include "engine/ui/ui_controls.h"
#include "level/error_script.h"
#include "level/gotolvl_load.h"
#include "level/level_select.h"
#include "level/time_format.h"
#include "scenes/main_menu_scene.h"
#include "tests/level/level_test_util.h"

namespace vl::test {
namespace {

using game::GotolvlLoad;

// Plays the main menu and the level scene together, as build indices 0 and 1, on a folder with two
// small levels. Tests press buttons by their path in the scene and then read the preferences, the
// current scene and the texts. A scene change is first a request, visible as pendingScene(), and
// takes effect some frames later, so the tests look both before and after running frames. The
// preferences carry the choice from the menu to the level, and the best time back.
class Navigation : public ::testing::Test {
  protected:
    // The order in official.json gives the indices used below: Alpha is 0 and Bravo is 1.
    void SetUp() override {
        writeText(levels_ / "official.json", R"({"levels": ["a.json", "b.json"]})");
        writeText(levels_ / "a.json", levelJson("Alpha", R"({"RunLevel": true})"));
        writeText(levels_ / "b.json", levelJson("Bravo", R"({"RunLevel": true})"));
    }
    void TearDown() override { session_.reset(); }

    // Starts in the given scene and runs one frame, so the scene's components have had their first
    // update before a test reads texts or presses buttons.
    HeadlessSession& start(int scene, std::vector<std::pair<std::string, std::string>> prefs = {}) {
        RunOptions o;
        o.headless = true;
        o.dataDir = (folder_ / "data").string();
        o.scene = scene;
        o.prefs = std::move(prefs);
        GameHooks h;
        // The path is copied into the scene builders because they run again at each later load,
        // long after this function has returned.
        auto levels = levels_;
        // The menu at build index 0 and the level scene at 1, as the game's build list has them.
        h.registerContent = [levels](Engine& e) {
            UiSystem::install(e);
            game::registerLevelFlow();
            e.addScene(game::kMainMenuSceneName,
                       [levels](Scene& s) { game::buildMainMenuSceneFrom(s, levels); });
            e.addScene(game::kLevelSceneName,
                       [levels](Scene& s) { game::buildLevelSceneFrom(s, levels); });
        };
        session_ = std::make_unique<HeadlessSession>(o, h);
        EXPECT_TRUE(session_->ok()) << session_->error();
        session_->runFrames(1);
        return *session_;
    }
    Engine& engine() { return session_->engine(); }
    storage::PreferenceStore& prefs() { return engine().prefs(); }
    void frames(int n) { session_->runFrames(n); }
    SceneObject& object(const std::string& path) {
        SceneObject* o = nullptr;
        for (SceneObject* c : engine().scene().objects())
            if (c->path() == path && !c->destroyed()) o = c;
        EXPECT_NE(o, nullptr) << "no object " << path;
        return *o;
    }
    std::string text(const std::string& path) { return object(path).getComponent<UiText>()->text; }
    // The assertion on a missing button leaves this helper, not the test that called it; the test
    // goes on with its next line.
    void click(const std::string& path) {
        auto* b = object(path).getComponent<UiButton>();
        ASSERT_NE(b, nullptr) << path << " is not a button";
        EXPECT_TRUE(b->click()) << path << " did not react";
    }
    GotolvlLoad& loader() { return *engine().scene().findComponent<GotolvlLoad>(); }

    // The order of these members matters: levels_ is computed from folder_, and session_ comes
    // last so that it is destroyed before the folder it stores its data in.
    TempFolder folder_{"level-nav"};
    std::filesystem::path levels_ = folder_ / "levels";
    std::unique_ptr<HeadlessSession> session_;
};

TEST_F(Navigation, TheMenuListsTheLevelsWithTheirStoredBestTimes) {
    // Alpha gets a stored time and Bravo none, so one list shows both forms: 12.092 s as
    // "00:12:092" and the dashes for a level never completed.
    start(0, {{"BestTimeAlpha", "12.092"}});
    EXPECT_EQ(engine().scene().name(), "MainMenu");
    EXPECT_EQ(text("Menu/LevelSelect/LevelList/Level0/Label"), "Alpha");
    EXPECT_EQ(text("Menu/LevelSelect/LevelList/Level1/Label"), "Bravo");
    EXPECT_EQ(text("Menu/LevelSelect/LevelList/Time0"), "00:12:092");
    EXPECT_EQ(text("Menu/LevelSelect/LevelList/Time1"), "--:--:---");

    click("Menu/LevelSelect/LevelList/Level0");
    EXPECT_TRUE(object("Menu/LevelSelect/ChosenLevel").activeSelf());
    EXPECT_EQ(text("Menu/LevelSelect/ChosenLevel/LevelName"), "Alpha");
    EXPECT_EQ(text("Menu/LevelSelect/ChosenLevel/BestTime"), "Best Time : 00:12:092");
    // Choosing Bravo after Alpha must also clear the best time text that Alpha left on the panel.
    click("Menu/LevelSelect/LevelList/Level1");
    EXPECT_EQ(text("Menu/LevelSelect/ChosenLevel/BestTime"), "") << "never completed";
}

TEST_F(Navigation, ChoosingALevelAlwaysPlaysItAsAnOfficialLevel) {
    // Leftovers of an earlier test run from the editor. If Play did not reset both flags, the
    // level scene would try to read "/nowhere.vr" instead of Bravo.
    start(0, {{"CustomLevel", "1"}, {"LevelEditorTrial", "1"}, {"LevelPath", "/nowhere.vr"}});
    click("Menu/LevelSelect/LevelList/Level1");
    click("Menu/LevelSelect/ChosenLevel/Play");
    EXPECT_EQ(engine().scene().name(), "MainMenu") << "the load waits for the fade";
    // 40 frames are about 0.67 s, longer than the half second a load waits.
    frames(40);
    ASSERT_EQ(engine().scene().name(), game::kLevelSceneName);
    EXPECT_EQ(prefs().getInt("ChosenLevel"), 1);
    EXPECT_EQ(prefs().getInt("CustomLevel"), 0);
    EXPECT_EQ(prefs().getInt("LevelEditorTrial"), 0);
    auto* m = engine().scene().findComponent<game::Levelmanager>();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->isCustomLevel);
    EXPECT_TRUE(object("OfficialLevels/Bravo").activeSelf());
}

TEST_F(Navigation, OrdinaryLoadsClearTheTestRunFlagAndOnlyTheEditorOperationsSetIt) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*operation)(GotolvlLoad&);
        int trial;  // "LevelEditorTrial" afterwards
        int scene;  // the scene the load waits for
    };
    // A scene of -1 means that the operation changes preferences but requests no load, as
    // CreateLevelEditor does here.
    const Case cases[] = {
        {"LoadLevel(0)", [](GotolvlLoad& l) { l.LoadLevel(0); }, 0, 0},
        {"LoadLevel(1)", [](GotolvlLoad& l) { l.LoadLevel(1); }, 0, 1},
        {"StartOfficialLevel", [](GotolvlLoad& l) { l.StartOfficialLevel(1); }, 0, 1},
        {"LevelEditorTrial", [](GotolvlLoad& l) { l.LevelEditorTrial(); }, 1, 1},
        {"CreateLevelEditor", [](GotolvlLoad& l) { l.CreateLevelEditor(3); }, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag starts at 1, so an operation that should clear it has to write the 0 itself.
        start(0, {{"LevelEditorTrial", "1"}, {"CustomLevel", "0"}});
        c.operation(loader());
        EXPECT_EQ(prefs().getInt("LevelEditorTrial"), c.trial);
        EXPECT_EQ(loader().pendingScene(), c.scene);
        frames(40);
        // Where no load was requested the menu, index 0, must still be the current scene.
        EXPECT_EQ(engine().scene().buildIndex(), c.scene < 0 ? 0 : c.scene);
    }
    start(0);
    loader().CreateLevelEditor(3);
    EXPECT_EQ(prefs().getInt("LevelEditorStart"), 3);
    loader().LevelEditorTrial();
    EXPECT_EQ(prefs().getInt("CustomLevel"), 1);
}

TEST_F(Navigation, TheDialogAnswersQuestionsAndNeverChangesYesOnOk) {
    start(0);
    auto& dialog = *object("Menu/MessageDialog").getComponent<game::ErrorScript>();
    dialog.YesNoMessage("Delete this level?");
    EXPECT_TRUE(object("Menu/MessageDialog/Box/YesNoUI").activeSelf());
    EXPECT_FALSE(object("Menu/MessageDialog/Box/ConfirmationUI").activeSelf());
    frames(30);
    click("Menu/MessageDialog/Box/YesNoUI/Yes");
    EXPECT_TRUE(dialog.Yes);
    EXPECT_FALSE(dialog.showing());

    dialog.YesNoMessage("Really?");
    // Yes was true from the question before, so this shows that asking again resets it.
    EXPECT_FALSE(dialog.Yes) << "a new question starts unanswered";
    frames(30);
    click("Menu/MessageDialog/Box/YesNoUI/No");
    EXPECT_FALSE(dialog.Yes);

    // Sets the answer to true by hand after the No, so that an OK which cleared it would be
    // noticed.
    dialog.ChooseYes();
    click("Menu/Entries/Options");
    EXPECT_EQ(text("Menu/MessageDialog/Box/ErrorText"), "The options are not built yet.");
    EXPECT_TRUE(object("Menu/MessageDialog/Box/ConfirmationUI").activeSelf());
    frames(30);
    click("Menu/MessageDialog/Box/ConfirmationUI/OK");
    EXPECT_TRUE(dialog.Yes) << "OK leaves the last answer alone";
    click("Menu/Entries/LevelEditor");
    EXPECT_EQ(text("Menu/MessageDialog/Box/ErrorText"), "The level editor is not built yet.");

    click("Menu/Entries/Quit");
    // Quitting is a request that the engine records; the session can still be queried afterwards.
    EXPECT_TRUE(engine().quitRequested());
}

TEST_F(Navigation, TheEndPanelMenuButtonReachesTheMainMenu) {
    start(1, {{"ChosenLevel", "0"}});
    // 242 frames cover the 4 s intro at 60 fps, so the level is running when the player is moved
    // into the finish.
    frames(4 * 60 + 2);
    object("Player").setPosition(object("OfficialLevels/Alpha/Volumes/FinishLine").position());
    frames(3);
    ASSERT_TRUE(engine().scene().findComponent<game::Levelmanager>()->LevelFinished);
    frames(30);  // the end panel comes in
    click("HUD/EndPanel/Box/Menu");
    // Two real seconds at a scale of 0.3 are 0.6 s of game time, just over the half second that
    // the load waits.
    frames(60 * 2);  // 0.5 s of game time at the end's time scale of 0.3
    EXPECT_EQ(engine().scene().name(), game::kMainMenuSceneName);
    // The preferences belong to the engine, not to the scene, so the time set in the level can
    // still be read from the menu.
    const float best = prefs().getFloat("BestTimeAlpha");
    // A best time of 0 counts as none, so the comparison with the list makes sense for a positive
    // time.
    ASSERT_GT(best, 0.0f);
    EXPECT_EQ(text("Menu/LevelSelect/LevelList/Time0"), game::FormatTime(best))
        << "the menu shows the time just set";
}

}  // namespace
}  // namespace vl::test
