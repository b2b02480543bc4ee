// The ranged robot against the real player: the fire rate and its first interval, bursts,
// reloads and what interrupts them, the line of fire, sight and warnings, the close blow,
// the spread and stopped time, and the warned melee robot's head.
#include <cmath>
#include <vector>

#include "enemies/pool_manager.h"
#include "enemies/ranged_bot.h"
#include "melee_fixture.h"
#include "scenes/bullet_templates.h"
#include "visual/rotate_towards_object.h"

namespace vl::game::test {
namespace {

// Entries in each ring. shots() reads a ring's position as a running count, which holds only while
// a test takes fewer than 40 from one pool.
constexpr int kPoolSize = 40;

// Watches the robots' fire through the bullet pools: a ring's position tells how many shots have
// gone, and the entry just behind it is the newest bullet. Tests can so count and time shots
// without waiting for a hit.
class RangedFixture : public MeleeFixture {
  protected:
    // The base set-up comes first because it provides the engine and the scene, and the bullet
    // templates are registered before pools are created under their names.
    void SetUp() override {
        MeleeFixture::SetUp();
        registerBulletTemplates(*engine_);
        pools = &scene().createObject("PoolManager").addComponent<PoolManager>();
        for (const char* name : {"BulletPistol", "BulletMG", "Muzzleflash"})
            pools->CreatePool(name, kPoolSize);
    }

    // A ranged robot ("RangedRobot": bursts, "RangedRobotSingle": single shots) with its feet
    // at `at`, facing `yaw` degrees (180: toward a player nearer the origin on -z).
    RangedBot& rangedRobot(const char* templateName, const Vec3& at, float yaw = 180.0f) {
        SceneObject* root = scene().instantiate(templateName, at, Quat::fromEuler(0, yaw, 0));
        EXPECT_NE(root, nullptr) << templateName;
        return *root->getComponentInChildren<RangedBot>(true);
    }
    // Bullets handed out so far (the rings are larger than any test's shots).
    std::size_t shots(const RangedBot& bot) const {
        // The robot's Bullet must name one of the pools created in SetUp, since the result is used
        // without a check.
        return pools->pool(bot.Bullet)->next;
    }
    // Meaningful only after a shot: before the first one it returns an entry that has not been
    // fired.
    SceneObject& lastBullet(const RangedBot& bot) const {
        const PoolManager::Pool& p = *pools->pool(bot.Bullet);
        // Adding the size before the modulo keeps the unsigned index from wrapping below zero.
        // With 40 entries, next = 5 gives 44 % 40 = 4, and next = 0 gives 39.
        return *p.queue[(p.next + p.queue.size() - 1) % p.queue.size()].gameObject;
    }
    // Game times of the shots fired over `limit` seconds.
    std::vector<float> shotTimes(const RangedBot& bot, float limit) {
        std::vector<float> times;
        // Starts from the present count, so shots fired before the call are left out.
        std::size_t seen = shots(bot);
        for (float t = 0.0f; t < limit; t += frameTime) {
            frames(1);
            // Records one time per bullet, so two shots in one frame give two equal entries. Times
            // count from the call, and a shot in its first frame gets 0.
            for (; seen < shots(bot); ++seen) times.push_back(t);
        }
        return times;
    }
    void wall(const Vec3& at, const Vec3& size) {
        SceneObject& w = scene().createObject("Wall");
        w.setPosition(at);
        w.addComponent<BoxCollider>().size = size;
    }

    PoolManager* pools = nullptr;
};

// --- Firing ---

TEST_F(RangedFixture, SingleShotsComeOnePerFireRateTheFirstAFullIntervalAfterItSeesThePlayer) {
    RangedBot& bot = rangedRobot("RangedRobotSingle", {0, 0, 12});
    // Larger than the four shots awaited, so no reload falls between them and stretches an
    // interval.
    bot.GunMagazineSize = 20.0f;
    startFight();
    ASSERT_TRUE(until([&] { return bot.CanShoot; }, 2.0f)) << "it sees the player";
    // The window has room for shots at one, two, three and four intervals. At a rate of 0.5 s it
    // lasts 2.1 s, with shots near 0.5, 1.0, 1.5 and 2.0; a shot right at the start would make
    // five.
    const std::vector<float> times = shotTimes(bot, 4.0f * bot.GunFireRate + 0.1f);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_NEAR(times[0], bot.GunFireRate, 2 * frameTime) << "a full interval before the first";
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], bot.GunFireRate, 2 * frameTime) << "shot " << i;
}

