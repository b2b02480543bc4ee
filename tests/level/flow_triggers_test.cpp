// Checkpoints and the out-of-bounds respawn, placed by a level file and played headless.
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/physics/physics_body.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_rect.h"
#include "level/level_builder.h"
#include "level/level_triggers.h"
#include "movement/rigidbody_first_person_controller.h"
#include "scenes/main_menu_scene.h"
#include "scenes/player_template.h"
#include "tests/level/level_test_util.h"

namespace vl::test {
namespace {

using game::CheckPointCollider;
using game::CheckPointManager;

// Path of the level's root object; its last part is the level name given to levelJson, and the
// volumes are found below it under "/Volumes/".
constexpr const char* kRoot = "OfficialLevels/Checks";

// SetUp only writes files and stores a callback; the scene comes with start(). A test that needs
// other volumes therefore overwrites checks.json before it calls start().
class FlowTriggers : public LevelSceneTest {
  protected:
    void SetUp() override {
        levelFolder = folder_ / "levels";
        writeText(levelFolder / "official.json", R"({"levels": ["checks.json"]})");
        // Both checkpoints stand on the ground, from y 0 to 3, and are one unit deep: Cp1 covers z
        // 7.5 to 8.5 and Cp2 covers 13.5 to 14.5, so the player is in one at a time. Cp2 brings
        // its own respawn point and yaw, Cp1 leaves both out, and the fall sheet lies far below,
        // from y -21 to -19.
        writeText(levelFolder / "checks.json",
                  levelJson("Checks", R"({"RunLevel": true})",
                            R"({"kind": "checkpoint", "name": "Cp1", "position": [0, 1.5, 8],
                                "scale": [10, 3, 1], "fields": {"CheckPointNumber": 1}},
                               {"kind": "checkpoint", "name": "Cp2", "position": [0, 1.5, 14],
                                "scale": [10, 3, 1],
                                "fields": {"CheckPointNumber": 2, "respawn": [2, 0, 15],
                                           "yaw": 90}},
                               {"kind": "outofbounds", "name": "Fall", "position": [0, -20, 10],
                                "scale": [100, 2, 100]})"));
        // Handed over as a callback because registering the player template takes an Engine, which
        // this function does not use itself.
        extraContent = [](Engine& e) {
            game::registerLevelFlow();
            game::registerPlayerTemplate(e);
        };
    }

