// Trigger volumes: event order, who receives events, triggers carried by bodies, kinematic
// bodies against static volumes, volumes that overlap each other, silent removal and the layer
// matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/engine/physics/physics_test_util.h"

namespace vl::testing_physics {
namespace {

using TriggerTest = PhysicsFixture;

using Kinds = std::vector<std::string>;

TEST_F(TriggerTest, BodyCrossingAVolumeGetsEnterStaysThenExit) {
    SceneObject& volume = staticBox("Volume", {0, 0, 0}, {2, 2, 2}, true);
    auto& volumeLog = volume.addComponent<EventLog>();
    SceneObject& ball = dynamicSphere("Ball", {-3, 0, 0}, 0.25f);
    auto& ballLog = ball.addComponent<EventLog>();
    ball.getComponent<PhysicsBody>()->setVelocity({5, 0, 0});
    steps(100);
    EXPECT_EQ(volumeLog.kinds(), (Kinds{"triggerEnter", "triggerStay", "triggerExit"}));
    EXPECT_EQ(ballLog.kinds(), volumeLog.kinds());
    EXPECT_EQ(volumeLog.enters, 1);
    EXPECT_EQ(volumeLog.exits, 1);
    // Inside from x = -1.25 to 1.25 at 0.1 m per step: about 25 steps, stays in all but the
    // first of them.
    EXPECT_NEAR(volumeLog.stays, 24, 2);
    EXPECT_EQ(volumeLog.lines.front().substr(volumeLog.lines.front().find(' ')),
              " triggerEnter Ball");
    EXPECT_EQ(ballLog.lines.front().substr(ballLog.lines.front().find(' ')),
              " triggerEnter Volume");
    EXPECT_EQ(world().stats().triggerPairs, 0);
}

TEST_F(TriggerTest, AComponentAddedWhereNothingHandledTheEventsGetsThemFromTheNextStep) {
    // A ball resting in a volume, with nothing on either side that handles a trigger event:
    // the world stops sending them. A component that does handle them, added to either side
    // later, must hear the stays at once, and the exit when the ball leaves.
    SceneObject& volume = staticBox("Volume", {0, 0, 0}, {2, 2, 2}, true);
    SceneObject& ball = dynamicSphere("Ball", {0, 0, 0}, 0.25f);
    steps(5);
    auto& volumeLog = volume.addComponent<EventLog>();
    steps(3);
    auto& ballLog = ball.addComponent<EventLog>();
    steps(3);
    EXPECT_EQ(volumeLog.stays, 6);
    EXPECT_EQ(ballLog.stays, 3);
    ball.setPosition({5, 0, 0});
    steps(1);
    EXPECT_EQ(volumeLog.exits, 1);
    EXPECT_EQ(ballLog.exits, 1);
    EXPECT_EQ(volumeLog.enters + ballLog.enters, 0) << "the pair began before they came";
}

TEST_F(TriggerTest, TwoCollidersOfOneObjectEnterTwice) {
    SceneObject& volume = staticBox("Volume", {0, 0, 0}, {4, 4, 4}, true);
    auto& log = volume.addComponent<EventLog>();
    SceneObject& pair = scene().createObject("Pair");
    pair.setPosition({-6, 0, 0});
    auto& a = pair.addComponent<BoxCollider>();
    auto& b = pair.addComponent<SphereCollider>();
    b.center = {0, 1, 0};
    b.radius = 0.3f;
    auto& body = pair.addComponent<PhysicsBody>();
    body.useGravity = false;
    body.setVelocity({6, 0, 0});
    steps(100);
    EXPECT_EQ(log.enters, 2);
    EXPECT_EQ(log.exits, 2);
    ASSERT_EQ(log.entered.size(), 2u);
    EXPECT_TRUE(std::find(log.entered.begin(), log.entered.end(), &a) != log.entered.end());
    EXPECT_TRUE(std::find(log.entered.begin(), log.entered.end(), &b) != log.entered.end());
}

TEST_F(TriggerTest, TriggerOnAChildFollowsTheBodyAndReportsToBothObjects) {
    // A ground-sensor-like volume under a moving body, and a block in the sensor's path only.
    SceneObject& player = dynamicSphere("Player", {0, 2, 0}, 0.5f);
    auto& playerLog = player.addComponent<EventLog>();
    SceneObject& sensor = scene().createObject("Sensor", &player);
    sensor.setLocalPosition({0, -1.0f, 0});
    auto& sensorBox = sensor.addComponent<BoxCollider>();
    sensorBox.size = {0.4f, 0.2f, 0.4f};
    sensorBox.isTrigger = true;
    auto& sensorLog = sensor.addComponent<EventLog>();
    SceneObject& block = staticBox("Block", {5, 0.5f, 0}, {1, 1, 1});
    auto& blockLog = block.addComponent<EventLog>();
    player.getComponent<PhysicsBody>()->setVelocity({2, 0, 0});

    bool followed = true;
    for (int i = 0; i < 150; ++i) {
        steps(1);
        const Bounds b = sensorBox.bounds();
        if (Vec3::distance(b.center(), sensor.position()) > 1e-5f) followed = false;
    }
    EXPECT_TRUE(followed) << "the volume sits exactly where its object is after each step";
    EXPECT_EQ(sensorBox.attachedBody(), player.getComponent<PhysicsBody>());
    EXPECT_EQ(sensorLog.kinds(), (Kinds{"triggerEnter", "triggerStay", "triggerExit"}));
    EXPECT_EQ(playerLog.kinds(), sensorLog.kinds()) << "the body's object hears its child volume";
    EXPECT_EQ(blockLog.enters, 1);
    EXPECT_EQ(player.getComponent<PhysicsBody>()->velocity().x, 2.0f) << "no contact, no push";
}

TEST_F(TriggerTest, KinematicBodyMovedByTheGameTriggersAStaticVolume) {
    SceneObject& volume = staticBox("Finish", {0, 0, 5}, {4, 4, 1}, true);
    auto& log = volume.addComponent<EventLog>();
    SceneObject& carried = scene().createObject("Carried");
    carried.addComponent<CapsuleCollider>();
    carried.addComponent<PhysicsBody>().isKinematic = true;
    // A static collider moved into the volume the same way triggers nothing.
    SceneObject& plank = staticBox("Plank", {3, 0, 0}, {0.2f, 0.2f, 0.2f});
    for (int i = 0; i < 40; ++i) {
        carried.setPosition({0, 0, i * 0.25f});
        plank.setPosition({0.5f, 0, i * 0.25f});
        steps(1);
    }
    EXPECT_EQ(log.enters, 1);
    EXPECT_EQ(log.exits, 1);
    for (const std::string& l : log.lines) EXPECT_EQ(l.find("Plank"), std::string::npos) << l;
}

TEST_F(TriggerTest, StaticVolumeAndStaticColliderNeverMeet) {
    SceneObject& volume = staticBox("Volume", {0, 0, 0}, {2, 2, 2}, true);
    auto& log = volume.addComponent<EventLog>();
    staticBox("Wall", {0, 0, 0}, {1, 1, 1});
    staticBox("Other volume", {0.5f, 0, 0}, {1, 1, 1}, true);
    steps(5);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TriggerTest, DestroyedOrDeactivatedObjectsLeaveWithoutExit) {
    SceneObject& volume = staticBox("Volume", {0, 0, 0}, {4, 4, 4}, true);
    auto& log = volume.addComponent<EventLog>();
    SceneObject& a = dynamicSphere("A", {-1, 0, 0});
    auto& aLog = a.addComponent<EventLog>();
    SceneObject& b = dynamicSphere("B", {1, 0, 0});
    SceneObject& c = dynamicSphere("C", {0, 1, 0});
    steps(3);
    EXPECT_EQ(log.enters, 3);
    a.setActive(false);
    scene().destroy(b);
    c.getComponent<SphereCollider>()->setEnabled(false);
    steps(5);
    EXPECT_EQ(log.exits, 0);
    EXPECT_EQ(aLog.exits, 0);
    EXPECT_EQ(world().stats().triggerPairs, 0);
    // Coming back inside is a fresh enter (a hit volume re-armed by switching it off and on).
    a.setActive(true);
    c.getComponent<SphereCollider>()->setEnabled(true);
    steps(1);
    EXPECT_EQ(log.enters, 5);
    EXPECT_EQ(aLog.enters, 2);
}

TEST_F(TriggerTest, VolumeSwitchedOffAndOnInOneFrameEntersAgain) {
    SceneObject& target = dynamicSphere("Robot", {0, 0, 0});
    auto& targetLog = target.addComponent<EventLog>();
    SceneObject& hit = staticBox("Punch", {0, 0, 0}, {1, 1, 1}, true);
    steps(2);
    EXPECT_EQ(targetLog.enters, 1);
    hit.setActive(false);
    hit.setActive(true);
    steps(1);
    EXPECT_EQ(targetLog.enters, 2);
    EXPECT_EQ(targetLog.exits, 0);
}

TEST_F(TriggerTest, HitVolumesSwitchedOnAgainTakeTheShapeOfTheirSizeAndHitAgain) {
    // A long reach and a short one on the player's body, a robot in the long one's reach
    // only. Each time a volume is switched on it takes a spare record of the world, with the
    // shape a volume of its size left there.
    SceneObject& player = scene().createObject("Player");
    player.addComponent<CapsuleCollider>();
    player.addComponent<PhysicsBody>().isKinematic = true;
    auto volume = [&](const char* name, const Vec3& size) -> SceneObject& {
        SceneObject& o = scene().createObject(name, &player);
        o.setLocalPosition({1, 0, 0});
        auto& box = o.addComponent<BoxCollider>();
        box.size = size;
        box.isTrigger = true;
        o.setActive(false);
        return o;
    };
    SceneObject& kick = volume("Kick", {1.2f, 1, 1});   // x 0.4 to 1.6
    SceneObject& jab = volume("Jab", {0.4f, 0.4f, 0.4f});  // x 0.8 to 1.2
    SceneObject& robot = dynamicSphere("Robot", {2, 0, 0});  // x 1.5 to 2.5
    auto& robotLog = robot.addComponent<EventLog>();
    steps(1);
    auto swing = [&](SceneObject& v) {
        v.setActive(true);
        steps(2);
        const auto& box = *v.getComponent<BoxCollider>();
        EXPECT_LT(Vec3::distance(box.bounds().size(), box.size), 0.05f) << v.name();
        v.setActive(false);
        steps(1);
    };
    swing(kick);
    swing(jab);
    const std::uint64_t built = world().stats().shapesBuilt;
    for (int i = 0; i < 10; ++i) {
        swing(kick);
        swing(jab);
    }
    EXPECT_EQ(robotLog.enters, 11) << "every kick reaches the robot, no jab does";
    EXPECT_EQ(robotLog.stays, 11) << "and stays there the second step it is on";
    EXPECT_EQ(robotLog.exits, 0) << "a volume switched off leaves without an exit";
    for (const Collider* c : robotLog.entered) EXPECT_EQ(&c->object(), &kick);
    EXPECT_EQ(world().stats().shapesBuilt, built);
    EXPECT_EQ(world().stats().triggerPairs, 0) << "no pair is left of a volume switched off";
    // A volume made longer while it was off gets a shape of its new size.
    jab.getComponent<BoxCollider>()->size = {1.4f, 1, 1};
    swing(jab);
    EXPECT_EQ(robotLog.enters, 12);
    EXPECT_EQ(world().stats().shapesBuilt, built + 1);
}

TEST_F(TriggerTest, EventsReachDisabledComponentsButNotInactiveObjects) {
    SceneObject& volume = staticBox("Volume", {0, 0, 0}, {2, 2, 2}, true);
    auto& log = volume.addComponent<EventLog>();
    log.setEnabled(false);
    SceneObject& ball = dynamicSphere("Ball", {0, 0, 0});
    steps(2);
    EXPECT_EQ(log.enters, 1) << "disabled components still hear trigger events";
    EXPECT_EQ(log.stays, 1);
    // A volume whose object has been switched off is out of the world altogether.
    volume.setActive(false);
    steps(2);
    EXPECT_EQ(log.stays, 1);
    (void)ball;
}

TEST_F(TriggerTest, LayerMatrixBlocksTriggersAndContacts) {
    engine().layers().setCollide(8, 9, false);
    SceneObject& volume = staticBox("Volume", {0, 0, 0}, {2, 2, 2}, true);
    volume.setLayer(8);
    auto& log = volume.addComponent<EventLog>();
    SceneObject& ghost = dynamicSphere("Ghost", {0, 0, 0});
    ghost.setLayer(9);
    dynamicSphere("Seen", {0.6f, 0, 0.6f}, 0.2f);
    auto& floor = staticBox("Floor", {0, -3, 0}, {10, 1, 10});
    floor.setLayer(8);
    ghost.getComponent<PhysicsBody>()->useGravity = true;
    steps(100);
    EXPECT_EQ(log.enters, 1);
    EXPECT_EQ(log.entered.front()->object().name(), "Seen");
    EXPECT_LT(ghost.position().y, -4.0f) << "the ghost fell through the floor of layer 8";

    // Changing the matrix at run time applies at the next step.
    engine().layers().setCollide(8, 9, true);
    SceneObject& late = dynamicSphere("Late", {0, 0, 0});
    late.setLayer(9);
    steps(2);
    EXPECT_EQ(log.enters, 2);
    engine().layers().setCollide(8, 9, false);
    steps(2);
    EXPECT_EQ(log.exits, 1) << "a pair the matrix now forbids ends";
}

TEST_F(TriggerTest, StackedStaticVolumesNeverMeetButABodyCrossesEachOfThem) {
    // A big level's checkpoints and sheets may overlap: they cost nothing between them, and a
    // body running through still enters and leaves every one once.
    constexpr int kVolumes = 60;
    std::vector<EventLog*> logs;
    for (int i = 0; i < kVolumes; ++i) {
        SceneObject& v = staticBox("Volume" + std::to_string(i),
                                   {0.01f * (i % 8), 0, 0.01f * (i / 8)}, {2, 2, 2}, true);
        logs.push_back(&v.addComponent<EventLog>());
    }
    SceneObject& runner = dynamicSphere("Runner", {-6, 0, 0}, 0.3f);
    steps(5);
    EXPECT_EQ(world().stats().triggerPairs, 0) << "static volumes never pair with each other";
    runner.getComponent<PhysicsBody>()->setVelocity({6, 0, 0});
    steps(100);  // 12 m: through all of them and out
    for (EventLog* log : logs) {
        EXPECT_EQ(log->enters, 1);
        EXPECT_EQ(log->exits, 1);
        for (Collider* other : log->entered) EXPECT_EQ(&other->object(), &runner);
    }
    EXPECT_EQ(world().stats().triggerPairs, 0);
}

TEST_F(TriggerTest, AVolumeMovedByCodeReportsToABodyAtRest) {
    // The body sleeps on the floor; only the volume moves, twice, set by game code, among a
    // level's worth of still blocks: the move is seen at the next step.
    staticBox("Floor", {0, -0.5f, 0}, {20, 1, 20});
    for (int i = 0; i < 1000; ++i)
        staticBox("Block", {100.0f + 2.0f * (i % 30), 0, 2.0f * (i / 30)}, {1, 1, 1});
    SceneObject& crate = scene().createObject("Crate");
    crate.setPosition({0, 0.5f, 0});
    crate.addComponent<BoxCollider>();
    crate.addComponent<PhysicsBody>();
    SceneObject& volume = staticBox("Alarm", {5, 0.5f, 0}, {1, 1, 1}, true);
    auto& log = volume.addComponent<EventLog>();
    steps(120);
    ASSERT_TRUE(crate.getComponent<PhysicsBody>()->isSleeping());
    volume.setPosition({0, 0.5f, 0});
    steps(1);
    EXPECT_EQ(log.enters, 1);
    steps(2);
    EXPECT_EQ(log.stays, 2);
    volume.setPosition({5, 0.5f, 0});
    steps(1);
    EXPECT_EQ(log.exits, 1);
}

TEST_F(TriggerTest, VolumesOnRestingBodiesGoOnReportingUntilOneIsMoved) {
    // Two volumes carried by kinematic bodies that do not move: their test is not repeated
    // every step, yet they stay inside each other until code moves one out.
    auto carrier = [this](const char* name, const Vec3& at) -> SceneObject& {
        SceneObject& o = staticBox(name, at, {2, 2, 2}, true);
        o.addComponent<PhysicsBody>().isKinematic = true;
        return o;
    };
    SceneObject& a = carrier("A", {0, 0, 0});
    carrier("B", {1, 0, 0});
    auto& log = a.addComponent<EventLog>();
    steps(50);
    EXPECT_EQ(log.enters, 1);
    EXPECT_EQ(log.stays, 49);
    EXPECT_EQ(log.exits, 0);
    a.setPosition({-5, 0, 0});
    steps(2);
    EXPECT_EQ(log.exits, 1);
    a.setPosition({0.5f, 0, 0});
    steps(2);
    EXPECT_EQ(log.enters, 2) << "moved back in";
}

TEST_F(TriggerTest, BodyInsideALargeVolumeLeavesItOnTime) {
    // Inside a volume the test may be skipped while the volume holds the body's whole box;
    // the exit must still come in the step the body's surface crosses the volume's.
    struct Case {
        const char* name;
        bool round;        // the volume is a sphere of radius 1, else a 4 x 1 x 1 box
        Vec3 direction;    // the ball's way out from the centre
        float exitLo, exitHi;  // distance from the centre at which the exit is reported
    };
    const float diagonal = 1.0f / std::sqrt(2.0f);
    const Case cases[] = {
        // Turned a quarter about Y: only 0.5 m of the box lies along X.
        {"turned box", false, {1, 0, 0}, 0.58f, 0.66f},
        {"sphere", true, {diagonal, diagonal, 0}, 1.08f, 1.16f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SceneObject& volume = scene().createObject("Volume");
        if (k.round) {
            auto& sphere = volume.addComponent<SphereCollider>();
            sphere.radius = 1.0f;
            sphere.isTrigger = true;
        } else {
            volume.setRotation(Quat::fromEuler(0.0f, 90.0f, 0.0f));
            auto& box = volume.addComponent<BoxCollider>();
            box.size = {4, 1, 1};
            box.isTrigger = true;
        }
        auto& log = volume.addComponent<EventLog>();
        SceneObject& ball = scene().createObject("Ball");
        ball.addComponent<SphereCollider>().radius = 0.1f;
        ball.addComponent<PhysicsBody>().isKinematic = true;
        float exitAt = -1.0f;
        int stepsInside = 0;
        for (int i = 0; i < 60 && exitAt < 0.0f; ++i) {
            const float d = 0.02f * static_cast<float>(i);
            ball.setPosition(k.direction * d);
            steps(1);
            if (log.exits > 0) exitAt = d;
            else ++stepsInside;
        }
        EXPECT_GT(exitAt, k.exitLo);
        EXPECT_LE(exitAt, k.exitHi);
        EXPECT_EQ(log.enters, 1);
        EXPECT_EQ(log.stays, stepsInside - 1) << "a stay in every step inside";
        scene().destroy(volume);
        scene().destroy(ball);
        steps(1);
    }
}


TEST_F(TriggerTest, OverlapFollowsTheShapesNotTheirBoxes) {
    // A volume at the centre and a kinematic body's collider that moves about it on the
    // diagonal: in, out to where their bounding boxes still overlap but the shapes do not,
    // and in again. Each step must report what the shapes themselves do.
    // BoxAndKnob: a box with a ball on a child object high above it, one body of two.
    // LyingCapsule: along x, turned 45 degrees about y, so that it lies across the diagonal.
    enum class Kind { Box, TurnedBox, Sphere, Capsule, LyingCapsule, BoxAndKnob };
    struct Case {
        const char* name;
        Kind volume, body;
        float in, out;  // diagonal offsets (x = z) where they overlap and where they do not
    };
    // Unit boxes and spheres of radius 0.5: a box corner meets a sphere at 0.854, a box face
    // turned 45 degrees at 0.854, a capsule of radius 0.3 at 0.712 (standing or lying across
    // the diagonal), a sphere at 0.707; a capsule meets a sphere at 0.566 and a turned box's
    // face at 0.566.
    const Case cases[] = {
        {"box and sphere", Kind::Box, Kind::Sphere, 0.80f, 0.90f},
        {"sphere and box", Kind::Sphere, Kind::Box, 0.80f, 0.90f},
        {"box and turned box", Kind::Box, Kind::TurnedBox, 0.80f, 0.90f},
        {"box and capsule", Kind::Box, Kind::Capsule, 0.68f, 0.76f},
        {"box and lying capsule", Kind::Box, Kind::LyingCapsule, 0.68f, 0.76f},
        {"sphere and capsule", Kind::Sphere, Kind::Capsule, 0.52f, 0.62f},
        {"turned box and capsule", Kind::TurnedBox, Kind::Capsule, 0.52f, 0.62f},
        {"sphere and sphere", Kind::Sphere, Kind::Sphere, 0.65f, 0.80f},
        {"turned box and a body of two", Kind::TurnedBox, Kind::BoxAndKnob, 0.80f, 0.90f},
    };
    auto addShape = [this](SceneObject& o, Kind kind, bool trigger) {
        Collider* c = nullptr;
        if (kind == Kind::BoxAndKnob) {
            SceneObject& knob = scene().createObject("Knob");
            knob.setParent(&o);
            knob.setLocalPosition({0, 3, 0});
            knob.addComponent<SphereCollider>().radius = 0.5f;
        }
        if (kind == Kind::Sphere) {
            auto& sphere = o.addComponent<SphereCollider>();
            sphere.radius = 0.5f;
            c = &sphere;
        } else if (kind == Kind::Capsule || kind == Kind::LyingCapsule) {
            auto& capsule = o.addComponent<CapsuleCollider>();
            capsule.radius = 0.3f;
            capsule.height = 2.0f;
            if (kind == Kind::LyingCapsule) {
                capsule.direction = 0;
                o.setRotation(Quat::fromEuler(0.0f, 45.0f, 0.0f));
            }
            c = &capsule;
        } else {
            if (kind == Kind::TurnedBox) o.setRotation(Quat::fromEuler(0.0f, 45.0f, 0.0f));
            c = &o.addComponent<BoxCollider>();
        }
        c->isTrigger = trigger;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SceneObject& volume = scene().createObject("Volume");
        addShape(volume, k.volume, true);
        auto& log = volume.addComponent<EventLog>();
        SceneObject& mover = scene().createObject("Mover");
        mover.setPosition({5, 0, 5});
        addShape(mover, k.body, false);
        mover.addComponent<PhysicsBody>().isKinematic = true;
        steps(1);
        const float path[] = {k.in, k.in, k.out, k.out, k.in, k.out};
        const bool inside[] = {true, true, false, false, true, false};
        for (std::size_t i = 0; i < std::size(path); ++i) {
            SCOPED_TRACE(i);
            const int before = log.enters + log.stays;
            mover.setPosition({path[i], 0, path[i]});
            steps(1);
            EXPECT_EQ(log.enters + log.stays - before, inside[i] ? 1 : 0);
        }
        EXPECT_EQ(log.enters, 2);
        EXPECT_EQ(log.exits, 2);
        for (const Collider* c : log.entered) EXPECT_EQ(c->object().name(), "Mover");
        scene().destroy(volume);
        scene().destroy(mover);
        steps(1);
    }
}

}  // namespace
}  // namespace vl::testing_physics
