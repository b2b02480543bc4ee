// Both official levels played headless with the example runs shipped in assets/scripts: the
// run reaches the finish, its time is kept as the best only when it is faster, a new session
// shows the kept best on the end panel, and a player who stands still or misses the last jump
// never finishes. Momentum's gaps need speed and a jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_body.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "level/level_data.h"
#include "level/levelmanager.h"
#include "level/time_format.h"
#include "movement/rigidbody_first_person_controller.h"
#include "scenes/game_content.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

using game::Levelmanager;

struct OfficialLevel {
    const char* name;  // the level's root object name
    int index;         // "ChosenLevel"
    const char* script;
    // A fall into a gap sends the player back to the last checkpoint; otherwise it loses.
    bool fallRespawns;
    friend void PrintTo(const OfficialLevel& l, std::ostream* os) { *os << l.name; }
};

const OfficialLevel kLevels[] = {
    {"Tutorial", 0, "tutorial_run.txt", true},
    {"Momentum", 1, "momentum_run.txt", false},
};

// The intro before the level timer starts, and the best speed a run can hold.
constexpr float kIntroSeconds = 4.0f;
constexpr float kTopSpeed = 11.5f;
// Frames played after a script's last event, to let the run reach the line.
constexpr int kTailFrames = 10 * 60;

std::filesystem::path tempFolder() {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() / ("vl-levels-" + std::to_string(rd()));
    std::filesystem::create_directories(p);
    return p;
}

std::vector<ScriptedEvent> runEvents(const OfficialLevel& level) {
    std::vector<ScriptedEvent> events = vl::test::shippedScript(level.script);
    EXPECT_FALSE(events.empty()) << level.script;
    return events;
}

// Metres in a straight line from the start to the level's finish line, read from its file so
// that a longer course needs no change here (0 when the file or its finish is missing).
float finishDistance(const OfficialLevel& level) {
    const game::OfficialLevelList list = game::loadOfficialLevelList(assetFolder() / "levels");
    EXPECT_TRUE(list.ok()) << (list.errors.empty() ? "" : list.errors.front());
    if (level.index < 0 || static_cast<std::size_t>(level.index) >= list.files.size()) {
        ADD_FAILURE() << "official.json lists no level " << level.index;
        return 0.0f;
    }
    const game::LevelDataResult data = game::loadLevelFile(list.files[level.index]);
    EXPECT_TRUE(data.ok()) << (data.errors.empty() ? "" : data.errors.front());
    EXPECT_EQ(data.level.name, level.name);
    for (const game::LevelVolume& v : data.level.volumes)
        if (v.kind == "finish") return (v.position - data.level.startPosition).length();
    ADD_FAILURE() << level.name << " has no finish volume";
    return 0.0f;
}

float lastEventTime(const std::vector<ScriptedEvent>& events) {
    float t = 0;
    for (const ScriptedEvent& e : events) t = std::max(t, e.time);
    return t;
}

class OfficialLevels : public ::testing::TestWithParam<OfficialLevel> {
  protected:
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A session in the level scene on this level, sharing the data folder of the fixture.
    std::unique_ptr<HeadlessSession> open(std::vector<std::pair<std::string, std::string>> prefs) {
        return vl::test::openOfficialLevel(folder_, GetParam().index, std::move(prefs));
    }

    // Plays the events to the end, then a little longer.
    Levelmanager& play(HeadlessSession& session, std::vector<ScriptedEvent> events) {
        const float end = lastEventTime(events);
        session.setScript(ScriptedInput(std::move(events)));
        session.runSeconds(end);
        session.runFrames(kTailFrames);
        Levelmanager* manager = session.engine().scene().findComponent<Levelmanager>();
        EXPECT_NE(manager, nullptr) << "the level scene has a level manager";
        return *manager;
    }

    std::string bestTimeKey() const { return std::string("BestTime") + GetParam().name; }

    std::filesystem::path folder_ = tempFolder();
};

