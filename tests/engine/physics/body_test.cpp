// Physics bodies: the speed model the game's movement relies on, force modes, kinematic
// bodies, frozen axes, sleeping and explosions.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/physics/physics_test_util.h"
#include "tests/support/alloc_counter.h"

namespace vl::testing_physics {
namespace {

using BodyTest = PhysicsFixture;

// Drives physics bodies through whole simulation steps and compares velocity and position with
// values worked out from the step length. The usual path is to create an object with a body, set
// its fields, queue forces or moves, run steps and read the result. Queued forces take effect in
// the next step and are then cleared, so the number of steps between a call and its check matters.
// The closing tests cover field reporting, disabling a body, and reuse of memory when one is
// switched off and on.
struct TopSpeedCase {
    float step;
    float mass;
    float drag;
    float force;
};

// The force adds force / mass to the speed each second and drag takes away drag * speed, so the
// two balance at force / (mass * drag): 40 / (1 * 5) = 8 m/s, or 3000 / (80 * 2.5) = 15 m/s. The
// same setup is run at different step lengths because the top speed must not depend on them.
TEST_F(BodyTest, ConstantForceSettlesAtForceOverMassTimesDrag) {
    const TopSpeedCase cases[] = {
        {0.02f, 1.0f, 5.0f, 40.0f},     {0.006f, 1.0f, 5.0f, 40.0f}, {0.02f, 80.0f, 2.5f, 3000.0f},
        {0.006f, 80.0f, 2.5f, 3000.0f}, {0.002f, 2.0f, 8.0f, 10.0f},
    };
    int index = 0;
    for (const TopSpeedCase& c : cases) {
        SceneObject& o = dynamicSphere("Runner" + std::to_string(index), {index * 10.0f, 0, 0});
        auto& body = *o.getComponent<PhysicsBody>();
        body.mass = c.mass;
        body.drag = c.drag;
        // Turned, so that the force in local axes is not along a world axis.
        o.setRotation(Quat::fromEuler(0, 30, 0));
        // After six time constants the speed is still short by e^-6, about 0.25 percent, which
        // leaves room within the 1 percent tolerance. For drag 5 and a step of 0.02 that is about
        // 60 steps.
        const int n = static_cast<int>(6.0f / c.drag / c.step);  // six time constants
        // The fixed step is set to the frame length used below, so that each frame's force is
        // matched by one physics step. Forces clear after a step, so a second step in the same
        // frame would run without any.
        engine().time().setFixedDeltaTime(c.step);
        for (int i = 0; i < n; ++i) {
            body.addRelativeForce({0, 0, c.force});
            engine().runFrame(c.step);
        }
        const float expected = c.force / (c.mass * c.drag);
        EXPECT_NEAR(body.velocity().length(), expected, expected * 0.01f)
            << "step " << c.step << " mass " << c.mass << " drag " << c.drag;
        EXPECT_NEAR(Vec3::dot(body.velocity().normalized(), o.forward()), 1.0f, 1e-4f);
        scene().destroyImmediate(o);
        ++index;
    }
}

struct ModeCase {
    ForceMode mode;
    float expectedSpeed;  // after one step of 0.02 s, mass 4, value 2 added twice
};

TEST_F(BodyTest, ForceModesChangeVelocityAsDocumented) {
    const ModeCase cases[] = {
        {ForceMode::Force, 2 * 2.0f * 0.02f / 4.0f},
        {ForceMode::Acceleration, 2 * 2.0f * 0.02f},
        {ForceMode::Impulse, 2 * 2.0f / 4.0f},
        {ForceMode::VelocityChange, 2 * 2.0f},
    };
    // The expected speeds are 0.02, 0.08, 1 and 4. They all differ, so a mode that wrongly used
    // the mass or the step length could not pass as another one.
    for (const ModeCase& c : cases) {
        SceneObject& o = dynamicSphere("Pushed", {});
        auto& body = *o.getComponent<PhysicsBody>();
        body.mass = 4.0f;
        steps(1);
        body.addForce({2, 0, 0}, c.mode);
        body.addForce({2, 0, 0}, c.mode);  // adds up until the step
        EXPECT_EQ(body.velocity().x, 0.0f) << "forces wait for the next step";
        steps(1);
        EXPECT_NEAR(body.velocity().x, c.expectedSpeed, 1e-5f) << static_cast<int>(c.mode);
        steps(1);
        // The speed must stay the same through a step without forces; a force left in the queue
        // would add to it again.
        EXPECT_NEAR(body.velocity().x, c.expectedSpeed, 1e-5f) << "forces clear after a step";
        scene().destroyImmediate(o);
    }
}

TEST_F(BodyTest, TorqueImpulseTurnsBySphereInertia) {
    SceneObject& o = dynamicSphere("Spun", {}, 0.5f);
    auto& body = *o.getComponent<PhysicsBody>();
    // Angular drag would take a little off the spin within the step and spoil the exact 1 rad/s
    // expected below.
    body.angularDrag = 0.0f;
    steps(1);
    // Solid sphere: I = 0.4 m r^2 = 0.1 kg m^2, so 0.1 N m s gives 1 rad/s.
    body.addTorque({0, 0.1f, 0}, ForceMode::Impulse);
    steps(1);
    EXPECT_NEAR(body.angularVelocity().y, 1.0f, 1e-3f);
    // A force off the centre both pushes and turns.
    body.setAngularVelocity({});
    // The point is given in world space, half a metre to the right of the centre. The torque
    // impulse of -0.5 about Y divided by the inertia 0.1 gives -5 rad/s, while the full impulse of
    // 1 still moves the 1 kg body at 1 m/s.
    body.addForceAtPosition({0, 0, 1}, o.position() + Vec3{0.5f, 0, 0}, ForceMode::Impulse);
    steps(1);
    EXPECT_NEAR(body.velocity().z, 1.0f, 1e-4f);
    EXPECT_NEAR(body.angularVelocity().y, -5.0f, 1e-2f);  // (0.5,0,0) x (0,0,1) = (0,-0.5,0)
}

TEST_F(BodyTest, GravityDragAndFrozenAxes) {
    SceneObject& falling = dynamicSphere("Falling", {0, 100, 0});
    auto& fb = *falling.getComponent<PhysicsBody>();
    fb.useGravity = true;
    SceneObject& pinned = dynamicSphere("Pinned", {5, 100, 0});
    auto& pb = *pinned.getComponent<PhysicsBody>();
    pb.useGravity = true;
    pb.constraints = BodyConstraints::FreezePositionY | BodyConstraints::FreezeRotation;
    steps(50);
    EXPECT_NEAR(fb.velocity().y, -9.81f * 1.0f, 1e-3f);
    // Velocity is updated before position, so step k moves the body by k * g * dt^2, and the sum
    // over 50 steps has the factor 50 * 51 / 2 = 1275. That is a fall of 5.003 m; the textbook
    // 4.905 m would fall outside the tolerance.
    EXPECT_NEAR(falling.position().y, 100.0f - 9.81f * 0.02f * 0.02f * 50 * 51 / 2, 1e-2f);
    EXPECT_FLOAT_EQ(pinned.position().y, 100.0f);
    pb.addTorque({0, 0, 10}, ForceMode::VelocityChange);
    // Only the frozen part of a push is dropped: x keeps its 3 m/s while the 5 m/s along y has no
    // effect.
    pb.addForce({3, 5, 0}, ForceMode::VelocityChange);
    steps(5);
    EXPECT_EQ(pb.angularVelocity(), Vec3{});
    EXPECT_NEAR(pb.velocity().x, 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(pinned.position().y, 100.0f);
    // Constraints change at run time.
    pb.constraints = BodyConstraints::None;
    steps(1);
    // Any downward speed shows that the cleared constraint reached the simulation and gravity acts
    // again.
    EXPECT_LT(pb.velocity().y, 0.0f);
}

TEST_F(BodyTest, KinematicBodyFollowsItsObjectAndPushesDynamicBodies) {
    staticBox("Floor", {0, -0.5f, 0}, {40, 1, 40});
    SceneObject& crate = scene().createObject("Crate");
    crate.setPosition({2, 0.5f, 0});
    crate.addComponent<BoxCollider>();
    crate.addComponent<PhysicsBody>();
    SceneObject& pusher = scene().createObject("Pusher");
    pusher.setPosition({0, 0.5f, 0});
    pusher.addComponent<BoxCollider>();
    auto& kb = pusher.addComponent<PhysicsBody>();
    kb.isKinematic = true;
    steps(10);
    kb.addForce({1000, 0, 0});
    steps(1);
    EXPECT_EQ(pusher.position(), (Vec3{0, 0.5f, 0})) << "kinematic bodies take no forces";
    // The pusher is moved by setting its object's position, 0.03 m before each step, for 3 m in
    // all. It has to close the gap first and then shove the crate along.
    for (int i = 0; i < 100; ++i) {
        pusher.setPosition(pusher.position() + Vec3{0.03f, 0, 0});
        steps(1);
    }
    EXPECT_NEAR(pusher.position().x, 3.0f, 1e-4f);
    // The pusher ends at x = 3 and the two boxes touch with their centres 1 m apart, so the crate
    // should be at about 4; 3.9 leaves room for slight overlap.
    EXPECT_GT(crate.position().x, 3.9f) << "the crate was pushed ahead of the kinematic box";
    // A kinematic body gets its velocity from the distance it was moved in a step: 0.03 m in 0.02
    // s is 1.5 m/s.
    EXPECT_NEAR(kb.velocity().x, 0.03f / 0.02f, 1e-2f);

    // Switching back to dynamic at run time: gravity and forces act again.
    kb.isKinematic = false;
    // Placed away from the crate and well above the floor, the box can only get lower within five
    // steps by falling.
    pusher.setPosition({-5, 3, 0});
    steps(5);
    EXPECT_LT(pusher.position().y, 3.0f);
}

TEST_F(BodyTest, VelocityAndForcesGivenAsTheBodyReturnsToPhysicsAreKept) {
    // A vault ends by handing the body back to physics with its exit velocity in one frame.
    SceneObject& o = dynamicSphere("Vaulter", {0, 10, 0});
    auto& body = *o.getComponent<PhysicsBody>();
    body.useGravity = false;
    body.isKinematic = true;
    steps(3);
    body.isKinematic = false;
    // No step has run since isKinematic was cleared, so the velocity must be kept even though the
    // last step still treated the body as kinematic.
    body.setVelocity({0, 0, 7});
    EXPECT_EQ(body.velocity(), (Vec3{0, 0, 7})) << "reads back before the step";
    body.addForce({0, 2, 0}, ForceMode::VelocityChange);
    steps(1);
    EXPECT_NEAR(body.velocity().z, 7.0f, 1e-4f);
    // The queued change adds to the velocity set just before it and does not replace it: z stays 7
    // and y becomes 2.
    EXPECT_NEAR(body.velocity().y, 2.0f, 1e-4f);
    // One step at 7 m/s covers 0.14 m, so the body already moves in the step in which it returns.
    EXPECT_GT(o.position().z, 0.1f);

    // The other way round nothing carries over: a kinematic body keeps still.
    body.isKinematic = true;
    // Set while the body is kinematic, this velocity must not be stored up and released when the
    // body turns dynamic again.
    body.setVelocity({0, 0, 5});
    steps(2);
    body.isKinematic = false;
    steps(1);
    EXPECT_NEAR(body.velocity().length(), 0.0f, 1e-4f);
}

TEST_F(BodyTest, MovePositionCarriesAKinematicBody) {
    SceneObject& o = dynamicSphere("Lift", {0, 0, 0});
    auto& body = *o.getComponent<PhysicsBody>();
    body.isKinematic = true;
    steps(1);
    body.movePosition({0, 1, 0});
    body.moveRotation(Quat::fromEuler(0, 90, 0));
    EXPECT_EQ(o.position(), Vec3{}) << "the move happens in the next step";
    steps(1);
    EXPECT_NEAR(o.position().y, 1.0f, 1e-6f);
    EXPECT_NEAR(Quat::angle(o.rotation(), Quat::fromEuler(0, 90, 0)), 0.0f, 0.1f);
    // The whole metre is covered in a single step of 0.02 s, which reads as 50 m/s.
    EXPECT_NEAR(body.velocity().y, 50.0f, 1e-2f);
}

TEST_F(BodyTest, SleepStopsABodyUntilPushed) {
    SceneObject& o = dynamicSphere("Sleeper", {});
    auto& body = *o.getComponent<PhysicsBody>();
    body.setVelocity({1, 0, 0});
    steps(2);
    body.sleep();
    EXPECT_TRUE(body.isSleeping());
    // Sleeping drops the velocity at once, without waiting for a step, so the position saved next
    // can be compared exactly.
    EXPECT_EQ(body.velocity(), Vec3{});
    const Vec3 at = o.position();
    steps(10);
    EXPECT_EQ(o.position(), at);
    // A force is enough to wake the body; wakeUp is checked on its own further down.
    body.addForce({0, 0, 2}, ForceMode::VelocityChange);
    steps(1);
    EXPECT_FALSE(body.isSleeping());
    EXPECT_GT(o.position().z, at.z);
    body.sleep();
    body.wakeUp();
    EXPECT_FALSE(body.isSleeping());
}

TEST_F(BodyTest, ExplosionFadesWithDistanceAndStopsAtTheRadius) {
    SceneObject& near = dynamicSphere("Near", {2, 0, 0}, 0.5f);
    SceneObject& far = dynamicSphere("Far", {0, 0, 6}, 0.5f);
    // Its centre lies 5.3 m away, outside the radius, but its surface starts at 4.8 m. Distance
    // counts from the surface, so it still gets 10 * (1 - 4.8 / 5) = 0.4 m/s. The far sphere's
    // surface is 5.5 m away and gets nothing.
    SceneObject& edge = dynamicSphere("Edge", {-5.3f, 0, 0}, 0.5f);
    steps(1);
    for (SceneObject* o : {&near, &far, &edge})
        o->getComponent<PhysicsBody>()->addExplosionForce(10.0f, {0, 0, 0}, 5.0f, 0.0f,
                                                          ForceMode::VelocityChange);
    steps(1);
    const Vec3 vn = near.getComponent<PhysicsBody>()->velocity();
    // The nearest surface point is 1.5 m away: 10 * (1 - 1.5 / 5) = 7 m/s outwards.
    EXPECT_NEAR(vn.x, 7.0f, 1e-3f);
    EXPECT_EQ(far.getComponent<PhysicsBody>()->velocity(), Vec3{});
    const Vec3 ve = edge.getComponent<PhysicsBody>()->velocity();
    EXPECT_LT(ve.x, 0.0f);
    EXPECT_GT(ve.x, -1.0f);
    // A negative strength pulls towards the centre; the upward modifier lowers the centre
    // that the direction is taken from.
    near.getComponent<PhysicsBody>()->setVelocity({});
    // With an upward modifier of 1 the direction is taken from (0, -1, 0), which puts the sphere
    // up and to the right of the centre. The pull therefore goes left and down, and both
    // components come out negative. The radius of 0 does not switch the force off.
    near.getComponent<PhysicsBody>()->addExplosionForce(-4.0f, {0, 0, 0}, 0.0f, 1.0f,
                                                        ForceMode::VelocityChange);
    steps(1);
    EXPECT_LT(near.getComponent<PhysicsBody>()->velocity().x, 0.0f);
    EXPECT_LT(near.getComponent<PhysicsBody>()->velocity().y, 0.0f);
}

TEST_F(BodyTest, BadValuesAreRefusedWithAMessage) {
    SceneObject& o = dynamicSphere("Odd", {});
    auto& body = *o.getComponent<PhysicsBody>();
    // The capture has to exist before the bad values are given, or their messages would not be
    // recorded.
    log::Capture capture;
    body.setVelocity({NAN, 0, 0});
    body.addForce({INFINITY, 0, 0});
    body.mass = -3.0f;
    steps(2);
    EXPECT_TRUE(body.velocity().isFinite());
    EXPECT_EQ(body.velocity(), Vec3{});
    EXPECT_TRUE(capture.contains("non-finite velocity"));
    EXPECT_TRUE(capture.contains("must be > 0"));
    body.addForce({1, 0, 0}, ForceMode::Impulse);
    steps(1);
    // An impulse of 1 gives 1 m/s only with a mass of 1, so this shows that -3 was not taken over,
    // and that the body still responds after the refused values.
    EXPECT_NEAR(body.velocity().x, 1.0f, 1e-5f) << "the last valid mass (1) still counts";
}

TEST_F(BodyTest, BodyUnderAMovingBodyKeepsItsOwnMotion) {
    // A robot root falling with a limb of its own body below it (a ragdoll part).
    SceneObject& root = dynamicSphere("Root", {0, 50, 0});
    root.getComponent<PhysicsBody>()->useGravity = true;
    SceneObject& limb = scene().createObject("Limb", &root);
    limb.setLocalPosition({2, 0, 0});
    limb.addComponent<SphereCollider>().radius = 0.2f;
    auto& limbBody = limb.addComponent<PhysicsBody>();
    limbBody.useGravity = false;
    limbBody.setVelocity({0, 0, 1});
    steps(50);
    // After one second the root has fallen about 5 m. If the limb simply followed its parent's
    // transform it would be near y = 45; instead it keeps its height and covers 1 m along z at its
    // own 1 m/s.
    EXPECT_NEAR(limb.position().y, 50.0f, 1e-3f) << "the root's fall does not drag the limb";
    EXPECT_NEAR(limb.position().z, 1.0f, 1e-3f);
    EXPECT_LT(root.position().y, 46.0f);
}

// Records what a component reports in two parallel lists, so that names[i] belongs to values[i].
// The name is copied into a string because a string_view does not own its text, which may be gone
// once the call returns.
class FieldCollector : public FieldWriter {
  public:
    void write(std::string_view name, FieldValue value) override {
        names.emplace_back(name);
        values.push_back(std::move(value));
    }
    std::vector<std::string> names;
    std::vector<FieldValue> values;
};

TEST_F(BodyTest, ReportsVelocityAndKinematicFlag) {
    SceneObject& o = dynamicSphere("Reported", {});
    auto& body = *o.getComponent<PhysicsBody>();
    body.setVelocity({1, 2, 3});
    FieldCollector fields;
    body.reportFields(fields);
    // This has to be an ASSERT: the lines below index the values by position, which is only valid
    // once both fields are known to be there and in this order.
    ASSERT_EQ(fields.names, (std::vector<std::string>{"velocity", "isKinematic"}));
    EXPECT_EQ(std::get<Vec3>(fields.values[0]), (Vec3{1, 2, 3}));
    EXPECT_EQ(std::get<bool>(fields.values[1]), false);
}

TEST_F(BodyTest, DisabledBodyLeavesTheWorldAndComesBack) {
    staticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject& o = dynamicSphere("Ball", {0, 3, 0});
    auto& body = *o.getComponent<PhysicsBody>();
    body.useGravity = true;
    steps(5);
    // The floor is not counted, since it has a collider but no body.
    EXPECT_EQ(world().stats().bodies, 1);
    const Vec3 v = body.velocity();
    body.setEnabled(false);
    // Leaving the world takes effect at once, with no step in between.
    EXPECT_FALSE(body.inWorld());
    const Vec3 at = o.position();
    steps(5);
    EXPECT_EQ(o.position(), at) << "a disabled body does not move";
    // The sphere is static geometry meanwhile: another ball lands on it.
    SceneObject& other = dynamicSphere("Other", {0, at.y + 2.0f, 0});
    other.getComponent<PhysicsBody>()->useGravity = true;
    steps(60);
    // The second ball starts 2 m above the first. In 60 steps it could fall about 7 m, so staying
    // this high means that it landed on the disabled sphere.
    EXPECT_GT(other.position().y, at.y + 0.9f);
    body.setEnabled(true);
    // Read before the next step, so gravity has not yet added to the saved speed of about -0.98
    // m/s.
    EXPECT_NEAR(body.velocity().y, v.y, 1e-5f) << "the velocity is kept while out";
    steps(60);
    EXPECT_LT(o.position().y, at.y);
}

TEST_F(BodyTest, ABodySwitchedOffAndOnAgainTakesNothingFromTheHeap) {
    // A pooled bullet: a moving body with a trigger volume on a child, put away and handed out
    // again many times. After the first round its records and Bullet's blocks are reused.
    staticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject& o = dynamicSphere("Bullet", {0, 1, 0}, 0.1f);
    SceneObject& hit = scene().createObject("Hit");
    hit.setParent(&o);
    auto& volume = hit.addComponent<SphereCollider>();
    volume.radius = 0.3f;
    volume.isTrigger = true;
    // One trip through the pool: off for a step, then on again at a new place with a new velocity
    // and one step of flight. The step while inactive lets the simulation run without the body
    // before it returns.
    auto round = [&](int i) {
        o.setActive(false);
        steps(1);
        o.setActive(true);
        o.setPosition({0.1f * static_cast<float>(i % 5), 1, 0});
        o.getComponent<PhysicsBody>()->setVelocity({0, 0, 20});
        steps(1);
    };
    // These rounds warm things up, so that the counters read next already include the memory taken
    // on first use.
    for (int i = 0; i < 3; ++i) round(i);
    const long news = test::threadAllocationCount();
    const PhysicsWorld::BlockStats blocks = PhysicsWorld::blockStats();
    // Nothing but rounds may run between the two counter readings, as any other allocation on this
    // thread would be counted too.
    for (int i = 0; i < 30; ++i) round(i);
    EXPECT_EQ(test::threadAllocationCount() - news, 0);
    const PhysicsWorld::BlockStats after = PhysicsWorld::blockStats();
    // Requests must have gone up, or the next check would prove nothing: no new blocks would be
    // taken if Bullet had asked for none.
    EXPECT_GT(after.requests, blocks.requests) << "Bullet made its objects anew each round";
    EXPECT_EQ(after.taken, blocks.taken) << "from blocks it had given back";
    EXPECT_TRUE(o.getComponent<PhysicsBody>()->inWorld());
    EXPECT_TRUE(volume.inWorld());
    EXPECT_GT(o.getComponent<PhysicsBody>()->velocity().z, 10.0f) << "and it flies again";
}

}  // namespace
}  // namespace vl::testing_physics
