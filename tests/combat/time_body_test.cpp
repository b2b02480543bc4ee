/*
 * Checks how bodies react when the time manager stops and continues time. Each test moves the
 * manager, lets frames or seconds pass, then reads the flags of the time component and the physics
 * body. A sliding body is frozen by being made kinematic, but only once a short delay has run out.
 * A body that was kinematic from the start takes no part, so continuing time must not release it.
 */
#include <cmath>

#include "combat/time_body.h"
#include "combat_test_util.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"

namespace vl::game::test {
namespace {

class TimeBodyTest : public CombatFixture {
  protected:
    // A free body sliding along +x with no gravity, so its velocity only changes when frozen.
    TimeBodyDefault& slidingBody(bool kinematic = false) {
        Scene::Batch batch(scene());
        SceneObject& o = scene().createObject("Crate");
        o.setPosition({0, 10, 0});
        auto& body = o.addComponent<PhysicsBody>();
        body.useGravity = false;
        body.isKinematic = kinematic;
        o.addComponent<BoxCollider>();
        rb = &body;
        return o.addComponent<TimeBodyDefault>();
    }
    // Set by slidingBody(), so a test has to call that before it reads the body.
    PhysicsBody* rb = nullptr;
};

TEST_F(TimeBodyTest, TimeBodyFollowsTheManagerFlag) {
    TimeBody& t = scene().createObject("Marked").addComponent<TimeBody>();
    frames(1);
    manager->StopTime();
    frames(1);
    EXPECT_TRUE(t.TimeIsStopped);
    manager->ContinueTime();
    frames(1);
    EXPECT_FALSE(t.TimeIsStopped);
}

TEST_F(TimeBodyTest, AStopShorterThanTheFreezeDelayNeverFreezesTheBody) {
    TimeBodyDefault& t = slidingBody();
    frames(2);
    rb->setVelocity({4, 0, 0});
    frames(2);
    manager->StopTime();
    // Half of the 0.2 s delay, so time runs again before the freeze is due.
    seconds(0.1f);
    manager->ContinueTime();
    seconds(0.5f);
    EXPECT_FALSE(rb->isKinematic);
    EXPECT_FALSE(t.frozen());
    EXPECT_NEAR(rb->velocity().x, 4.0f, 0.05f) << "the body keeps its own motion";
}

TEST_F(TimeBodyTest, ALongStopFreezesAfterTheDelayAndResumesTheMotion) {
    TimeBodyDefault& t = slidingBody();
    frames(2);
    rb->setVelocity({4, 0, 0});
    frames(2);
    manager->StopTime();
    seconds(0.1f);
    EXPECT_FALSE(rb->isKinematic) << "it keeps moving for 0.2 s";
    seconds(0.3f);
    ASSERT_TRUE(rb->isKinematic);
    EXPECT_TRUE(t.frozen());
    // Taken only after the freeze, because the body still slides during the delay: 4 m/s for 0.2 s
    // is about 0.8 m.
    const Vec3 held = rb->object().position();
    seconds(1.0f);
    EXPECT_NEAR((rb->object().position() - held).length(), 0.0f, 1e-4f);
    manager->ContinueTime();
    seconds(0.2f);
    EXPECT_FALSE(rb->isKinematic);
    EXPECT_NEAR(rb->velocity().x, 4.0f, 0.05f);
    EXPECT_GT(rb->object().position().x, held.x);
}

TEST_F(TimeBodyTest, AKinematicBodyIsLeftAloneForTheWholeStop) {
    TimeBodyDefault& t = slidingBody(true);
    frames(2);
    manager->StopTime();
    seconds(0.5f);
    // Here even the flag stays false while the manager's time is stopped, unlike on the plain
    // TimeBody above.
    EXPECT_FALSE(t.TimeIsStopped);
    EXPECT_FALSE(t.frozen());
    manager->ContinueTime();
    seconds(0.2f);
    EXPECT_TRUE(rb->isKinematic) << "not released: it was never frozen";
}

}  // namespace
}  // namespace vl::game::test