TEST_P(OfficialLevels, TheExampleRunFinishesAndKeepsItsTimeAcrossSessions) {
    const OfficialLevel& level = GetParam();
    const std::vector<ScriptedEvent> events = runEvents(level);
    ASSERT_FALSE(events.empty());

    float first = 0;
    {
        auto session = open({});
        ASSERT_TRUE(session->ok());
        Levelmanager& manager = play(*session, events);
        ASSERT_TRUE(manager.LevelFinished) << "the run reaches the finish line";
        EXPECT_FALSE(manager.LevelLost);
        first = manager.TimeTaken;
        EXPECT_GT(first, finishDistance(level) / kTopSpeed) << "no run beats the top speed";
        EXPECT_LT(first, lastEventTime(events) - kIntroSeconds + 10.0f)
            << "the run ends soon after its last input";
        storage::PreferenceStore& prefs = session->engine().prefs();
        EXPECT_FLOAT_EQ(prefs.getFloat(bestTimeKey(), 0.0f), first);
        EXPECT_EQ(manager.BestTimeTaken->text, "Best Time : " + game::FormatTime(first));
        EXPECT_EQ(manager.TimeTakenText->text, "Time Taken : " + game::FormatTime(first));
        session->finish();
    }

    // A new session plays the same run again: the same time, and the kept best stays.
    {
        auto session = open({});
        ASSERT_TRUE(session->ok());
        EXPECT_FLOAT_EQ(session->engine().prefs().getFloat(bestTimeKey(), 0.0f), first)
            << "the best time survives the restart";
        Levelmanager& manager = play(*session, events);
        ASSERT_TRUE(manager.LevelFinished);
        EXPECT_FLOAT_EQ(manager.TimeTaken, first) << "the same input plays the same run";
        EXPECT_FLOAT_EQ(session->engine().prefs().getFloat(bestTimeKey(), 0.0f), first);
        session->finish();
    }

    // A third session misses the last jump and loses: the end panel still shows the best.
    if (!level.fallRespawns) {
        auto session = open({});
        ASSERT_TRUE(session->ok());
        std::vector<ScriptedEvent> missed = events;
        auto lastJump = std::find_if(missed.rbegin(), missed.rend(), [](const ScriptedEvent& e) {
            return e.kind == ScriptedEvent::Kind::Key && e.key == KeyCode::Space && e.down;
        });
        ASSERT_NE(lastJump, missed.rend()) << "the run jumps at least once";
        missed.erase(std::next(lastJump).base());
        Levelmanager& manager = play(*session, missed);
        EXPECT_TRUE(manager.LevelLost) << "without the last jump the player falls";
        EXPECT_EQ(manager.BestTimeTaken->text, "Best Time : " + game::FormatTime(first));
        EXPECT_FLOAT_EQ(session->engine().prefs().getFloat(bestTimeKey(), 0.0f), first);
    }
}

TEST_P(OfficialLevels, OnlyAFasterRunReplacesTheBestTime) {
    const std::vector<ScriptedEvent> events = runEvents(GetParam());
    ASSERT_FALSE(events.empty());
    struct Case {
        const char* stored;  // the best time from an earlier session
        bool replaced;
    };
    for (const Case c : {Case{"999.5", true}, Case{"1.25", false}}) {
        SCOPED_TRACE(c.stored);
        auto session = open({{bestTimeKey(), c.stored}});
        ASSERT_TRUE(session->ok());
        Levelmanager& manager = play(*session, events);
        ASSERT_TRUE(manager.LevelFinished);
        const float kept = session->engine().prefs().getFloat(bestTimeKey(), 0.0f);
        const float expected = c.replaced ? manager.TimeTaken : std::stof(c.stored);
        EXPECT_FLOAT_EQ(kept, expected);
        EXPECT_EQ(manager.BestTimeTaken->text, "Best Time : " + game::FormatTime(expected));
    }
}

TEST_P(OfficialLevels, StandingStillNeverFinishes) {
    auto session = open({});
    ASSERT_TRUE(session->ok());
    session->runSeconds(kIntroSeconds + 30.0f);
    Levelmanager* manager = session->engine().scene().findComponent<Levelmanager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->LevelStart);
    EXPECT_FALSE(manager->LevelFinished);
    EXPECT_FALSE(manager->LevelLost);
    EXPECT_NEAR(manager->TimeTaken, 30.0f, 0.1f) << "the clock runs while the player stands";
    EXPECT_FALSE(session->engine().prefs().hasKey(bestTimeKey()));
}

