// The object pool and the robot bullet: rings handed out in turn without making objects, a
// bullet that freezes in stopped time, wears down the shield, hurts the player's body, goes
// back to its pool at a wall and does not tunnel through a thin one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "combat/player_attack.h"
#include "combat/player_health.h"
#include "combat/timemanager.h"
#include "enemies/bullet_pistol.h"
#include "enemies/pool_manager.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "scenes/bullet_templates.h"
#include "tests/movement/movement_test_util.h"
#include "tests/support/alloc_counter.h"

namespace vl::game::test {
namespace {

constexpr const char* kPistol = "BulletPistol";
// The expected losses and times below are worked out from these two numbers, so they have to agree
// with the pistol bullet's template.
constexpr float kPistolDamage = 20.0f;
constexpr float kPistolLifetime = 5.0f;

// Builds a bare level with ground, a time manager and a pool manager that has no pools yet. Each
// test creates the pools it needs, usually with one copy so that copy(0) is the bullet in flight,
// and only tests that involve the player call startPlayer().
class BulletPoolTest : public MovementFixture {
  protected:
    void SetUp() override {
        MovementFixture::SetUp();
        // The templates have to be registered before a test calls CreatePool(), which makes its
        // copies from them by name.
        registerBulletTemplates(*engine_);
        manager = &levelManager(true);
        timemanager = &scene().createObject("Timemanager").addComponent<Timemanager>();
        ground();
        pools = &scene().createObject("PoolManager").addComponent<PoolManager>();
    }

    // The player at the origin facing +z, the level started.
    void startPlayer(const Vec3& at = {0, 1.0f, 0}) {
        // Has to run before health(), attack() or the camera is used, since they depend on the
        // spawned player.
        spawnPlayer(at);
        manager->StartLevel2();
        frames(2);
    }
    player_health& health() { return *player_->getComponent<player_health>(); }
    PlayerAttack& attack() { return *player_->getComponentInChildren<PlayerAttack>(true); }

    // The pool must have been created under this name first.
    const PoolManager::Pool& pool(const char* name = kPistol) {
        const PoolManager::Pool* p = pools->pool(name);
        EXPECT_NE(p, nullptr) << name;
        return *p;
    }
    // Handing out copies does not reorder the queue, so an index names the same bullet for the
    // whole test.
    SceneObject& copy(std::size_t i) { return *pool().queue[i].gameObject; }
    // Fires the template from `from` towards `to` at `speed`.
    void fire(const Vec3& from, const Vec3& to, float speed, const char* name = kPistol) {
        // Only the direction from one point to the other matters: the bullet does not stop at the
        // target, and the two points must differ.
        pools->ReuseObject(name, from, Quat::lookRotation(to - from), speed, 0.0f);
    }
    int activeCopies(const char* name = kPistol) {
        int n = 0;
        for (const PoolManager::ObjectInstance& i : pool(name).queue)
            n += i.gameObject->activeSelf() ? 1 : 0;
        return n;
    }
    // The position is the centre of the box and the size is its full extent, so a wall 0.1 m thick
    // reaches 0.05 m to either side.
    SceneObject& wall(const Vec3& at, const Vec3& size) {
        SceneObject& w = scene().createObject("Wall");
        w.setTag("Wall");
        w.setPosition(at);
        w.addComponent<BoxCollider>().size = size;
        return w;
    }

    Levelmanager* manager = nullptr;
    Timemanager* timemanager = nullptr;
    PoolManager* pools = nullptr;
};

TEST_F(BulletPoolTest, FiringHandsOutTheRingInOrderAndMakesNothing) {
    pools->CreatePool(kPistol, 3);
    pools->CreatePool(kPistol, 10);
    ASSERT_EQ(pool().queue.size(), 3u) << "the first size given wins";
    EXPECT_EQ(activeCopies(), 0) << "copies wait inactive";
    SceneObject* holder = pools->object().findChild("BulletPistol pool");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->childCount(), 3u);
    const std::size_t objects = scene().objects().size();

