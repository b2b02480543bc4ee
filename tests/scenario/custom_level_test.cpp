// A custom level played from its ".vr" file, as the game's command line plays it
// (--scene 1 --pref CustomLevel=1 --pref LevelPath=FILE.vr): the level is rebuilt under the
// custom level holder, the player starts at the spawn point, runs to the finish line and the
// best time is kept under "BestTimeCustom" + name + creator. A damaged file is reported on
// the screen instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/headless_session.h"
#include "engine/ui/ui_graphics.h"
#include "level/encryptor_decryptor.h"
#include "level/level.h"
#include "level/levelmanager.h"
#include "scenes/game_content.h"
#include "tests/level/small_catalogue.h"
#include "tests/support/temp_folder.h"

namespace vl::test {
namespace {

// Spawn at the origin facing +z, a 40 m floor, the finish line 12 m ahead.
constexpr const char* kSprint =
    "1,0,1,0,0,0,0,1,1,1,"
    "2,0,-0.5,15,0,0,0,10,1,40,"
    "13,0,1.5,12,0,0,0,10,3,1,"
    "=1.0.0.0.0.0.#Sprint#!Tess!??";

class CustomLevel : public ::testing::Test {
  protected:
    std::filesystem::path writeLevel(const std::string& plain) {
        const auto file = folder_ / "Sprint-Tess.vr";
        std::ofstream(file, std::ios::binary) << game::EncryptorDecryptor::EncryptDecrypt(plain) << "\n";
        return file;
    }
    void play(const std::filesystem::path& file) {
        RunOptions o;
        o.headless = true;
        o.scene = 1;
        o.sceneGiven = true;
        o.dataDir = (folder_ / "data").string();
        o.prefs = {{"CustomLevel", "1"}, {"LevelPath", file.string()}};
        GameHooks h;
        h.registerContent = [](Engine& e) {
            game::registerContent(e);
            registerSmallCatalogue(e);
        };
        session_ = std::make_unique<HeadlessSession>(o, h);
        ASSERT_TRUE(session_->ok()) << session_->error();
    }
    Engine& engine() { return session_->engine(); }
    game::Levelmanager& manager() { return *engine().scene().findComponent<game::Levelmanager>(); }
    // Every text on the screen, one a line.
    std::string screenTexts() {
        std::string all;
        for (UiText* t : engine().scene().findComponents<UiText>()) all += t->text + "\n";
        return all;
    }

    TempFolder folder_{"custom-level"};
    std::unique_ptr<HeadlessSession> session_;
};

TEST_F(CustomLevel, RunToTheFinishAndTheBestTimeIsKeptUnderTheLevelAndItsCreator) {
    play(writeLevel(kSprint));
    SceneObject* holder = engine().scene().find("SprintTess");
    ASSERT_NE(holder, nullptr) << "the custom level holder is named after the level";
    EXPECT_EQ(holder->children().size(), 3u);
    game::Levelmanager& m = manager();
    EXPECT_TRUE(m.RunMode);
    SceneObject& player = *engine().scene().findWithTag("Player");
    EXPECT_NEAR(player.position().z, 0.0f, 0.01f) << "the player starts at the spawn point";

    ASSERT_TRUE(session_->setScriptText("0 axis Vertical 1\n"));
    session_->runSeconds(4.0f + 8.0f);
    ASSERT_TRUE(m.LevelFinished) << "the player never reached the finish; at z "
                                 << player.position().z;
    EXPECT_FALSE(m.LevelLost);
    EXPECT_GT(m.TimeTaken, 0.5f);
    EXPECT_EQ(engine().prefs().getFloat("BestTimeCustomSprintTess"), m.TimeTaken);
    const std::string texts = screenTexts();
    EXPECT_NE(texts.find("Level Complete"), std::string::npos) << texts;
    EXPECT_NE(texts.find("By Tess"), std::string::npos) << texts;
}

TEST_F(CustomLevel, ADamagedFileIsShownToThePlayerAndNothingStarts) {
    std::string broken = kSprint;
    broken.replace(broken.find("-0.5"), 4, "1..5");
    play(writeLevel(broken));
    session_->runSeconds(5.0f);
    EXPECT_FALSE(manager().LevelStart);
    const std::string texts = screenTexts();
    EXPECT_NE(texts.find("Sprint-Tess.vr"), std::string::npos) << texts;
    EXPECT_NE(texts.find("position y"), std::string::npos) << texts;
}

}  // namespace
}  // namespace vl::test