TEST_F(RangedFixture, ABurstEmptiesTheMagazineAndTheRobotReloads) {
    RangedBot& bot = rangedRobot("RangedRobot", {0, 0, 12});
    // With a magazine of exactly one burst, the last shot of the burst is also the one that forces
    // the reload.
    bot.GunMagazineSize = bot.BurstNumber;
    startFight();
    ASSERT_TRUE(until([&] { return shots(bot) > 0; }, 4.0f));
    // A burst of N shots has N - 1 gaps: three shots 0.1 s apart take 0.2 s from first to last.
    const float burstLength = (bot.BurstNumber - 1.0f) * bot.BurstDelay;
    seconds(burstLength + 0.1f);
    EXPECT_EQ(shots(bot), static_cast<std::size_t>(bot.BurstNumber));
    EXPECT_TRUE(bot.IsReload);
    EXPECT_EQ(std::string(bot.anim->currentState(0).name()), "Reload");
    // The reload began within the 0.1 s margin above, so this wait runs past its end by no more
    // than that, and the magazine is checked before the next burst draws on it.
    seconds(bot.GunReloadSpeed);
    EXPECT_FLOAT_EQ(bot.currentammo, bot.GunMagazineSize) << "a full magazine again";
    EXPECT_FALSE(bot.IsReload);
    EXPECT_TRUE(until([&] { return shots(bot) > static_cast<std::size_t>(bot.BurstNumber); },
                      2.0f))
        << "and fires on";
}

TEST_F(RangedFixture, AHitEndsABurst) {
    RangedBot& bot = rangedRobot("RangedRobot", {0, 0, 12});
    startFight();
    ASSERT_TRUE(until([&] { return shots(bot) > 0; }, 4.0f));
    // The hit comes in the frame in which the first bullet was seen, with the rest of the burst
    // still to come.
    bot.bot_die->GetDamage(10.0f, "PunchedRight");
    seconds(1.0f);
    // Exactly one shot also means that no new burst may begin within the second after the hit.
    EXPECT_EQ(shots(bot), 1u) << "the rest of the burst is never fired";
}

// Waits three quarters of the reload time on each side of the hit. Together that is one and a half
// times the full length, so a timer that merely carried on would have filled the magazine by the
// second check.
TEST_F(RangedFixture, AHitDuringAReloadStartsItOver) {
    RangedBot& bot = rangedRobot("RangedRobot", {0, 0, 12});
    bot.GunMagazineSize = bot.BurstNumber;
    startFight();
    ASSERT_TRUE(until([&] { return bot.IsReload; }, 5.0f));
    seconds(bot.GunReloadSpeed * 0.75f);
    bot.bot_die->GetDamage(10.0f, "PunchedRight");
    frames(2);
    EXPECT_FALSE(bot.IsReload) << "the hit stops the reload";
    ASSERT_TRUE(until([&] { return bot.IsReload; }, 2.0f)) << "it starts again after the hit";
    seconds(bot.GunReloadSpeed * 0.75f);
    EXPECT_LE(bot.currentammo, 0.0f) << "the time before the hit does not count";
    // Adds the last quarter and a small margin, counted from the restart. With a reload of 2 s the
    // waits after the hit are 1.5 s and 0.6 s.
    seconds(bot.GunReloadSpeed * 0.25f + 0.1f);
    EXPECT_FLOAT_EQ(bot.currentammo, bot.GunMagazineSize);
}

struct LineOfFireCase {
    const char* name;
    bool robotBetween;
    bool fires;
};

class LineOfFireTest : public RangedFixture,
                       public ::testing::WithParamInterface<LineOfFireCase> {};

// Sight and line of fire are separate: a robot standing halfway leaves the player's location
// known, yet has to hold back the shots. The clear case shows that four seconds are enough to
// fire.
TEST_P(LineOfFireTest, NeverFiresThroughAnotherRobot) {
    const LineOfFireCase& c = GetParam();
    RangedBot& bot = rangedRobot("RangedRobotSingle", {0, 0, 12});
    if (c.robotBetween) scene().instantiate("Robot", {0, 0, 6}, Quat::identity());
    startFight();
    seconds(4.0f);
    EXPECT_TRUE(bot.KnowPlayerLocation) << "robots never hide the player from its sight";
    EXPECT_EQ(shots(bot) > 0, c.fires);
}

