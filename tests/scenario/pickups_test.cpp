// The HUD pickups, played headless in a level of the test's own: each pickup does what it
// says with the G key, nothing happens with none offered, a new one is offered 20 s after a
// use with a blue flash, and a pickup volume of the level file offers its pickup at once.
#include <gtest/gtest.h>

#include <string>

#include "combat/powerup.h"
#include "enemies/new_bot_die.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/physics/physics_body.h"
#include "engine/ui/ui_rect.h"
#include "movement/parkour_player.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

using game::PickupKind;

constexpr const char* kLongRun = R"({
  "name": "Pickup yard",
  "rules": {"RunLevel": true, "CombatLevel": false, "CanDash": false, "CanStim": false,
            "CanGrapple": false, "CanShield": false, "CanCrash": false},
  "start": {"position": [0, 0, 0], "yaw": 0},
  "blocks": [
    {"name": "Floor", "shape": "box", "position": [0, -0.5, 290], "scale": [12, 1, 640]}
  ],
  "volumes": [
    {"kind": "Pickup", "name": "DashPickup", "position": [0, 1, -8], "scale": [12, 2, 1],
     "fields": {"pickup": "Dash"}},
    {"kind": "Robot", "name": "InTheWay", "position": [0, 1, 6], "rotation": [0, 180, 0],
     "scale": [1, 2, 1], "fields": {"Robot_health": 400}},
    {"kind": "finish", "position": [0, 1.5, 600], "scale": [12, 3, 1]}
  ]
})";

class PickupsTest : public test::GameLevelTest {
  protected:
    // Runs past the intro because the pickup key does nothing until LevelStart is set. The fatal
    // assertion here makes gtest skip the test body, so no test goes on with a player who is still
    // held.
    void SetUp() override {
        openFixtureLevel(kLongRun);
        session_->runSeconds(test::kLevelIntroSeconds + 0.5f);
        ASSERT_TRUE(manager().LevelStart);
    }
    game::Powerup& powerup() { return *engine().scene().findComponent<game::Powerup>(); }
    // Asks for activeInHierarchy, so an icon whose own flag is on still counts as hidden when
    // HUD/Powerups above it is off.
    bool shown(const char* icon) {
        return object("HUD/Powerups/" + std::string(icon)).activeInHierarchy();
    }
    bool anyShown() { return shown("Slowmo") || shown("Dash"); }
    float timeScale() { return engine().time().timeScale(); }
    double gameTime() { return engine().time().time(); }
    // Projects the velocity onto the facing direction, so sideways motion adds nothing and running
    // backwards gives a negative value.
    float forwardSpeed() {
        return Vec3::dot(player().getComponent<PhysicsBody>()->velocity(), player().forward());
    }
    // The key is down for exactly one frame, and callers look at the state right after that frame.
    // The release must follow, or the next call would not be a fresh press.
    void pressG() {
        engine().input().onKey(game::kPickupKey, true, InputSource::Script);
        session_->runFrames(1);
        engine().input().onKey(game::kPickupKey, false, InputSource::Script);
    }
    game::NewBotDie& robot() { return *engine().scene().findComponent<game::NewBotDie>(); }
    // The pad's left trigger stands for G.
    void pressLeftTrigger() {
        engine().input().onGamepadButton(GamepadButton::LeftTrigger, true);
        session_->runFrames(1);
        engine().input().onGamepadButton(GamepadButton::LeftTrigger, false);
    }
    // Aims at the middle of the button's box on the screen: corners (100, 40) and (180, 120) would
    // give (140, 80). Down and Up carry the same pointer id and point, with one frame between them
    // so that the press is seen.
    void tapPickupButton() {
        const Box2 box = object("HUD/TouchControls/Pickup").getComponent<UiRect>()->screenBox();
        const Vec2 at = (box.min + box.max) * 0.5f;
        engine().input().onPointer(0, at, PointerPhase::Down);
        session_->runFrames(1);
        engine().input().onPointer(0, at, PointerPhase::Up);
    }
    // Stops at the first frame at or past t, so it can overshoot by up to a frame, and returns at
    // once when t has already passed.
    void runUntil(double t) {
        while (gameTime() < t) session_->runFrames(1);
    }
};

// The order matters: caseName uses the value as an index into its kUse table.
enum class Use { Key, Pad, Screen };

struct PickupCase {
    PickupKind kind;
    Use use;  // the G key, the pad's left trigger or the on-screen pickup button
};

class EachPickup : public PickupsTest, public ::testing::WithParamInterface<PickupCase> {};

