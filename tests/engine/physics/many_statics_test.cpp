// Static colliders brought in together (a level's geometry): few go into the broadphase one by
// one, many as one tree; either way rays find each of them, and they pair with bodies that were
// there before them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/physics/physics_test_util.h"

namespace vl::testing_physics {
namespace {

class ManyStaticsTest : public PhysicsFixture, public ::testing::WithParamInterface<int> {
  protected:
    // A square of side x side boxes of 1 m, 2 m apart, on the ground plane; names are "Box i".
    std::vector<SceneObject*> grid(int side) {
        std::vector<SceneObject*> boxes;
        for (int i = 0; i < side * side; ++i)
            boxes.push_back(&staticBox("Box " + std::to_string(i),
                                       {2.0f * static_cast<float>(i % side), 0.0f,
                                        2.0f * static_cast<float>(i / side)},
                                       {1, 1, 1}));
        return boxes;
    }
    // The name of what a ray straight down onto p hits first, "" for nothing.
    std::string below(const Vec3& p) {
        auto hit = world().raycast({p.x, 10.0f, p.z}, {0, -1, 0}, 20.0f);
        return hit ? hit->object->name() : std::string();
    }
};

// Grid sides: a few boxes, and more than go into the broadphase one by one.
INSTANTIATE_TEST_SUITE_P(Sizes, ManyStaticsTest, ::testing::Values(3, 30));

TEST_P(ManyStaticsTest, RaysFindEveryBoxAndNothingBetween) {
    const int side = GetParam();
    std::vector<SceneObject*> boxes = grid(side);
    steps(1);
    for (SceneObject* b : boxes) {
        const Vec3 p = b->position();
        ASSERT_EQ(below(p), b->name());
        auto hit = world().raycast({p.x, 10.0f, p.z}, {0, -1, 0}, 20.0f);
        EXPECT_NEAR(hit->distance, 9.5f, 1e-3f) << b->name();
        EXPECT_EQ(below({p.x + 1.0f, 0, p.z}), "") << "between " << b->name();
    }
    // Removed and moved boxes are found where they are now.
    const Vec3 gone = boxes[1]->position();
    scene().destroy(*boxes[1]);
    const Vec3 from = boxes[0]->position();
    boxes[0]->setPosition({from.x + 1.0f, 0, from.z});
    steps(1);
    EXPECT_EQ(below(gone), "");
    EXPECT_EQ(below(from), "");
    EXPECT_EQ(below({from.x + 1.0f, 0, from.z}), boxes[0]->name());
}

TEST_P(ManyStaticsTest, BoxesPairWithABodyThatWasThereBefore) {
    // A ball held in the air by the game for a few steps; then the grid arrives with a
    // trigger volume round the ball and a floor under it, and the ball is let go.
    SceneObject& ball = dynamicSphere("Ball", {-10, 3, -10}, 0.5f);
    ball.getComponent<PhysicsBody>()->useGravity = true;
    ball.getComponent<PhysicsBody>()->isKinematic = true;
    steps(5);
    grid(GetParam());
    SceneObject& volume = staticBox("Volume", {-10, 3, -10}, {2, 2, 2}, true);
    auto& log = volume.addComponent<EventLog>();
    staticBox("Floor", {-10, 0, -10}, {4, 1, 4});
    steps(2);
    EXPECT_EQ(log.enters, 1);
    ball.getComponent<PhysicsBody>()->isKinematic = false;
    steps(100);
    // Fell onto the floor's top at y = 0.5 and stayed there.
    EXPECT_NEAR(ball.position().y, 1.0f, 0.05f);
    EXPECT_EQ(log.exits, 1);
}

}  // namespace
}  // namespace vl::testing_physics
