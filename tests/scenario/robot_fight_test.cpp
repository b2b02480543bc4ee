// A long fight costs no heap allocation: melee and ranged robots round a player who cannot
// fall, bullets flying, played headless for 3000 frames once the bullet ring has gone round a
// few times. Neither the
// game (operator new on the game's thread) nor Bullet (blocks taken from the heap) allocates
// in those frames.
#include <gtest/gtest.h>

#include "combat/player_health.h"
#include "enemies/pool_manager.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_world.h"
#include "engine/runtime/headless_session.h"
#include "level/levelmanager.h"
#include "tests/combat/game_level_test.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/robot_ring_level.h"

namespace vl {
namespace {

constexpr int kRobots = 6;  // even ones melee, odd ones ranged (see robot_ring_level.h)
constexpr float kRing = 12.0f;
// Past the intro and the robots' first volleys: Bullet's lists of pairs and contacts grow to
// the fight's size in its first seconds.
constexpr int kWarmFrames = 1800;
constexpr int kMaxWarmFrames = 12000;
constexpr std::size_t kWarmRounds = 4;
constexpr int kCountedFrames = 3000;

class RobotFight : public test::GameLevelTest {};

TEST_F(RobotFight, ALongFightWithBulletsFlyingAllocatesNothing) {
    openFixtureLevel(test::robotRingLevel(kRobots, kRing, 0.0f));
    auto* health = engine().scene().findComponent<game::player_health>();
    ASSERT_NE(health, nullptr);
    health->health = 1e9f;  // the player stands through the whole fight
    const game::PoolManager::Pool* pool =
        game::PoolManager::instance(engine().scene())->pool("BulletPistol");
    ASSERT_NE(pool, nullptr);
    const std::size_t ring = pool->queue.size();
    ASSERT_GT(ring, 0u);
    std::size_t next = pool->next;
    auto fired = [&] {
        const std::size_t n = (pool->next + ring - next) % ring;
        next = pool->next;
        return n;
    };
    // The warm-up: every bullet's first flight builds its physics objects, and Bullet's lists
    // of pairs and contacts grow over the first minute of fire to the fight's size; after the
    // ring has gone round kWarmRounds times they have.
    std::size_t shots = 0;
    for (int f = 0; f < kMaxWarmFrames && (f < kWarmFrames || shots < kWarmRounds * ring); ++f) {
        session_->runFrames(1);
        shots += fired();
    }
    ASSERT_GE(shots, kWarmRounds * ring) << "the robots fire the ring round in the warm-up";
    ASSERT_FLOAT_EQ(manager().enemiesleft, static_cast<float>(kRobots));

    const long news = test::threadAllocationCount();
    const std::uint64_t blocks = PhysicsWorld::blockStats().taken;
    const float healthBefore = health->health;
    shots = 0;
    for (int f = 0; f < kCountedFrames; ++f) {
        session_->runFrames(1);
        shots += fired();
    }
    EXPECT_EQ(test::threadAllocationCount() - news, 0) << "operator new in the fight";
    EXPECT_EQ(PhysicsWorld::blockStats().taken - blocks, 0u) << "Bullet's blocks from the heap";
    EXPECT_GT(shots, 10u) << "the ranged robots fired all along";
    EXPECT_LT(health->health, healthBefore) << "and the robots hurt the player";
}

}  // namespace
}  // namespace vl
