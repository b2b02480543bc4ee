// The five abilities and their stamina, played in the real game headless: the ability key E
// (hold to open the wheel, release to use), the confirm key Q, the ability stick, and what a
// player sees of each ability (the dash's immunity, the crash's frozen robots and bullets, the
// grapple's pull and its cancels, the stamina each one spends).
#include <gtest/gtest.h>

#include <string>

#include "combat/player_attack.h"
#include "combat/player_health.h"
#include "combat/powerup.h"
#include "combat/timemanager.h"
#include "enemies/bullet_pistol.h"
#include "enemies/new_bot_die.h"
#include "enemies/pool_manager.h"
#include "engine/input/input.h"
#include "engine/physics/joints.h"
#include "engine/render/line_renderer.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "movement/rigidbody_first_person_controller.h"
#include "tests/combat/game_level_test.h"

namespace vl::game {
namespace {

// --- The wheel's sectors ---

struct SectorCase {
    float angle;
    Ability ability;
};

class WheelSectorTest : public ::testing::TestWithParam<SectorCase> {};

TEST_P(WheelSectorTest, TheAngleFallsInItsSector) {
    EXPECT_EQ(abilityAtAngle(GetParam().angle), GetParam().ability) << GetParam().angle;
}

INSTANTIATE_TEST_SUITE_P(Bounds, WheelSectorTest,
                         ::testing::Values(SectorCase{0.0f, Ability::Dash},
                                           SectorCase{35.99f, Ability::Dash},
                                           SectorCase{36.0f, Ability::Crash},
                                           SectorCase{107.99f, Ability::Crash},
                                           SectorCase{108.0f, Ability::Shield},
                                           SectorCase{179.99f, Ability::Shield},
                                           SectorCase{180.0f, Ability::Grapple},
                                           SectorCase{251.99f, Ability::Grapple},
                                           SectorCase{252.0f, Ability::Stim},
                                           SectorCase{323.99f, Ability::Stim},
                                           SectorCase{324.0f, Ability::Dash},
                                           SectorCase{360.0f, Ability::Dash},
                                           SectorCase{-36.0f, Ability::Dash}));

struct StickCase {
    float vertical, horizontal, angle;
};

class PointerTest : public ::testing::TestWithParam<StickCase> {};

TEST_P(PointerTest, TheStickPointsTheWheel) {
    const StickCase& c = GetParam();
    EXPECT_NEAR(pointerAngle(c.vertical, c.horizontal), c.angle, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Directions, PointerTest,
                         ::testing::Values(StickCase{1, 0, 0}, StickCase{0, -1, 90},
                                           StickCase{-1, 0, 180}, StickCase{0, 1, 270},
                                           StickCase{0.7071f, -0.7071f, 45}));

// --- The game ---

// A yard with a tall wall 12 m ahead of the start (the grapple's target) and a melee robot
// 8 m to the right; `rules` are the level's ability flags.
std::string yard(const std::string& rules) {
    return R"({
  "name": "AbilityYard",
  "rules": {"RunLevel": false, "CombatLevel": true, )" +
           rules + R"(},
  "start": {"position": [0, 0, 0], "yaw": 0},
  "blocks": [
    {"name": "Floor", "shape": "box", "position": [0, -0.5, 10], "scale": [40, 1, 40]},
    {"name": "Wall", "shape": "box", "position": [0, 6, 14], "scale": [10, 12, 1]}
  ],
  "volumes": [
    {"kind": "Robot", "name": "Bot", "position": [8, 1, 2], "rotation": [0, -90, 0],
     "scale": [1, 2, 1], "fields": {"Robot_health": 500}}
  ]
})";
}

constexpr const char* kAll = R"("CanDash": true, "CanStim": true, "CanGrapple": true,
  "CanShield": true, "CanCrash": true)";
constexpr const char* kNone = R"("CanDash": false, "CanStim": false, "CanGrapple": false,
  "CanShield": false, "CanCrash": false)";

