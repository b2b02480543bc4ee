// Ziplines and magnets on small levels of the test's own, played headless through the real
// level scene with scripted input: a line caught in its middle carries the player from there
// at the ride speed, a jump leaves it with the speed the player caught it with, a wall ahead
// ends the ride before it, a line walked into past its first fifth lets go at once, the look
// is the player's again after a ride without a jump of the view; a magnet pulls the player
// towards its point within its reach and nowhere else. The shipped course needs its magnet,
// and the level file's bad zipline and magnet entries are refused with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/base/log.h"
#include "engine/physics/physics_body.h"
#include "level/level_builder.h"
#include "movement/parkour_player.h"
#include "movement/player_body.h"
#include "movement/rigidbody_first_person_controller.h"
#include "movement/zipline.h"
#include "scenes/game_content.h"
#include "scenes/zipline_kinds.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A run level on a long floor with one volume of the test's own (and more blocks).
std::string levelWith(const std::string& volume, const std::string& blocks = "") {
    return R"({"name": "Fixture", "rules": {"RunLevel": true},
      "start": {"position": [0, 0, 0], "yaw": 0},
      "blocks": [{"name": "Floor", "shape": "box", "position": [0, -0.5, 40],
                  "scale": [40, 1, 100]})" + blocks + R"(],
      "volumes": [)" + volume + "]}";
}

// A line 60 m long, 5 m above the floor, whose middle is 10 m ahead of the player: from 20 m
// behind the start to 40 m ahead of it, or turned `yaw` degrees about its middle.
std::string lineVolume(float yaw = 0.0f) {
    const float r = yaw * kDeg2Rad;
    const float dx = 30.0f * std::sin(r), dz = 30.0f * std::cos(r);
    std::ostringstream s;
    s << R"({"kind": "Zipline", "name": "Line", "position": [)" << -dx << ", 5, " << 10.0f - dz
      << R"(], "scale": [1, 1, 1], "fields": {"end": [)" << dx << ", 5, " << 10.0f + dz << "]}}";
    return s.str();
}

class ZiplineLevel : public test::GameLevelTest {
  protected:
    void openLine(float yaw = 0.0f, const std::string& blocks = "") {
        openFixtureLevel(levelWith(lineVolume(yaw), blocks));
        // The intro, standing.
        frames(static_cast<int>(test::kLevelIntroSeconds / kFrame) + 5);
    }
    void frames(int n) { session_->runFrames(n); }
    void axis(const char* name, float v) { engine().input().setAxisOverride(name, v); }
    void jump() {
        engine().input().onKey(game::kJumpKeyCode, true);
        frames(1);
        engine().input().onKey(game::kJumpKeyCode, false);
    }
    game::Zipline& line() { return *engine().scene().findComponent<game::Zipline>(); }
    game::RigidbodyFirstPersonController& controller() {
        return *player().getComponent<game::RigidbodyFirstPersonController>();
    }
    PhysicsBody& body() { return *player().getComponent<PhysicsBody>(); }
    // Runs up to about `z` and jumps; false when the player never gets there.
    bool runAndJumpAt(float z) {
        axis("Vertical", 1.0f);
        for (int i = 0; i < 600 && player().position().z < z; ++i) frames(1);
        if (player().position().z < z) return false;
        jump();
        return true;
    }
    // Frames until the player is on the line (at most 1 s); false if never.
    bool untilRiding() {
        for (int i = 0; i < 60; ++i) {
            if (controller().IsZiplining) return true;
            frames(1);
        }
        return controller().IsZiplining;
    }
};

