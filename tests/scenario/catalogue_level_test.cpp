// A custom level made of the game's own catalogue, played from its ".vr" file: the spawn
// point, a resized block for a floor, a jump pad on the way and the finish line. The player
// runs from the spawn to the finish, and the best time is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/headless_session.h"
#include "level/encryptor_decryptor.h"
#include "level/levelmanager.h"
#include "scenes/game_content.h"
#include "tests/support/temp_folder.h"

namespace vl::test {
namespace {

// Spawn (0) at the origin facing +z, a Block Slate (2) floor 10 by 40 m, a Jump Pad (16) and
// a Text Sign (15) on the way, the Finish Line (10) 14 m ahead.
constexpr const char* kRun =
    "0,0,1,0,0,0,0,1,1,1,"
    "2,0,-0.5,15,0,0,0,10,1,40,"
    "16,3,0.1,6,0,0,0,1,1,1,"
    "15,0,1.5,6,0,0,0,1,1,1,"
    "10,0,1.5,14,0,0,0,1,1,1,"
    "=1.0.0.0.0.0.#Dash#!Kit!??";

TEST(CatalogueLevel, RunFromTheSpawnToTheFinishLine) {
    TempFolder folder{"catalogue-level"};
    const auto file = folder / "Dash-Kit.vr";
    std::ofstream(file, std::ios::binary) << game::EncryptorDecryptor::EncryptDecrypt(kRun) << "\n";
    RunOptions o;
    o.headless = true;
    o.scene = 1;
    o.sceneGiven = true;
    o.dataDir = (folder / "data").string();
    o.prefs = {{"CustomLevel", "1"}, {"LevelPath", file.string()}};
    GameHooks h;
    h.registerContent = game::registerContent;
    HeadlessSession session(o, h);
    ASSERT_TRUE(session.ok()) << session.error();
    Scene& scene = session.engine().scene();
    SceneObject* holder = scene.find("DashKit");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->children().size(), 5u);
    SceneObject& player = *scene.findWithTag("Player");
    EXPECT_NEAR(player.position().z, 0.0f, 0.01f) << "the player starts at the spawn point";
    EXPECT_NEAR(player.position().y, 1.0f, 0.05f) << "standing on the floor block";

    ASSERT_TRUE(session.setScriptText("0 axis Vertical 1\n"));
    session.runSeconds(4.0f + 8.0f);
    auto& m = *scene.findComponent<game::Levelmanager>();
    ASSERT_TRUE(m.LevelFinished) << "the player never reached the finish; at z "
                                 << player.position().z;
    EXPECT_FALSE(m.LevelLost);
    EXPECT_EQ(session.engine().prefs().getFloat("BestTimeCustomDashKit"), m.TimeTaken);
}

}  // namespace
}  // namespace vl::test