// The run up to its last jump, with that jump and every later one left out: the player runs
// off the edge.
std::vector<ScriptedEvent> withoutTheLastJump(std::vector<ScriptedEvent> events) {
    auto lastJump = std::find_if(events.rbegin(), events.rend(), [](const ScriptedEvent& e) {
        return e.kind == ScriptedEvent::Kind::Key && e.key == KeyCode::Space && e.down;
    });
    EXPECT_NE(lastJump, events.rend()) << "the run jumps at least once";
    if (lastJump == events.rend()) return events;
    const float jumpTime = lastJump->time;
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](const ScriptedEvent& e) {
                                    return e.kind == ScriptedEvent::Kind::Key &&
                                           e.key == KeyCode::Space && e.time >= jumpTime;
                                }),
                 events.end());
    return events;
}

TEST_P(OfficialLevels, RunningIntoTheChasmLosesWithoutABestTime) {
    if (GetParam().fallRespawns) GTEST_SKIP() << "a fall here goes back to the checkpoint";
    std::vector<ScriptedEvent> events = withoutTheLastJump(runEvents(GetParam()));
    ASSERT_FALSE(events.empty());
    auto session = open({});
    ASSERT_TRUE(session->ok());
    Levelmanager& manager = play(*session, events);
    EXPECT_TRUE(manager.LevelLost);
    EXPECT_TRUE(manager.LevelFinished) << "a loss ends the level";
    EXPECT_EQ(manager.FinishText->text, "Fail");
    EXPECT_EQ(manager.TimeTakenText->text, "Time Taken : XXXXX");
    EXPECT_FALSE(session->engine().prefs().hasKey(bestTimeKey())) << "a loss keeps no time";
    // Ten seconds behind the fail panel: the player has fallen on past every out-of-bounds
    // volume, and none brought the player back to a checkpoint to run on.
    const SceneObject* player = session->engine().scene().findWithTag("Player");
    ASSERT_NE(player, nullptr);
    EXPECT_LT(player->position().y, -30.0f) << "the lost player is back on the course";
}

TEST_P(OfficialLevels, AFallIntoAGapGoesBackToTheCheckpoint) {
    if (!GetParam().fallRespawns) GTEST_SKIP() << "a fall here loses";
    std::vector<ScriptedEvent> events = withoutTheLastJump(runEvents(GetParam()));
    ASSERT_FALSE(events.empty());
    auto session = open({});
    ASSERT_TRUE(session->ok());
    session->setScript(ScriptedInput(std::move(events)));
    SceneObject* player = nullptr;
    float fellAtZ = 0.0f;
    bool fell = false, backOnTheFloor = false;
    for (int frame = 0; frame < 60 * 60 && !backOnTheFloor; ++frame) {
        session->runFrames(1);
        if (!player) player = session->engine().scene().findWithTag("Player");
        if (!player) continue;
        const Vec3 p = player->position();
        // Standing, the body's centre is 1 m above the floor.
        if (!fell && p.y < 0.3f) {
            fell = true;
            fellAtZ = p.z;
        } else if (fell && p.y > 0.9f && p.z < fellAtZ - 5.0f) {
            backOnTheFloor = true;
        }
    }
    ASSERT_TRUE(fell) << "the run never fell into the gap; the player is at "
                      << (player ? player->position().z : 0.0f) << " after "
                      << session->engine().time().frameCount() << " frames";
    EXPECT_TRUE(backOnTheFloor) << "no respawn before the gap at z " << fellAtZ;
    Levelmanager* manager = session->engine().scene().findComponent<Levelmanager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->LevelLost);
    EXPECT_FALSE(manager->LevelFinished) << "the level goes on after the respawn";
    EXPECT_FALSE(session->engine().prefs().hasKey(bestTimeKey()));
}

INSTANTIATE_TEST_SUITE_P(Both, OfficialLevels, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.name); });

// Momentum's gaps need both the speed and a jump: holding forward alone runs off the edge into
// the chasm (no climb or vault catches the fall), and a jump from the very edge at walking pace
// falls short. At full speed the same jump gets across.
struct GapAttempt {
    const char* name;
    int gap;        // 1 the first gap, 2 the second, after the hurdle
    float forward;  // the "Vertical" axis held: 0.55 walks (the hurdle needs more than half)
    bool jumpAtEdge;
    bool crosses;
    friend void PrintTo(const GapAttempt& c, std::ostream* os) { *os << c.name; }
};