class AbilityGameTest : public test::GameLevelTest {
  public:
    void start(const std::string& rules) {
        openFixtureLevel(yard(rules));
        session_->runSeconds(test::kLevelIntroSeconds + 0.3f);
        ASSERT_TRUE(manager().LevelStart);
        attack().StaminaIncreaseRate = 0.0f;  // each case sets the stamina it needs
    }
    PlayerAttack& attack() { return *player().getComponentInChildren<PlayerAttack>(); }
    RigidbodyFirstPersonController& controller() {
        return *player().getComponent<RigidbodyFirstPersonController>();
    }
    Input& input() { return engine().input(); }
    void key(KeyCode k, bool down) { input().onKey(static_cast<int>(k), down, InputSource::Script); }
    // A short press of the ability key: uses the selected ability.
    void tapAbility() {
        key(KeyCode::E, true);
        session_->runFrames(2);
        key(KeyCode::E, false);
        session_->runFrames(2);
    }
    // Hold E, point the ability stick at `angle`, release Q: the wheel's choice, as a player
    // makes it.
    void choose(float angle) {
        const float a = angle * kDeg2Rad;
        key(KeyCode::E, true);
        input().setAxisOverride("Vertical1", std::cos(a));
        input().setAxisOverride("Horizontal1", -std::sin(a));
        session_->runSeconds(0.4f);
        key(KeyCode::Q, true);
        session_->runFrames(2);
        key(KeyCode::Q, false);
        session_->runFrames(2);
        input().setAxisOverride("Vertical1", 0.0f);
        input().setAxisOverride("Horizontal1", 0.0f);
        key(KeyCode::E, false);
        session_->runSeconds(0.2f);  // isChoosingAbility outlasts the wheel by 0.1 s
    }
    Timemanager& time() { return *Timemanager::instance(engine().scene()); }
    void frames(int n) { session_->runFrames(n); }
};

// The wheel opens after the hold, shows the sector under the stick and takes it on Q.
TEST_F(AbilityGameTest, TheWheelOpensOnAHoldAndTakesTheSectorUnderTheStick) {
    start(kAll);
    SceneObject& wheel = object("HUD/AbilityWheel");
    EXPECT_FALSE(wheel.activeSelf());
    key(KeyCode::E, true);
    input().setAxisOverride("Horizontal1", -1.0f);  // left: the crash
    session_->runSeconds(0.1f);
    EXPECT_FALSE(wheel.activeSelf()) << "a short press must not open the wheel";
    session_->runSeconds(0.2f);
    EXPECT_TRUE(wheel.activeSelf());
    EXPECT_TRUE(attack().isChoosingAbility);
    EXPECT_TRUE(object("HUD/AbilityWheel/crash/Selected").activeSelf());
    EXPECT_FALSE(object("HUD/AbilityWheel/dash/Selected").activeSelf());
    key(KeyCode::Q, true);
    session_->runFrames(2);
    key(KeyCode::Q, false);
    session_->runFrames(2);
    EXPECT_TRUE(attack().CrashChosen);
    EXPECT_FALSE(attack().BlinkChosen);
    EXPECT_FALSE(wheel.activeSelf());
    EXPECT_EQ(object("HUD/Abilities/AbilityTouch/Ability").getComponent<OnScreenButtonView>()->icon,
              "crash");
    EXPECT_EQ(object("HUD/Abilities/StaminaBar/SelectedAbility").getComponent<UiImage>()->sprite,
              "crash");
}

// The ability key let go while the game is paused: the wheel closes when play goes on, it
// does not stay open until the next press.
TEST_F(AbilityGameTest, TheWheelClosesAfterAPauseThatSwallowedTheKeysRelease) {
    start(kAll);
    SceneObject& wheel = object("HUD/AbilityWheel");
    key(KeyCode::E, true);
    session_->runSeconds(0.4f);
    ASSERT_TRUE(wheel.activeSelf());
    key(KeyCode::Escape, true);
    frames(2);
    key(KeyCode::Escape, false);
    frames(2);
    ASSERT_TRUE(manager().IsPaused) << "Escape pauses the level";
    key(KeyCode::E, false);
    frames(10);
    key(KeyCode::Escape, true);
    frames(2);
    key(KeyCode::Escape, false);
    session_->runSeconds(0.3f);
    ASSERT_FALSE(manager().IsPaused);
    EXPECT_FALSE(wheel.activeSelf()) << "the wheel is still open with the key up";
    EXPECT_FALSE(attack().isChoosingAbility) << "the view is still held";
}

