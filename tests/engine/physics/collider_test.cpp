// Colliders: run-time changes of shape, one rigid body from a body's child colliders, scale,
// contacts and their reports.
#include <gtest/gtest.h>

#include "tests/engine/physics/physics_test_util.h"

namespace vl::testing_physics {
namespace {

// Builds small scenes, advances them with steps() and reads back positions, velocities, ray hits,
// event logs and world statistics to check how colliders behave. Changes to a collider, an
// object's scale or its active state are made between steps, and the checks follow a later step.
// Ray casts measure the real surface of a shape, while the counters in stats() show whether shapes
// or bodies were rebuilt. Floors are boxes 1 m thick centred at y = -0.5, so their top is y = 0
// and resting heights can be read directly.
class ColliderTest : public PhysicsFixture {
  protected:
    // A standing player's capsule body on a floor, not yet stepped.
    SceneObject& playerOnAFloor() {
        staticBox("Floor", {0, -0.5f, 0}, {100, 1, 100});
        SceneObject& player = scene().createObject("Player");
        player.setPosition({0, 1.0f, 0});
        player.addComponent<CapsuleCollider>();
        // Without frozen rotation the capsule could tip over, and the height checks that cast a
        // ray down through its centre would lose their meaning.
        player.addComponent<PhysicsBody>().constraints = BodyConstraints::FreezeRotation;
        return player;
    }
};

TEST_F(ColliderTest, CapsuleResizedAtRunTimeKeepsTheBodysVelocity) {
    SceneObject& player = playerOnAFloor();
    auto& capsule = *player.getComponent<CapsuleCollider>();
    auto& body = *player.getComponent<PhysicsBody>();
    steps(50);
    EXPECT_NEAR(player.position().y, 1.0f, 0.02f) << "standing on the floor";
    body.setVelocity({3, 0, 0});
    steps(1);
    // The speed is read again after a step, so the later comparison is with what the body really
    // had once the floor had acted on it, not with the 3 m/s that was set.
    const float speed = body.velocity().x;
    ASSERT_GT(speed, 2.0f);

    // Crouch: half the height, centre lowered so that the feet stay on the floor.
    capsule.height = 1.0f;
    // Height 1 centred at -0.5 spans -1 to 0 in local space: the bottom stays where it was and the
    // top drops to the origin.
    capsule.center = {0, -0.5f, 0};
    steps(1);
    EXPECT_NEAR(body.velocity().x, speed, 0.2f);
    // The ray starts from the player's current position because the body is sliding; a fixed x
    // would miss it.
    auto top = world().raycast(player.position() + Vec3{0, 3, 0}, {0, -1, 0});
    ASSERT_TRUE(top.has_value());
    EXPECT_NEAR(top->point.y, player.position().y, 0.05f) << "the top is now at the origin";
    steps(10);
    EXPECT_NEAR(player.position().y, 1.0f, 0.05f) << "the feet stayed on the floor";

    // Standing up again.
    capsule.height = 2.0f;
    capsule.center = {};
    steps(1);
    top = world().raycast(player.position() + Vec3{0, 3, 0}, {0, -1, 0});
    ASSERT_TRUE(top.has_value());
    EXPECT_NEAR(top->point.y, player.position().y + 1.0f, 0.05f);
    // Looser than the check after crouching, since the body has slid for another eleven steps by
    // now.
    EXPECT_GT(body.velocity().x, 1.0f);
}

TEST_F(ColliderTest, CrouchingAndStandingKeepOneShapeAndTheBodyInTheWorld) {
    // The player crouches, slides and stands up through in-between heights many times a
    // minute: the capsule is resized in place, the body never leaves the simulation and its
    // contact with the floor goes on.
    SceneObject& player = playerOnAFloor();
    auto& capsule = *player.getComponent<CapsuleCollider>();
    auto& log = player.addComponent<EventLog>();
    steps(30);
    // The first crouch moves the capsule off the body's origin: it is set up for that once.
    capsule.height = 1.0f;
    capsule.center = {0, -0.5f, 0};
    steps(1);
    // The baseline is taken after the first crouch, so its one-time setup does not count against
    // the cycles below.
    const PhysicsWorld::Stats before = world().stats();
    for (int cycle = 0; cycle < 20; ++cycle) {
        for (float height : {1.2f, 1.0f, 1.4f, 1.7f, 2.0f}) {
            capsule.height = height;
            // The bottom is centre minus half the height, which is -1 for each height. At 1.4 the
            // centre is -0.3 and the capsule spans -1 to 0.4, hence the expected top of height -
            // 1.
            capsule.center = {0, 0.5f * (height - 2.0f), 0};
            steps(1);
            const auto top = world().raycast(player.position() + Vec3{0, 3, 0}, {0, -1, 0});
            ASSERT_TRUE(top.has_value());
            EXPECT_NEAR(top->point.y, player.position().y + height - 1.0f, 0.05f) << height;
        }
    }
    const PhysicsWorld::Stats after = world().stats();
    EXPECT_EQ(after.shapesBuilt, before.shapesBuilt);
    EXPECT_EQ(after.bodyRebuilds, before.bodyRebuilds);
    // One exit would mean that contact broke during a resize, even if it was made again on the
    // next step.
    EXPECT_EQ(log.contactExits, 0) << "the feet never left the floor";
    EXPECT_NEAR(player.position().y, 1.0f, 0.05f);

    // A collider of another kind is a new shape.
    capsule.direction = 0;
    steps(1);
    EXPECT_EQ(world().stats().shapesBuilt, after.shapesBuilt + 1);
}

TEST_F(ColliderTest, ChildCollidersFormOneBodyWithTheParent) {
    staticBox("Floor", {0, -0.5f, 0}, {100, 1, 100});
    SceneObject& cart = scene().createObject("Cart");
    cart.setPosition({0, 3, 0});
    // The box reaches 0.25 below the cart's origin and the wheels 0.8, so on level ground only the
    // wheels touch the floor.
    cart.addComponent<BoxCollider>().size = {2, 0.5f, 1};
    auto& body = cart.addComponent<PhysicsBody>();
    SceneObject& wheelL = scene().createObject("WheelL", &cart);
    wheelL.setLocalPosition({-1, -0.5f, 0});
    // The wheels get no PhysicsBody of their own; that is what makes their colliders part of the
    // cart's body.
    wheelL.addComponent<SphereCollider>().radius = 0.3f;
    SceneObject& wheelR = scene().createObject("WheelR", &cart);
    wheelR.setLocalPosition({1, -0.5f, 0});
    wheelR.addComponent<SphereCollider>().radius = 0.3f;
    steps(150);
    // Resting on the wheels: the wheel centres 0.3 above the floor, the cart 0.5 above them.
    EXPECT_NEAR(wheelL.position().y, 0.3f, 0.03f);
    EXPECT_NEAR(wheelR.position().y, 0.3f, 0.03f);
    EXPECT_NEAR(cart.position().y, 0.8f, 0.03f);
    EXPECT_EQ(wheelL.getComponent<Collider>()->attachedBody(), &body);
    EXPECT_EQ(world().stats().bodies, 1);

    // A wheel switched off: the cart tips onto that side.
    wheelL.setActive(false);
    steps(150);
    // A dot product of 0.999 is a tilt of about 2.6 degrees, so a cart still standing level fails
    // this check.
    EXPECT_LT(Vec3::dot(cart.up(), Vec3::up()), 0.999f);
}

TEST_F(ColliderTest, ShapesScaleWithTheObject) {
    SceneObject& parent = scene().createObject("Parent");
    parent.setLocalScale({2, 2, 2});
    SceneObject& ball = scene().createObject("Ball", &parent);
    // With the parent's 2 the lossy scale is (2, 6, 2), and 6 x 0.5 gives the radius of 3.
    ball.setLocalScale({1, 3, 1});
    auto& sphere = ball.addComponent<SphereCollider>();
    sphere.radius = 0.5f;
    steps(1);
    // The sphere takes the largest axis of the lossy scale (2 x 3).
    EXPECT_NEAR(sphere.bounds().extents().x, 3.0f, 1e-3f);
    // Only the parent changes here, so the collider has to notice a scale change that comes from
    // above it in the hierarchy.
    parent.setLocalScale({1, 1, 1});
    steps(1);
    EXPECT_NEAR(sphere.bounds().extents().x, 1.5f, 1e-3f);
}

TEST_F(ColliderTest, ContactsReportPointsNormalsAndImpulse) {
    SceneObject& floor = staticBox("Floor", {0, -0.5f, 0}, {20, 1, 20});
    auto& floorLog = floor.addComponent<EventLog>();
    SceneObject& crate = scene().createObject("Crate");
    crate.setPosition({0, 2, 0});
    crate.addComponent<BoxCollider>();
    auto& body = crate.addComponent<PhysicsBody>();
    auto& crateLog = crate.addComponent<EventLog>();
    body.mass = 2.0f;
    Vec3 impactVelocity;
    // Stepping singly until the first contact leaves impactVelocity at the value from just before
    // the step that hit. The limit of 100 ends the loop if no contact is ever reported.
    for (int i = 0; i < 100 && crateLog.contactEnters == 0; ++i) {
        impactVelocity = body.velocity();
        steps(1);
    }
    // Fatal on failure, because the front() calls below need a recorded contact.
    ASSERT_EQ(crateLog.contactEnters, 1);
    EXPECT_EQ(floorLog.contactEnters, 1);
    ASSERT_FALSE(crateLog.lastPoints.empty());
    for (const ContactPoint& p : crateLog.lastPoints) {
        EXPECT_NEAR(p.normal.y, 1.0f, 1e-3f) << "from the floor towards the crate";
        EXPECT_NEAR(p.point.y, 0.0f, 0.05f);
    }
    const Contact& c = crateLog.lastContacts.front();
    EXPECT_EQ(c.otherObject, &floor);
    // The floor is a collider without a body, so the crate sees no other body, while the floor's
    // own log names the crate's.
    EXPECT_EQ(c.otherBody, nullptr);
    EXPECT_EQ(c.thisCollider, crate.getComponent<Collider>());
    EXPECT_LT(c.relativeVelocity.y, -3.0f) << "this side falling onto still ground";
    // The reported velocity is the one before the impact is resolved. The tolerance covers the
    // gravity of a single step, about 0.2 m/s.
    EXPECT_NEAR(c.relativeVelocity.y, impactVelocity.y, 0.5f);
    EXPECT_GT(c.impulse.y, 0.0f) << "the floor pushed the crate up";
    EXPECT_EQ(floorLog.lastContacts.front().otherBody, &body);
    // Each side gets the normal pointing towards itself, so the floor's is the crate's reversed.
    EXPECT_NEAR(floorLog.lastPoints.front().normal.y, -1.0f, 1e-3f);

    steps(20);
    EXPECT_GT(crateLog.contactStays, 10);
    EXPECT_EQ(crateLog.contactExits, 0);
    body.setVelocity({0, 8, 0});
    steps(10);
    EXPECT_EQ(crateLog.contactExits, 1);
    EXPECT_EQ(floorLog.contactExits, 1);
}

TEST_F(ColliderTest, KinematicAgainstStaticMakesNoContact) {
    staticBox("Floor", {0, -0.5f, 0}, {20, 1, 20});
    SceneObject& k = scene().createObject("Lift");
    // The centre is 0.3 above the floor's top, so a box taller than 0.6 m reaches into the floor.
    k.setPosition({0, 0.3f, 0});
    k.addComponent<BoxCollider>();
    k.addComponent<PhysicsBody>().isKinematic = true;
    auto& log = k.addComponent<EventLog>();
    steps(5);
    EXPECT_EQ(log.contactEnters, 0);
    EXPECT_EQ(world().stats().contactPairs, 0);
}

TEST_F(ColliderTest, ColliderTurnedIntoATriggerStopsPushing) {
    staticBox("Floor", {0, -0.5f, 0}, {20, 1, 20});
    SceneObject& ball = dynamicSphere("Ball", {0, 1, 0});
    ball.getComponent<PhysicsBody>()->useGravity = true;
    auto& floorBox = *scene().find("Floor")->getComponent<BoxCollider>();
    steps(60);
    // Shows that the solid floor held the ball first; otherwise the fall below would prove
    // nothing.
    EXPECT_NEAR(ball.position().y, 0.5f, 0.02f);
    floorBox.isTrigger = true;
    steps(30);
    EXPECT_LT(ball.position().y, 0.0f);
}

TEST_F(ColliderTest, FastBodyWithContinuousCollisionStopsAtAThinWall) {
    staticBox("Wall", {0, 0, 10}, {4, 4, 0.05f});
    SceneObject& slow = dynamicSphere("Plain", {-1, 0, 0}, 0.05f);
    SceneObject& swept = dynamicSphere("Swept", {1, 0, 0}, 0.05f);
    swept.getComponent<PhysicsBody>()->continuousCollision = true;
    // At 0.02 s a step, 300 m/s is 6 m per step: the plain sphere goes from z = 6 to 12 and has no
    // position at which it touches the 0.05 m wall at 10.
    for (SceneObject* o : {&slow, &swept}) o->getComponent<PhysicsBody>()->setVelocity({0, 0, 300});
    steps(10);
    EXPECT_GT(slow.position().z, 10.0f) << "without sweeping the bullet passes the wall";
    EXPECT_LT(swept.position().z, 10.0f);
}

TEST_F(ColliderTest, EachChildColliderUsesItsOwnObjectsLayer) {
    engine().layers().setCollide(8, 9, false);
    staticBox("Floor", {0, -0.5f, 0}, {20, 1, 20}).setLayer(8);
    SceneObject& body = scene().createObject("Body");
    body.setPosition({0, 2, 0});
    body.addComponent<PhysicsBody>().constraints = BodyConstraints::FreezeRotation;
    SceneObject& ghostFoot = scene().createObject("GhostFoot", &body);
    ghostFoot.setLayer(9);
    // This box is centred 1 m below the other one. If it collided with the floor it would hold the
    // body up, and Foot would stop more than 1 m above the ground instead of at 0.1, half its own
    // height.
    ghostFoot.setLocalPosition({0, -1.5f, 0});
    ghostFoot.addComponent<BoxCollider>();
    SceneObject& foot = scene().createObject("Foot", &body);
    foot.setLocalPosition({0, -0.5f, 0});
    foot.addComponent<BoxCollider>().size = {1, 0.2f, 1};
    steps(150);
    // The lower box on layer 9 sinks into the floor; the upper one stands on it.
    EXPECT_NEAR(foot.position().y, 0.1f, 0.03f);
}

}  // namespace
}  // namespace vl::testing_physics
