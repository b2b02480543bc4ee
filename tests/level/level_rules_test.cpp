// Which level is played and how: the rules of the level record, combat levels without robots,
// custom levels and test runs from the editor, and levels that cannot be played.
#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "level/level.h"
#include "level/level_file_reader.h"
#include "level/level_volumes.h"
#include "tests/level/level_test_util.h"

namespace vl::test {
namespace {

using game::Levelmanager;

// Stands in for the editor's level file reader: "builds" a small run level with a spawn point
// (none when the path mentions "nospawn") and refuses paths that do not end in ".vr".
class FakeLevelReader : public Component, public game::LevelFileReader {
    VL_COMPONENT(FakeLevelReader)
  public:
    // Must come before LoadSavedLevel(), which fails without a holder. The scene owns the object;
    // the reader keeps a pointer to it.
    void setLevelholder(SceneObject& holder) override { holder_ = &holder; }
    // No file is opened: the ending of the path alone decides. "/levels/Hop.vr" is accepted
    // although no such file is written, and "/levels/Hop.txt" is refused. The path is kept because
    // LoadSavedLevel() looks in it for "nospawn".
    bool readTextFile(const std::string& path) override {
        path_ = path;
        return path.ends_with(".vr");
    }
    // Builds the level as children of the holder and fills in the rules on the holder's
    // game::Level, which must already be there.
    bool LoadSavedLevel() override {
        if (!holder_) return false;
        Scene& s = scene();
        SceneObject& floor = s.createObject("Floor", holder_);
        floor.setLocalPosition({0, -0.5f, 10});
        floor.setLocalScale({20, 1, 40});
        floor.addComponent<BoxCollider>();
        if (path_.find("nospawn") == std::string::npos) {
            SceneObject& spawn = s.createObject("Spawn", holder_);
            spawn.setTag("Spawn");
            spawn.setLocalPosition({3, 1, 5});
            // The pitch of 20 and the roll of 10 are there to be ignored. A yaw of 90 alone turns
            // the forward direction from +z to +x, which is what the test run checks on the
            // player.
            spawn.setLocalEuler({20, 90, 10});
        }
        SceneObject& finish = s.createObject("Finish", holder_);
        finish.setLocalPosition({0, 1.5f, 15});
        finish.setLocalScale({20, 3, 1});
        // As a trigger the finish reports the player without blocking the way.
        finish.addComponent<BoxCollider>().isTrigger = true;
        finish.addComponent<game::FinishVolume>();
        auto* level = holder_->getComponent<game::Level>();
        level->RunLevel = true;
        level->LevelName = "Hop";
        level->CreatorName = "Ann";
        // The holder's name ends up in the preference key: "HopAnn" gives "BestTimeCustomHopAnn".
        holder_->setName("HopAnn");
        return true;
    }

