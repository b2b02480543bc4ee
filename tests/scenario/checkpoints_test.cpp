// Checkpoints and out-of-bounds volumes of the official levels, played headless: the shipped
// run is followed to just past a checkpoint, then the player steers off the side of the course
// and must come back at that checkpoint's respawn point, standing still, with the level still
// running. And every respawn is fair: from each checkpoint's respawn point, standing still
// with the momentum a fall leaves, a short run reaches the next checkpoint or the finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_body.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "level/level_trigger_kinds.h"
#include "level/level_triggers.h"
#include "level/levelmanager.h"
#include "movement/rigidbody_first_person_controller.h"
#include "scenes/game_content.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

using game::CheckPointManager;
using game::Levelmanager;

struct SideFall {
    const char* name;
    int level;           // "ChosenLevel"
    const char* script;  // the shipped run, followed up to `leaveAt`
    float leaveAt;       // seconds since the scene opened; the checkpoint has fired by then
    const char* steer;   // the input from leaveAt on that takes the player off the course
    float checkpoint;    // the checkpoint number in force when the player falls
    Vec3 respawn;        // where that checkpoint puts the player's feet
    friend void PrintTo(const SideFall& c, std::ostream* os) { *os << c.name; }
};

const SideFall kSideFalls[] = {
    // Past the second gap, turn right off the island, then let go of everything.
    {"Momentum",
     1,
     "momentum_run.txt",
     14.5f,
     "14.5 axis Mouse X 1\n14.9 axis Mouse X 0\n15.8 axis Vertical 0\n",
     2.0f,
     {0, 0, 101.0f}},
};

// Frames played after the player leaves the course: the fall, the respawn and a moment to
// settle on the respawn point.
constexpr int kAfterLeavingFrames = 4 * 60;

std::filesystem::path tempFolder() {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() / ("vl-checkpoints-" + std::to_string(rd()));
    std::filesystem::create_directories(p);
    return p;
}

class LevelSession : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::unique_ptr<HeadlessSession> open(int level) {
        return vl::test::openOfficialLevel(folder_, level);
    }

    std::filesystem::path folder_ = tempFolder();
};

class CheckpointRespawn : public LevelSession, public ::testing::WithParamInterface<SideFall> {};

TEST_P(CheckpointRespawn, FallingOffTheSideRespawnsAtTheLastCheckpoint) {
    const SideFall& c = GetParam();
    const auto path = assetFolder() / "scripts" / c.script;
    ScriptParseResult run = ScriptedInput::parseFile(path.string());
    ASSERT_TRUE(run.ok) << path;
    ScriptParseResult steer = ScriptedInput::parse(c.steer);
    ASSERT_TRUE(steer.ok) << steer.errors.front().describe();
    std::vector<ScriptedEvent> events;
    for (const ScriptedEvent& e : run.events)
        if (e.time < c.leaveAt) events.push_back(e);
    events.insert(events.end(), steer.events.begin(), steer.events.end());

    auto session = open(c.level);
    ASSERT_TRUE(session->ok());
    session->setScript(ScriptedInput(std::move(events)));
    session->runFrames(static_cast<std::int64_t>(c.leaveAt * 60.0f));

    Scene& scene = session->engine().scene();
    SceneObject* player = scene.findWithTag("Player");
    auto* checkpoints = scene.findComponent<CheckPointManager>();
    auto* manager = scene.findComponent<Levelmanager>();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(checkpoints, nullptr) << c.name << " has checkpoints";
    ASSERT_NE(manager, nullptr);
    auto* body = player->getComponent<PhysicsBody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(checkpoints->CheckPointIndex, c.checkpoint)
        << "the run has passed checkpoint " << c.checkpoint;
    const float timeAtLeaving = manager->TimeTaken;

    float lowest = player->position().y;
    bool respawned = false;
    for (int i = 0; i < kAfterLeavingFrames; ++i) {
        session->runFrames(1);
        lowest = std::min(lowest, player->position().y);
        if (!respawned && lowest < -1.0f &&
            (player->position() - (c.respawn + Vec3{0, game::kRespawnStandHeight, 0})).length() <
                0.05f) {
            respawned = true;
            EXPECT_LT(body->velocity().length(), 0.5f) << "the respawn stops the player";
        }
    }
    EXPECT_LT(lowest, -2.0f) << "the player fell off the course";
    EXPECT_TRUE(respawned) << "the player came back at checkpoint " << c.checkpoint;
    const Vec3 feet = player->position() - Vec3{0, game::kRespawnStandHeight, 0};
    EXPECT_NEAR(feet.x, c.respawn.x, 0.05f);
    EXPECT_NEAR(feet.y, c.respawn.y, 0.05f);
    EXPECT_NEAR(feet.z, c.respawn.z, 0.05f);
    EXPECT_LT(body->velocity().length(), 0.05f) << "the player stands on the respawn point";
    EXPECT_FALSE(manager->LevelLost) << "a side fall is not a lost level";
    EXPECT_FALSE(manager->LevelFinished);
    EXPECT_FLOAT_EQ(checkpoints->CheckPointIndex, c.checkpoint);
    EXPECT_NEAR(manager->TimeTaken - timeAtLeaving, kAfterLeavingFrames / 60.0f, 0.1f)
        << "the level timer keeps running through the respawn";
}

INSTANTIATE_TEST_SUITE_P(Official, CheckpointRespawn, ::testing::ValuesIn(kSideFalls),
                         [](const auto& info) { return std::string(info.param.name); });