TEST_F(ZiplineLevel, CaughtInItsMiddleTheLineRidesFromThereToItsEnd) {
    openLine();
    ASSERT_TRUE(runAndJumpAt(9.0f));
    ASSERT_TRUE(untilRiding()) << "the jump under the cable catches it";
    const float caughtAt = line().currentprogress;
    const float caughtZ = player().position().z;
    // The volume touched is the one above the player: its place on the 60 m line.
    EXPECT_NEAR(caughtAt, (caughtZ + 20.0f) / 60.0f, 0.05f);
    const game::ParkourPlayer& pp = *player().getComponentInChildren<game::ParkourPlayer>();
    int frames_ = 0;
    float furthest = caughtZ;
    while (controller().IsZiplining && frames_ < 600) {
        frames(1);
        ++frames_;
        furthest = std::max(furthest, player().position().z);
    }
    ASSERT_FALSE(controller().IsZiplining) << "the ride ends";
    // The rest of the line at the ride speed.
    const float expected = (1.0f - caughtAt) * line().distance / pp.ZiplineSpeed;
    EXPECT_NEAR(frames_ * kFrame, expected, 0.1f);
    EXPECT_GT(furthest, 37.0f) << "carried to the end of the line at z 40";
    frames(1);
    EXPECT_FALSE(line().Attached) << "the line lets go once the ride is over";
}

TEST_F(ZiplineLevel, AJumpLeavesTheLineWithTheSpeedItWasCaughtWith) {
    openLine();
    ASSERT_TRUE(runAndJumpAt(9.0f));
    ASSERT_TRUE(untilRiding());
    const Vec3 caught = line().direction * line().magnitude;
    EXPECT_GT(caught.length(), 1.0f);
    frames(15);
    ASSERT_TRUE(controller().IsZiplining);
    const float leftAt = player().position().z;
    jump();
    frames(1);
    EXPECT_FALSE(controller().IsZiplining) << "the jump lets go of the line";
    // One physics step of gravity lies between the jump and this look.
    const Vec3 left = body().velocity();
    EXPECT_NEAR(left.x, caught.x, 0.05f) << "off the line with the velocity of the catch";
    EXPECT_NEAR(left.z, caught.z, 0.05f) << "off the line with the velocity of the catch";
    EXPECT_NEAR(left.y, caught.y, 1.0f);
    // No ride any more: the player comes down well short of the line's end.
    axis("Vertical", 0.0f);
    frames(120);
    EXPECT_FALSE(controller().IsZiplining);
    EXPECT_LT(player().position().z, 36.0f);
    EXPECT_GT(player().position().z, leftAt);
}

TEST_F(ZiplineLevel, AWallAheadEndsTheRideBeforeIt) {
    // A wall across the line at z 25, three quarters along it.
    openLine(0.0f, R"(, {"name": "Wall", "shape": "box", "position": [0, 3, 25.5],
                         "scale": [10, 6, 1]})");
    ASSERT_TRUE(runAndJumpAt(9.0f));
    ASSERT_TRUE(untilRiding());
    axis("Vertical", 0.0f);
    const game::ParkourPlayer& pp = *player().getComponentInChildren<game::ParkourPlayer>();
    const float wallAt = (25.0f + 20.0f) / 60.0f;
    const float caughtAt = line().currentprogress;
    int ridden = 0;
    float furthest = 0.0f;
    while (controller().IsZiplining && ridden < 120) {
        frames(1);
        ++ridden;
        furthest = std::max(furthest, player().position().z);
    }
    EXPECT_FALSE(controller().IsZiplining) << "the ride is over";
    EXPECT_LT(furthest, 25.0f) << "the rider never goes through the wall";
    EXPECT_GT(furthest, 20.0f) << "carried most of the way to it";
    // Ended at the wall, not at the end of the line: well before the ride's point got there.
    EXPECT_LT(ridden * kFrame, (wallAt - caughtAt) * line().distance / pp.ZiplineSpeed + 0.1f);
}

TEST_F(ZiplineLevel, AfterTheRideTheLookIsThePlayersAgainWithoutAJump) {
    // A line turned 30 degrees to the right of where the player looks.
    openLine(30.0f);
    ASSERT_TRUE(runAndJumpAt(9.0f));
    ASSERT_TRUE(untilRiding());
    EXPECT_FALSE(controller().canrotate) << "the ride holds the view";
    axis("Vertical", 0.0f);
    for (int i = 0; i < 600 && controller().IsZiplining; ++i) frames(1);
    ASSERT_FALSE(controller().IsZiplining);
    frames(2);
    EXPECT_TRUE(controller().canrotate) << "the look is given back";
    const float heading = player().euler().y;
    EXPECT_NEAR(heading, 30.0f, 6.0f) << "the view looked along the line";
    frames(30);
    EXPECT_NEAR(player().euler().y, heading, 1.0f) << "the view does not snap back";
    axis("Mouse X", 1.0f);
    frames(10);
    axis("Mouse X", 0.0f);
    EXPECT_GT(player().euler().y, heading + 2.0f) << "the look turns the player again";
}