// Each case gets a fresh level from SetUp, uses one offered pickup, then follows the clock from
// that use: the effect and its end, an idle press at 10 s, and the replacement.
TEST_P(EachPickup, WorksOnceAndANewOneIsOfferedTwentySecondsLater) {
    const PickupKind kind = GetParam().kind;
    const char* icon = kind == PickupKind::Slowmo ? "Slowmo" : "Dash";
    powerup().Offer(kind);
    session_->runFrames(1);
    ASSERT_TRUE(object("HUD/Powerups").activeInHierarchy()) << "the pickups show in plain running";
    ASSERT_TRUE(shown(icon));

    switch (GetParam().use) {
        case Use::Key:
            pressG();
            break;
        case Use::Pad:
            pressLeftTrigger();
            break;
        case Use::Screen:
            tapPickupButton();
            break;
    }
    // Read after the frame that used the pickup. The later checks keep margins of 0.1 s or more
    // around each deadline, which covers the frame's difference.
    const double usedAt = gameTime();
    EXPECT_FALSE(anyShown()) << "the pickup is used up";
    if (kind == PickupKind::Slowmo) {
        EXPECT_FLOAT_EQ(timeScale(), game::kPickupSlowMotionScale);
        // The two waits straddle the end of the slow motion: 0.2 s before it the scale must still
        // be low, 0.2 s after it must be back to 1.
        session_->runSeconds(game::kPickupSlowMotionSeconds - 0.2f);
        EXPECT_FLOAT_EQ(timeScale(), game::kPickupSlowMotionScale) << "still slow";
        session_->runSeconds(0.4f);
        EXPECT_FLOAT_EQ(timeScale(), 1.0f) << "a few real seconds, then the world runs again";
    } else {
        EXPECT_GT(forwardSpeed(), 0.6f * game::kPickupDashSpeed) << "the dash throws you ahead";
        EXPECT_TRUE(object("Player/DashCollider").activeSelf());
        session_->runSeconds(game::kPickupDashSeconds + 0.1f);
        EXPECT_FALSE(object("Player/DashCollider").activeSelf());
        EXPECT_LT(robot().Robot_health, 400.0f) << "the robot in the way was kicked";
    }

    // With nothing offered the key does nothing.
    runUntil(usedAt + 10.0);
    // Speed is compared with its value just before the press, so a second dash would show as a
    // jump of more than 1.
    const float speed = forwardSpeed();
    pressG();
    EXPECT_EQ(powerup().used(), 1);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_NEAR(forwardSpeed(), speed, 1.0f);
    EXPECT_FALSE(object("Player/DashCollider").activeSelf());

    // With a wait of 20 s the looks fall at 19.8 s, nothing yet, and 20.1 s, offered.
    runUntil(usedAt + game::kPickupReplaceSeconds - 0.2);
    EXPECT_FALSE(anyShown());
    EXPECT_FALSE(object("HUD/BlueScreen").activeSelf());
    runUntil(usedAt + game::kPickupReplaceSeconds + 0.1);
    // Two booleans differ only when exactly one is true, so this fails both for no pickup and for
    // two, and accepts either kind.
    EXPECT_NE(shown("Slowmo"), shown("Dash")) << "exactly one new pickup";
    EXPECT_TRUE(object("HUD/BlueScreen").getComponent<game::ScreenFlash>()->flashing())
        << "the view flashes blue";
}

// gtest wants unique names without spaces or punctuation; Dash with Use::Pad becomes
// DashWithThePad.
std::string caseName(const ::testing::TestParamInfo<PickupCase>& info) {
    static const char* const kUse[] = {"WithTheKey", "WithThePad", "OnTheScreen"};
    return std::string(info.param.kind == PickupKind::Slowmo ? "Slowmo" : "Dash") +
           kUse[static_cast<int>(info.param.use)];
}

// Four of the six combinations: both kinds are used twice, and every way of pressing at least
// once.
INSTANTIATE_TEST_SUITE_P(Pickups, EachPickup,
                         ::testing::Values(PickupCase{PickupKind::Slowmo, Use::Key},
                                           PickupCase{PickupKind::Dash, Use::Key},
                                           PickupCase{PickupKind::Dash, Use::Pad},
                                           PickupCase{PickupKind::Slowmo, Use::Screen}),
                         caseName);