struct RunUp {
    const char* name;
    int level;        // "ChosenLevel"
    int checkpoint;   // the checkpoint in force when the player falls
    const char* run;  // the input from the respawn on, in seconds after it
    int reaches;      // the next checkpoint's number, or 0 for the finish line
    friend void PrintTo(const RunUp& c, std::ostream* os) { *os << c.name; }
};

const RunUp kRunUps[] = {
    // A straight run past the last barrier to the gap, which needs the speed and a jump.
    {"Tutorial1", 0, 1, "0 axis Vertical 1\n1.75 key space down\n1.8 key space up\n", 2},
    // Up the step.
    {"Tutorial2", 0, 2, "0 axis Vertical 1\n", 3},
    // Over the orange block, vaulted on the run.
    {"Tutorial3", 0, 3, "0 axis Vertical 1\n", 4},
    // Under the low bar in a slide, which needs the speed.
    {"Tutorial4", 0, 4, "0 axis Vertical 1\n1.9 key c down\n2.5 key c up\n", 5},
    // Through the passage and along the wall over the second gap.
    {"Tutorial5", 0, 5, "0 axis Vertical 1\n2.1 key space down\n2.15 key space up\n", 6},
    // Up the ledge to the finish line.
    {"Tutorial6", 0, 6, "0 axis Vertical 1\n", 0},
    // Vaults: the gap and the jump vault from the respawn's few steps.
    {"Vaults1", 2, 1, "0 axis Vertical 1\n1.25 key space down\n1.3 key space up\n", 2},
    // Ziplines: the jump at the gap that the magnet pulls over.
    {"Ziplines1", 8, 1, "0 axis Vertical 1\n2.2 key space down\n2.25 key space up\n", 2},
    // Ziplines: the catch of the second line, which carries the player to the finish deck.
    {"Ziplines2", 8, 2, "0 axis Vertical 1\n1.0 key space down\n1.05 key space up\n", 0},
    // Bars: off the tower into the monkey bars, Space held through the three of them.
    {"Bars1", 9, 1, "0 axis Vertical 1\n1.4 key space down\n5.4 key space up\n", 2},
    // The drop that rolls.
    {"Bars2", 9, 2, "0 axis Vertical 1\n", 3},
    // The side bar round the corner onto the bridge.
    {"Bars3", 9, 3, "0 axis Vertical 1\n", 0},
};

// Seconds the run from a respawn may take to reach the next section.
constexpr float kRunUpSeconds = 6.0f;
// The speed multiplier a fall leaves: every frame in the air costs points down to this.
constexpr float kAfterFallSpeedMultiplier = 10.0f;

class CheckpointRunUp : public LevelSession, public ::testing::WithParamInterface<RunUp> {};

TEST_P(CheckpointRunUp, FromTheRespawnAShortRunReachesTheNextSection) {
    const RunUp& c = GetParam();
    auto session = open(c.level);
    ASSERT_TRUE(session->ok());
    session->runSeconds(4.5f);  // the intro
    Scene& scene = session->engine().scene();
    SceneObject* player = scene.findWithTag("Player");
    auto* checkpoints = scene.findComponent<CheckPointManager>();
    auto* manager = scene.findComponent<Levelmanager>();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(checkpoints, nullptr);
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->LevelStart);

    // The checkpoint has fired, and the player falls out of the level.
    checkpoints->CheckPointIndex = static_cast<float>(c.checkpoint);
    checkpoints->SelectCheckPoint();
    SceneObject* point = checkpoints->currentCheckpoint.get();
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(point->name(), "CheckPoint" + std::to_string(c.checkpoint));
    const game::OutOfBounds* fall = nullptr;
    for (const auto* v : scene.findComponents<game::OutOfBounds>())
        if (!v->NoRespawn) fall = v;
    ASSERT_NE(fall, nullptr) << c.name << " has a respawning out-of-bounds volume";
    player->setPosition(fall->object().position());
    session->runFrames(2);
    ASSERT_LT((player->position() - point->position()).length() - game::kRespawnStandHeight, 0.05f)
        << "the player is back at checkpoint " << c.checkpoint;
    player->getComponentInChildren<game::RigidbodyFirstPersonController>()->speedmultiplier =
        kAfterFallSpeedMultiplier;

    // The short run, timed from the respawn.
    ScriptParseResult run = ScriptedInput::parse(c.run);
    ASSERT_TRUE(run.ok) << run.errors.front().describe();
    const float now = static_cast<float>(session->engine().time().unscaledTime());
    for (ScriptedEvent& e : run.events) e.time += now;
    session->setScript(ScriptedInput(std::move(run.events)));
    bool reached = false;
    for (int i = 0; i < static_cast<int>(kRunUpSeconds * 60.0f) && !reached; ++i) {
        session->runFrames(1);
        reached = c.reaches > 0 ? checkpoints->CheckPointIndex == static_cast<float>(c.reaches)
                                : manager->LevelFinished;
    }
    EXPECT_TRUE(reached) << "from checkpoint " << c.checkpoint << " the run got to z "
                         << player->position().z << " and checkpoint "
                         << checkpoints->CheckPointIndex;
    EXPECT_FALSE(manager->LevelLost);
}

INSTANTIATE_TEST_SUITE_P(Official, CheckpointRunUp, ::testing::ValuesIn(kRunUps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