// A line low enough to walk into (3.4 m up: a standing player reaches its catch volumes):
// walked into near its start it rides, walked into further along it lets go at once, since
// the player on the ground has not caught it.
struct WalkIn {
    const char* name;
    float startZ;
    float endZ;
    bool rides;
};

class WalkIntoLine : public ZiplineLevel, public ::testing::WithParamInterface<WalkIn> {};

TEST_P(WalkIntoLine, RidesOnlyFromNearItsStart) {
    std::ostringstream v;
    v << R"({"kind": "Zipline", "name": "Low", "position": [0, 3.4, )" << GetParam().startZ
      << R"(], "scale": [1, 1, 1], "fields": {"end": [0, 3.4, )" << GetParam().endZ << "]}}";
    openFixtureLevel(levelWith(v.str()));
    frames(static_cast<int>(test::kLevelIntroSeconds / kFrame) + 5);
    axis("Vertical", 1.0f);
    bool touched = false, rode = false;
    for (int i = 0; i < 90; ++i) {
        frames(1);
        touched |= line().Attached;
        rode |= controller().IsZiplining && player().position().y > 1.8f;
    }
    EXPECT_TRUE(touched) << "the player walked into the line's catch volumes";
    EXPECT_EQ(rode, GetParam().rides);
    if (!GetParam().rides) { EXPECT_NEAR(player().position().y, 1.0f, 0.1f) << "still on foot"; }
}