class MomentumGaps : public ::testing::TestWithParam<GapAttempt> {
  protected:
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_ = tempFolder();
};

// The z where a block of Momentum begins or ends, read from its file.
float blockEdge(const game::LevelData& level, const char* name, bool far) {
    for (const game::LevelBlock& b : level.blocks)
        if (b.name == name) return b.position.z + (far ? 0.5f : -0.5f) * b.scale.z;
    ADD_FAILURE() << "Momentum has no block " << name;
    return 0.0f;
}

TEST_P(MomentumGaps, EachGapNeedsSpeedAndAJump) {
    const GapAttempt& c = GetParam();
    const game::OfficialLevelList list = game::loadOfficialLevelList(assetFolder() / "levels");
    ASSERT_TRUE(list.ok());
    ASSERT_GT(list.files.size(), 1u);
    const game::LevelDataResult data = game::loadLevelFile(list.files[1]);
    ASSERT_TRUE(data.ok()) << data.errors.front();
    ASSERT_EQ(data.level.name, "Momentum");
    const char* near = c.gap == 1 ? "Runway" : "Island1";
    const char* far = c.gap == 1 ? "Island1" : "Island2";
    const float edge = blockEdge(data.level, near, true);
    const float farSide = blockEdge(data.level, far, false);
    ASSERT_GT(farSide - edge, 1.0f) << "a gap";

    std::unique_ptr<HeadlessSession> opened = vl::test::openOfficialLevel(folder_, 1);
    ASSERT_TRUE(opened->ok());
    HeadlessSession& session = *opened;
    Scene& scene = session.engine().scene();
    Input& input = session.engine().input();
    input.setAxisOverride("Vertical", c.forward);
    Levelmanager* manager = scene.findComponent<Levelmanager>();
    SceneObject* player = scene.findWithTag("Player");
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(player, nullptr);
    if (c.gap == 2) {
        // Landed from the first gap at full speed, the hurdle ahead.
        session.runSeconds(kIntroSeconds + 0.1f);
        player->setPosition({0, 1, blockEdge(data.level, "Island1", false) + 1.0f});
        player->getComponent<PhysicsBody>()->setVelocity({0, 0, 11.0f});
        player->getComponent<game::RigidbodyFirstPersonController>()->speedmultiplier = 100.0f;
    }
    const int space = static_cast<int>(KeyCode::Space);
    bool jumped = false;
    float furthest = 0.0f;
    for (int frame = 0; frame < 40 * 60 && !manager->LevelFinished; ++frame) {
        session.runFrames(1);
        input.onKey(space, false, InputSource::Script);
        const Vec3 p = player->position();
        // Standing on the course the body's centre is 1 m up; below the floor it has fallen.
        if (p.y > 0.0f) furthest = std::max(furthest, p.z);
        if (c.jumpAtEdge && !jumped && p.z > edge - 0.4f) {
            input.onKey(space, true, InputSource::Script);
            jumped = true;
        }
        if (c.crosses && p.z > farSide + 3.0f && p.y > 0.5f) break;
    }
    EXPECT_EQ(jumped, c.jumpAtEdge) << "the player reached the edge";
    if (c.crosses) {
        EXPECT_GT(furthest, farSide + 3.0f) << "the jump got across";
        EXPECT_FALSE(manager->LevelLost);
    } else {
        EXPECT_LT(furthest, farSide) << "the player got across the gap";
        EXPECT_TRUE(manager->LevelLost) << "the fall into the chasm loses";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Momentum, MomentumGaps,
    ::testing::Values(GapAttempt{"FirstForwardOnly", 1, 1.0f, false, false},
                      GapAttempt{"FirstJumpAtWalkingPace", 1, 0.55f, true, false},
                      GapAttempt{"FirstJumpAtFullSpeed", 1, 1.0f, true, true},
                      GapAttempt{"SecondForwardOnly", 2, 1.0f, false, false},
                      GapAttempt{"SecondJumpAtWalkingPace", 2, 0.55f, true, false},
                      GapAttempt{"SecondJumpAtFullSpeed", 2, 1.0f, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