// The pad: LB tapped uses the selected ability; held, the right stick points and letting go
// takes the sector.
TEST_F(AbilityGameTest, ThePadsShoulderOpensTheWheelAndLettingGoTakesTheSector) {
    start(kAll);
    attack().currentStamina = 100.0f;
    input().onGamepadButton(GamepadButton::LeftShoulder, true);
    input().onGamepadAxis(GamepadAxis::RightX, 1.0f);  // right: the stim
    session_->runSeconds(0.4f);
    EXPECT_TRUE(object("HUD/AbilityWheel").activeSelf());
    input().onGamepadButton(GamepadButton::LeftShoulder, false);
    input().onGamepadAxis(GamepadAxis::RightX, 0.0f);
    session_->runSeconds(0.2f);
    EXPECT_TRUE(attack().StimChosen);
    EXPECT_FALSE(controller().IsStim) << "choosing uses nothing";
    input().onGamepadButton(GamepadButton::LeftShoulder, true);
    session_->runFrames(2);
    input().onGamepadButton(GamepadButton::LeftShoulder, false);
    session_->runFrames(2);
    EXPECT_TRUE(controller().IsStim) << "a tap uses the stim";
}

// With the wheel open the mouse points it (the view holds still meanwhile).
TEST_F(AbilityGameTest, TheMousePointsTheOpenWheel) {
    start(kAll);
    key(KeyCode::E, true);
    session_->runSeconds(0.3f);
    const float yaw = player().euler().y;
    for (int i = 0; i < 10; ++i) {
        input().onMouseMotion({0, -8}, {640, 360});  // downwards: the shield-grapple border
        input().onMouseMotion({-2, 0}, {640, 360});  // a little left of it: the shield
        session_->runFrames(1);
    }
    EXPECT_EQ(abilityAtAngle(attack().pointerNow()), Ability::Shield) << attack().pointerNow();
    EXPECT_NEAR(player().euler().y, yaw, 0.01f) << "the view turned with the wheel open";
    key(KeyCode::Q, true);
    session_->runFrames(2);
    key(KeyCode::Q, false);
    session_->runFrames(2);
    EXPECT_TRUE(attack().ShieldChosen);
}

// On a touch screen the wheel stays open after the ability button is let go, until the
// choose button is.
TEST_F(AbilityGameTest, OnATouchScreenTheWheelStaysOpenUntilTheChooseButton) {
    start(kAll);
    input().setScreenSize(1280, 720);
    input().setOnScreenControlsActive(true);
    const OnScreenButtonView& button =
        *object("HUD/Abilities/AbilityTouch/Ability").getComponent<OnScreenButtonView>();
    const Vec2 at = button.model.placement.centerPixels(1280, 720);
    input().onPointer(1, at, PointerPhase::Down);
    session_->runSeconds(0.4f);
    ASSERT_TRUE(object("HUD/AbilityWheel").activeSelf());
    EXPECT_TRUE(controller().OnMobile);
    input().onPointer(1, at, PointerPhase::Up);
    session_->runSeconds(0.3f);
    EXPECT_TRUE(object("HUD/AbilityWheel").activeSelf()) << "closed when the button was let go";
    key(KeyCode::Q, true);
    session_->runFrames(2);
    key(KeyCode::Q, false);
    session_->runFrames(2);
    EXPECT_FALSE(object("HUD/AbilityWheel").activeSelf());
}

// Releasing E after a long hold closes the wheel on a keyboard without using anything.
TEST_F(AbilityGameTest, ALongHoldReleasedClosesTheWheelAndUsesNothing) {
    start(kAll);
    attack().currentStamina = 100.0f;
    key(KeyCode::E, true);
    session_->runSeconds(0.5f);
    key(KeyCode::E, false);
    session_->runFrames(3);
    EXPECT_FALSE(object("HUD/AbilityWheel").activeSelf());
    EXPECT_FALSE(controller().IsBlink);
    EXPECT_FLOAT_EQ(attack().currentStamina, 100.0f);
}

// Each ability's stamina gate at its exact threshold.
struct GateCase {
    const char* name;
    float angle;  // the wheel sector
    float stamina;
    bool used;
    float staminaAfter;  // right after use (abilities that drain over time: checked below)
};

class StaminaGateTest : public AbilityGameTest, public ::testing::WithParamInterface<GateCase> {};