INSTANTIATE_TEST_SUITE_P(Catch, WalkIntoLine,
                         ::testing::Values(WalkIn{"NearItsStart", -1.0f, 49.0f, true},
                                           WalkIn{"PastAFifthOfIt", -40.0f, 20.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A magnet 5 m to the side of the standing player: within its reach it pulls the player
// towards its point, out of reach it does nothing.
struct MagnetCase {
    const char* name;
    float radius;
    bool pulls;
};

class MagnetLevel : public ZiplineLevel, public ::testing::WithParamInterface<MagnetCase> {};

TEST_P(MagnetLevel, PullsThePlayerTowardsItsPointWithinItsReach) {
    std::ostringstream v;
    v << R"({"kind": "Magnet", "name": "Pull", "position": [5, 2, 0], "scale": [1, 1, 1],)"
      << R"( "fields": {"m_Position": [0, -1, 0], "m_Radius": )" << GetParam().radius
      << R"(, "m_Force": 300}})";
    openFixtureLevel(levelWith(v.str()));
    frames(static_cast<int>(test::kLevelIntroSeconds / kFrame) + 5);
    const Vec3 before = player().position();
    frames(60);
    const Vec3 after = player().position();
    const Vec3 point{5, 1, 0};
    if (GetParam().pulls) {
        EXPECT_LT(Vec3::distance(after, point), Vec3::distance(before, point) - 1.0f);
        EXPECT_GT(after.x, before.x + 1.0f) << "pulled sideways towards the magnet";
    } else {
        EXPECT_NEAR(Vec3::distance(after, before), 0.0f, 0.05f) << "out of reach: not moved";
    }
}

INSTANTIATE_TEST_SUITE_P(Reach, MagnetLevel,
                         ::testing::Values(MagnetCase{"Within", 10.0f, true},
                                           MagnetCase{"OutOfReach", 4.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The shipped course played from a copy of its file, as shipped and without its magnet: the
// shipped run finishes only with the magnet; without it the run falls short of the red deck.
class ZiplineCourseMagnet : public test::GameLevelTest,
                            public ::testing::WithParamInterface<bool> {};

TEST_P(ZiplineCourseMagnet, TheShippedRunFinishesOnlyWithTheMagnet) {
    const bool withMagnet = GetParam();
    std::ifstream in(assetFolder() / "levels" / "zipline_course.json");
    nlohmann::json level = nlohmann::json::parse(in);
    auto& volumes = level["volumes"];
    const auto before = volumes.size();
    if (!withMagnet)
        volumes.erase(std::remove_if(volumes.begin(), volumes.end(),
                                     [](const nlohmann::json& v) { return v["kind"] == "Magnet"; }),
                      volumes.end());
    ASSERT_EQ(volumes.size(), withMagnet ? before : before - 1) << "the course has one magnet";
    openFixtureLevel(level.dump());
    session_->setScript(ScriptedInput(test::shippedScript("zipline_course_run.txt")));
    float furthest = 0.0f;
    for (int i = 0; i < 25 * 60; ++i) {
        session_->runFrames(1);
        // On the decks: the feet no lower than just under the red deck's top (y -1).
        if (player().position().y > -1.2f) furthest = std::max(furthest, player().position().z);
    }
    EXPECT_EQ(manager().LevelFinished && !manager().LevelLost, withMagnet);
    if (!withMagnet) {
        EXPECT_LT(furthest, 126.0f) << "the player reaches the red deck";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ZiplineCourseMagnet, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AsShipped" : "NoMagnet"; });

// Bad zipline and magnet entries leave the volume without its component and say why,
// naming the level and the volume.
struct BadEntry {
    const char* name;
    const char* kind;
    const char* fields;
    const char* says;
};

class BadLevelEntries : public ::testing::TestWithParam<BadEntry> {};

TEST_P(BadLevelEntries, AreRefusedWithAMessageNamingTheLevelAndVolume) {
    const BadEntry& c = GetParam();
    game::registerZiplineKinds();
    const std::string text = R"({"name": "Broken", "rules": {"RunLevel": true},
        "start": {"position": [0, 0, 0], "yaw": 0}, "blocks": [],
        "volumes": [{"kind": ")" + std::string(c.kind) +
                             R"(", "name": "Entry", "position": [0, 5, 0], "scale": [1, 1, 1],
                     "fields": )" + c.fields + "}]}";
    game::LevelDataResult level = game::parseLevelData(nlohmann::json::parse(text), "broken.json");
    ASSERT_TRUE(level.ok()) << level.errors.front();
    Engine engine(EngineOptions{test::TempFolder("bad-entries").path(), true});
    log::Capture capture;
    game::buildLevel(engine.scene(), level.level);
    EXPECT_EQ(engine.scene().findComponent<game::Zipline>(), nullptr);
    EXPECT_EQ(engine.scene().findComponent<game::Magnet>(), nullptr);
    EXPECT_TRUE(capture.contains("level Broken (broken.json volumes[0]): volume 'Entry'")) << capture.text();
    EXPECT_TRUE(capture.contains(c.says)) << capture.text();
}

INSTANTIATE_TEST_SUITE_P(
    LevelFile, BadLevelEntries,
    ::testing::Values(
        BadEntry{"NoEnd", "Zipline", "{}", "'end' is missing"},
        BadEntry{"EndNotAPoint", "Zipline", R"({"end": 5})", "field 'end'"},
        BadEntry{"TooShort", "Zipline", R"({"end": [0, 5, 1]})", "m long"},
        BadEntry{"TooLong", "Zipline", R"({"end": [0, 5, 900]})", "m long"},
        BadEntry{"NoSpacing", "Zipline", R"({"end": [0, 5, 20], "segmentdistance": 0})",
                 "'segmentdistance'"},
        BadEntry{"UnknownLineField", "Zipline", R"({"end": [0, 5, 20], "speed": 3})",
                 "unknown field 'speed'"},
        BadEntry{"NoReach", "Magnet", R"({"m_Radius": 0, "m_Force": 10})", "'m_Radius'"},
        BadEntry{"HugeForce", "Magnet", R"({"m_Force": 1e300})", "'m_Force'"},
        BadEntry{"UnknownMagnetField", "Magnet", R"({"pull": 3})", "unknown field 'pull'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
