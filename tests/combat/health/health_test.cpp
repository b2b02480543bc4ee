// The player's health on the player template: the three damage entry points and what shields
// from them, the hit window, regeneration, the low-health and death overlays, death and the
// long-fall loss, and refused damage values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "tests/combat/health/health_fixture.h"

namespace vl::game::test {
namespace {

// Calls the damage entry points directly and checks in two steps: health, the melee window and the
// burst right after the call, then animation, overlays, death and the controller's flag after at
// least one frame. The fixture's start() is called by each test and not by SetUp, because the fall
// tests need their own ground or none. Health, timers and the level's verdict are also written by
// hand where a test needs a certain starting point. Spans are chosen to fall clearly before or
// after a limit, so that a frame more or less does not decide a result.
constexpr float kTolerance = 1e-3f;

// --- Damage entry points ---

enum class Entry { Melee, MeleeSound, Bullet };

// One blow of 100 and all that should follow from it. `setUp` changes the controller just before
// the blow. PrintTo makes GoogleTest show the case's name instead of the raw bytes of the struct.
struct DamageCase {
    const char* name;
    Entry entry;
    std::function<void(RigidbodyFirstPersonController&)> setUp;
    bool hurts;
    bool realHit;   // the melee window opens
    bool flinches;  // a hurt state plays on the full body
    bool armsFlinch;
    bool shakes;
    friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

// These run with no frame between them and the blow, so the controller has no chance to put its
// flags back first.
const auto nothing = [](RigidbodyFirstPersonController&) {};
const auto dashing = [](RigidbodyFirstPersonController& c) { c.IsBlink = true; };
const auto timeStopped = [](RigidbodyFirstPersonController& c) { c.IsCrash = true; };
const auto viewHeld = [](RigidbodyFirstPersonController& c) { c.canrotate = false; };

class DamageTest : public HealthFixture, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamageTest, EntryPointsHurtFlinchAndShakeAsTheyShould) {
    const DamageCase& p = GetParam();
    start();
    p.setUp(controller());
    // Compared with the count after the blow, so that shakes from before it do not matter.
    const std::size_t shakesBefore = shaker().shakeCount();
    player_health& h = health();
    switch (p.entry) {
        case Entry::Melee:
            h.ApplyDamage(100.0f, "Hurt1");
            break;
        case Entry::MeleeSound:
            h.ApplyDamageSound(100.0f, "HurtLeft");
            break;
        case Entry::Bullet:
            h.ApplyDamageBullet(100.0f);
            break;
    }
    // Checked before a frame runs, so regeneration cannot blur the 900.
    EXPECT_FLOAT_EQ(h.health, p.hurts ? 900.0f : 1000.0f);
    EXPECT_EQ(h.isRealHit, p.realHit);
    EXPECT_EQ(burst().isPlaying(), p.hurts) << "the electric burst on every hit";
    EXPECT_EQ(shaker().shakeCount() > shakesBefore, p.shakes);