bool inUse(const GateCase& c, const RigidbodyFirstPersonController& ctl, const PlayerAttack& a,
           const Timemanager& t) {
    const std::string n = c.name;
    if (n.rfind("dash", 0) == 0) return ctl.IsBlink;
    if (n.rfind("shield", 0) == 0) return ctl.IsShield;
    if (n.rfind("stim", 0) == 0) return ctl.IsStim;
    if (n.rfind("crash", 0) == 0) return a.isInvoking("StopCrash") || t.TimeIsStopped;
    return a.IsGrappling;
}

TEST_P(StaminaGateTest, TheAbilityStartsOnlyWithEnoughStamina) {
    const GateCase& c = GetParam();
    start(kAll);
    choose(c.angle);
    attack().currentStamina = c.stamina;
    key(KeyCode::E, true);
    session_->runFrames(1);
    key(KeyCode::E, false);
    session_->runFrames(1);
    EXPECT_EQ(inUse(c, controller(), attack(), time()), c.used) << c.name;
    if (c.staminaAfter == c.staminaAfter)  // not NaN: an exact cost
        EXPECT_NEAR(attack().currentStamina, c.staminaAfter, 0.35f) << c.name;
    else if (c.used)
        EXPECT_LT(attack().currentStamina, c.stamina) << c.name << " drains while it runs";
    else
        EXPECT_FLOAT_EQ(attack().currentStamina, c.stamina) << c.name;
}

constexpr float kDrains = __builtin_nanf("");

INSTANTIATE_TEST_SUITE_P(
    Thresholds, StaminaGateTest,
    ::testing::Values(GateCase{"dash_at_25", 0, 25.0f, true, -25.0f},
                      GateCase{"dash_below_25", 0, 24.9f, false, 24.9f},
                      GateCase{"shield_at_25", 144, 25.0f, false, 25.0f},
                      GateCase{"shield_above_25", 144, 25.5f, true, kDrains},
                      GateCase{"stim_at_25", 288, 25.0f, true, kDrains},
                      GateCase{"stim_below_25", 288, 24.9f, false, 24.9f},
                      GateCase{"crash_at_100", 72, 100.0f, true, 0.0f},
                      GateCase{"crash_below_100", 72, 99.9f, false, 99.9f},
                      GateCase{"grapple_at_0", 216, 0.0f, false, 0.0f},
                      GateCase{"grapple_above_0", 216, 0.5f, true, kDrains}),
    [](const auto& info) { return std::string(info.param.name); });

// The stamina bar shows the stamina.
TEST_F(AbilityGameTest, TheStaminaBarFollowsTheStamina) {
    start(kAll);
    choose(0);
    attack().currentStamina = 80.0f;
    tapAbility();
    session_->runFrames(1);
    const UiSlider* bar = object("HUD/Abilities/StaminaBar").getComponent<UiSlider>();
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->value(), 30.0f, 0.5f);
}

// The selection walk past forbidden abilities, with its wrap at 360.
struct WalkCase {
    const char* name;
    bool dash, stim, grapple, shield, crash;
    float pointer;
    Ability chosen;
};

class SelectionWalkTest : public AbilityGameTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(SelectionWalkTest, TheWalkSkipsForbiddenSectors) {
    const WalkCase& c = GetParam();
    start(kAll);
    Levelmanager& m = manager();
    m.CanDash = c.dash;
    m.CanStim = c.stim;
    m.CanGrapple = c.grapple;
    m.CanShield = c.shield;
    m.CanCrash = c.crash;
    PlayerAttack& a = attack();
    a.BlinkChosen = a.StimChosen = a.GrappleChosen = a.ShieldChosen = a.CrashChosen = false;
    a.setPointer(c.pointer);
    a.ChooseButton();
    for (int i = 0; i < kAbilityCount; ++i)
        EXPECT_EQ(a.chosen(static_cast<Ability>(i)), static_cast<int>(c.chosen) == i)
            << c.name << ": ability " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Walks, SelectionWalkTest,
    ::testing::Values(WalkCase{"dash_only_from_stim", true, false, false, false, false, 288,
                               Ability::Dash},
                      WalkCase{"dash_only_from_crash", true, false, false, false, false, 40,
                               Ability::Dash},
                      WalkCase{"crash_only_from_dash", false, false, false, false, true, 0,
                               Ability::Crash},
                      WalkCase{"grapple_only_from_shield", false, false, true, false, false,
                               150, Ability::Grapple},
                      WalkCase{"stim_only_from_dash", false, true, false, false, false, 350,
                               Ability::Stim},
                      WalkCase{"allowed_sector_taken", true, true, true, true, true, 144,
                               Ability::Shield}),
    [](const auto& info) { return std::string(info.param.name); });

