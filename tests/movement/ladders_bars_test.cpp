// Ladders, monkey bars and side bars, built from their level-file kinds on a small course in
// each test; the player is the real template, driven by scripted input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/animation/animation_controller.h"
#include "engine/base/log.h"
#include "engine/render/mesh_renderer.h"
#include "engine/services/bezier_spline.h"
#include "level/level_builder.h"
#include "movement/ladders_and_bars.h"
#include "movement/parkour_player.h"
#include "scenes/game_content.h"
#include "tests/movement/movement_test_util.h"

namespace vl::game::test {
namespace {

// Courses are written as level data, turned into scene objects by the level builder, and then
// played by a spawned player whose axes and keys are set frame by frame while the parkour state is
// read back. In the tests with a player, build() comes before spawnPlayer(), so the frames that
// spawning runs already meet the fixtures. Moves are followed with until() or a loop over single
// frames, because a test knows only the limits of when they start and end. The last suite spawns
// no player: it checks which volume entries become fixtures and reads the log for the refused
// ones.
class BarsCourse : public MovementFixture {
  protected:
    void SetUp() override {
        MovementFixture::SetUp();
        // Comes before any build(), which hands volumes of these kinds to the level builder.
        registerBarFixtures();
        ground();
    }
    void build(std::vector<LevelBlock> blocks, std::vector<LevelVolume> volumes) {
        LevelData level;
        // The refusal messages name the level, and FixtureEntries looks for "level Fixtures" in
        // the log.
        level.name = "Fixtures";
        level.blocks = std::move(blocks);
        level.volumes = std::move(volumes);
        buildLevel(scene(), level);
    }
    ParkourPlayer& parkour() { return *player_->getComponentInChildren<ParkourPlayer>(); }
    // Reads the state the arms are in, not one they may be fading into. The copy lets a test
    // compare the name with the state a frame later.
    std::string armsState() { return std::string(parkour().arms->currentState(0).name()); }
    float yaw() { return player_->euler().y; }
    // After a move (and the landing it ends in): the controller has the view again and the
    // heading holds still.
    void expectViewHandedBack(const char* move) {
        SCOPED_TRACE(move);
        // The forward input is let go first, so that the heading is judged while nothing drives
        // the player on.
        axis("Vertical", 0.0f);
        // A landing's impact (0.3 s) leads into the hard-landing freeze, which holds the view.
        until([&] { return !parkour().isparkour; }, 2.0f);
        // 24 frames, longer than the 0.3 s impact. Without this pause the next wait could find
        // IsRolling still false and return before the freeze has begun.
        seconds(0.4f);
        until([&] { return !controller().IsRolling; }, 2.0f);
        frames(2);
        const float before = yaw();
        float worst = 0.0f;
        for (int i = 0; i < 20; ++i) {
            frames(1);
            // Measured against the first heading, not the previous frame's, so a slow drift adds
            // up: 0.1 degrees a frame is 2 degrees after 20 frames and fails the 1 degree limit.
            worst = std::max(worst, std::fabs(yaw() - before));
        }
        EXPECT_TRUE(controller().canrotate) << "the look is the controller's again";
        EXPECT_LT(worst, 1.0f) << "the heading jumped after the move";
    }
};

// The kind also serves as the name. A test that looks for the name in the log sets its own
// afterwards.
LevelVolume volume(const char* kind, const Vec3& position, const Vec3& scale,
                   nlohmann::json fields = nlohmann::json::object()) {
    LevelVolume v;
    v.kind = kind;
    v.name = kind;
    v.position = position;
    v.scale = scale;
    v.fields = std::move(fields);
    return v;
}

LevelBlock wall(const Vec3& position, const Vec3& scale) {
    LevelBlock b;
    b.name = "Wall";
    b.position = position;
    b.scale = scale;
    return b;
}

TEST_F(BarsCourse, TheLadderClimbKeepsStepWithTheArmsAndLeavesAtTheTop) {
    // A 5 m tower with the ladder on its near face at z 5.
    build({wall({0, 2.5f, 6.5f}, {4, 5, 3})}, {volume("Ladder", {0, 2.5f, 4.9f}, {1, 5, 0.2f})});
    spawnPlayer();
    axis("Vertical", 1.0f);
    ASSERT_TRUE(until([&] { return parkour().Laddering; }, 3.0f)) << "the ladder is taken";
    const float startY = parkour().LadderStartYLocation;
    int rungs = 0;
    std::string lastHand;
    while (parkour().Laddering && rungs < 10) {
        // Height and arm state are both read before the frame, because the frame that takes a rung
        // also moves the arms from the hold into the reach.
        const float before = parkour().Ypositionadd;
        const std::string hold = armsState();
        frames(1);
        // The exact comparison is meant: the smallest change counts as a rung, so a value that
        // crept up would fail the check for a full step of 1.
        if (parkour().Ypositionadd == before) continue;
        ++rungs;
        EXPECT_FLOAT_EQ(parkour().Ypositionadd, before + 1.0f) << "one rung at a time";
        EXPECT_TRUE(hold == "LadderLeft" || hold == "LadderRight")
            << "a rung is taken only from a hold of the arms, not from " << hold;
        const std::string reach = armsState();
        // The hand that is not holding reaches next: from LadderLeft the right hand goes up, from
        // LadderRight the left.
        EXPECT_EQ(reach, hold == "LadderLeft" ? "LadderUpRight" : "LadderUpLeft");
        EXPECT_NE(reach, lastHand) << "the hands take turns";
        lastHand = reach;
        // The target height jumps by 1 in a single frame while the body needs time to get there,
        // so the body is measured a third of a second later. One rung is enough to show that it
        // follows.
        if (rungs == 1) {
            frames(20);
            EXPECT_NEAR(player_->position().y, startY + 1.0f, 0.1f) << "the body follows the rung";
        }
    }
    EXPECT_EQ(rungs, 3) << "three rungs bring the top of a 5 m ladder to the head";
    EXPECT_FALSE(parkour().Laddering);
    // The step onto the tower is still a parkour move after Laddering has ended, so the wait is
    // for the end of the move and for firm ground.
    ASSERT_TRUE(until([&] { return !parkour().isparkour && controller().Grounded(); }, 3.0f));
    EXPECT_GT(player_->position().z, 5.0f) << "the climb at the top steps onto the tower";
    // The player's origin is 1 m above the feet, so standing on the 5 m tower means y 6.
    EXPECT_NEAR(player_->position().y - 1.0f, 5.0f, 0.15f) << "standing on the tower";
    expectViewHandedBack("after the ladder");
}

TEST_F(BarsCourse, AJumpLeavesTheLadderWhichIsNotTakenAgainForASecond) {
    build({wall({0, 2.5f, 6.5f}, {4, 5, 3})}, {volume("Ladder", {0, 2.5f, 4.9f}, {1, 5, 0.2f})});
    spawnPlayer();
    axis("Vertical", 1.0f);
    ASSERT_TRUE(until([&] { return parkour().Laddering; }, 3.0f));
    frames(20);
    // tapKey() runs one frame with the key down, so the checks below see the state right after the
    // jump.
    tapKey(kJumpKeyCode);
    EXPECT_FALSE(parkour().Laddering) << "the jump lets go";
    EXPECT_FALSE(body().isKinematic);
    // The forward axis is still at 1, so the player keeps pushing on. The two waits enclose the
    // lock-out: no ladder for 0.9 s, then one within the following second.
    EXPECT_FALSE(until([&] { return parkour().Laddering; }, 0.9f))
        << "walking on into the ladder does not take it again within a second";
    EXPECT_TRUE(until([&] { return parkour().Laddering; }, 1.0f)) << "but after it";
}

// The cases fit a window that opens 0.7 s after the grab and again 2 s later: a key held from the
// start lets go at 0.7, one pressed at 1.0 lets go at once, and one pressed at 1.5 has to wait
// until 2.7.
struct LetGo {
    const char* name;
    float holdFrom;  // seconds after the grab Space is pressed and held
    float letsGoAt;  // seconds after the grab the player lets go
    // GoogleTest finds this overload by argument lookup and prints the case by its name instead of
    // its raw bytes.
    friend void PrintTo(const LetGo& l, std::ostream* os) { *os << l.name; }
};

class MonkeyBarRhythm : public BarsCourse, public ::testing::WithParamInterface<LetGo> {};

TEST_P(MonkeyBarRhythm, LettingGoWaitsForTheWindow) {
    const LetGo& l = GetParam();
    build({}, {volume("MonkeyBars", {0, 3.4f, 1.5f}, {1.2f, 0.1f, 4})});
    spawnPlayer();
    tapKey(kJumpKeyCode);
    ASSERT_TRUE(until([&] { return parkour().MonkeyBarring; }, 1.0f)) << "the jump meets the bars";
    int frame = 0;
    // Rounded to the nearest frame: 1.5 s at 60 frames a second is frame 90.
    const int holdFrame = static_cast<int>(l.holdFrom / frameTime + 0.5f);
    // 300 frames are 5 s, well past the latest expected release at 2.7 s, so a grip that never
    // opens ends in the assertion below and not in an endless loop.
    while (parkour().MonkeyBarring && frame < 300) {
        // Pressed once and kept down, unlike tapKey(), because the release may come many frames
        // after the press. It goes in ahead of frames(1) so that this frame already sees it.
        if (frame == holdFrame) input().onKey(kJumpKeyCode, true, InputSource::Script);
        frames(1);
        ++frame;
    }
    input().onKey(kJumpKeyCode, false, InputSource::Script);
    ASSERT_FALSE(parkour().MonkeyBarring) << "the player never let go";
    EXPECT_NEAR(frame * frameTime, l.letsGoAt, 2.5f * frameTime);
    // The velocity is read about 0.13 s after the release, so the limits below are what must still
    // be left of the throw by then.
    frames(8);
    EXPECT_GT(body().velocity().y, 7.0f) << "letting go throws the player up";
    EXPECT_GT(body().velocity().z, 4.0f) << "and forwards";
}

INSTANTIATE_TEST_SUITE_P(All, MonkeyBarRhythm,
                         ::testing::Values(LetGo{"HeldFromTheGrab", 0.0f, 0.7f},
                                           LetGo{"InTheWindow", 1.0f, 1.0f},
                                           LetGo{"AfterTheWindowWaitsForTheNext", 1.5f, 2.7f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarsCourse, MonkeyBarsWithinReachOfAStandingPlayerAreTakenOnlyInAJump) {
    build({}, {volume("MonkeyBars", {0, 2.3f, 0.5f}, {1.2f, 0.1f, 4})});
    spawnPlayer();
    frames(10);
    // Has to hold first: with the bars out of the sensor's reach, the next check would pass
    // without proving anything.
    ASSERT_TRUE(parkour().MonkeyBarDetect->Obstruction) << "the sensor has the bars";
    EXPECT_FALSE(parkour().MonkeyBarring) << "standing under the bars does not take them";
    tapKey(kJumpKeyCode);
    EXPECT_TRUE(until([&] { return parkour().MonkeyBarring; }, 0.5f)) << "a jump takes them";
}

TEST_F(BarsCourse, TheViewIsHandedBackAfterTheMonkeyBars) {
    build({}, {volume("MonkeyBars", {0, 3.4f, 1.5f}, {1.2f, 0.1f, 4})});
    spawnPlayer();
    tapKey(kJumpKeyCode);
    ASSERT_TRUE(until([&] { return parkour().MonkeyBarring; }, 1.0f));
    EXPECT_FALSE(controller().canrotate) << "hanging holds the view";
    // Held until the player lets go, since a short tap could fall outside the release window.
    input().onKey(kJumpKeyCode, true, InputSource::Script);
    ASSERT_TRUE(until([&] { return !parkour().MonkeyBarring; }, 2.0f));
    input().onKey(kJumpKeyCode, false, InputSource::Script);
    ASSERT_TRUE(until([&] { return controller().Grounded(); }, 3.0f));
    expectViewHandedBack("after the monkey bars");
}

struct PoleRun {
    const char* name;
    float push;  // the forward axis
    bool taken;
    friend void PrintTo(const PoleRun& r, std::ostream* os) { *os << r.name; }
};

class SideBarSpeed : public BarsCourse, public ::testing::WithParamInterface<PoleRun> {};

// Met nearer its path's end, a side bar is travelled backwards, from the end to the start, and
// the swing ends when the path runs out below 0.
TEST_F(BarsCourse, ASideBarMetAtItsEndIsSwungBackwards) {
    build({}, {volume("SideBar", {0.8f, 1.5f, 6}, {0.12f, 3, 0.12f},
                      {{"radius", 0.8}, {"turn", -90}})});
    // Turned round, the path's end is the near side.
    SceneObject* bar = nullptr;
    // build() returns nothing, so the bar is looked up by its tag.
    for (SceneObject* o : scene().objects())
        if (o->tag() == "Bar") bar = o;
    ASSERT_NE(bar, nullptr);
    // Turned before the player spawns, so the path already lies the other way round when the run
    // reaches it.
    bar->setRotation(Quat::fromEuler(0, 180, 0));
    spawnPlayer();
    axis("Vertical", 1.0f);
    // Either direction ends the wait. The next check then tells a swing the wrong way from no
    // swing at all.
    ASSERT_TRUE(until([&] { return parkour().isleftbar || parkour().isrightbar; }, 3.0f));
    EXPECT_TRUE(parkour().isleftbar) << "travelled backwards";
    EXPECT_GT(parkour().progress, 0.5f) << "from the end";
    ASSERT_TRUE(until([&] { return !parkour().isparkour; }, 1.0f)) << "the swing ends";
    EXPECT_FALSE(parkour().isleftbar);
    EXPECT_FALSE(body().isKinematic);
    EXPECT_TRUE(parkour().IsAfterBar) << "no new side bar for half a second";
    // 36 frames, just past the half second in which side bars are refused.
    seconds(0.6f);
    EXPECT_FALSE(parkour().IsAfterBar);
}

TEST_P(SideBarSpeed, ASideBarIsTakenOnlyAtSpeed) {
    const PoleRun& r = GetParam();
    build({}, {volume("SideBar", {0.8f, 1.5f, 6}, {0.12f, 3, 0.12f},
                      {{"radius", 0.8}, {"turn", 90}})});
    spawnPlayer();
    axis("Vertical", r.push);
    bool swung = false;
    float speedAtPole = 0.0f;
    // Stops at the swing, 2 m beyond the pole at z 6, or after 10 s, so the slow case ends as
    // well.
    for (int i = 0; i < 600 && player_->position().z < 8.0f && !swung; ++i) {
        frames(1);
        swung = parkour().isrightbar || parkour().isleftbar;
        // Keeps the last speed from before z 5.5, half a metre short of the pole, so that the
        // swing's own motion does not replace the approach speed.
        if (player_->position().z < 5.5f) speedAtPole = controller().relativeMovement.z;
    }
    // Checks the setup, not the bar: the push is only a means to arrive above or below 2 m/s, and
    // the case proves something only on its intended side.
    EXPECT_TRUE(r.taken ? speedAtPole >= 2.0f : speedAtPole < 2.0f)
        << "the run reaches the pole at " << speedAtPole << " m/s";
    EXPECT_EQ(swung, r.taken);
    if (!r.taken) return;
    ASSERT_TRUE(until([&] { return !parkour().isparkour; }, 1.0f)) << "the swing ends";
    const float heading = yaw();
    EXPECT_GT(heading, 60.0f) << "the swing turns the player right";
    frames(5);
    const Vec3 v = body().velocity();
    const float speed = std::sqrt(v.x * v.x + v.z * v.z);
    // The limits leave 0.5 m/s on either side of the 5 to 10 m/s range, as the speed is read five
    // frames after the swing.
    EXPECT_GE(speed, 4.5f) << "the swing throws the player on at 5 to 10 m/s";
    EXPECT_LE(speed, 10.5f);
    expectViewHandedBack("after the side bar");
    // expectViewHandedBack() takes its own first heading only after the landing, so a snap back
    // before that would escape it. Comparing with the heading at the end of the swing catches it.
    EXPECT_NEAR(yaw(), heading, 3.0f) << "the view does not swing back";
}

INSTANTIATE_TEST_SUITE_P(All, SideBarSpeed,
                         ::testing::Values(PoleRun{"Running", 1.0f, true},
                                           PoleRun{"Creeping", 0.1f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The level-file kinds: a good entry builds its fixture, a bad one builds none and says which
// level and which volume.
struct FixtureEntry {
    const char* name;
    const char* kind;
    Vec3 scale;
    const char* fields;
    bool built;
    // Read only when `built` is false.
    const char* message;  // part of the message of a refused entry
    friend void PrintTo(const FixtureEntry& e, std::ostream* os) { *os << e.name; }
};

class FixtureEntries : public BarsCourse, public ::testing::WithParamInterface<FixtureEntry> {};

TEST_P(FixtureEntries, AGoodEntryBuildsItsFixtureAndABadOneIsRefusedByName) {
    const FixtureEntry& e = GetParam();
    // Has to exist before build(), because the refusals are logged while the level is being built.
    log::Capture captured;
    LevelVolume v = volume(e.kind, {0, 2, 5}, e.scale, nlohmann::json::parse(e.fields));
    // A name unlike any kind, so finding it in the log shows that the message names the volume
    // itself.
    v.name = "Entry7";
    build({}, {v});
    // As a std::string the comparisons below compare text. Two const char* would compare
    // addresses.
    const std::string kind = e.kind;
    const SceneObject* fixture = nullptr;
    for (const SceneObject* o : scene().objects())
        if ((kind == "Ladder" || kind == "MonkeyBars") && o->getComponent<ClimbObject>())
            fixture = o;
        else if (kind == "SideBar" && o->tag() == "Bar")
            fixture = o;
        else if (kind == "HangBar" && o->getComponent<HangBar>())
            fixture = o;
    EXPECT_EQ(fixture != nullptr, e.built);
    if (e.built) {
        EXPECT_FALSE(captured.contains("Entry7")) << captured.text();
        bool drawn = false;
        fixture->forEachComponentInChildren<MeshRenderer>([&](MeshRenderer&) { drawn = true; });
        EXPECT_TRUE(drawn) << "the fixture has meshes to see";
        // The swing travels along this spline, so a side bar needs it besides its meshes.
        if (kind == "SideBar") { EXPECT_NE(fixture->getComponentInChildren<BezierSpline>(), nullptr); }
        return;
    }
    EXPECT_TRUE(captured.contains("level Fixtures: volume 'Entry7' (" + kind + ")"))
        << captured.text();
    EXPECT_TRUE(captured.contains(e.message)) << captured.text();
}

// A refused entry differs from the good one of its kind either in its scale or in its fields, not
// in both, which ties the refusal to that part. The radius 1e300 is a valid JSON number but far
// beyond the range of a float.
INSTANTIATE_TEST_SUITE_P(
    LevelFile, FixtureEntries,
    ::testing::Values(
        FixtureEntry{"Ladder", "Ladder", {1, 5, 0.2f}, "{}", true, ""},
        FixtureEntry{"LadderTooShort", "Ladder", {1, 1, 0.2f}, "{}", false, "scale"},
        FixtureEntry{"LadderWithAField", "Ladder", {1, 5, 0.2f}, R"({"rungs": 4})", false,
                     "unknown field 'rungs'"},
        FixtureEntry{"MonkeyBars", "MonkeyBars", {1.2f, 0.1f, 3}, "{}", true, ""},
        FixtureEntry{"MonkeyBarsTooLong", "MonkeyBars", {1.2f, 0.1f, 500}, "{}", false, "scale"},
        FixtureEntry{"SideBar", "SideBar", {0.1f, 3, 0.1f}, R"({"radius": 1.5, "turn": -180})",
                     true, ""},
        FixtureEntry{"SideBarNoTurn", "SideBar", {0.1f, 3, 0.1f}, R"({"turn": 0})", false,
                     "field 'turn'"},
        FixtureEntry{"SideBarHugeRadius", "SideBar", {0.1f, 3, 0.1f}, R"({"radius": 1e300})",
                     false, "field 'radius'"},
        FixtureEntry{"SideBarTextRadius", "SideBar", {0.1f, 3, 0.1f}, R"({"radius": "wide"})",
                     false, "field 'radius'"},
        FixtureEntry{"HangBar", "HangBar", {3, 2, 0.2f}, "{}", true, ""},
        FixtureEntry{"HangBarFlat", "HangBar", {3, 0.1f, 0.2f}, "{}", false, "scale"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl::game::test
