// The melee lock-on against real robots: the glide onto the target and the blow that lands
// at its end, the view handed back where the glide left it, the outline on the target only,
// a glide that goes on past its target's death, one cut short by a wall or a robot's grab,
// the field of view, and the graphics settings the camera takes at the start.
#include <algorithm>
#include <cmath>
#include <string>

#include "combat/outline_effect.h"
#include "engine/platform/platform.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/post_process.h"
#include "movement/parkour_player.h"
#include "settings/save_game.h"
#include "tests/combat/attack/attack_fixture.h"

namespace vl::game::test {
namespace {

// Height is left out, so an offset such as upoffsetpunch does not count towards the striking
// distance; that is checked on its own.
float horizontalDistance(const Vec3& a, const Vec3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Degrees between the player's heading and the direction to p, on the ground plane.
float headingError(const SceneObject& player, const Vec3& p) {
    // With x as the first argument of atan2 and z as the second, a heading of 0 points along +z
    // and +x is a quarter turn; y plays no part.
    const Vec3 f = player.forward();
    const Vec3 d = p - player.position();
    const float a = std::atan2(f.x, f.z) - std::atan2(d.x, d.z);
    // Two close directions can have yaws almost a full turn apart: 179 and -179 degrees differ by
    // 358, which remainder folds to -2 and fabs makes 2.
    return std::fabs(std::remainder(a, 2.0f * kPi)) * kRad2Deg;
}

// The result lies between -180 and 180 and jumps at the ends, so two yaws must be compared through
// angleDelta and not by plain subtraction.
float yawOf(const SceneObject& o) {
    const Vec3 f = o.forward();
    return std::atan2(f.x, f.z) * kRad2Deg;
}

// Takes the shorter way round, so the result lies between 0 and 180: for 350 and 10 the difference
// of 340 folds to -20 and comes out as 20.
float angleDelta(float a, float b) {
    return std::fabs(std::remainder(a - b, 360.0f));
}

class LockOnTest : public AttackFixture {
  protected:
    // Runs frames until the glide has ended (at most `limit`); returns how many ran.
    int untilGlideEnds(int limit = 120) {
        // The flag is read before each frame, so the count is 0 when no glide is under way.
        // Reaching the limit fails nothing here: the caller has to check the count or the state
        // afterwards.
        int n = 0;
        while (target().Islookat && n < limit) {
            frames(1);
            ++n;
        }
        return n;
    }
    static OutlineEffect& outlineOf(NewBotDie& r) {
        return *r.object().getComponentInChildren<OutlineEffect>(true);
    }
    // Every mesh of the robot draws its outline (in colour `color`), or none does.
    static void expectMeshOutlines(NewBotDie& r, bool shown, int color) {
        // The meshes are counted because a robot without meshes would otherwise pass the loop with
        // nothing compared.
        int meshes = 0;
        for (const MeshRenderer* m : r.object().getComponentsInChildren<MeshRenderer>(true)) {
            ++meshes;
            EXPECT_EQ(m->outlineEnabled, shown) << m->object().path();
            // A hidden outline's colour is not compared, which is why callers that expect no
            // outline can pass 0.
            if (shown) {
                EXPECT_EQ(m->outlineColorIndex, color) << m->object().path();
            }
        }
        EXPECT_GT(meshes, 0);
    }
    // Looks the camera up and reads it anew at each call, so tests can sample the value frame by
    // frame.
    float fieldOfView() { return camera().getComponent<Camera>()->fieldOfView; }
};

// x and z are where the robot is placed. The sideways case, 1.4 and 4.5, lies about 4.7 m from the
// origin and 17 degrees off +z, so the glide has to turn as well as travel.
struct GlideCase {
    const char* name;
    float x, z;
};

class PunchGlideTest : public LockOnTest, public ::testing::WithParamInterface<GlideCase> {};

TEST_P(PunchGlideTest, GlidesToTheStrikingPointWithinTheTravelTimeAndTheBlowLands) {
    const GlideCase& c = GetParam();
    NewBotDie& r = robot(c.x, c.z, 1000.0f);
    // The target is picked while frames run, so a few must pass before the attack; the assertion
    // then ends the test early if the robot was not chosen.
    frames(5);
    ASSERT_EQ(target().enemy.get(), &r.object()) << "the robot ahead is the target";
    // A copy, so the later checks measure against the place the robot had when the attack began,
    // even if the blow moves it.
    const Vec3 robotAt = r.object().position();

    pressAttack();
    EXPECT_TRUE(target().Islookat);
    EXPECT_TRUE(body().isKinematic) << "the body glides off physics";
    EXPECT_FALSE(controller().canrotate) << "the lock-on has the view";

    // Rounded up because a glide can end only on a whole frame: 0.25 s at 0.02 s a frame would be
    // 12.5, so 13. The check below allows two frames more.
    const int travelFrames = static_cast<int>(std::ceil(target().traveltimepunch / frameTime));
    const int ran = untilGlideEnds();
    EXPECT_LE(ran, travelFrames + 2) << "the glide ends with its travel time";
    // The glide aims at a point short of the robot, so what should remain is backoffsetpunch and
    // not zero.
    EXPECT_NEAR(horizontalDistance(player_->position(), robotAt), target().backoffsetpunch, 0.1f)
        << "the player stops at the striking distance";
    EXPECT_NEAR(player_->position().y, robotAt.y + target().upoffsetpunch, 0.1f);
    EXPECT_LT(headingError(*player_, robotAt), 3.0f) << "the player faces the robot";
    EXPECT_FALSE(body().isKinematic) << "physics is back";
    EXPECT_TRUE(controller().canrotate) << "the look is back";

    // untilGlideEnds returns on the frame the glide is over, so the punch gets 30 more frames to
    // strike before its hits and the robot's health are read.
    frames(30);
    EXPECT_GE(hitVolume("PunchVolume").hits(), 1) << "the punch lands at the end of the glide";
    EXPECT_LT(r.Robot_health, 1000.0f);
}

// GoogleTest builds the test names from these strings, which must be unique and free of spaces and
// punctuation; hence the run-together words.
INSTANTIATE_TEST_SUITE_P(Distances, PunchGlideTest,
                         ::testing::Values(GlideCase{"FourMetresAhead", 0.0f, 4.0f},
                                           GlideCase{"FiveMetresAhead", 0.0f, 5.0f},
                                           GlideCase{"AheadAndToTheSide", 1.4f, 4.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockOnTest, TheLookResumesFromWhereTheGlideLeftTheView) {
    // Set about 20 degrees off +z (1.6 across, 4.5 ahead), which leaves a clear margin over the 10
    // degree turn asked for below.
    NewBotDie& r = robot(1.6f, 4.5f, 1000.0f);
    frames(5);
    ASSERT_EQ(target().enemy.get(), &r.object());
    const float yawBefore = yawOf(*player_);
    pressAttack();
    untilGlideEnds();
    ASSERT_TRUE(controller().canrotate);
    // The view is held in two places, yaw on the player's body and pitch in the camera's local
    // rotation, so both are recorded and compared separately.
    const float yaw = yawOf(*player_);
    const Quat pitch = camera().localRotation();
    // These two checks give the later ones meaning: had the glide hardly moved the view, a jump
    // back to the old angles would be too small to notice.
    EXPECT_GT(angleDelta(yaw, yawBefore), 10.0f) << "the glide turned the player to the robot";
    EXPECT_GT(Quat::angle(pitch, Quat::identity()), 5.0f) << "and pitched the camera at it";

    // No look input: the view holds.
    frames(5);
    EXPECT_LT(angleDelta(yawOf(*player_), yaw), 0.2f) << "the body's yaw does not jump back";
    EXPECT_LT(Quat::angle(camera().localRotation(), pitch), 0.2f)
        << "the camera's pitch does not jump back";

    // Look input turns on from there.
    const float before = yawOf(*player_);
    // The axis is raised for one frame and dropped again, so the turn measured is a single frame's
    // worth: an input of 1 times XSensitivity, in degrees.
    axis("Mouse X", 1.0f);
    frames(1);
    axis("Mouse X", 0.0f);
    EXPECT_NEAR(angleDelta(yawOf(*player_), before), controller().mouseLook.XSensitivity, 0.2f);
}

TEST_F(LockOnTest, OnlyTheTargetIsOutlinedAndItsOutlineGoesWhenItDies) {
    // Both robots stand ahead at once, one at 2.5 m and one at about 4.8 m, so the choice between
    // them is a real one.
    NewBotDie& nearer = robot(0.0f, 2.5f, 1000.0f);
    NewBotDie& further = robot(1.8f, 4.5f, 1000.0f);
    frames(5);
    ASSERT_EQ(target().enemy.get(), &nearer.object()) << "the nearer rank wins";
    EXPECT_TRUE(outlineOf(nearer).shown());
    EXPECT_EQ(outlineOf(nearer).OutlineColor, kOutlineTargetColor);
    expectMeshOutlines(nearer, true, kOutlineTargetColor);
    EXPECT_FALSE(outlineOf(further).shown());
    expectMeshOutlines(further, false, 0);

    nearer.Die();
    // The dead robot has to be dropped and the next one picked, which takes frames; the outlines
    // are read only after the new target is confirmed.
    frames(3);
    ASSERT_EQ(target().enemy.get(), &further.object()) << "the other robot is the target now";
    EXPECT_FALSE(outlineOf(nearer).shown()) << "a dead robot loses its outline";
    expectMeshOutlines(nearer, false, 0);
    EXPECT_TRUE(outlineOf(further).shown());
    expectMeshOutlines(further, true, kOutlineTargetColor);

    further.Die();
    frames(3);
    EXPECT_FALSE(target().enemy) << "no robot left ahead: no target";
    EXPECT_FALSE(outlineOf(further).shown());
    // The colour index goes back to the other colour although the outline is hidden.
    EXPECT_EQ(outlineOf(further).OutlineColor, kOutlineOtherColor);
}

TEST_F(LockOnTest, ARobotKilledMidGlideLosesItsOutlineWhileTheGlideGoesOnAndTheViewLevels) {
    // At 5 m the glide is long enough for the robot to be killed on the way.
    NewBotDie& r = robot(0.0f, 5.0f, 1000.0f);
    frames(5);
    ASSERT_EQ(target().enemy.get(), &r.object());
    const Vec3 stoodAt = r.object().position();
    pressAttack();
    // Two frames are enough to start the glide and tilt the camera without finishing; the
    // assertions below confirm that the death really falls mid-glide.
    frames(2);
    ASSERT_TRUE(target().Islookat);
    ASSERT_LT(target().t, 1.0f);
    ASSERT_TRUE(outlineOf(r).shown());

    r.Die();
    frames(1);
    EXPECT_TRUE(target().Islookat) << "the glide goes on";
    EXPECT_TRUE(body().isKinematic);
    EXPECT_FALSE(outlineOf(r).shown()) << "a dead robot loses its outline at once";
    // Measured one frame after the death, while the glide still runs. The floor of 2 degrees keeps
    // the later comparison meaningful: from 2 degrees the pitch would have to fall below 1.6.
    const float pitchAtDeath = Quat::angle(camera().localRotation(), Quat::identity());
    ASSERT_GT(pitchAtDeath, 2.0f) << "the camera was pitched at the robot";
    untilGlideEnds();
    EXPECT_GE(target().t, 1.0f) << "the glide ran its whole travel time";
    EXPECT_NEAR(horizontalDistance(player_->position(), stoodAt), target().backoffsetpunch, 0.1f)
        << "the player reaches the striking point before where the robot stood";
    EXPECT_LT(Quat::angle(camera().localRotation(), Quat::identity()), pitchAtDeath * 0.8f)
        << "the camera levels instead of pitching at the dead robot";
    EXPECT_FALSE(body().isKinematic);
    EXPECT_TRUE(controller().canrotate);
    frames(5);
    // The target is held for the length of the glide, so its release can be checked only once the
    // glide has ended and frames have run.
    EXPECT_FALSE(target().enemy) << "after the glide the dead robot is no target";
}

TEST_F(LockOnTest, TheFieldOfViewWidensForTheGlideAndReturns) {
    robot(0.0f, 4.5f, 1000.0f);
    frames(5);
    ASSERT_FLOAT_EQ(fieldOfView(), target().DefaultFOV);
    pressAttack();
    float widest = fieldOfView();
    int framesToWidest = 0;
    // Stops as soon as the full width is seen and keeps the largest sample, so the widening has
    // three frames at most to get there.
    for (int i = 0; i < 3 && widest < target().AttackFOV; ++i) {
        frames(1);
        ++framesToWidest;
        widest = std::max(widest, fieldOfView());
    }
    EXPECT_FLOAT_EQ(widest, target().AttackFOV) << "wide within a few frames of the start";
    untilGlideEnds();
    float narrowest = fieldOfView();
    // The bounds are checked on each frame, so a return that overshoots below the resting value
    // fails even if it settles there later.
    for (int i = 0; i < 20; ++i) {
        frames(1);
        EXPECT_GE(fieldOfView(), target().DefaultFOV);
        EXPECT_LE(fieldOfView(), target().AttackFOV);
        narrowest = std::min(narrowest, fieldOfView());
    }
    EXPECT_FLOAT_EQ(narrowest, target().DefaultFOV) << "back to rest about 0.2 s after the glide";
    // Together with the minimum above this shows that the view not only reached its resting width
    // but still has it at the last frame.
    EXPECT_FLOAT_EQ(fieldOfView(), target().DefaultFOV);
}

TEST_F(LockOnTest, AWallOnTheWayStopsTheGlideInFrontOfIt) {
    // Knee high: the robot is in sight over it, the body is not.
    constexpr float kWallZ = 2.5f, kWallDepth = 0.2f;
    // The box is centred 0.3 m up and is 0.6 m high, so it spans 0 to 0.6 m; in depth it runs from
    // z = 2.4 to 2.6, halfway to the robot at 5 m.
    SceneObject& wall = scene().createObject("LowWall");
    wall.setPosition({0, 0.3f, kWallZ});
    wall.addComponent<BoxCollider>().size = {4.0f, 0.6f, kWallDepth};
    NewBotDie& r = robot(0.0f, 5.0f, 1000.0f);
    frames(5);
    ASSERT_EQ(target().enemy.get(), &r.object());
    pressAttack();
    untilGlideEnds();
    EXPECT_TRUE(target().blocked());
    EXPECT_FALSE(body().isKinematic);
    // The near face: 2.5 less half of 0.2 is 2.4. The player's z may therefore be 2.05 at most,
    // since 2.05 + 0.4 equals 2.4 + 0.05.
    const float front = kWallZ - kWallDepth * 0.5f;
    EXPECT_LE(player_->position().z + 0.4f, front + 0.05f) << "the player stays in front";
    // Without this lower bound a glide that never left the start would pass as well.
    EXPECT_GT(player_->position().z, 0.5f) << "and got as far as the wall";
    frames(30);
    EXPECT_FLOAT_EQ(r.Robot_health, 1000.0f) << "the punch swings short of the robot";
}

TEST_F(LockOnTest, AGlideLongerThanItsAttackEndsWithTheAttack) {
    robot(0.0f, 5.0f, 1000.0f);
    frames(5);
    // Set before the attack is pressed, so that this glide is the one that outlasts its punch.
    target().traveltimepunch = 3.0f;  // the punch lasts about 0.6 s
    pressAttack();
    ASSERT_TRUE(target().Islookat);
    // The limit is raised above the default 120, so a glide that outlived its punch shows up as a
    // count well over 60.
    const int ran = untilGlideEnds(240);
    EXPECT_LT(ran, 60) << "the glide ends when the punch does";
    // Below 1 the travel was cut short, which tells this ending apart from a glide that arrived.
    EXPECT_LT(target().t, 1.0f);
    EXPECT_FALSE(body().isKinematic) << "the player is not left hanging";
    EXPECT_TRUE(controller().canrotate);
}

TEST_F(LockOnTest, AGrabbedPlayerStaysKinematicAndLockedAfterTheGlide) {
    NewBotDie& r = robot(0.0f, 4.0f, 1000.0f);
    frames(5);
    pressAttack();
    frames(2);
    ASSERT_TRUE(target().Islookat);
    ParkourPlayer& parkour = *player_->getComponentInChildren<ParkourPlayer>();
    // The grab begins while the glide still holds the body and the view, so both claim them at
    // once. The end of the glide must not release what the grab needs.
    parkour.EnemyGrabPlayer(r.object());
    untilGlideEnds();
    EXPECT_FALSE(target().Islookat);
    EXPECT_TRUE(body().isKinematic) << "the robot that holds the player hands the body back";
    EXPECT_FALSE(controller().canrotate);
    // Only now does nothing hold the player, and one frame later both the body and the look are
    // free.
    parkour.StopGrab();
    frames(1);
    EXPECT_FALSE(body().isKinematic);
    EXPECT_TRUE(controller().canrotate);
}

TEST_F(LockOnTest, TheAbilityWheelHoldsTheViewAndClosingItBringsTheSensitivitiesBack) {
    MouseLook& look = controller().mouseLook;
    // The starting values are kept for an exact comparison: they have to be restored, not
    // recalculated. Were XSensitivity 0 already, the check for zero below would prove nothing.
    const float x = look.XSensitivity, y = look.YSensitivity;
    ASSERT_GT(x, 0.0f);
    attack().isChoosingAbility = true;
    frames(2);
    EXPECT_EQ(look.XSensitivity, 0.0f);
    EXPECT_EQ(look.YSensitivity, 0.0f);
    attack().isChoosingAbility = false;
    frames(1);
    EXPECT_EQ(look.XSensitivity, x);
    EXPECT_EQ(look.YSensitivity, y);
    // Two frames with the wheel shut would overwrite this 7 if the remembered values were put back
    // each frame instead of once on closing.
    look.XSensitivity = 7.0f;
    frames(2);
    EXPECT_EQ(look.XSensitivity, 7.0f) << "a sensitivity set while the wheel is shut stays";
}

// --- Graphics settings taken before the first frame ---

struct GraphicsCase {
    const char* name;
    const char* file;  // data.json, or null for none
    bool postOn;
    float aspect;                   // 0: the fresh record's native ratio
    int renderWidth, renderHeight;  // -1: half the fresh record's native size
};

// Each case sets up the ground and the player inside the test body, because the settings file has
// to be in place first.
class GraphicsSettingsTest : public MovementFixture,
                             public ::testing::WithParamInterface<GraphicsCase> {};

TEST_P(GraphicsSettingsTest, TheCameraTakesTheSettingsFile) {
    const GraphicsCase& c = GetParam();
    // Must come before spawnPlayer, since the camera takes its settings at the start. With a null
    // file nothing is written and the defaults apply.
    if (c.file) folder_.write("data.json", c.file);
    ground();
    spawnPlayer();
    SceneObject& cam = camera();
    const SaveGame& settings = SaveGame::Instance();
    // Cast before dividing, so that 1000 by 800 gives 1.25 and not a whole-number quotient.
    const float nativeAspect =
        static_cast<float>(settings.NativeWidth) / static_cast<float>(settings.NativeHeight);
    EXPECT_EQ(cam.getComponent<PostProcessStack>()->enabled(), c.postOn);
    EXPECT_FLOAT_EQ(cam.getComponent<Camera>()->aspect, c.aspect > 0 ? c.aspect : nativeAspect);
    const Platform* platform = Platform::of(*engine_);
    ASSERT_NE(platform, nullptr);
    // Zero is a genuine expectation here, used by the case with unknown words; only a negative
    // value asks for half the native size.
    EXPECT_EQ(platform->renderWidth(),
              c.renderWidth >= 0 ? c.renderWidth : settings.NativeWidth / 2);
    EXPECT_EQ(platform->renderHeight(),
              c.renderHeight >= 0 ? c.renderHeight : settings.NativeHeight / 2);
}

// The file cases carry their own native size: Low turns 1200 by 600 into 400 by 200, a third,
// while High keeps 1000 by 800. The aspect follows the native size in each, as 900 by 600 gives
// 1.5 even with unknown words.
INSTANTIATE_TEST_SUITE_P(
    Files, GraphicsSettingsTest,
    ::testing::Values(
        GraphicsCase{"NoFileGivesTheDefaults", nullptr, false, 0.0f, -1, -1},
        GraphicsCase{"EffectsOnAtAThird",
                     R"({"ResolutionSetting":"Low","ImageEffects":"Yes","NativeWidth":1200,)"
                     R"("NativeHeight":600})",
                     true, 2.0f, 400, 200},
        GraphicsCase{"EffectsOffAtFullSize",
                     R"({"ResolutionSetting":"High","ImageEffects":"No","NativeWidth":1000,)"
                     R"("NativeHeight":800})",
                     false, 1.25f, 1000, 800},
        // Unknown words leave the stack as the scene made it and the resolution alone.
        GraphicsCase{"UnknownValuesChangeNothing",
                     R"({"ResolutionSetting":"Ultra","ImageEffects":"Maybe","NativeWidth":900,)"
                     R"("NativeHeight":600})",
                     true, 1.5f, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl::game::test
