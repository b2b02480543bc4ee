// The traversal moves on a small course built in each test: a waist-high block to vault, a
// low block for the jump-only vaults, a head-high ledge to climb, a jump pad; the player is
// the real template, driven by scripted input.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/animation/animation_controller.h"
#include "engine/math/mathf.h"
#include "engine/physics/physics.h"
#include "movement/parkour_player.h"
#include "movement/technique_camera.h"
#include "scenes/robot_template.h"
#include "tests/movement/movement_test_util.h"

namespace vl::game::test {
namespace {

// Blocks, a pad or a robot are placed in front of the real player, and the tests check which move
// starts, how it carries the body and what it hands back at the end. The distance and height of an
// obstacle choose the move, together with the forward axis, a jump or a velocity set by hand.
// Obstacles made with block() are in place before the player, so its sensors find them from the
// first frame. Tests that loop over cases call TearDown() and SetUp() to get a new scene each
// time. Headings come from directions: +z is 0 degrees, +x is 90.
float headingOf(const Vec3& d) {
    return std::atan2(d.x, d.z) * kRad2Deg;
}

class ParkourCourse : public MovementFixture {
  protected:
    void SetUp() override {
        MovementFixture::SetUp();
        ground();
    }
    // A static block standing on the floor: its front face `ahead` metres in front of the
    // origin, `height` high, `depth` deep.
    SceneObject& block(float ahead, float height, float depth = 1.0f, const char* tag = "") {
        SceneObject& b = scene().createObject("Block");
        // The collider is centred on the object, hence the halves: ahead 8, height 1 and depth 1
        // give the centre (0, 0.5, 8.5), with the front face at z 8 and the back at z 9.
        b.setPosition({0, height * 0.5f, ahead + depth * 0.5f});
        b.addComponent<BoxCollider>().size = {4, height, depth};
        b.setTag(tag);
        return b;
    }
    ParkourPlayer& parkour() { return *player_->getComponentInChildren<ParkourPlayer>(); }
    // The state the full body plays or is fading into.
    std::string bodyState() {
        const AnimationController& a = *parkour().anim;
        // During a fade the current state is the one being left. Taking the next one lets a test
        // name the move in the frame it starts.
        return std::string(a.isInTransition(0) ? a.nextState(0).name() : a.currentState(0).name());
    }
};

TEST_F(ParkourCourse, AShortVaultFromARunClearsAWaistHighBlock) {
    block(8.0f, 1.0f);
    spawnPlayer();
    axis("Vertical", 1.0f);
    ASSERT_TRUE(until([&] { return parkour().Vaulting; }, 4.0f)) << "the run reaches the block";
    EXPECT_EQ(bodyState(), "ShortVault");
    EXPECT_TRUE(body().isKinematic);
    EXPECT_FALSE(controller().canrotate) << "the vault holds the view";
    EXPECT_LT(player_->position().z, 8.0f);

    float lowestFeetOverBlock = 10.0f;
    ASSERT_TRUE(until(
        [&] {
            // The wait doubles as a sampler: it runs after each frame and notes the feet, 1 m
            // below the origin, only while the player is between the block's front at z 8 and its
            // back at z 9.
            const Vec3 p = player_->position();
            if (p.z > 8.0f && p.z < 9.0f)
                lowestFeetOverBlock = std::min(lowestFeetOverBlock, p.y - 1);
            return !parkour().isparkour;
        },
        2.0f));
    EXPECT_GT(lowestFeetOverBlock, 0.9f) << "the feet pass over the block";
    EXPECT_FALSE(body().isKinematic);
    EXPECT_TRUE(controller().canrotate);
    // Half a second to come down behind the block before the landing is checked.
    frames(30);
    EXPECT_GT(player_->position().z, 9.0f) << "the player lands beyond the block";
    EXPECT_TRUE(controller().Grounded());
}

// A robot is not a ledge or a block: running at one starts no vault or climb, and the
// player ends up in front of it, not on its head.
TEST_F(ParkourCourse, RunningAtARobotNeitherVaultsNorClimbsIt) {
    registerRobotTemplates(*engine_);
    spawnPlayer();
    SceneObject* robot = scene().instantiate("Robot", {0, 0, 4.0f}, Quat::identity());
    ASSERT_NE(robot, nullptr);
    axis("Vertical", 1.0f);
    bool moved = false;
    for (int i = 0; i < 120; ++i) {
        frames(1);
        // Once set it stays set, so a move that starts and ends within the 120 frames is still
        // noticed.
        moved = moved || parkour().isparkour;
    }
    EXPECT_FALSE(moved) << "a traversal move started at the robot";
    // Standing on the floor puts the origin at y 1, so 1.3 allows 0.3 m of lift but no stand on
    // the robot.
    EXPECT_LT(player_->position().y, 1.3f) << "the player climbed onto the robot";
    EXPECT_LT(player_->position().z, 4.0f);
}

TEST_F(ParkourCourse, PlainAndJumpVaultsNeedAJump) {
    struct Case {
        const char* name;
        float ahead;
        const char* state;
    };
    // A block lower than the short vault's sensor: near it is the plain vault's, further
    // away the jump vault's.
    for (const Case& c : {Case{"plain", 0.6f, "Vault"}, Case{"jump", 1.4f, "JumpVault"}}) {
        SCOPED_TRACE(c.name);
        // Starts from an empty scene. Otherwise the first case's block and player would still be
        // there for the second.
        TearDown();
        SetUp();
        block(c.ahead, 0.3f);
        spawnPlayer();
        frames(5);
        ASSERT_TRUE(controller().Grounded());
        axis("Vertical", 0.6f);
        frames(3);
        // The forward axis is already pushed here, so the missing jump key is what keeps the vault
        // from starting.
        EXPECT_FALSE(parkour().isparkour) << "no vault on the ground without the jump key";
        EXPECT_FALSE(parkour().CanVault2 || parkour().CanVault3);
        tapKey(kJumpKeyCode);
        // Checked right after the single frame of the tap, so the vault has to start in the frame
        // of the key press.
        EXPECT_TRUE(parkour().Vaulting) << "jumping starts it";
        EXPECT_EQ(bodyState(), c.state);
    }
}

TEST_F(ParkourCourse, VaultExitSpeedIsClampedToFiveToTen) {
    struct Case {
        float arrival;
        float lo, hi;
    };
    for (const Case& c :
         {Case{2.0f, 5.0f, 5.0f}, Case{7.0f, 5.0f, 10.0f}, Case{20.0f, 10.0f, 10.0f}}) {
        SCOPED_TRACE(c.arrival);
        TearDown();
        SetUp();
        block(0.9f, 1.0f);
        spawnPlayer();
        // The block must be in reach already, so that the vault starts in the next frame with the
        // speed set below and not after a run that changes it.
        ASSERT_TRUE(parkour().CanVault) << "the block is within reach";
        body().setVelocity({0, 0, c.arrival});
        axis("Vertical", 1.0f);
        frames(1);
        ASSERT_TRUE(parkour().Vaulting);
        // The speed the move itself noted can differ a little from the velocity set above, so the
        // expected exit is worked out from this one.
        const float started = parkour().speed;
        ASSERT_TRUE(until([&] { return !parkour().isparkour; }, 2.0f));
        // A few physics steps later: the exit velocity less a little drag.
        frames(3);
        const float exit = horizontalSpeed();
        // An arrival at 2 leaves at 5, one at 7 keeps its 7, and one at 20 is cut to 10.
        const float expected = std::min(std::max(started, 5.0f), 10.0f);
        EXPECT_LE(exit, expected + 1e-3f);
        // Drag may take up to a fifth in the three frames, but nothing may be added, so the upper
        // limit is tight and the lower one loose.
        EXPECT_GE(exit, expected * 0.8f);
        // These limits come from the table, so they hold even if the speed noted by the move is
        // wrong: an arrival at 2 has to leave between 4 and 5.
        EXPECT_GE(exit, c.lo * 0.8f);
        EXPECT_LE(exit, c.hi + 1e-3f);
        EXPECT_NEAR(body().velocity().x, 0.0f, 1e-3f) << "in the facing direction";
        EXPECT_LT(std::fabs(body().velocity().y), 1.0f) << "level";
    }
}

TEST_F(ParkourCourse, StandingAtAHeadHighLedgeClimbsWithoutInput) {
    block(0.5f, 2.0f, 2.0f);
    spawnPlayer();
    ASSERT_TRUE(until([&] { return parkour().Climbing; }, 0.5f));
    EXPECT_EQ(bodyState(), "Climb");
    EXPECT_EQ(std::string(parkour().arms->currentState(0).name()), "Climb");
    // The climb from standing and the climb from a jump have travel times of their own. This shows
    // that the right one was chosen along with the animation.
    EXPECT_FLOAT_EQ(parkour().currenttraveltime, parkour().travelTimeclimb);
    ASSERT_TRUE(until([&] { return !parkour().isparkour; }, 2.0f));
    frames(30);
    EXPECT_TRUE(controller().Grounded());
    // The feet are 1 m below the origin, so standing on the 2 m ledge means y 3.
    EXPECT_NEAR(player_->position().y - 1.0f, 2.0f, 0.1f) << "standing on the ledge";
    EXPECT_GT(player_->position().z, 0.9f);
}

TEST_F(ParkourCourse, ArrivingFastInTheAirClimbsFromTheJump) {
    block(2.0f, 2.5f, 2.0f);
    // Not spawnPlayer(), which runs three frames before the test gets the player back. At y 1.6
    // the feet start 0.6 m above the floor, and the velocity is set after one frame.
    SceneObject* p = scene().instantiate("Player", {0, 1.6f, 0}, Quat::identity());
    // Set by hand, because parkour(), body() and the other helpers reach the player through this
    // pointer.
    player_ = p;
    frames(1);
    body().setVelocity({0, 2, 8});
    ASSERT_TRUE(until([&] { return parkour().Climbing; }, 1.0f));
    EXPECT_EQ(bodyState(), "ClimbFromJump");
    EXPECT_FLOAT_EQ(parkour().currenttraveltime, parkour().travelTimeclimbfromJump);
    ASSERT_TRUE(until([&] { return !parkour().isparkour; }, 2.0f));
    frames(30);
    EXPECT_NEAR(player_->position().y - 1.0f, 2.5f, 0.15f) << "on top of the ledge";
}

TEST_F(ParkourCourse, AJumpPadLaunchesUpAndForward) {
    SceneObject& pad = scene().createObject("Pad");
    // The pad's top is at y 0.1, which is why the player is spawned at 1.1 and not at the usual
    // 1.0.
    pad.setPosition({0, 0.05f, 0});
    pad.addComponent<BoxCollider>().size = {2, 0.1f, 2};
    pad.setTag("JumpPad");
    spawnPlayer({0, 1.1f, 0});
    frames(5);
    EXPECT_FALSE(parkour().isparkour) << "standing on the pad does nothing";
    tapKey(kJumpKeyCode);
    ASSERT_TRUE(parkour().isparkour);
    EXPECT_EQ(bodyState(), "JumpBoost");
    float peak = 0.0f;
    float fastestUp = 0.0f;
    // The launch comes some time after the move starts, so the highest values over 1.5 s are kept
    // instead of reading one chosen frame.
    for (int i = 0; i < 90; ++i) {
        frames(1);
        peak = std::max(peak, player_->position().y);
        fastestUp = std::max(fastestUp, body().velocity().y);
    }
    EXPECT_GT(fastestUp, parkour().JumpPadUpMultiplier * 0.9f) << "the delayed launch";
    EXPECT_GT(peak, 5.0f);
    EXPECT_GT(player_->position().z, 5.0f) << "and forward";
}

TEST_F(ParkourCourse, ARobotGrabIsRefusedDuringAMoveAndHeldOtherwise) {
    SceneObject& robot = scene().createObject("Robot");
    robot.setPosition({0, 1, 4});
    // Turned to face the player at the origin, so that its forward direction is -z.
    robot.setEuler({0, 180, 0});
    block(0.9f, 1.0f);
    spawnPlayer();
    axis("Vertical", 1.0f);
    frames(1);
    ASSERT_TRUE(parkour().Vaulting);
    // Asked for in the middle of the vault. The same call after the vault, further down, has to
    // succeed, so the move is what made the difference.
    parkour().EnemyGrabPlayer(robot);
    EXPECT_FALSE(parkour().IsGrabbedByEnemy);

    ASSERT_TRUE(until([&] { return !parkour().isparkour; }, 2.0f));
    axis("Vertical", 0.0f);
    parkour().EnemyGrabPlayer(robot);
    EXPECT_TRUE(parkour().IsGrabbedByEnemy);
    frames(60);
    EXPECT_TRUE(controller().GrabbedByEnemy);
    // The hold point lies offsetz in front of the robot: with forward -z that is z 4 - offsetz.
    const Vec3 held = robot.position() + robot.forward() * parkour().offsetz;
    EXPECT_NEAR((player_->position() - held).length(), 0.0f, 0.05f);
    parkour().StopGrab();
    EXPECT_FALSE(body().isKinematic);
    EXPECT_TRUE(controller().canrotate);
}

// A vault or a climb holds the view; look input during the move is ignored, and when the
// move ends the look comes back from the same heading, with no frame turning the view.
TEST_F(ParkourCourse, TheViewIsHeldThroughAMoveAndTheLookResumesWithoutAJump) {
    struct Case {
        const char* name;
        float ahead, height, depth;
        float run;  // forward input
    };
    for (const Case& c : {Case{"short vault", 6.0f, 1.0f, 1.0f, 1.0f},
                          Case{"climb", 0.5f, 2.0f, 2.0f, 0.0f}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        block(c.ahead, c.height, c.depth);
        spawnPlayer();
        axis("Vertical", c.run);
        ASSERT_TRUE(until([&] { return parkour().isparkour; }, 4.0f));
        // Taken from the camera, not the body, because it is the player's view that must not turn.
        const auto heading = [&] { return headingOf(camera().forward()); };
        const float start = heading();
        axis("Mouse X", 1.0f);
        frames(5);
        axis("Mouse X", 0.0f);
        EXPECT_NEAR(mathf::deltaAngle(start, heading()), 0.0f, 0.5f) << "the move holds the view";
        float last = heading();
        float worstStep = 0.0f;
        const auto step = [&] {
            // deltaAngle() takes the short way round, so a step from 359 to 1 degree counts as 2
            // and not as 358.
            worstStep = std::max(worstStep, std::fabs(mathf::deltaAngle(last, heading())));
            last = heading();
        };
        ASSERT_TRUE(until(
            [&] {
                // Sampled before the end is tested, so the frame in which the move ends is
                // measured too.
                step();
                return !parkour().isparkour;
            },
            2.0f));
        for (int i = 0; i < 20; ++i) {
            frames(1);
            step();
        }
        EXPECT_LT(worstStep, 1.0f) << "the view turned by itself around the end of the move";
        // Catches a slow turn that stays under the limit in each single step but adds up over the
        // whole move.
        EXPECT_NEAR(mathf::deltaAngle(start, last), 0.0f, 1.0f);
        ASSERT_TRUE(controller().canrotate) << "the look is back";
        axis("Mouse X", 1.0f);
        frames(1);
        axis("Mouse X", 0.0f);
        // One frame of full mouse input turns the view by XSensitivity degrees, which shows that
        // the look works again and starts from the old heading.
        EXPECT_NEAR(mathf::deltaAngle(start, heading()), controller().mouseLook.XSensitivity, 0.5f)
            << "the look turns on from the same heading";
    }
}

// The slide's free look turns the view 30 degrees; when the slide ends the turn is folded
// into the body and the controller's look carries on from there.
TEST_F(ParkourCourse, AfterASlideWithTheViewTurnedTheLookContinuesWithoutAJump) {
    spawnPlayer();
    // The slide flag is driven by hand here, so the slide and wall-run components stay out.
    for (const auto& c : player_->getComponentsInChildren<Component>())
        if (c->typeName() == "Sliding" || c->typeName() == "Wallrun") c->setEnabled(false);
    const float yaw0 = player_->euler().y;
    controller().IsSliding = true;
    frames(2);
    EXPECT_FALSE(controller().canrotate) << "the slide has the view";
    axis("Mouse X", 1.0f);
    frames(30);
    axis("Mouse X", 0.0f);
    frames(5);
    // While the slide has the view, the turn is kept in this second rotator and the body stays as
    // it was, so both are checked.
    const SimpleMouseRotator& secondary = *parkour().SecondaryCam;
    EXPECT_NEAR(secondary.followAngles().y, 30.0f, 0.5f) << "the free look stops at 30 degrees";
    EXPECT_NEAR(player_->euler().y, yaw0, 0.5f) << "the body did not turn";
    // Kept while the view is still turned, as the direction that has to survive the end of the
    // slide.
    const Vec3 view = camera().forward();

    controller().IsSliding = false;
    frames(1);
    // The body takes over the 30 degrees in the same frame in which the free look gives them up.
    // If only one of the two happened, the view would jump by 30 degrees.
    EXPECT_LT(Vec3::angle(camera().forward(), view), 0.5f) << "the fold-in keeps the view";
    EXPECT_NEAR(mathf::deltaAngle(yaw0, player_->euler().y), 30.0f, 0.5f);
    frames(2);
    EXPECT_TRUE(controller().canrotate) << "the look is back";
    // Measured again once the controller has the look back, because a controller still holding its
    // old heading would turn the view back only now.
    EXPECT_LT(Vec3::angle(camera().forward(), view), 0.5f) << "and does not jump back";

    axis("Mouse X", 1.0f);
    frames(1);
    axis("Mouse X", 0.0f);
    EXPECT_NEAR(mathf::deltaAngle(yaw0, player_->euler().y),
                30.0f + controller().mouseLook.XSensitivity, 0.5f)
        << "the look turns on from the new heading";
}

}  // namespace
}  // namespace vl::game::test
