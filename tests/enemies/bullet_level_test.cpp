// The Arena played headless with bullets fired through the level's pool: a bullet on the
// player is felt and heard (health and its bar drop, the bar flashes, the view shakes, the
// electric burst and a hurt animation play, the impact sounds), a bullet on the floor only
// goes back to its pool with a ricochet, and the HUD has its crosshair.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "combat/player_health.h"
#include "combat/player_health_bar.h"
#include "enemies/bullet_pistol.h"
#include "enemies/pool_manager.h"
#include "engine/animation/animation_controller.h"
#include "engine/render/particle_system.h"
#include "engine/services/camera_shaker.h"
#include "engine/ui/ui_controls.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

using game::BulletSounds;
using game::PoolManager;
using game::player_health;

// Opens the arena and runs it until half a second after the intro, so each test begins with the
// level started. The helpers look their objects up in the live scene and may be used only after
// SetUp().
class BulletLevelTest : public test::GameLevelTest {
  protected:
    void SetUp() override {
        open(test::officialLevelIndex("combat_arena.json"));
        session_->runSeconds(test::kLevelIntroSeconds + 0.5f);
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs against
        // a level that has not started.
        ASSERT_TRUE(manager().LevelStart);
    }
    player_health& health() { return *player().getComponent<player_health>(); }
    BulletSounds& sounds() { return *engine().scene().findComponent<BulletSounds>(); }
    // Gives null when the HUD or the path below it is not found, so the result is asserted before
    // it is used.
    SceneObject* hud(const char* path) {
        SceneObject* h = engine().scene().find("HUD");
        return h ? h->findChild(path) : nullptr;
    }
    // Places a bullet and a muzzle flash at the same point, both looking at the target; the flash
    // gets speed 0. The assertion inside leaves only this helper, and the calling test goes on.
    void fireAt(const Vec3& target, const Vec3& from) {
        PoolManager* pools = PoolManager::instance();
        ASSERT_NE(pools, nullptr) << "the level scene has a pool manager";
        pools->ReuseObject("BulletPistol", from, Quat::lookRotation(target - from), 45.0f, 0.0f);
        pools->ReuseObject("Muzzleflash", from, Quat::lookRotation(target - from), 0.0f, 0.0f);
    }
};

TEST_F(BulletLevelTest, ABulletOnThePlayerIsSeenFeltAndHeard) {
    ASSERT_NE(hud("Crosshair"), nullptr);
    SceneObject* barObject = hud("HealthBar");
    ASSERT_NE(barObject, nullptr);
    const UiSlider& bar = *barObject->getComponent<UiSlider>();
    const game::PlayerHealthBar& barView = *barObject->getComponent<game::PlayerHealthBar>();
    EXPECT_FLOAT_EQ(bar.value(), 1.0f);
    // Shakes are counted from here, so any that happened during the intro do not matter.
    const std::size_t shakes = CameraShaker::instance(engine().scene())->shakeCount();

    const Vec3 chest = player().position();
    // The bullet starts 12 m in front of the player and needs about 0.27 s at 45 m/s.
    fireAt(chest, chest + player().forward() * 12.0f + Vec3{0, 0.5f, 0});
    player_health& h = health();
    // Stops at the first frame in which health has dropped, so that the flash is checked right
    // after the hit. The limit of 30 frames ends the loop if the bullet misses.
    for (int i = 0; i < 30 && h.health >= game::kFullHealth; ++i) session_->runFrames(1);
    session_->runFrames(1);
    EXPECT_TRUE(barView.flashing()) << "the bar flashes as the hit lands";
    session_->runSeconds(0.2f);

    EXPECT_LT(h.health, game::kFullHealth - 15.0f) << "the bullet hurt";
    EXPECT_LT(bar.value(), 0.99f) << "the bar shows it";
    EXPECT_GT(CameraShaker::instance(engine().scene())->shakeCount(), shakes) << "the view shook";
    EXPECT_TRUE(h.ishit);
    // The hurt animation may still be blending in, so the state being entered counts if there is
    // one, otherwise the current one. Either of the two hurt animations will do.
    const std::string state(h.anim->nextState(0).valid() ? h.anim->nextState(0).name()
                                                         : h.anim->currentState(0).name());
    EXPECT_TRUE(state == "GunHurt" || state == "GunHurt2") << state;
    EXPECT_EQ(sounds().played(BulletSounds::Kind::Player), 1);
    EXPECT_EQ(sounds().played(BulletSounds::Kind::Wall), 0);
}

TEST_F(BulletLevelTest, TheLevelHasEveryBulletsPoolFilled) {
    const PoolManager* pools = PoolManager::instance();
    ASSERT_NE(pools, nullptr);
    const char* const expected[] = {"BulletPistol", "BulletSMG",   "BulletShotgun", "BulletMG",
                                    "BulletSniper", "Muzzleflash", "BulletPlayer"};
    // This has to be fatal, because the loop below indexes the pools by the expected list.
    ASSERT_EQ(pools->poolDictionary.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(pools->poolDictionary[i].name, expected[i]) << "made in this order";
        EXPECT_GE(pools->poolDictionary[i].queue.size(), 10u);
    }
}

TEST_F(BulletLevelTest, ABulletOnTheFloorGoesBackWithARicochet) {
    // The player's position is taken as 1 m above the floor, so this point lies at floor level.
    const Vec3 feet = player().position() - Vec3{0, 1, 0};
    const Vec3 floorAhead = feet + player().forward() * 6.0f;
    // Starts 3 m up and 2 m to the side of a point 6 m ahead, so the path of about 3.6 m stays
    // clear of the player.
    fireAt(floorAhead, floorAhead + Vec3{0, 3, 0} + player().right() * 2.0f);
    session_->runSeconds(0.5f);
    EXPECT_FLOAT_EQ(health().health, game::kFullHealth);
    EXPECT_EQ(sounds().played(BulletSounds::Kind::Wall), 1);
    const PoolManager::Pool* pool = PoolManager::instance()->pool("BulletPistol");
    ASSERT_NE(pool, nullptr);
    for (const PoolManager::ObjectInstance& i : pool->queue)
        EXPECT_FALSE(i.gameObject->activeSelf()) << "every bullet is back in its pool";
}

}  // namespace
}  // namespace vl
