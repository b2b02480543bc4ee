// The obstacle sensors: what counts, once per object, the delayed clear, robots that die
// inside, objects that vanish inside, and the child and latching variants.
#include <gtest/gtest.h>

#include <string>

#include "tests/movement/movement_test_util.h"

namespace vl::game::test {
namespace {

// Stands in for the robot health component: the sensor only asks whether it is enabled.
class NewBotDie : public Component {
    VL_COMPONENT(NewBotDie)
};

class SensorTest : public MovementFixture {
  protected:
    void SetUp() override {
        MovementFixture::SetUp();
        frameTime = 0.02f;
    }

    // A static trigger volume 2 m wide at the origin with a sensor.
    DetectObstruction& sensorAt(const Vec3& at = {}, const std::string& tag = {},
                                bool delay = false) {
        SceneObject& o = scene().createObject("Sensor");
        o.setPosition(at);
        auto& volume = o.addComponent<BoxCollider>();
        volume.size = {2, 2, 2};
        volume.isTrigger = true;
        auto& s = o.addComponent<DetectObstruction>();
        s.ObjectTagName = tag;
        s.ObstructionDelay = delay;
        return s;
    }
    // A floating body (no gravity) with one box collider.
    SceneObject& thing(const std::string& name, const Vec3& at, const std::string& tag = {},
                       bool trigger = false) {
        SceneObject& o = scene().createObject(name);
        o.setPosition(at);
        if (!tag.empty()) o.setTag(tag);
        auto& box = o.addComponent<BoxCollider>();
        box.size = {0.5f, 0.5f, 0.5f};
        box.isTrigger = trigger;
        o.addComponent<PhysicsBody>().useGravity = false;
        return o;
    }
    void moveTo(SceneObject& o, const Vec3& at) {
        o.setPosition(at);
        o.getComponent<PhysicsBody>()->setVelocity({});
    }
    static constexpr Vec3 kInside{0, 0, 0};
    static constexpr Vec3 kOutside{10, 0, 0};
};

TEST_F(SensorTest, AnObjectWithTwoCollidersCountsOnceAndLeavesWithTheFirstExit) {
    auto& s = sensorAt();
    SceneObject& pair = thing("Pair", kOutside);
    auto& second = pair.addComponent<SphereCollider>();
    second.radius = 0.2f;
    second.center = {0.8f, 0, 0};  // trails the box when the pair moves to -x
    frames(2);
    moveTo(pair, {-0.5f, 0, 0});  // both colliders inside
    frames(2);
    EXPECT_TRUE(s.Obstruction);
    EXPECT_FLOAT_EQ(s.count, 1.0f);
    ASSERT_EQ(s.Object.size(), 1u);
    EXPECT_EQ(s.Object[0].get(), &pair);
    moveTo(pair, {-1.6f, 0, 0});  // the box leaves, the sphere stays inside
    frames(2);
    ASSERT_TRUE(second.bounds().intersects(s.object().getComponent<BoxCollider>()->bounds()));
    EXPECT_FLOAT_EQ(s.count, 0.0f);
    EXPECT_TRUE(s.Object.empty());
    EXPECT_FALSE(s.Obstruction);
}

TEST_F(SensorTest, WhatCountsFollowsTheTagFilterAndNeverATriggerVolume) {
    struct Case {
        const char* name;
        std::string filter;
        std::string tag;
        bool trigger;
        bool counts;
    };
    const Case cases[] = {
        {"any solid object", "", "", false, true},
        {"a tagged object, no filter", "", "Wall", false, true},
        {"the filter's tag", "Wall", "Wall", false, true},
        {"another tag", "Wall", "Player", false, false},
        {"untagged under a filter", "Wall", "", false, false},
        {"a trigger volume", "", "", true, false},
        {"a trigger volume of the tag", "Wall", "Wall", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& s = sensorAt({}, c.filter);
        SceneObject& o = thing("Thing", kOutside, c.tag, c.trigger);
        frames(1);
        moveTo(o, kInside);
        frames(3);
        EXPECT_EQ(s.Obstruction, c.counts);
        EXPECT_EQ(s.count, c.counts ? 1.0f : 0.0f);
        scene().destroy(s.object());
        scene().destroy(o);
        frames(1);
    }
}

TEST_F(SensorTest, TheDelayKeepsTheAnswerForHalfASecondWithoutRescheduling) {
    auto& s = sensorAt({}, {}, true);
    SceneObject& o = thing("Thing", kInside);
    frames(3);
    ASSERT_TRUE(s.Obstruction);

    moveTo(o, kOutside);  // empty from about t0
    frames(2);
    ASSERT_FLOAT_EQ(s.count, 0.0f);
    EXPECT_TRUE(s.Obstruction) << "held by the delay";
    frames(8);  // 0.2 s in: refill and empty again
    moveTo(o, kInside);
    frames(2);
    EXPECT_FLOAT_EQ(s.count, 1.0f);
    moveTo(o, kOutside);
    frames(3);
    EXPECT_TRUE(s.Obstruction);
    // The refill does not push the first clear back: it still comes 0.5 s after the first
    // emptying.
    frames(9);  // 0.46 s after the first emptying was seen
    EXPECT_TRUE(s.Obstruction);
    frames(4);  // 0.54 s
    EXPECT_FALSE(s.Obstruction);
}

TEST_F(SensorTest, EmptyingTwiceBeforeAFrameSeesItDoesNotReschedule) {
    auto& s = sensorAt({}, {}, true);
    SceneObject& o = thing("Thing", kInside);
    frames(3);
    ASSERT_TRUE(s.Obstruction);
    moveTo(o, kOutside);
    frames(2);  // empty: the clear is scheduled and the latch set
    ASSERT_TRUE(s.once);
    s.AddObject(o);  // refilled and emptied between two frames: the latch stays set
    s.RemoveObject(o);
    frames(22);  // 0.46 s after the first clear was scheduled
    EXPECT_TRUE(s.Obstruction);
    frames(4);
    EXPECT_FALSE(s.Obstruction) << "cleared by the first and only delayed call";
    EXPECT_TRUE(s.once);
}

TEST_F(SensorTest, WithoutTheDelayTheAnswerClearsAtOnce) {
    auto& s = sensorAt();
    SceneObject& o = thing("Thing", kInside);
    frames(3);
    ASSERT_TRUE(s.Obstruction);
    moveTo(o, kOutside);
    frames(2);
    EXPECT_FALSE(s.Obstruction);
}

TEST_F(SensorTest, DeadRobotsLeaveTheListsWithinTwoFrames) {
    auto& s = sensorAt({}, "enemy");
    SceneObject& a = thing("RobotA", {-0.5f, 0, 0}, "enemy");
    SceneObject& b = thing("RobotB", {0.5f, 0, 0}, "enemy");
    SceneObject& c = thing("RobotC", {0, 0.6f, 0}, "enemy");
    auto& healthA = a.addComponent<NewBotDie>();
    auto& healthB = b.addComponent<NewBotDie>();
    c.addComponent<NewBotDie>();
    frames(3);
    ASSERT_TRUE(s.DetectEnemies);
    ASSERT_FLOAT_EQ(s.count, 3.0f);
    ASSERT_EQ(s.ObjectNewBotDie.size(), 3u);
    EXPECT_EQ(s.ObjectNewBotDie[0].get(), s.Object[0]->getComponent<NewBotDie>());

    ASSERT_EQ(s.Object[0].get(), &a);
    ASSERT_EQ(s.Object[1].get(), &b);

    // Two robots next to each other in the list die inside the volume: no leave event.
    healthA.setEnabled(false);
    healthB.setEnabled(false);
    frames(1);
    EXPECT_FLOAT_EQ(s.count, 2.0f) << "one of them is dropped in the first frame";
    frames(1);
    EXPECT_FLOAT_EQ(s.count, 1.0f) << "the other one in the next";
    ASSERT_EQ(s.Object.size(), 1u);
    EXPECT_EQ(s.Object[0].get(), &c);
    EXPECT_EQ(s.ObjectNewBotDie.size(), 1u);
    EXPECT_TRUE(s.Obstruction);
}

TEST_F(SensorTest, ObjectsDestroyedOrDeactivatedInsideAreDropped) {
    auto& s = sensorAt();
    SceneObject& gone = thing("Gone", {-0.5f, 0, 0});
    SceneObject& off = thing("Off", {0.5f, 0, 0});
    frames(3);
    ASSERT_FLOAT_EQ(s.count, 2.0f);
    scene().destroy(gone);
    off.setActive(false);
    frames(2);
    EXPECT_FLOAT_EQ(s.count, 0.0f);
    EXPECT_FALSE(s.Obstruction);
    off.setActive(true);
    frames(3);
    EXPECT_FLOAT_EQ(s.count, 1.0f) << "back inside: it enters again";
}

TEST_F(SensorTest, AChildVolumeFeedsItsParentsAnswer) {
    auto& parent = sensorAt({0, 0, 0}, {}, true);  // the delay lets the child's answer hold
    SceneObject& childObject = scene().createObject("Child", &parent.object());
    childObject.setLocalPosition({0, 0, 5});
    auto& volume = childObject.addComponent<BoxCollider>();
    volume.size = {2, 2, 2};
    volume.isTrigger = true;
    auto& child = childObject.addComponent<DetectObsChild>();
    SceneObject& robot = thing("Robot", {0, 0, 20}, "enemy");
    SceneObject& crate = thing("Crate", {0, 0, 20});
    frames(2);
    EXPECT_EQ(child.parent.get(), &parent);

    moveTo(robot, {0, 0, 5});
    frames(3);
    EXPECT_FALSE(parent.Obstruction) << "robots do not feed a child volume";
    moveTo(robot, {0, 0, 20});
    moveTo(crate, {0, 0, 5});
    frames(2);
    EXPECT_TRUE(parent.Obstruction);
    EXPECT_FLOAT_EQ(parent.count, 0.0f) << "the child lists nothing";
    moveTo(crate, {0, 0, 20});
    frames(1);
    EXPECT_FALSE(parent.Obstruction) << "leaving the child clears the parent";

    // Any leave clears it, without a filter.
    moveTo(robot, {0, 0, 5});
    frames(2);
    parent.Obstruction = true;
    moveTo(robot, {0, 0, 20});
    frames(1);
    EXPECT_FALSE(parent.Obstruction);
}

TEST_F(SensorTest, TheLatchingSensorKeepsItsAnswer) {
    SceneObject& o = scene().createObject("Latch");
    auto& volume = o.addComponent<BoxCollider>();
    volume.size = {2, 2, 2};
    volume.isTrigger = true;
    auto& latch = o.addComponent<DetectObstructionOnce>();
    latch.ObjectTagName = "Wall";
    SceneObject& other = thing("Other", kOutside);
    SceneObject& wall = thing("Wall", kOutside, "Wall");
    frames(1);
    moveTo(other, kInside);
    frames(3);
    EXPECT_FALSE(latch.Obstruction);
    moveTo(other, kOutside);
    moveTo(wall, kInside);
    frames(3);
    EXPECT_TRUE(latch.Obstruction);
    EXPECT_EQ(&latch.ObjectCollider->object(), &wall);
    moveTo(wall, kOutside);
    frames(3);
    EXPECT_TRUE(latch.Obstruction) << "it never clears itself";
}

}  // namespace
}  // namespace vl::game::test