// A level that allows nothing hides the ability controls and never uses an ability.
TEST_F(AbilityGameTest, AForbiddenAbilityIsNeverUsed) {
    start(kNone);
    EXPECT_FALSE(object("HUD/Abilities").activeSelf());
    attack().currentStamina = 100.0f;
    for (float angle : {0.0f, 72.0f, 144.0f, 216.0f, 288.0f}) {
        choose(angle);
        tapAbility();
        session_->runSeconds(0.7f);
        EXPECT_FALSE(attack().anyChosen()) << angle;
        EXPECT_FALSE(controller().IsBlink || controller().IsStim || controller().IsShield ||
                     attack().IsGrappling || time().TimeIsStopped)
            << angle;
    }
    EXPECT_FLOAT_EQ(attack().currentStamina, 100.0f);
}

// The dash: a burst along the view, unhurt for its 0.5 s.
TEST_F(AbilityGameTest, TheDashLeavesThePlayerUnhurtForItsLength) {
    start(kAll);
    choose(0);
    attack().currentStamina = 100.0f;
    player_health& health = *player().getComponent<player_health>();
    const float before = health.health;
    const float z0 = player().position().z;
    tapAbility();
    ASSERT_TRUE(controller().IsBlink);
    health.ApplyDamage(100.0f, "Hurt1");
    health.ApplyDamageBullet(100.0f);
    EXPECT_FLOAT_EQ(health.health, before) << "hurt during the dash";
    session_->runSeconds(0.5f);
    EXPECT_FALSE(controller().IsBlink);
    EXPECT_GT(player().position().z - z0, 3.0f) << "the dash carries the player forward";
    health.ApplyDamageBullet(100.0f);
    EXPECT_LT(health.health, before) << "hurt again after the dash";
}

// The crash: time stops for the robots from 0.5 s to 5 s; their bullets hang; the damage
// multiplier rises by 2 meanwhile.
TEST_F(AbilityGameTest, TheCrashStopsRobotsAndBulletsFromHalfASecondToFive) {
    start(kAll);
    choose(72);
    attack().currentStamina = 100.0f;
    NewBotDie* robot = engine().scene().findComponent<NewBotDie>();
    ASSERT_NE(robot, nullptr);
    key(KeyCode::E, true);
    session_->runFrames(1);
    key(KeyCode::E, false);
    session_->runFrames(1);
    const float base = time().Damage_Multiplier;
    session_->runSeconds(0.4f);
    EXPECT_FALSE(time().TimeIsStopped) << "stopped before 0.5 s";
    session_->runSeconds(0.2f);
    ASSERT_TRUE(time().TimeIsStopped);
    EXPECT_FLOAT_EQ(time().Damage_Multiplier, base + 2.0f);

    // A bullet fired now hangs where it is.
    PoolManager* pools = PoolManager::instance(engine().scene());
    ASSERT_NE(pools, nullptr);
    const Vec3 muzzle = player().position() + Vec3{3, 0.5f, 3};
    pools->ReuseObject("BulletPistol", muzzle, Quat::identity(), 20.0f, 10.0f);
    session_->runSeconds(0.5f);
    const Vec3 robotAt = robot->object().position();
    bullet_pistol* bullet = nullptr;
    for (bullet_pistol* b : engine().scene().findComponents<bullet_pistol>())
        if ((b->object().position() - muzzle).length() < 6.0f) bullet = b;
    ASSERT_NE(bullet, nullptr) << "the fired bullet is not near its muzzle";
    const Vec3 bulletAt = bullet->object().position();
    session_->runSeconds(3.0f);
    EXPECT_TRUE(time().TimeIsStopped);
    EXPECT_LT((robot->object().position() - robotAt).length(), 0.05f) << "the robot moved";
    EXPECT_LT((bullet->object().position() - bulletAt).length(), 0.01f) << "the bullet moved";

    session_->runSeconds(1.2f);  // 5.3 s after the release
    EXPECT_FALSE(time().TimeIsStopped);
    EXPECT_FLOAT_EQ(time().Damage_Multiplier, base);
    session_->runSeconds(0.3f);
    EXPECT_GT((bullet->object().position() - bulletAt).length(), 0.5f) << "the bullet resumes";
}