  private:
    // Null until setLevelholder() is called.
    SceneObject* holder_ = nullptr;
    std::string path_;
};

// Both helpers change members that start() copies into the new session, so they must be called
// before start().
class LevelRules : public LevelSceneTest {
  protected:
    // Registers the fake reader under the template name "LevelRecorder". Without this call a
    // custom level has no reader, which is the NoReader case further down.
    void withReader() {
        extraContent = [](Engine& e) {
            e.templates().add("LevelRecorder", [](Scene& s) -> SceneObject& {
                SceneObject& o = s.createObject("LevelRecorder");
                o.addComponent<FakeLevelReader>();
                return o;
            });
        };
    }
    // Writes the level files and the list that names them. The order of the argument is the order
    // of the list, so the position in it is the value for "ChosenLevel": with {broken.json,
    // good.json}, 1 means good.json.
    void officialLevels(const std::vector<std::pair<std::string, std::string>>& files) {
        levelFolder = folder_ / "levels";
        std::string list = R"({"levels": [)";
        for (std::size_t i = 0; i < files.size(); ++i) {
            // The comma goes before all entries but the first, which gives "a", "b" with no comma
            // at the end.
            list += (i ? ", \"" : "\"") + files[i].first + "\"";
            writeText(levelFolder / files[i].first, files[i].second);
        }
        writeText(levelFolder / "official.json", list + "]}");
    }
};

TEST_F(LevelRules, ARecordWithNeitherKindPlaysAsCombatAndWithoutRobotsIsWonAtOnce) {
    // Both mode flags are false, so the level has to fall back to combat. CanCrash is set and
    // CanDash is left out, to show that a given rule is taken over and a missing one stays false.
    officialLevels({{"arena.json", levelJson("Arena", R"({"RunLevel": false, "CombatLevel": false,
                                                          "CanCrash": true})")}});
    start();
    Levelmanager& m = manager();
    EXPECT_TRUE(m.CombatMode);
    EXPECT_FALSE(m.RunMode);
    EXPECT_TRUE(m.CanCrash);
    EXPECT_FALSE(m.CanDash);
    frames(1);
    EXPECT_TRUE(m.LevelFinished) << "no robot: won in the first frame, during the intro";
    EXPECT_FALSE(m.LevelLost);
    EXPECT_FALSE(m.LevelStart);
    EXPECT_EQ(m.TimeTaken, 0.0f);
    EXPECT_TRUE(prefs().hasKey("BestTimeArena"));
    // The default of -1 tells a stored 0 from a missing key; with the usual default both would
    // read as 0.
    EXPECT_EQ(prefs().getFloat("BestTimeArena", -1.0f), 0.0f);
    EXPECT_EQ(text("HUD/EndPanel/Box/BestTimeTaken"), "Best Time : 00:00:000");
    EXPECT_EQ(text("HUD/IntroBanner/StartingText"), "Defeat all Enemies");

    // The stored 0 is no best time: the next real completion replaces it.
    start();
    Levelmanager& again = manager();
    // Must be set before the first frame. With no enemy counted the level would be won at once, as
    // in the first half of this test.
    again.enemiesleft = 1;  // a robot counts itself in before the first frame
    playIntro();
    // 90 frames are 1.5 s of play, which leaves a margin over the 1.4 s checked below.
    frames(90);
    EXPECT_FALSE(again.LevelFinished);
    again.enemiesleft = 0;  // the robot is destroyed
    frames(1);
    ASSERT_TRUE(again.LevelFinished);
    EXPECT_GT(again.TimeTaken, 1.4f);
    EXPECT_EQ(prefs().getFloat("BestTimeArena"), again.TimeTaken);
    EXPECT_EQ(again.BestTime, again.TimeTaken);
}

TEST_F(LevelRules, TestRunNeverEndsAndARestartPlaysTheSameLevelOrdinarily) {
    withReader();
    // "LevelEditorTrial" is what makes this a test run; the custom level flag and the path alone
    // would play it ordinarily.
    start({{"CustomLevel", "1"}, {"LevelEditorTrial", "1"}, {"LevelPath", "/levels/Hop.vr"}});
    Levelmanager& m = manager();
    EXPECT_TRUE(m.isCustomLevel);
    EXPECT_TRUE(m.RunMode);
    EXPECT_TRUE(object("HUD/TrialUI").activeSelf());
    EXPECT_FALSE(object("HUD/NormalUI").activeSelf());
    SceneObject& player = object("Player");
    EXPECT_NEAR(player.position().x, 3.0f, 1e-4f);
    EXPECT_NEAR(player.position().z, 5.0f, 1e-4f);
    const Vec3 facing = player.forward();
    EXPECT_NEAR(facing.x, 1.0f, 1e-3f) << "turned by the spawn's yaw only";
    EXPECT_NEAR(facing.y, 0.0f, 1e-3f);

    playIntro();
    // The middle of the finish volume that the fake reader puts at z = 15.
    player.setPosition({0, 1, 15});
    frames(3);
    EXPECT_FALSE(m.LevelFinished) << "a test run does not end at the finish";
    // The tolerance is wider than at the start because the player has moved under physics for a
    // few frames since the reset.
    EXPECT_NEAR(player.position().x, 3.0f, 0.05f) << "back at the spawn";
    EXPECT_NEAR(player.position().z, 5.0f, 0.05f);
    // In a test run a loss sets LevelLost but does not end the level: LevelFinished stays false,
    // no best time is stored and the timer goes on.
    m.LoseLevel();
    EXPECT_TRUE(m.LevelLost);
    EXPECT_FALSE(m.LevelFinished);
    EXPECT_FALSE(prefs().hasKey("BestTimeCustomHopAnn"));
    const float running = m.TimeTaken;
    frames(10);
    EXPECT_GT(m.TimeTaken, running) << "the timer keeps running";

    m.Restart();
    seconds(1.0f);
    // One second is past the half second before a load, so m and player belong to a scene that is
    // gone. Everything is looked up anew from here.
    Levelmanager& ordinary = manager();
    EXPECT_EQ(prefs().getInt("LevelEditorTrial"), 0);
    EXPECT_TRUE(ordinary.isCustomLevel);
    EXPECT_FALSE(ordinary.LevelLost);
    EXPECT_TRUE(object("HUD/NormalUI").activeSelf());
    EXPECT_FALSE(object("HUD/TrialUI").activeSelf());
    playIntro();
    object("Player").setPosition({0, 1, 15});
    frames(3);
    ASSERT_TRUE(ordinary.LevelFinished);
    EXPECT_GT(prefs().getFloat("BestTimeCustomHopAnn"), 0.0f);
    EXPECT_EQ(text("HUD/EndPanel/Box/LevelName"), "Hop");
    EXPECT_EQ(text("HUD/EndPanel/Box/LevelCreatorName"), "By Ann");
    EXPECT_FALSE(object("HUD/EndPanel/Box/NextLevel").activeSelf());
    ordinary.NextLevel();
    // -1 means that no load is waiting.
    EXPECT_EQ(ordinary.lvlload->pendingScene(), -1) << "a custom level has no next level";
}

// The player has to stay at the origin facing +z, not be moved to some default spawn.
TEST_F(LevelRules, ACustomLevelWithoutSpawnKeepsThePlayerWhereTheSceneStands) {
    withReader();
    start({{"CustomLevel", "1"}, {"LevelPath", "/levels/nospawn.vr"}});
    EXPECT_TRUE(manager().isCustomLevel);
    EXPECT_NEAR(object("Player").position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(object("Player").position().z, 0.0f, 1e-4f);
    EXPECT_NEAR(object("Player").forward().z, 1.0f, 1e-4f);
}

// One way in which a custom level cannot be played. The message is a part of the text that must
// appear in problem(), on the message panel and in the log.
struct UnplayableCase {
    const char* name;
    bool reader;
    const char* path;
    const char* message;
    friend void PrintTo(const UnplayableCase& c, std::ostream* os) { *os << c.name; }
};

// Derives from LevelRules for withReader(), which the cases with a reader need.
class Unplayable : public LevelRules, public ::testing::WithParamInterface<UnplayableCase> {};

TEST_P(Unplayable, ACustomLevelThatCannotBeReadShowsWhyAndPlaysNothing) {
    const UnplayableCase& c = GetParam();
    if (c.reader) withReader();
    log::Capture log;
    start({{"CustomLevel", "1"}, {"LevelPath", c.path}});
    // Longer than the 4 s intro, so a level that was played after all would have LevelStart set by
    // now.
    seconds(5.0f);
    Levelmanager& m = manager();
    EXPECT_FALSE(m.LevelStart);
    EXPECT_FALSE(m.LevelFinished);
    EXPECT_NE(m.problem().find(c.message), std::string::npos) << m.problem();
    EXPECT_TRUE(object("HUD/MessagePanel").activeSelf());
    EXPECT_NE(text("HUD/MessagePanel/Box/MessageText").find(c.message), std::string::npos);
    EXPECT_TRUE(log.contains(c.message));
}

// NoReader uses a path the fake reader would accept, so the missing reader is the sole cause;
// Unreadable has the reader and a path it refuses.
INSTANTIATE_TEST_SUITE_P(
    Level, Unplayable,
    ::testing::Values(UnplayableCase{"NoReader", false, "/levels/Hop.vr", "reader is missing"},
                      UnplayableCase{"Unreadable", true, "/levels/Hop.txt", "could not be opened"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelRules, ABrokenOfficialLevelFileShowsAMessageAndTheOthersStillPlay) {
    // The file has two mistakes, a block scale of 0 in y and an unknown member. Both must be in
    // the message, so reading may not stop at the first.
    officialLevels({{"broken.json", R"({"name": "Broken", "rules": {"RunLevel": true},
                                        "start": {"position": [0, 0, 0]},
                                        "blocks": [{"shape": "box", "position": [0, 0, 0],
                                                    "scale": [1, 0, 1]}], "colour": 1})"},
                    {"good.json", levelJson("Good", R"({"RunLevel": true})")}});
    log::Capture log;
    start({{"ChosenLevel", "0"}});
    seconds(5.0f);
    EXPECT_FALSE(manager().LevelStart);
    const std::string shown = text("HUD/MessagePanel/Box/MessageText");
    EXPECT_NE(shown.find("broken.json: blocks[0].scale"), std::string::npos) << shown;
    EXPECT_NE(shown.find("colour: unknown member"), std::string::npos) << shown;
    EXPECT_TRUE(log.contains("broken.json"));

    // The broken file keeps its place in the list, so the good level is still number 1. 4.5 s
    // takes it past the intro.
    start({{"ChosenLevel", "1"}});
    seconds(4.5f);
    EXPECT_TRUE(manager().LevelStart);
    EXPECT_TRUE(manager().problem().empty());
}

TEST_F(LevelRules, NoOfficialLevelListMeansAMessageNotACrash) {
    // A folder that is set but holds no official.json. Leaving levelFolder empty would select the
    // game's own levels instead.
    levelFolder = folder_ / "empty";
    std::filesystem::create_directories(levelFolder);
    start();
    frames(10);
    EXPECT_EQ(manager().problem(), "No official level could be loaded.");
    EXPECT_TRUE(object("HUD/MessagePanel").activeSelf());
}

}  // namespace
}  // namespace vl::test