    SceneObject& player() { return object("Player"); }
    CheckPointManager& checkpoints() {
        auto* m = object(kRoot).getComponent<CheckPointManager>();
        EXPECT_NE(m, nullptr) << "the level root has no checkpoint manager";
        return *m;
    }
    game::RigidbodyFirstPersonController& controller() {
        return *player().getComponent<game::RigidbodyFirstPersonController>();
    }
    // Puts the player inside a volume of the level and lets the physics see it.
    void enter(const std::string& volume) {
        player().setPosition(object(std::string(kRoot) + "/Volumes/" + volume).position());
        frames(2);
    }
    // Gives the name of the respawn object, which is not the volume's name: after Cp1 it is
    // "CheckPoint1", and before any checkpoint it is "Start".
    std::string current() {
        SceneObject* c = checkpoints().currentCheckpoint.get();
        return c ? c->name() : "<none>";
    }
};

TEST_F(FlowTriggers, FallingBeforeAnyCheckpointRespawnsAtTheStartAndBlocksTurningOneFrame) {
    start();
    playIntro();
    ASSERT_EQ(current(), "Start");
    ASSERT_TRUE(controller().canrotate);
    // A speed of about 13.3, so the check below 1 after the respawn shows that it was cleared and
    // leaves room for a little gravity.
    player().getComponent<PhysicsBody>()->setVelocity({3, -12, 5});

    // Does not use enter(), which runs two frames at once: the frame with turning blocked could
    // pass unseen inside it.
    player().setPosition(object(std::string(kRoot) + "/Volumes/Fall").position());
    int blockedFrames = 0;
    bool respawned = false;
    for (int f = 0; f < 6; ++f) {
        frames(1);
        // The volume's centre is at y -20, so a height above 0 means the respawn has happened.
        // Position and speed are checked in that first frame alone, before later frames can change
        // them.
        if (!respawned && player().position().y > 0.0f) {
            respawned = true;
            EXPECT_NEAR(player().position().x, 0.0f, 0.05f);
            EXPECT_NEAR(player().position().z, 0.0f, 0.05f);
            EXPECT_LT(player().getComponent<PhysicsBody>()->velocity().length(), 1.0f)
                << "the fall's speed is gone";
        }
        // Sampled after each single frame over all six, so a block that lasts too long fails as
        // surely as one that is missing.
        if (!controller().canrotate) ++blockedFrames;
    }
    EXPECT_TRUE(respawned);
    EXPECT_EQ(blockedFrames, 1) << "turning is blocked for exactly one frame";
    EXPECT_FALSE(manager().LevelLost) << "a respawn is not a loss";
    EXPECT_TRUE(manager().LevelStart);
}

TEST_F(FlowTriggers, ACheckpointFiresOnceAndTheRespawnFacesItsDirection) {
    start();
    playIntro();
    enter("Cp1");
    EXPECT_EQ(current(), "CheckPoint1");
    enter("Cp2");
    EXPECT_EQ(current(), "CheckPoint2");
    enter("Cp1");
    // The index would fall back to 1 if Cp1 fired again, and the respawn below would then go to
    // the wrong place.
    EXPECT_EQ(checkpoints().CheckPointIndex, 2.0f) << "a fired checkpoint does not fire again";
    EXPECT_EQ(current(), "CheckPoint2");

    enter("Fall");
    frames(2);
    // The expected point is the respawn field of Cp2, (2, 0, 15), and not the centre of its volume
    // at (0, 1.5, 14).
    EXPECT_NEAR(player().position().x, 2.0f, 0.05f);
    EXPECT_NEAR(player().position().z, 15.0f, 0.05f);
    EXPECT_NEAR(player().forward().x, 1.0f, 0.02f) << "yaw 90 faces +X";
}

// Reaching a checkpoint says so on the HUD for a moment; a fired one says nothing again.
TEST_F(FlowTriggers, ReachingACheckpointShowsTheNoticeForAMoment) {
    start();
    playIntro();
    UiGroup* notice = object("HUD/CheckpointNotice").getComponent<UiGroup>();
    ASSERT_NE(notice, nullptr);
    EXPECT_FLOAT_EQ(notice->alpha, 0.0f) << "hidden before any checkpoint";
    enter("Cp1");
    // Read two frames after the player was put into the volume, so the notice has to be fully
    // opaque almost at once, without a slow fade in.
    EXPECT_FLOAT_EQ(notice->alpha, 1.0f);
    seconds(1.0f);
    EXPECT_FLOAT_EQ(notice->alpha, 1.0f) << "held long enough to read";
    // Together the two checks bound the notice: still at full alpha after one second, fully gone
    // after two, any fade included.
    seconds(1.0f);
    EXPECT_FLOAT_EQ(notice->alpha, 0.0f) << "gone again";
    enter("Cp1");
    EXPECT_FLOAT_EQ(notice->alpha, 0.0f) << "a fired checkpoint says nothing again";
}

// The number and the respawn point are separate state: an unmatched number changes the first and
// leaves the second alone.
TEST_F(FlowTriggers, ANumberWithNoMatchingChildKeepsThePreviousRespawnPoint) {
    start();
    playIntro();
    enter("Cp1");
    ASSERT_EQ(current(), "CheckPoint1");
    // Changed on the live component, because a level file with such a gap in its numbers would
    // have the volume left inert and nothing would fire.
    object(std::string(kRoot) + "/Volumes/Cp2")
        .getComponent<CheckPointCollider>()
        ->CheckPointNumber = 7.0f;
    enter("Cp2");
    EXPECT_EQ(checkpoints().CheckPointIndex, 7.0f);
    EXPECT_EQ(current(), "CheckPoint1");
}

TEST_F(FlowTriggers, NoRespawnVolumeLosesTheLevel) {
    // Replaces the file from SetUp, and has to come before start() so that the new volume is the
    // one built.
    writeText(levelFolder / "checks.json",
              levelJson("Checks", R"({"RunLevel": true})",
                        R"({"kind": "outofbounds", "name": "Fall", "position": [0, -20, 10],
                            "scale": [100, 2, 100], "fields": {"NoRespawn": true}})"));
    start();
    playIntro();
    enter("Fall");
    EXPECT_TRUE(manager().LevelLost);
    EXPECT_TRUE(manager().LevelFinished);
}

// Once the level has ended, won or lost, play is over: forward still held drives the player
// no more, a jump does nothing, and a fall is not brought back to a checkpoint. The end
// panel's buttons still work, and the next play takes input again.
class EndOfPlay : public FlowTriggers, public ::testing::WithParamInterface<bool> {};

// Runs once for a lost and once for a won level, in one chain: run, end the level, try forward,
// jump and fall behind the panel, then restart. Each stage starts from the state the one before it
// left.
TEST_P(EndOfPlay, NothingRespawnsOrDrivesThePlayerBehindTheEndPanel) {
    const bool lost = GetParam();
    start();
    playIntro();
    Input& in = engine().input();
    // The override is not lifted before the test ends. It is what pushes the player behind the end
    // panel, and it is also the sole input that moves the player after the restart.
    in.setAxisOverride("Vertical", 1.0f);
    seconds(1.0f);
    PhysicsBody& body = *player().getComponent<PhysicsBody>();
    // Proves that the held axis does drive the player; without this, standing still later on would
    // show nothing.
    ASSERT_GT(body.velocity().z, 3.0f) << "holding forward runs";
    if (lost)
        manager().LoseLevel();
    else
        manager().LevelFinish();
    ASSERT_TRUE(manager().LevelFinished);
    ASSERT_EQ(manager().LevelLost, lost);

    // Ten seconds behind the end panel (three of game time at the end's time scale).
    seconds(8.0f);
    // Taken after eight seconds, when the speed from before the end has had time to die away, so
    // the next two seconds measure driving and not coasting.
    const Vec3 before = player().position();
    seconds(2.0f);
    EXPECT_LT((player().position() - before).length(), 0.05f) << "forward drives the player on";
    EXPECT_LT(body.velocity().length(), 0.1f);
    // One frame of Space is a complete key press; it is released again so that it cannot act as a
    // held jump in the restarted level.
    in.onKey(static_cast<int>(KeyCode::Space), true, InputSource::Script);
    frames(1);
    in.onKey(static_cast<int>(KeyCode::Space), false, InputSource::Script);
    seconds(0.5f);
    EXPECT_LT(player().position().y, before.y + 0.05f) << "the player jumped";

    // A fall now is not caught.
    player().setPosition(object(std::string(kRoot) + "/Volumes/Fall").position());
    seconds(1.0f);
    // The player was placed at y -20 and has to be lower now. A respawn would have put it back
    // near y 0.
    EXPECT_LT(player().position().y, -20.0f) << "respawned after the end";
    EXPECT_EQ(manager().LevelLost, lost) << "the outcome stays";

    // The panel still leads on: a restart plays the level afresh, under the player's control.
    auto* restart = object("HUD/EndPanel/Box/Restart").getComponent<UiButton>();
    ASSERT_NE(restart, nullptr);
    EXPECT_TRUE(restart->click());
    seconds(2.0f);  // half a second of game time at the end's time scale
    EXPECT_FALSE(manager().LevelFinished) << "a fresh level";
    // The intro has to be over before the distance is measured, so startZ is read after it.
    playIntro();
    const float startZ = player().position().z;
    seconds(1.0f);
    EXPECT_GT(player().position().z, startZ + 2.0f) << "the new play takes input";
}

// Bool() supplies false and true; the name function turns them into the suffixes Won and Lost,
// which must agree with how the test reads its parameter.
INSTANTIATE_TEST_SUITE_P(Outcomes, EndOfPlay, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Lost" : "Won"; });

// Inert means that the volume's object still exists in the scene but carries none of the trigger
// components, so one bad entry does not keep the level from starting.
TEST_F(FlowTriggers, BadTriggerVolumesAreLeftInert) {
    struct Case {
        const char* volume;
        const char* why;
    };
    const Case cases[] = {
        {R"({"kind": "checkpoint", "name": "V", "position": [0, 1, 5], "scale": [1, 1, 1], "fields": {"CheckPointNumber": 2}})",
         "checkpoint 2 before checkpoint 1"},
        {R"({"kind": "checkpoint", "name": "V", "position": [0, 1, 5], "scale": [1, 1, 1], "fields": {"CheckPointNumber": 0}})",
         "number 0 is the level start"},
        {R"({"kind": "checkpoint", "name": "V", "position": [0, 1, 5], "scale": [1, 1, 1], "fields": {"CheckPointNumber": 1.5}})",
         "not a whole number"},
        {R"({"kind": "checkpoint", "name": "V", "position": [0, 1, 5], "scale": [1, 1, 1], "fields": {}})",
         "no number"},
        {R"({"kind": "checkpoint", "name": "V", "position": [0, 1, 5], "scale": [1, 1, 1], "fields": {"CheckPointNumber": 1, "respawn": [1]}})",
         "a respawn that is not a point"},
        // 1e300 is a finite double but an infinite float: it used to pass and become inf.
        {R"({"kind": "checkpoint", "name": "V", "position": [0, 1, 5], "scale": [1, 1, 1], "fields": {"CheckPointNumber": 1, "yaw": 1e300}})",
         "a yaw beyond the float range"},
        {R"({"kind": "checkpoint", "name": "V", "position": [0, 1, 5], "scale": [1, 1, 1], "fields": {"CheckPointNumber": 1, "respawn": [0, 1e300, 0]}})",
         "a respawn beyond the float range"},
        {R"({"kind": "outofbounds", "name": "V", "position": [0, 1, 5], "scale": [1, 1, 1], "fields": {"NoRespawn": 1}})",
         "not a bool"},
        {R"({"kind": "restart", "name": "V", "position": [0, 1, 5], "scale": [1, 1, 1], "fields": {"Speed": 1}})",
         "unknown field"},
    };
    // Each case rewrites the file and starts the scene again within the same test; the trace names
    // the case when a check fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        writeText(levelFolder / "checks.json",
                  levelJson("Checks", R"({"RunLevel": true})", c.volume));
        start();
        SceneObject& v = object(std::string(kRoot) + "/Volumes/V");
        // The cases mix three kinds, so all three components are looked for whatever kind the
        // volume names.
        EXPECT_EQ(v.getComponent<CheckPointCollider>(), nullptr);
        EXPECT_EQ(v.getComponent<game::OutOfBounds>(), nullptr);
        EXPECT_EQ(v.getComponent<game::RestartHitGround>(), nullptr);
    }
}

// A refused number has to leave the output alone and name the field. The limit is tighter than the
// float range: -100000 passes and 100001 does not. 1e300 and -1e39 are finite doubles that a
// float, which ends near 3.4e38, could not hold.
TEST(LevelComponentFields, NumbersMustFitTheirLimitBeforeTheyBecomeFloats) {
    struct Case {
        const char* fields;
        bool ok;
        float value;  // what `out` holds afterwards
    };
    const Case cases[] = {
        {R"({"JumpBoost": 20})", true, 20.0f},
        {R"({"JumpBoost": -100000})", true, -100000.0f},
        {R"({})", true, 7.0f},  // absent: unchanged
        {R"({"JumpBoost": 1e300})", false, 7.0f},
        {R"({"JumpBoost": -1e39})", false, 7.0f},
        {R"({"JumpBoost": 100001})", false, 7.0f},
        {R"({"JumpBoost": "20"})", false, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // Starts at 7, a value no case supplies, so an output that was left alone can be told from
        // one that was written.
        float out = 7.0f;
        std::string error;
        EXPECT_EQ(game::readFieldNumber(nlohmann::json::parse(c.fields), "JumpBoost", out, error),
                  c.ok);
        EXPECT_EQ(out, c.value);
        // The message is empty exactly when the call succeeds; an absent field counts as success.
        EXPECT_EQ(error.empty(), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find("'JumpBoost'"), std::string::npos) << error;
        }
    }
    Vec3 point{1, 2, 3};
    std::string error;
    EXPECT_FALSE(game::readFieldPoint(nlohmann::json::parse(R"({"respawn": [0, 1e300, 0]})"),
                                      "respawn", point, error));
    // The first coordinate, 0, was acceptable, yet x is still 1: a point is taken whole or not at
    // all. The extra parentheses keep the commas of the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(point, (Vec3{1, 2, 3}));
}

// What the player sees of the volumes: the finish line and a glowing kind (a jump pad) show;
// checkpoints and out-of-bounds sheets do their work unseen, so that a checkpoint across
// the track is not a wall of tinted glass.
TEST_F(FlowTriggers, OnlyTheFinishAndGlowingKindsAreDrawn) {
    // Registered before start(), since the level written below already uses this kind. Its builder
    // accepts whatever it gets, so the look is all that the kind contributes.
    game::registerLevelComponent(
        "TestGlowPad", [](SceneObject&, const nlohmann::json&, std::string&) { return true; },
        game::VolumeLook::Glow);
    writeText(levelFolder / "checks.json",
              levelJson("Checks", R"({"RunLevel": true})",
                        R"({"kind": "checkpoint", "name": "Cp1", "position": [0, 1.5, 8],
                            "scale": [10, 3, 1], "fields": {"CheckPointNumber": 1}},
                           {"kind": "outofbounds", "name": "Fall", "position": [0, -20, 10],
                            "scale": [100, 2, 100]},
                           {"kind": "TestGlowPad", "name": "Pad", "position": [0, 0, 12],
                            "scale": [2, 0.2, 2]})"));
    start();
    const std::string volumes = std::string(kRoot) + "/Volumes/";
    // The first pair spells out its type because the element type of the list is deduced from it;
    // the bare braces after it are then converted to that type.
    for (const auto& [name, drawn] : {std::pair<const char*, bool>{"FinishLine", true},
                                      {"Pad", true},
                                      {"Cp1", false},
                                      {"Fall", false}})
        EXPECT_EQ(object(volumes + name).getComponent<MeshRenderer>() != nullptr, drawn) << name;
}

}  // namespace
}  // namespace vl::test