// The developer key G ends a time stop at once; the crash's own end still comes later.
TEST_F(AbilityGameTest, TheDeveloperKeyEndsATimeStop) {
    start(kAll);
    choose(72);
    attack().currentStamina = 100.0f;
    tapAbility();
    session_->runSeconds(1.0f);
    ASSERT_TRUE(time().TimeIsStopped);
    // G is the pickup key too: with a slow-motion pickup offered the world would crawl on.
    if (Powerup* pickups = engine().scene().findComponent<Powerup>()) pickups->setEnabled(false);
    key(KeyCode::G, true);
    session_->runFrames(2);
    key(KeyCode::G, false);
    session_->runFrames(2);
    EXPECT_FALSE(time().TimeIsStopped);
    EXPECT_TRUE(controller().IsCrash) << "the crash runs to its end";
    session_->runSeconds(4.2f);
    EXPECT_FALSE(controller().IsCrash);
}

// The grapple pulls the player towards the wall ahead, and every cancel ends it.
struct CancelCase {
    const char* name;
    void (*cancel)(AbilityGameTest&, PlayerAttack&);
};

class GrappleTest : public AbilityGameTest, public ::testing::WithParamInterface<CancelCase> {
  protected:
    void launch() {
        start(kAll);
        choose(216);
        attack().currentStamina = 100.0f;
        tapAbility();
        ASSERT_TRUE(attack().IsGrappling);
        ASSERT_GT(controller().GrapplePoint.z, 13.0f) << "the hook is on the wall";
        session_->runSeconds(0.3f);
        ASSERT_TRUE(attack().IsPulling);
    }
};

TEST_F(GrappleTest, TheGrapplePullsThePlayerToItsAnchor) {
    launch();
    const float start = (player().position() - controller().GrapplePoint).length();
    session_->runSeconds(0.8f);
    const float now = (player().position() - controller().GrapplePoint).length();
    EXPECT_LT(now, start - 4.0f) << "pulled from " << start << " m to " << now << " m";
    EXPECT_TRUE(object("GrappleRope").getComponent<LineRenderer>()->enabled()) << "rope drawn";
    EXPECT_LT(attack().currentStamina, 100.0f - 15.0f) << "the pull drains stamina";
}

TEST_F(GrappleTest, TheRopeWobblesAfterTheLaunchAndSettlesStraight) {
    start(kAll);
    choose(216);
    attack().currentStamina = 100.0f;
    tapAbility();
    ASSERT_TRUE(attack().IsGrappling);
    session_->runSeconds(0.25f);
    const LineRenderer& rope = *object("GrappleRope").getComponent<LineRenderer>();
    ASSERT_TRUE(rope.enabled());
    EXPECT_GT(rope.positionCount(), 2) << "a wobbling rope is drawn through many points";
    session_->runSeconds(1.0f);
    ASSERT_TRUE(rope.enabled());
    EXPECT_EQ(rope.positionCount(), 2) << "the rope has settled straight";
}

TEST_P(GrappleTest, EveryCancelEndsTheGrapple) {
    launch();
    GetParam().cancel(*this, attack());
    session_->runFrames(3);
    EXPECT_FALSE(attack().IsGrappling);
    EXPECT_FALSE(attack().IsPulling);
    EXPECT_FALSE(controller().IsGrapple);
    EXPECT_FALSE(attack().HookJoint->enabled()) << "the spring still pulls";
}

INSTANTIATE_TEST_SUITE_P(
    Cancels, GrappleTest,
    ::testing::Values(
        CancelCase{"jump_key",
                   [](AbilityGameTest& t, PlayerAttack&) {
                       t.key(KeyCode::Space, true);
                       t.frames(1);
                       t.key(KeyCode::Space, false);
                   }},
        CancelCase{"ability_key", [](AbilityGameTest& t, PlayerAttack&) { t.tapAbility(); }},
        CancelCase{"out_of_bounds", [](AbilityGameTest&, PlayerAttack& a) { a.GrappleCancel = true; }},
        CancelCase{"empty_stamina", [](AbilityGameTest&, PlayerAttack& a) { a.currentStamina = 0; }},
        CancelCase{"an_action", [](AbilityGameTest&, PlayerAttack& a) { a.AttackInput = true; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl::game
