// Joints: the grapple's spring, hinges, fixed joints and a ragdoll that must settle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/engine/physics/physics_test_util.h"

namespace vl::testing_physics {
namespace {

using JointTest = PhysicsFixture;

// The weight starts 5 m below its anchor with a maximum of 3 m, so the spring first pulls it up
// and then holds it against gravity.
TEST_F(JointTest, SpringHoldsABodyAtItsMaximumDistance) {
    SceneObject& weight = dynamicSphere("Weight", {0, 5, 0}, 0.2f);
    auto& body = *weight.getComponent<PhysicsBody>();
    body.useGravity = true;
    auto& spring = weight.addComponent<SpringJoint>();
    // The anchor is given by hand below, so automatic configuration is turned off to keep it from
    // being replaced.
    spring.autoConfigureConnectedAnchor = false;
    spring.connectedAnchor = {0, 10, 0};  // a point in the world
    spring.maxDistance = 3.0f;
    spring.spring = 2000.0f;
    spring.damper = 20.0f;
    // At 0.02 s a step this is 5 s, time for the damper to remove the swing so that the static sag
    // can be measured.
    steps(250);
    // Sag under gravity: m g / k = 9.81 / 2000 m.
    EXPECT_NEAR(spring.currentDistance(), 3.0f + 9.81f / 2000.0f, 0.01f);
    EXPECT_NEAR(weight.position().x, 0.0f, 1e-4f);
    EXPECT_LT(body.velocity().length(), 0.05f);
    EXPECT_TRUE(spring.active());

    // Inside the range the spring does nothing: the weight falls freely from 1 m below.
    spring.maxDistance = 6.0f;
    weight.setPosition({0, 9, 0});
    // Clearing the velocity makes the speed after the fall depend on gravity alone.
    body.setVelocity({});
    steps(10);
    // Ten steps of 0.02 s give 0.2 s of free fall, about -1.96 m/s. The weight is then still
    // little more than 1 m from the anchor, well inside the 6 m.
    EXPECT_NEAR(body.velocity().y, -9.81f * 0.2f, 1e-3f);
}

TEST_F(JointTest, SpringPushesWhenCloserThanItsMinimumAndPullsABody) {
    SceneObject& anchor = scene().createObject("GrapplePoint");
    anchor.setPosition({10, 0, 0});
    // A kinematic body is not moved by the spring's reaction, so all the motion shows up on the
    // player.
    anchor.addComponent<PhysicsBody>().isKinematic = true;
    SceneObject& player = dynamicSphere("Player", {0, 0, 0});
    auto& spring = player.addComponent<SpringJoint>();
    spring.autoConfigureConnectedAnchor = false;
    spring.spring = 50.0f;
    spring.damper = 5.0f;
    // The joint is stepped once before it has a connected body, so the settings below change a
    // joint that is already in the simulation.
    steps(1);
    // Pull: connected to the point at 10 m, range 0..2.
    spring.connectedBody = anchor.getComponent<PhysicsBody>();
    spring.maxDistance = 2.0f;
    steps(100);
    // The near edge of the range lies at x = 8; asking for 6 leaves room for a player that is
    // still swinging.
    EXPECT_GT(player.position().x, 6.0f);
    EXPECT_NEAR(anchor.position().x, 10.0f, 1e-6f) << "the kinematic point stays";
    // Push: a minimum of 5 m moves the player back out.
    spring.minDistance = 5.0f;
    // Equal minimum and maximum leave no slack, so the spring pushes below 5 m and pulls above it,
    // and the distance settles at one value.
    spring.maxDistance = 5.0f;
    steps(200);
    EXPECT_NEAR(spring.currentDistance(), 5.0f, 0.1f);
    // Released: no connected body, no spring.
    spring.connectedBody = nullptr;
    // Without a connected body the anchor is a point in the world, as in the test above, so
    // stiffness and damping must go to zero as well for the force to vanish.
    spring.spring = 0.0f;
    spring.damper = 0.0f;
    const Vec3 v = player.getComponent<PhysicsBody>()->velocity();
    steps(5);
    EXPECT_NEAR(Vec3::distance(player.getComponent<PhysicsBody>()->velocity(), v), 0.0f, 1e-4f);
}

TEST_F(JointTest, HingeKeepsTheAnchorAndTurnsAboutItsAxis) {
    SceneObject& door = scene().createObject("Door");
    door.setPosition({0.5f, 1, 0});
    door.addComponent<BoxCollider>().size = {1, 2, 0.1f};
    auto& body = door.addComponent<PhysicsBody>();
    body.useGravity = false;
    auto& hinge = door.addComponent<HingeJoint>();
    // Half the door's width to the left of its centre: 0.5 - 0.5 puts the hinge line at x = 0, the
    // world point (0, 1, 0) checked below.
    hinge.anchor = {-0.5f, 0, 0};
    hinge.axis = {0, 1, 0};
    hinge.useLimits = true;
    hinge.minAngle = -30.0f;
    hinge.maxAngle = 30.0f;
    steps(1);
    // The impulse hits the edge opposite the hinge, 1 m from the axis, so it turns the door
    // instead of only pulling at the anchor.
    body.addForceAtPosition({0, 0, 5}, {1, 1, 0}, ForceMode::Impulse);
    steps(100);
    EXPECT_NEAR(Vec3::distance(hinge.worldAnchor(), {0, 1, 0}), 0.0f, 0.02f);
    EXPECT_NEAR(std::fabs(door.up().y), 1.0f, 0.01f) << "turned about the vertical axis only";
    // This angle has no sign, so the check holds whichever of the two limits the door swings to.
    const float turned = Vec3::angle(door.right(), Vec3::right());
    EXPECT_GT(turned, 20.0f);
    // The 6 degrees above the limit are tolerance for a limit that gives a little; the lower bound
    // shows that the door did open.
    EXPECT_LT(turned, 36.0f) << "within the limit";
}

TEST_F(JointTest, FixedJointCarriesTheAttachedBody) {
    SceneObject& a = dynamicSphere("A", {0, 0, 0});
    SceneObject& b = dynamicSphere("B", {2, 0, 0});
    b.addComponent<FixedJoint>().connectedBody = a.getComponent<PhysicsBody>();
    steps(1);
    // Only A is pushed, so any movement of B comes through the joint. The push is off the pair's
    // common centre, so the pair also turns as it travels.
    a.getComponent<PhysicsBody>()->addForce({0, 0, 3}, ForceMode::VelocityChange);
    steps(50);
    EXPECT_NEAR(Vec3::distance(a.position(), b.position()), 2.0f, 0.02f);
    EXPECT_GT(b.position().z, 0.5f);
}

// A small ragdoll: pelvis, chest, head and four limbs of boxes and capsules joined by cone and
// hinge joints, dropped onto a floor.
TEST_F(JointTest, RagdollFallsAndSettlesWithoutExploding) {
    staticBox("Floor", {0, -0.5f, 0}, {20, 1, 20});
    struct Part {
        const char* name;
        Vec3 position;
        bool capsule;
        Vec3 size;  // box size, or (radius, height, 0)
        // Index into the parts array, -1 for the root, which gets no joint.
        int parent;
        Vec3 anchor;  // in the part's local space
        bool hinge;
    };
    const Part parts[] = {
        {"Pelvis", {0, 3.0f, 0}, false, {0.4f, 0.25f, 0.25f}, -1, {}, false},
        {"Chest", {0, 3.45f, 0}, false, {0.45f, 0.5f, 0.25f}, 0, {0, -0.25f, 0}, false},
        {"Head", {0, 3.9f, 0}, false, {0.25f, 0.25f, 0.25f}, 1, {0, -0.15f, 0}, false},
        {"ThighL", {-0.12f, 2.6f, 0}, true, {0.08f, 0.5f, 0}, 0, {0, 0.25f, 0}, false},
        {"ShinL", {-0.12f, 2.1f, 0}, true, {0.07f, 0.5f, 0}, 3, {0, 0.25f, 0}, true},
        {"ThighR", {0.12f, 2.6f, 0}, true, {0.08f, 0.5f, 0}, 0, {0, 0.25f, 0}, false},
        {"ShinR", {0.12f, 2.1f, 0}, true, {0.07f, 0.5f, 0}, 5, {0, 0.25f, 0}, true},
        {"ArmL", {-0.4f, 3.55f, 0}, true, {0.06f, 0.45f, 0}, 1, {0, 0.2f, 0}, false},
        {"ArmR", {0.4f, 3.55f, 0}, true, {0.06f, 0.45f, 0}, 1, {0, 0.2f, 0}, false},
    };
    std::vector<SceneObject*> objects;
    for (const Part& p : parts) {
        SceneObject& o = scene().createObject(p.name);
        o.setPosition(p.position);
        // Each part is turned about its own centre while the positions stay as listed, so the
        // figure does not start perfectly upright.
        o.setRotation(Quat::fromEuler(10, 20, 5));
        if (p.capsule) {
            auto& c = o.addComponent<CapsuleCollider>();
            c.radius = p.size.x;
            c.height = p.size.y;
        } else {
            o.addComponent<BoxCollider>().size = p.size;
        }
        o.addComponent<PhysicsBody>().mass = 3.0f;
        // Kept in the order of parts, because the parent indices are used on this vector too.
        objects.push_back(&o);
    }
    // Joints are added in a second pass, when the body of each parent already exists.
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        const Part& p = parts[i];
        if (p.parent < 0) continue;
        PhysicsBody* parentBody = objects[p.parent]->getComponent<PhysicsBody>();
        if (p.hinge) {
            auto& h = objects[i]->addComponent<HingeJoint>();
            h.connectedBody = parentBody;
            h.anchor = p.anchor;
            h.useLimits = true;
            h.minAngle = -90.0f;
            // A range of -90 to 0 lets the knee bend to one side of its starting pose only.
            h.maxAngle = 0.0f;
        } else {
            auto& c = objects[i]->addComponent<ConeJoint>();
            c.connectedBody = parentBody;
            c.anchor = p.anchor;
            c.axis = {0, 1, 0};
            c.swingAxis = {1, 0, 0};
        }
    }
    // A sideways push on the chest alone makes the figure topple instead of dropping straight
    // down.
    objects[1]->getComponent<PhysicsBody>()->addForce({2, 0, 1}, ForceMode::VelocityChange);
    float lowest = 1e9f;  // lowest centre of any part during the fall
    bool finite = true;
    // Checked after each step, so a part that dips through the floor and is pushed back out is
    // still caught.
    for (int i = 0; i < 400; ++i) {
        steps(1);
        for (SceneObject* o : objects) {
            // A separate flag is needed because std::min(lowest, NaN) returns lowest, so a broken
            // position would not show in the minimum.
            finite = finite && o->position().isFinite();
            lowest = std::min(lowest, o->position().y);
        }
    }
    ASSERT_TRUE(finite);
    // Nine parts, each joined to its parent except the pelvis.
    EXPECT_EQ(world().stats().joints, 8);
    EXPECT_GT(lowest, 0.0f) << "no part went through the floor";
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        SceneObject* o = objects[i];
        // At rest each part lies on the floor: its centre at least its thinnest half-size up.
        const Vec3& s = parts[i].size;
        // For a capsule the first component is already the radius; a box needs half its smallest
        // side, for example 0.125 for the pelvis.
        const float thinnest = parts[i].capsule ? s.x : std::min({s.x, s.y, s.z}) * 0.5f;
        EXPECT_GT(o->position().y, thinnest - 0.02f) << o->name();
        const auto* b = o->getComponent<PhysicsBody>();
        EXPECT_LT(b->velocity().length(), 0.2f) << o->name();
        EXPECT_LT(o->position().y, 1.0f) << o->name() << " came down";
        EXPECT_LT(Vec3::distance(o->position(), {0, 0, 0}), 4.0f) << o->name() << " flew off";
    }
    // Joined parts stay together.
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        if (parts[i].parent < 0) continue;
        // Fetched through the base type, so cone and hinge joints take the same check.
        const auto* j = objects[i]->getComponent<Joint>();
        // Both anchors describe the same point, one seen from each body; the distance between them
        // is how far the joint has been pulled apart.
        EXPECT_LT(Vec3::distance(j->worldAnchor(), j->worldConnectedAnchor()), 0.05f)
            << parts[i].name;
    }
}

}  // namespace
}  // namespace vl::testing_physics