INSTANTIATE_TEST_SUITE_P(Ranged, LineOfFireTest,
                         ::testing::Values(LineOfFireCase{"RobotBetween", true, false},
                                           LineOfFireCase{"ClearLine", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Sight and warnings ---

struct KnowledgeCase {
    const char* name;
    bool wallInFront;  // between the ranged robot and the player only
    // One expectation for the whole chain: knowing the location, turning round, shooting and
    // warning the other robot succeed or fail together.
    bool knows;
};

class KnowledgeTest : public RangedFixture,
                      public ::testing::WithParamInterface<KnowledgeCase> {};

TEST_P(KnowledgeTest, OnlyARobotThatSawThePlayerTurnsShootsAndWarns) {
    const KnowledgeCase& c = GetParam();
    // Its back to the player, which stands behind it.
    RangedBot& bot = rangedRobot("RangedRobotSingle", {0, 0, 12}, 0.0f);
    // A melee robot nearby that sees the player but faces away, so it stays put.
    MeleeBot& melee = meleeRobot("MeleeRobotLunge", {8, 0, 10}, 0.0f);
    // The wall spans x = -2 to 2 at z = 6. The melee robot's line from (8, 10) to the origin
    // passes there at x = 4.8, so its own sight stays free and cannot explain a difference between
    // the cases.
    if (c.wallInFront) wall({0, 1.5f, 6}, {4, 3, 0.5f});
    startFight();
    seconds(4.0f);
    EXPECT_EQ(bot.KnowPlayerLocation, c.knows);
    const float yaw = bot.object().euler().y;
    // The robot starts at yaw 0, which is 180 degrees off; a yaw of 170 is 10 off and counts as
    // turned.
    const bool turned = std::fabs(yaw - 180.0f) < 45.0f;
    EXPECT_EQ(turned, c.knows) << "yaw " << yaw;
    EXPECT_EQ(shots(bot) > 0, c.knows);
    const bool warned = (melee.LastKnownLocation - playerPosition()).length() < 0.5f;
    EXPECT_EQ(warned, c.knows) << "the melee robot learns where the player is";
    // The head is tested only in the case where a warning arrived.
    if (!c.knows) return;
    // The field holds a more general reference, so the cast also checks that what the robot found
    // really is a facer.
    const auto* facer = dynamic_cast<const RotateTowardsObject*>(melee.LookAtLastKnownLoc.get());
    ASSERT_NE(facer, nullptr) << "the melee robot found the facer on its head";
    // A later warning about a place off to its side: the head looks there before the body
    // turns.
    const Vec3 aside = melee.object().position() + melee.object().right() * 10.0f;
    melee.LastKnownLocation = aside;
    frames(1);
    // Measured from the facer's own position, because a direction taken from the robot's feet
    // would be off by the height of the head.
    const Vec3 toPlace = (aside - facer->object().position()).normalized();
    // A dot product of 0.99 allows about 8 degrees of error, far less than the quarter turn to a
    // place directly at its side.
    EXPECT_GT(Vec3::dot(facer->object().forward(), toPlace), 0.99f)
        << "its head looks where it was told the player is";
}

INSTANTIATE_TEST_SUITE_P(Ranged, KnowledgeTest,
                         ::testing::Values(KnowledgeCase{"SeesThePlayer", false, true},
                                           KnowledgeCase{"WallInTheWay", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The close blow ---

struct BlowCase {
    const char* name;
    bool leavesBeforeTheHit;
};

class BlowTest : public RangedFixture, public ::testing::WithParamInterface<BlowCase> {};

// The player leaves after the action has begun but before the hit time, so the test shows that the
// volume is checked at the moment of the hit and not at the start.
TEST_P(BlowTest, TheBlowLandsOnlyOnAPlayerStillInItsVolume) {
    const BlowCase& c = GetParam();
    RangedBot& bot = rangedRobot("RangedRobotSingle", {0, 0, 1.9f});
    bot.BotSeeDistance = 0.0f;  // no shots: only the blow hurts
    startFight();
    ASSERT_TRUE(until([&] { return bot.isMelee; }, 3.0f));
    const float before = health().health;
    if (c.leavesBeforeTheHit) holdPlayer({0, 1.0f, -6.0f});
    // Ends just after the hit time, and must still lie inside the action for the isMelee check
    // below to hold.
    seconds(bot.TimebeforeHit + 0.1f);
    if (c.leavesBeforeTheHit)
        EXPECT_FLOAT_EQ(health().health, before);
    else
        EXPECT_FLOAT_EQ(health().health, before - bot.MeleeDamage);
    EXPECT_TRUE(bot.isMelee) << "the action runs on";
    // The two waits add up to the action time plus 0.1 s. For an action of 1.0 s with the hit at
    // 0.4 s they are 0.5 s and 0.6 s.
    seconds(bot.MeleeActionTIme - bot.TimebeforeHit);
    EXPECT_FALSE(bot.isMelee) << "and finishes";
}

INSTANTIATE_TEST_SUITE_P(Ranged, BlowTest,
                         ::testing::Values(BlowCase{"StaysInside", false},
                                           BlowCase{"GetsAway", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Spread ---

struct SpreadCase {
    const char* name;
    float spread;
    float minDegrees;
    // Two turns of 3 degrees about perpendicular axes combine to about 4.24 degrees, the square
    // root of 9 + 9, hence the limit of 4.3 for that case.
    float maxDegrees;
};

class SpreadTest : public RangedFixture, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(SpreadTest, BulletsLeaveAlongTheMuzzleLineWithinTheSpread) {
    const SpreadCase& c = GetParam();
    // Placed off the z axis, so the bullets have to be aimed sideways as well; firing straight
    // along -z would miss the limit.
    RangedBot& bot = rangedRobot("RangedRobotSingle", {3, 0, 14});
    bot.GunSpread = c.spread;
    startFight();
    for (int shot = 0; shot < 3; ++shot) {
        // Taken anew for each pass, so the wait ends on a fresh shot, and the bullet is examined
        // in the frame it is first seen.
        const std::size_t before = shots(bot);
        ASSERT_TRUE(until([&] { return shots(bot) > before; }, 3.0f));
        SceneObject& bullet = lastBullet(bot);
        const Vec3 velocity = bullet.getComponent<PhysicsBody>()->velocity();
        const Vec3 toPlayer = playerPosition() - bullet.position();
        const float cosine = Vec3::dot(velocity.normalized(), toPlayer.normalized());
        // Rounding can lift the cosine slightly above 1, for which acos returns NaN and both
        // comparisons would fail; the clamp turns that into 0 degrees.
        const float degrees = std::acos(std::fmin(1.0f, cosine)) * 180.0f / 3.14159265f;
        EXPECT_GE(degrees, c.minDegrees) << "shot " << shot;
        EXPECT_LE(degrees, c.maxDegrees) << "shot " << shot;
        EXPECT_NEAR(velocity.length(), bot.BulletSpeed, 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Ranged, SpreadTest,
                         ::testing::Values(SpreadCase{"NoSpread", 0.0f, 0.0f, 0.1f},
                                           // Up to 3 degrees about each of two axes.
                                           SpreadCase{"ThreeDegrees", 3.0f, 0.0f, 4.3f}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Stopped time ---

TEST_F(RangedFixture, InStoppedTimeTheRobotAndItsBulletsStandStillAndCarryOnAfterwards) {
    // The long distance keeps the last bullet in the air when time stops, which the activeSelf
    // check below relies on.
    RangedBot& bot = rangedRobot("RangedRobot", {0, 0, 30});
    bot.GunMagazineSize = bot.BurstNumber;
    startFight();
    ASSERT_TRUE(until([&] { return bot.IsReload; }, 5.0f)) << "a burst, then the reload";
    timemanager->StopTime();
    // Positions and counts are recorded a few frames after the stop, once it has taken hold.
    frames(5);
    SceneObject& bullet = lastBullet(bot);
    ASSERT_TRUE(bullet.activeSelf()) << "still on its way";
    const Vec3 hanging = bullet.position();
    const std::size_t fired = shots(bot);
    const Vec3 facing = bot.object().forward();
    // Longer than a whole reload, so a reload timer that ran on in stopped time would finish and
    // let the robot fire, which the shot count would show.
    seconds(bot.GunReloadSpeed + 1.0f);
    EXPECT_LT((bullet.position() - hanging).length(), 0.01f);
    EXPECT_EQ(shots(bot), fired);
    // Allows a turn of less than one degree.
    EXPECT_GT(Vec3::dot(bot.object().forward(), facing), 0.9999f);
    timemanager->ContinueTime();
    frames(3);
    EXPECT_GT((bullet.position() - hanging).length(), 0.3f) << "the bullet flies on";
    // Leaves time for a complete reload and three seconds more to fire, wherever the reload stood
    // when time stopped.
    EXPECT_TRUE(until([&] { return shots(bot) > fired; }, bot.GunReloadSpeed + 3.0f))
        << "the robot reloads and fires again";
}

}  // namespace
}  // namespace vl::game::test