    frames(1);
    // stateOf() names the state being faded into, so one frame is enough to see a hurt state that
    // is still blending in.
    const std::string body = stateOf(bodyAnim());
    if (!p.flinches) {
        EXPECT_EQ(body, "Idle");
    } else if (p.entry == Entry::Bullet) {
        // A bullet plays either of two states, so both are accepted; the arms must stay idle.
        EXPECT_TRUE(body == "GunHurt" || body == "GunHurt2") << body;
        EXPECT_EQ(stateOf(armsAnim()), "handsidle");
    } else {
        EXPECT_EQ(body, p.entry == Entry::Melee ? "Hurt1" : "HurtLeft");
    }
    if (p.armsFlinch) {
        // The arms play a state of the same name as the one passed for the body.
        EXPECT_EQ(stateOf(armsAnim()), "HurtLeft");
    }
    EXPECT_EQ(h.ishit, p.hurts);
    EXPECT_EQ(controller().IsHit, p.hurts) << "the controller's flag follows the health";
}

// Three rules show in the rows. A dash refuses melee and bullets alike. Stopped time refuses the
// melee blow but lets the bullet through. A held view only suppresses the hurt states: damage,
// melee window and the bullet's shake remain.
INSTANTIATE_TEST_SUITE_P(
    Entries, DamageTest,
    ::testing::Values(
        DamageCase{"Melee", Entry::Melee, nothing, true, true, true, false, false},
        DamageCase{"MeleeWithSound", Entry::MeleeSound, nothing, true, true, true, true, false},
        DamageCase{"Bullet", Entry::Bullet, nothing, true, false, true, false, true},
        DamageCase{"MeleeWhileDashing", Entry::Melee, dashing, false, false, false, false, false},
        DamageCase{"MeleeInTimeStop", Entry::MeleeSound, timeStopped, false, false, false, false,
                   false},
        DamageCase{"BulletWhileDashing", Entry::Bullet, dashing, false, false, false, false, false},
        DamageCase{"BulletInTimeStop", Entry::Bullet, timeStopped, true, false, true, false, true},
        DamageCase{"MeleeWhileViewHeld", Entry::MeleeSound, viewHeld, true, true, false, false,
                   false},
        DamageCase{"BulletWhileViewHeld", Entry::Bullet, viewHeld, true, false, false, false,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The hit window ---

class HealthTest : public HealthFixture {};

// With a window of 0.2 s, blows at 0 and 0.1 s keep it open until 0.3 s. It is therefore still
// open at 0.25 s, where the first blow alone would have closed it, and shut at 0.35 s.
TEST_F(HealthTest, MeleeWindowLastsAFifthOfASecondAndASecondBlowExtendsIt) {
    start();
    player_health& h = health();
    h.ApplyDamage(10.0f, "");  // no hurt state: only the window and the burst
    seconds(0.1f);
    EXPECT_TRUE(h.isRealHit);
    h.ApplyDamage(10.0f, "");
    seconds(0.15f);  // 0.25 s after the first blow
    EXPECT_TRUE(h.isRealHit) << "the second blow's window is not cut by the first one's";
    seconds(0.1f);
    EXPECT_FALSE(h.isRealHit);
}

TEST_F(HealthTest, HitEndsOnceTheBurstAndTheHurtAnimationAreOver) {
    start();
    player_health& h = health();
    h.ApplyDamageSound(50.0f, "Hurt2");
    // The controller takes over the hit from the health during a frame, so its flag is not there
    // before this one.
    frames(1);
    ASSERT_TRUE(controller().IsHit);
    int hitFrames = 0;
    // The cap of 120 frames keeps a hit that never ends from hanging the test. The lower bound
    // below is 11 because 0.2 s is 12 frames and one has already run.
    while (controller().IsHit && hitFrames < 120) {
        frames(1);
        ++hitFrames;
    }
    EXPECT_FALSE(h.ishit);
    EXPECT_FALSE(controller().IsHit);
    EXPECT_FALSE(burst().isPlaying());
    EXPECT_EQ(stateOf(bodyAnim()), "Idle") << "the hurt state returns to idle";
    // At least the melee window, and no longer than the longest hurt state plus its fade.
    EXPECT_GE(hitFrames, 11);
    EXPECT_LT(hitFrames, 60);
}

// --- Regeneration ---

TEST_F(HealthTest, RegenerationStartsAfterThePauseAndEachHitRestartsThePause) {
    start();
    player_health& h = health();
    h.ApplyDamageBullet(200.0f);
    seconds(0.15f);
    EXPECT_FLOAT_EQ(h.health, 800.0f) << "no regeneration within the pause";
    // 1.2 s after the hit in total: 0.2 s of pause, then 1 s of healing. The tolerance covers a
    // frame or so of healing either way.
    seconds(1.05f);  // 1 s of regeneration
    EXPECT_NEAR(h.health, 800.0f + h.healpersecond * 1.0f, 0.2f);
    const float before = h.health;
    // A hit of 0 is valid: it costs no health but restarts the pause, which lets the pause be seen
    // by itself.
    h.ApplyDamageBullet(0.0f);
    seconds(0.15f);
    EXPECT_FLOAT_EQ(h.health, before) << "a hit pauses regeneration again";
}

// Healing goes in steps of healpersecond * frameTime and the last step is not cut off, so health
// may end slightly above full. What matters is that it then stays put.
TEST_F(HealthTest, RegenerationStopsAtFullHealth) {
    start();
    player_health& h = health();
    h.health = kFullHealth - 0.01f;
    seconds(1.0f);
    EXPECT_GE(h.health, kFullHealth);
    EXPECT_LE(h.health, kFullHealth + h.healpersecond * frameTime) << "at most one step past";
    const float full = h.health;
    seconds(1.0f);
    EXPECT_FLOAT_EQ(h.health, full);
}

// --- Overlays ---

TEST_F(HealthTest, LowHealthOverlayFollowsHealth) {
    start();
    struct Row {
        float health;
        float alpha;
    };
    // The rows fit 1 - 1.1 * health / 1000, held between 0 and 1: 500 gives 1 - 0.55 = 0.45, and
    // 950 would give -0.045, so 0. The overlay starts to show below about 909, where the formula
    // reaches 0.
    const Row rows[] = {{1000.0f, 0.0f}, {950.0f, 0.0f},   {kFullHealth / kLowHealthGain, 0.0f},
                        {500.0f, 0.45f}, {250.0f, 0.725f}, {100.0f, 0.89f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.health);
        health().health = r.health;
        // The overlay is updated in the frame, which may also heal a little; kTolerance equals
        // about 0.9 health, enough for that.
        frames(1);
        EXPECT_NEAR(lowHealth->color.a, r.alpha, kTolerance);
        EXPECT_FLOAT_EQ(lowHealth->color.r, 0.75f) << "only the opacity changes";
    }
    // Past both ends the opacity is held: overkill stays at 1, and health a step above full stays
    // at 0.
    EXPECT_FLOAT_EQ(lowHealthAlpha(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(lowHealthAlpha(-300.0f), 1.0f);
    EXPECT_FLOAT_EQ(lowHealthAlpha(1000.4f), 0.0f);
}

// --- Death ---

TEST_F(HealthTest, ZeroHealthLosesTheLevelOnceAndFadesToBlack) {
    start();
    player_health& h = health();
    // 400 + 600 takes exactly the full 1000, to test the boundary. Death itself is noticed in the
    // next frame, not in the call.
    h.ApplyDamage(400.0f, "Hurt1");
    h.ApplyDamage(600.0f, "Hurt1");
    EXPECT_FLOAT_EQ(h.health, 0.0f);
    frames(1);
    EXPECT_TRUE(h.IsDead) << "exactly 0 is death";
    EXPECT_TRUE(manager->LevelLost);
    EXPECT_TRUE(manager->LevelFinished);
    EXPECT_EQ(manager->FinishText->text, "Fail");
    EXPECT_FLOAT_EQ(lowHealth->color.a, 1.0f);

    // The level manager ignores a second loss by itself; clear its verdict to see that the
    // health does not ask again.
    manager->LevelLost = manager->LevelFinished = false;
    // Long enough for the fade to finish and far past the regeneration pause, so healing would
    // have shown by now.
    seconds(3.0f);
    EXPECT_FALSE(manager->LevelLost) << "the level is lost once";
    EXPECT_LE(h.health, 0.0f) << "no regeneration after death";
    EXPECT_FLOAT_EQ(die->color.a, 1.0f);
    EXPECT_FLOAT_EQ(die->color.r + die->color.g + die->color.b, 0.0f);
}

// Each blow would kill a living player twice over. The burst must stay off too: the blow is
// refused as a whole, not merely its loss of health.
TEST_F(HealthTest, NoDamageOnceTheLevelHasEnded) {
    start();
    manager->LevelFinish();  // won
    ASSERT_TRUE(manager->LevelFinished);
    player_health& h = health();
    h.ApplyDamage(2000.0f, "Hurt1");
    h.ApplyDamageBullet(2000.0f);
    frames(2);
    EXPECT_FLOAT_EQ(h.health, kFullHealth);
    EXPECT_FALSE(h.IsDead);
    EXPECT_FALSE(manager->LevelLost);
    EXPECT_FALSE(burst().isPlaying());
}

// --- Refused damage values ---

struct BadValue {
    const char* name;
    // Each value would do its own harm if subtracted: NaN turns health into NaN, which never
    // compares as 0 or less; infinity kills at once; the negative ones heal.
    float damage;
};

class BadDamageTest : public HealthFixture, public ::testing::WithParamInterface<BadValue> {};

// Starts at 700, below full, so that a negative value would show as a gain: -50 would give 750.
// Health is compared before any frame because regeneration would raise it.
TEST_P(BadDamageTest, IsIgnoredByEveryEntry) {
    start();
    player_health& h = health();
    h.health = 700.0f;
    const float d = GetParam().damage;
    h.ApplyDamage(d, "Hurt1");
    h.ApplyDamageSound(d, "Hurt2");
    h.ApplyDamageBullet(d);
    EXPECT_FLOAT_EQ(h.health, 700.0f);
    EXPECT_FALSE(h.isRealHit);
    EXPECT_FALSE(burst().isPlaying());
    frames(1);
    EXPECT_FALSE(controller().IsHit);
    EXPECT_EQ(stateOf(bodyAnim()), "Idle");
    EXPECT_FALSE(manager->LevelLost);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadDamageTest,
    ::testing::Values(BadValue{"NaN", std::numeric_limits<float>::quiet_NaN()},
                      BadValue{"Infinite", std::numeric_limits<float>::infinity()},
                      BadValue{"MinusInfinite", -std::numeric_limits<float>::infinity()},
                      BadValue{"Negative", -50.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The long fall ---

class LongFallTest : public HealthFixture {
  protected:
    // Plays until the player stands again or `limit` seconds pass; returns the lowest fall
    // countdown seen (below 0: the fall lasted more than 2 s).
    float fall(float limit) {
        // Landing ends the loop only once the countdown has gone below 0, since the player also
        // stands on the ground before the fall. Without a long fall it runs until the limit, 8 s
        // being about 480 frames.
        float lowest = health().timer;
        for (int i = 0; i < static_cast<int>(limit / frameTime) && !manager->LevelLost; ++i) {
            frames(1);
            lowest = std::min(lowest, health().timer);
            if (lowest < 0.0f && controller().Grounded()) break;
        }
        return lowest;
    }
};

TEST_F(LongFallTest, FallingFastWithNothingBelowLosesAfterTwoSeconds) {
    start({0, 500.0f, 0}, false);
    body().setVelocity({0, -20.0f, 0});
    seconds(1.8f);
    EXPECT_FALSE(manager->LevelLost) << "not before 2 s of fast fall";
    // The sensor below the player finds nothing, which is what sets this fall apart from the drop
    // onto a floor.
    EXPECT_FALSE(health().ObjectUnder->Obstruction);
    seconds(0.5f);
    EXPECT_TRUE(manager->LevelLost);
    EXPECT_FALSE(health().IsDead) << "lost at full health";
    EXPECT_EQ(manager->FinishText->text, "Fail");
    manager->LevelLost = manager->LevelFinished = false;  // the health asks only once
    seconds(1.0f);
    EXPECT_FALSE(manager->LevelLost) << "the fall goes on but the level is lost once";
}

TEST_F(LongFallTest, ALongDropFromAHighLedgeOntoAFloorDoesNotLose) {
    // A runway on a tower 120 m above a wide landing, as a course might end: the player runs
    // off the ledge and falls for about three seconds.
    SceneObject& landing = scene().createObject("Landing");
    // Centre -5 and height 10 put the top at 0; in z it reaches from -20 to 100, well past where
    // the run off the ledge comes down.
    landing.setPosition({0, -5.0f, 40});
    landing.addComponent<BoxCollider>().size = {60, 10, 120};
    SceneObject& tower = scene().createObject("Tower");
    // Centre 60 and height 120 put the top at 120, so the start at 121 stands the player on it
    // just as the default start does on a floor at 0.
    tower.setPosition({0, 60.0f, 0});
    tower.addComponent<BoxCollider>().size = {8, 120, 8};
    start({0, 121.0f, 0}, false);
    ASSERT_TRUE(controller().Grounded()) << "standing on the tower";
    axis("Vertical", 1.0f);  // run off the edge and keep going
    // Proves that the countdown did run out during the drop; otherwise the missing loss would say
    // nothing about the sensor.
    const float lowest = fall(8.0f);
    EXPECT_LT(lowest, 0.0f) << "the fall lasted more than 2 s above 15 m/s";
    EXPECT_FALSE(manager->LevelLost) << "the sensor below saw the landing";
    EXPECT_LT(player_->position().y, 2.0f) << "the player came down on the landing";
    // Leaves time for a late loss to appear after the landing.
    seconds(0.5f);
    EXPECT_FALSE(manager->LevelLost);
}

}  // namespace
}  // namespace vl::game::test
