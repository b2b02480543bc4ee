// Custom levels made of the game's own catalogue, played from their ".vr" files: the player
// runs from the spawn over a resized floor past a jump pad and a sign to the finish line, and
// the best time is kept; a zipline stretched to double length, as the editor places it,
// carries the player who jumps under it along the whole stretched cable.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/render/mesh_renderer.h"
#include "engine/runtime/headless_session.h"
#include "level/encryptor_decryptor.h"
#include "level/level_triggers.h"
#include "level/levelmanager.h"
#include "movement/player_body.h"
#include "movement/rigidbody_first_person_controller.h"
#include "scenes/game_content.h"
#include "tests/support/temp_folder.h"

namespace vl::test {
namespace {

// Spawn (0) at the origin facing +z, a Block Slate (2) floor 10 by 40 m, a Jump Pad (16) and
// a Text Sign (15) on the way, the Finish Line (10) 14 m ahead, the PreviewCamera (1) behind.
constexpr const char* kRun =
    "0,0,1,0,0,0,0,1,1,1,"
    "2,0,-0.5,15,0,0,0,10,1,40,"
    "16,3,0.1,6,0,0,0,1,1,1,"
    "15,0,1.5,6,0,0,0,1,1,1,"
    "10,0,1.5,14,0,0,0,1,1,1,"
    "1,0,3,-2,0,0,0,1,1,1,"
    "=1.0.0.0.0.0.#Dash#!Kit!??";

// A Zipline (37) at scale (1, 1, 2): a cable 5 m up from z = -5 to z = 35 over a long floor.
constexpr const char* kLine =
    "0,0,1,0,0,0,0,1,1,1,"
    "2,0,-0.5,30,0,0,0,10,1,80,"
    "37,0,5,-5,0,0,0,1,1,2,"
    "=1.0.0.0.0.0.#Line#!Kit!??";

// Two Checkpoints (11) on a floor that ends at z = 25, and an Out Of Bounds (12) volume under
// it. The file keeps no checkpoint numbers: they count in the order placed, so the one at
// z = 14 is checkpoint 2.
constexpr const char* kFall =
    "0,0,1,0,0,0,0,1,1,1,"
    "2,0,-0.5,10,0,0,0,10,1,30,"
    "11,0,1.5,6,0,0,0,1,1,1,"
    "11,0,1.5,14,0,0,0,1,1,1,"
    "12,0,-12,10,0,0,0,10,1,10,"
    "=1.0.0.0.0.0.#Fall#!Kit!??";

std::unique_ptr<HeadlessSession> playLevel(TempFolder& folder, const char* name,
                                           const char* plain) {
    const auto file = folder / name;
    std::ofstream(file, std::ios::binary) << game::EncryptorDecryptor::EncryptDecrypt(plain)
                                          << "\n";
    RunOptions o;
    o.headless = true;
    o.scene = 1;
    o.sceneGiven = true;
    o.dataDir = (folder / "data").string();
    o.prefs = {{"CustomLevel", "1"}, {"LevelPath", file.string()}};
    GameHooks h;
    h.registerContent = game::registerContent;
    return std::make_unique<HeadlessSession>(o, h);
}

TEST(CatalogueLevel, RunFromTheSpawnToTheFinishLine) {
    TempFolder folder{"catalogue-level"};
    const auto played = playLevel(folder, "Dash-Kit.vr", kRun);
    HeadlessSession& session = *played;
    ASSERT_TRUE(session.ok()) << session.error();
    Scene& scene = session.engine().scene();
    SceneObject* holder = scene.find("DashKit");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->children().size(), 6u);
    bool markerDrawn = false;
    scene.findWithTag("PreviewCamera")->forEachComponentInChildren<MeshRenderer>(
        [&](MeshRenderer& r) { markerDrawn |= r.enabled(); });
    EXPECT_FALSE(markerDrawn) << "the preview camera marker is for level makers only";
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

TEST(CatalogueLevel, AZiplineStretchedToDoubleLengthRidesItsWholeCable) {
    TempFolder folder{"catalogue-line"};
    const auto played = playLevel(folder, "Line-Kit.vr", kLine);
    HeadlessSession& session = *played;
    ASSERT_TRUE(session.ok()) << session.error();
    Engine& engine = session.engine();
    SceneObject& player = *engine.scene().findWithTag("Player");
    const auto& controller = *player.getComponent<game::RigidbodyFirstPersonController>();
    session.runSeconds(4.2f);
    engine.input().setAxisOverride("Vertical", 1.0f);
    for (int i = 0; i < 600 && player.position().z < 4.0f; ++i) session.runFrames(1);
    engine.input().onKey(game::kJumpKeyCode, true);
    session.runFrames(1);
    engine.input().onKey(game::kJumpKeyCode, false);
    engine.input().setAxisOverride("Vertical", 0.0f);
    bool rode = false;
    float furthest = player.position().z;
    for (int i = 0; i < 900; ++i) {
        session.runFrames(1);
        rode = rode || controller.IsZiplining;
        if (controller.IsZiplining) furthest = std::max(furthest, player.position().z);
    }
    ASSERT_TRUE(rode) << "the jump under the cable did not catch it";
    // The cable ends at z = 35: a ride laid on the unstretched 20 m would stop near z = 15.
    EXPECT_GT(furthest, 30.0f);
}

TEST(CatalogueLevel, CheckpointsCountInTheOrderPlacedAndAFallRespawnsAtTheLastOneReached) {
    TempFolder folder{"catalogue-fall"};
    const auto played = playLevel(folder, "Fall-Kit.vr", kFall);
    HeadlessSession& session = *played;
    ASSERT_TRUE(session.ok()) << session.error();
    Scene& scene = session.engine().scene();
    auto& m = *scene.findComponent<game::Levelmanager>();
    auto* checkpoints = scene.findComponent<game::CheckPointManager>();
    ASSERT_NE(checkpoints, nullptr) << "the custom level has no checkpoint manager";
    SceneObject& player = *scene.findWithTag("Player");

    // Run through both checkpoints and off the end of the floor.
    ASSERT_TRUE(session.setScriptText("0 axis Vertical 1\n"));
    float lowest = 10.0f;
    bool sawSecond = false;
    for (int f = 0; f < 60 * 9; ++f) {
        session.runFrames(1);
        lowest = std::min(lowest, player.position().y);
        sawSecond |= checkpoints->CheckPointIndex == 2.0f;
        if (lowest < -5.0f && player.position().y > 0.5f) break;  // back on the floor
    }
    EXPECT_TRUE(sawSecond) << "the checkpoint at z 14 counts as the second";
    ASSERT_LT(lowest, -5.0f) << "the player never fell off the floor's end";
    EXPECT_FALSE(m.LevelLost) << "a fall out of bounds respawns in a level with checkpoints";
    EXPECT_GT(player.position().y, 0.5f) << "respawned standing on the floor";
    EXPECT_NEAR(player.position().z, 14.0f, 1.5f) << "at the last checkpoint reached";
}

}  // namespace
}  // namespace vl::test