// The level's pickup volume takes the place of the replacement still to come.
TEST_F(PickupsTest, RunningThroughAPickupVolumeOffersItsPickupAtOnce) {
    // Using up a Slowmo first starts the wait for a replacement, which the volume's pickup must
    // then cancel.
    powerup().Offer(PickupKind::Slowmo);
    session_->runFrames(1);
    pressG();
    const double usedAt = gameTime();
    session_->runSeconds(game::kPickupSlowMotionSeconds + 0.2f);
    ASSERT_FALSE(anyShown());
    // Back into the volume behind the start.
    engine().input().setAxisOverride("Vertical", -1.0f);
    // Walks until z -10, past the volume's far edge at -8.5, but for at most 600 frames so that a
    // stuck player fails the checks below and does not hang the test.
    for (int i = 0; i < 600 && player().position().z > -10.0f; ++i) session_->runFrames(1);
    engine().input().setAxisOverride("Vertical", 0.0f);
    EXPECT_TRUE(shown("Dash")) << "the volume's pickup";
    EXPECT_FALSE(shown("Slowmo"));
    EXPECT_FALSE(object("OfficialLevels/Pickup yard/Volumes/DashPickup").activeSelf())
        << "picked up";
    // Half a second past the time the replacement would have come, so one still pending would show
    // up here.
    runUntil(usedAt + game::kPickupReplaceSeconds + 0.5);
    EXPECT_TRUE(shown("Dash"));
    EXPECT_FALSE(shown("Slowmo")) << "no second pickup beside the first";
}

// Before the level starts the player stands held: the key does nothing and the pickup stays.
using PickupsBeforeTheStart = test::GameLevelTest;

TEST_F(PickupsBeforeTheStart, TheKeyDoesNothing) {
    openFixtureLevel(kLongRun);
    session_->runSeconds(1.0f);
    ASSERT_FALSE(manager().LevelStart);
    auto& powerup = *engine().scene().findComponent<game::Powerup>();
    powerup.Offer(PickupKind::Slowmo);
    session_->runFrames(1);
    engine().input().onKey(game::kPickupKey, true, InputSource::Script);
    session_->runFrames(1);
    engine().input().onKey(game::kPickupKey, false, InputSource::Script);
    EXPECT_EQ(powerup.used(), 0);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1.0f);
    EXPECT_TRUE(object("HUD/Powerups/Slowmo").activeInHierarchy()) << "still offered";
}

// On a shipped run: the pickups hide while a vault or climb carries the player, and the key
// does nothing then.
TEST(PickupsDuringParkour, HideAndCannotBeUsed) {
    // Declared before the session so that it is destroyed after it.
    test::TempFolder folder{"pickups-parkour"};
    auto session = test::openOfficialLevel(
        folder.path(), test::officialLevelIndex("vault_climb.json"), {{"CustomLevel", "0"}});
    ASSERT_TRUE(session->ok());
    session->setScript(ScriptedInput(test::shippedScript("vault_climb_run.txt")));
    Engine& engine = session->engine();
    session->runSeconds(test::kLevelIntroSeconds + 0.5f);
    auto* parkour = engine.scene().findComponent<game::ParkourPlayer>();
    auto* powerup = engine.scene().findComponent<game::Powerup>();
    SceneObject* group = nullptr;
    for (SceneObject* o : engine.scene().objects())
        if (o->path() == "HUD/Powerups") group = o;
    ASSERT_TRUE(parkour && powerup && group);
    auto* manager = engine.scene().findComponent<game::Levelmanager>();
    int parkourFrames = 0, pressed = 0;
    // The cap is 720 passes, 12 s at 60 frames a second; passes that press the key run one frame
    // more.
    for (int i = 0; i < 60 * 12 && !manager->LevelFinished; ++i) {
        session->runFrames(1);
        if (!parkour->isparkour) {
            EXPECT_TRUE(group->activeSelf()) << "shown while running, frame " << i;
            continue;
        }
        ++parkourFrames;
        EXPECT_FALSE(group->activeSelf()) << "hidden during the move, frame " << i;
        // Presses on parkour frames 1, 11, 21 and so on, counted over all moves together, so the
        // key is tried at different points of them.
        if (parkourFrames % 10 == 1) {
            engine.input().onKey(game::kPickupKey, true, InputSource::Script);
            session->runFrames(1);
            engine.input().onKey(game::kPickupKey, false, InputSource::Script);
            ++pressed;
        }
    }
    // Guards against an empty pass: had the run never vaulted, the checks inside the loop would
    // have proved nothing about hiding or the key.
    EXPECT_GT(parkourFrames, 20) << "the run vaults and climbs";
    EXPECT_GT(pressed, 2);
    EXPECT_EQ(powerup->used(), 0);
    EXPECT_TRUE(manager->LevelFinished) << "the run still wins";
}

}  // namespace
}  // namespace vl