    const Vec3 muzzles[] = {{0, 2, 0}, {5, 2, 0}, {10, 2, 0}, {15, 2, 0}};
    for (int i = 0; i < 3; ++i) {
        // At speed 0 a copy stays at its muzzle, so its position tells which shot took it.
        fire(muzzles[i], muzzles[i] + Vec3{0, 0, 1}, 0.0f);
        EXPECT_TRUE(copy(i).activeSelf()) << "shot " << i << " takes copy " << i;
        EXPECT_LT(Vec3::distance(copy(i).position(), muzzles[i]), 1e-4f);
    }
    frames(2);
    // The ring runs round: the oldest copy, still out, jumps to the new muzzle.
    const long before = vl::test::allocationCount();
    // The allocation count is read directly before and after this one call, so that frames and
    // test macros, which may allocate, stay out of it.
    fire(muzzles[3], muzzles[3] + Vec3{0, 0, 1}, 0.0f);
    const long allocations = vl::test::allocationCount() - before;
    EXPECT_LT(Vec3::distance(copy(0).position(), muzzles[3]), 1e-4f);
    EXPECT_LT(Vec3::distance(copy(1).position(), muzzles[1]), 1e-3f) << "the others stay";
    EXPECT_EQ(activeCopies(), 3);
    EXPECT_EQ(allocations, 0) << "handing out a copy allocates nothing";
    frames(2);
    EXPECT_EQ(scene().objects().size(), objects) << "firing creates no object";
}

// Copy 0 is fired at 0 s and again at 3 s, copy 1 once at 3 s. At 5.1 s copy 0 has run out
// although its second shot is only 2.1 s old. Three seconds later copy 1 is 5.1 s old and gone
// too.
TEST_F(BulletPoolTest, ARecycledBulletKeepsItsOldLifetime) {
    pools->CreatePool(kPistol, 2);
    fire({0, 2, 0}, {0, 2, 1}, 0.0f);
    seconds(3.0f);
    fire({5, 2, 0}, {5, 2, 1}, 0.0f);
    fire({9, 2, 0}, {9, 2, 1}, 0.0f);  // copy 0 again, 3 s into its life
    seconds(kPistolLifetime - 3.0f + 0.1f);
    EXPECT_FALSE(copy(0).activeSelf()) << "gone 5 s after its first shot, not its second";
    EXPECT_TRUE(copy(1).activeSelf());
    seconds(3.0f);
    EXPECT_FALSE(copy(1).activeSelf()) << "its own lifetime over";
}

TEST_F(BulletPoolTest, ATemplateWithoutAPoolFiresNothing) {
    pools->CreatePool(kPistol, 2);
    const std::size_t objects = scene().objects().size();
    // A template that was given no pool here and a name that no template has must both be ignored
    // without an error or a new object.
    struct Case {
        const char* name;
    } cases[] = {{"BulletSMG"}, {"NoSuchTemplate"}, {""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pools->ReuseObject(c.name, {0, 2, 0}, Quat::identity(), 30.0f, 0.0f);
        EXPECT_EQ(pools->pool(c.name), nullptr);
    }
    frames(2);
    EXPECT_EQ(activeCopies(), 0);
    EXPECT_EQ(scene().objects().size(), objects);
}

TEST_F(BulletPoolTest, AFrozenBulletHangsHarmlessThenFliesOnForAFullLifetime) {
    startPlayer();
    pools->CreatePool(kPistol, 1);
    // Fired past the player, over open ground.
    const Vec3 direction = Vec3{1, 0, 0};
    // The path runs along x at z = 3, beside the player at the origin, so health must stay full
    // throughout.
    fire({-30, 1.5f, 3}, Vec3{-30, 1.5f, 3} + direction, 30.0f);
    seconds(0.2f);
    timemanager->StopTime();
    // The bullet gets a few frames to notice the stop before its resting place is noted.
    frames(3);
    const Vec3 frozenAt = copy(0).position();
    // One second more than a whole lifetime, so a lifetime that kept counting during the stop
    // would show.
    seconds(kPistolLifetime + 1.0f);
    EXPECT_TRUE(copy(0).activeSelf()) << "a frozen bullet does not run out";
    EXPECT_LT(Vec3::distance(copy(0).position(), frozenAt), 1e-3f) << "it hangs still";
    EXPECT_FLOAT_EQ(health().health, kFullHealth);

    timemanager->ContinueTime();
    seconds(0.5f);
    PhysicsBody& body = *copy(0).getComponent<PhysicsBody>();
    EXPECT_NEAR(Vec3::dot(body.velocity(), direction), 30.0f, 0.5f) << "its old velocity";
    EXPECT_GT(copy(0).position().x, frozenAt.x + 10.0f);
    // After the thaw the object faces against its flight, so the direction of travel has to be
    // taken from the velocity and not from forward().
    EXPECT_GT(Vec3::dot(copy(0).forward(), -direction), 0.99f) << "it points back along its path";
    // This ends 4.8 s after the thaw and the next wait ends at 5.2 s, which puts the 5 s lifetime
    // between the two checks.
    seconds(kPistolLifetime - 0.5f - 0.2f);
    EXPECT_TRUE(copy(0).activeSelf()) << "a full lifetime from the thaw";
    seconds(0.4f);
    EXPECT_FALSE(copy(0).activeSelf());
}

TEST_F(BulletPoolTest, AMuzzleFlashSwitchesItselfOffAtOnce) {
    pools->CreatePool("Muzzleflash", 2);
    fire({0, 2, 0}, {0, 2, 1}, 0.0f, "Muzzleflash");
    EXPECT_EQ(activeCopies("Muzzleflash"), 1);
    frames(1);
    EXPECT_EQ(activeCopies("Muzzleflash"), 1) << "seen for a frame";
    frames(3);
    EXPECT_EQ(activeCopies("Muzzleflash"), 0) << "back in its pool";
}

TEST_F(BulletPoolTest, TheTrailGrowsToFullLengthInAThirdOfASecond) {
    pools->CreatePool(kPistol, 1);
    fire({0, 2, 0}, {0, 2, 1}, 30.0f);
    SceneObject& trail = *copy(0).findChild("ElectricityParticleEffect");
    frames(10);  // 1/6 s
    // Growth is 3 a second, or 0.05 a frame, so 10 frames give 0.5. The tolerance is smaller than
    // one frame's growth, so a trail that starts a frame late fails.
    EXPECT_NEAR(trail.localScale().z, 0.5f, 0.04f);
    EXPECT_FLOAT_EQ(trail.localScale().x, kTrailWidth);
    seconds(0.3f);
    EXPECT_FLOAT_EQ(trail.localScale().z, 1.0f);
}

TEST_F(BulletPoolTest, TheShieldTakesATenthInStaminaAndThePlayerNothing) {
    startPlayer();
    pools->CreatePool(kPistol, 1);
    controller().IsShield = true;
    frames(2);
    ASSERT_TRUE(attack().Shield->activeInHierarchy()) << "the dome is up with the shield";
    const Vec3 eye = camera().position();
    // The shield also drains its own 10 a second while it is up; the drain alone is measured
    // over the same time without a bullet first.
    attack().currentStamina = kFullStamina;
    seconds(0.6f);
    const float drained = kFullStamina - attack().currentStamina;
    // Filled up again so that both measurements start from the same value and the first drain is
    // not counted twice.
    attack().currentStamina = kFullStamina;
    // The flight takes 12 / 40 = 0.3 s, well inside the 0.6 s window. The shield should lose about
    // 6 to its own drain and 20 / 10 = 2 to the bullet.
    fire(eye + Vec3{0, 0, 12}, eye, 40.0f);
    seconds(0.6f);
    EXPECT_FALSE(copy(0).activeSelf()) << "stopped by the shield";
    EXPECT_NEAR(attack().currentStamina, kFullStamina - drained - kPistolDamage / 10.0f, 0.01f);
    EXPECT_FLOAT_EQ(health().health, kFullHealth) << "the bullet never reaches the player";

    controller().IsShield = false;
    frames(2);
    EXPECT_FALSE(attack().Shield->activeInHierarchy()) << "the dome drops with the shield";
}

// The pickup dash's volume sends a robot bullet that meets it back the way it came.
TEST_F(BulletPoolTest, TheDashVolumeSendsABulletBack) {
    startPlayer();
    pools->CreatePool(kPistol, 1);
    SceneObject* dash = nullptr;
    // The volume is found by its tag and switched on by hand, so the test does not depend on a
    // real dash.
    for (SceneObject* o : scene().objects())
        if (o->compareTag("DashCollider")) dash = o;
    ASSERT_NE(dash, nullptr);
    dash->setActive(true);
    frames(1);
    const Vec3 chest = player_->position();
    fire(chest + Vec3{0, 0, 12}, chest, 40.0f);
    seconds(0.5f);
    EXPECT_FLOAT_EQ(health().health, kFullHealth) << "the bullet never reaches the player";
    ASSERT_TRUE(copy(0).activeSelf());
    // The bullet was fired towards -z, so a positive speed along z proves that it turned round.
    // About 0.2 s of the half second remains after the meeting, enough for more than 3 m at this
    // speed.
    EXPECT_GT(copy(0).getComponent<PhysicsBody>()->velocity().z, 30.0f) << "flying back";
    EXPECT_GT(copy(0).position().z, chest.z + 3.0f);
}

TEST_F(BulletPoolTest, ABulletAtThePlayersHeadIsNotDrawnOverTheView) {
    startPlayer();
    pools->CreatePool(kPistol, 1);
    SceneObject& bullet = copy(0);
    // One hidden mesh is enough to make this false, so it reports whether the whole bullet is
    // drawn.
    auto drawn = [&bullet] {
        bool all = true;
        bullet.forEachComponentInChildren<MeshRenderer>([&all](MeshRenderer& r) { all &= r.visible; },
                                                        true);
        return all;
    };
    const Vec3 eye = camera().position();
    fire(eye + Vec3{0, 0, 12}, eye, 40.0f);
    int seenFar = 0, seenNear = 0, drawnNear = 0;
    // At 40 m/s the bullet covers about 0.67 m a frame and arrives after some 18 frames, so 40 is
    // only a limit for a miss. Distances from 1 m to 2 m are not judged, which leaves room for
    // where exactly the bullet is hidden.
    for (int i = 0; i < 40 && bullet.activeSelf(); ++i) {
        frames(1);
        // The bullet may have struck during the frame just run, and a copy back in its pool must
        // not be counted.
        if (!bullet.activeSelf()) break;
        const float d = (camera().position() - bullet.position()).length();
        if (d > 2.0f) seenFar += drawn() ? 1 : 0;
        if (d < 1.0f) {
            ++seenNear;
            drawnNear += drawn() ? 1 : 0;
        }
    }
    EXPECT_GT(seenFar, 5) << "on its way the bullet is seen";
    EXPECT_EQ(drawnNear, 0) << "within a metre of the eye it is not drawn (" << seenNear
                            << " frames there)";
    frames(2);
    ASSERT_FALSE(bullet.activeSelf()) << "it struck the player";
    // Reuse has to undo the hiding. With speed 0 the copy stays 12 m away, where nothing should
    // hide it again.
    fire(eye + Vec3{0, 0, 12}, eye + Vec3{5, 0, 12}, 0.0f);
    frames(1);
    EXPECT_TRUE(drawn()) << "fired again, it is drawn again";
}

TEST_F(BulletPoolTest, ThePlayersOwnSensorsAndBodyIgnoreTheHitColliders) {
    startPlayer();
    std::vector<DetectObstruction*> sensors = player_->getComponentsInChildren<DetectObstruction>();
    ASSERT_FALSE(sensors.empty());
    // The states are compared with those from before the shield went up, so whatever the sensors
    // already feel of the level does not matter.
    auto states = [&] {
        std::vector<int> s;
        for (const DetectObstruction* d : sensors) s.push_back(d->Obstruction ? 1 : 0);
        return s;
    };
    const std::vector<int> before = states();
    const Vec3 at = player_->position();
    controller().IsShield = true;
    seconds(0.5f);
    ASSERT_TRUE(attack().Shield->activeInHierarchy());
    EXPECT_EQ(states(), before) << "no sensor feels the body collider or the shield";
    EXPECT_LT(Vec3::distance(player_->position(), at), 0.05f) << "nothing pushes the player";
    EXPECT_FALSE(controller().IsHit);
}

// Whether the player's controller is enabled, and the health that one pistol bullet must then
// cost.
struct BodyHitCase {
    const char* label;
    bool controllerEnabled;
    float damageTaken;
};

class BulletBodyHitTest : public BulletPoolTest,
                          public ::testing::WithParamInterface<BodyHitCase> {};

TEST_P(BulletBodyHitTest, HurtsThePlayerOnlyWhileTheControllerRuns) {
    const BodyHitCase& c = GetParam();
    startPlayer();
    pools->CreatePool(kPistol, 1);
    controller().setEnabled(c.controllerEnabled);
    const Vec3 chest = player_->position() + Vec3{0, 0.3f, 0};
    // The bullet needs 15 / 45 = 0.33 s, so at most 0.17 s remains after the hit. That is shorter
    // than the wait before regeneration, and nearly the full damage can still be read.
    fire(chest + Vec3{0, 0, 15}, chest, 45.0f);
    seconds(0.5f);
    EXPECT_FALSE(copy(0).activeSelf()) << "the bullet goes back to its pool";
    // Regeneration waits 0.2 s after a hit and then adds 5 a second.
    EXPECT_NEAR(kFullHealth - health().health, c.damageTaken, 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, BulletBodyHitTest,
                         ::testing::Values(BodyHitCase{"Running", true, kPistolDamage},
                                           BodyHitCase{"Disabled", false, 0.0f}),
                         [](const auto& info) { return std::string(info.param.label); });

// A bullet speed in metres per second and a wall thickness in metres.
struct WallCase {
    const char* label;
    float speed;
    float thickness;
};

class BulletWallTest : public BulletPoolTest, public ::testing::WithParamInterface<WallCase> {};

// With 50 physics steps a second a bullet at 60 moves 1.2 m per step and one at 120 moves 2.4 m,
// many times the thickness of these walls. Checking only the end position of each step would miss
// them.
TEST_P(BulletWallTest, GoesBackToItsPoolAtTheWallWithoutPassingThrough) {
    const WallCase& c = GetParam();
    pools->CreatePool(kPistol, 1);
    constexpr float kWallZ = 20.0f;
    wall({0, 2, kWallZ}, {6, 4, c.thickness});
    fire({0, 2, 0}, {0, 2, 1}, c.speed);
    float furthest = 0.0f;
    // The slowest bullet reaches the wall after 20 / 30 = 0.67 s, so the 2 s limit matters only if
    // one gets through.
    for (int i = 0; i < 120 && copy(0).activeSelf(); ++i) {
        frames(1);
        furthest = std::max(furthest, copy(0).position().z);
    }
    EXPECT_FALSE(copy(0).activeSelf()) << "back in its pool";
    EXPECT_LT(furthest, kWallZ + c.thickness * 0.5f) << "never beyond the wall";
    // Allows two physics steps short of the wall, which is 17.6 m for a speed of 60. Without this
    // bound a bullet that vanished early would pass the test.
    EXPECT_GT(furthest, kWallZ - 2.0f * c.speed / 50.0f) << "it got to the wall";
}

INSTANTIATE_TEST_SUITE_P(Cases, BulletWallTest,
                         ::testing::Values(WallCase{"Slow30", 30.0f, 0.1f},
                                           WallCase{"Fast60", 60.0f, 0.1f},
                                           WallCase{"Fast60Paper", 60.0f, 0.02f},
                                           WallCase{"Sniper120", 120.0f, 0.05f}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(BulletPoolTest, AFastBulletDoesNotPassThroughThePlayer) {
    startPlayer();
    pools->CreatePool(kPistol, 1);
    const Vec3 chest = player_->position();
    fire(chest + Vec3{0, 0, 40}, chest, 60.0f);
    seconds(1.0f);
    EXPECT_FALSE(copy(0).activeSelf());
    // The hit comes after 40 / 60 = 0.67 s, so about 0.13 s of regeneration at 5 a second follows
    // its 0.2 s wait. That is under 1 point, and the margin of 3 covers it.
    EXPECT_LT(health().health, kFullHealth - kPistolDamage + 3.0f) << "it struck the body";
}

}  // namespace
}  // namespace vl::game::test
