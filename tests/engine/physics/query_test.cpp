// Queries: ray casts with layer masks and the trigger choice, line casts, sphere casts and
// overlap tests; collider bounds and closest points.
#include <gtest/gtest.h>

#include "tests/engine/physics/physics_test_util.h"

namespace vl::testing_physics {
namespace {

// Checks the physics world's spatial queries against a fixed row of colliders along +X, rebuilt
// before each test. The tests query the world directly, and all but the bounds test do so without
// running a frame, so colliders must be visible to queries as soon as they are created. Expected
// distances come from the row's positions and sizes: a unit box centred at 4 is met at 3.5. Moving
// or resizing anything in the row therefore changes the numbers in several tests.
class QueryTest : public PhysicsFixture {
  protected:
    void SetUp() override {
        PhysicsFixture::SetUp();
        // Along +X: a trigger at 2, a box on layer 8 at 4, a box on layer 0 at 6, and a
        // sphere body at 8.
        staticBox("Trigger", {2, 0, 0}, {1, 1, 1}, true);
        staticBox("Layer8", {4, 0, 0}, {1, 1, 1}).setLayer(8);
        staticBox("Wall", {6, 0, 0}, {1, 1, 1});
        dynamicSphere("Ball", {8, 0, 0}, 0.5f);
    }
};

struct RayCase {
    std::uint32_t mask;
    QueryTriggers triggers;
    const char* expected;  // nullptr: no hit
    // Distance to the near face, e.g. 6 - 0.5 = 5.5 for Wall; not read when no hit is expected.
    float distance;
};

TEST_F(QueryTest, RaycastHonoursMaskAndTriggerChoice) {
    const RayCase cases[] = {
        {kAllLayers, QueryTriggers::Ignore, "Layer8", 3.5f},
        {kAllLayers, QueryTriggers::Collide, "Trigger", 1.5f},
        {kAllLayers & ~(1u << 8), QueryTriggers::Ignore, "Wall", 5.5f},
        {1u << 8, QueryTriggers::Collide, "Layer8", 3.5f},
        {1u << 3, QueryTriggers::Collide, nullptr, 0.0f},
    };
    for (const RayCase& c : cases) {
        // The direction has length 2 on purpose: the expected distances are in world units, so the
        // query must normalise it, or Layer8 would come out at 1.75 instead of 3.5. The ray starts
        // at x = 0, which is why the hit point's x can be compared with the same number.
        auto hit = world().raycast({0, 0, 0}, {2, 0, 0}, 100.0f, c.mask, c.triggers);
        if (!c.expected) {
            EXPECT_FALSE(hit.has_value());
            continue;
        }
        ASSERT_TRUE(hit.has_value()) << c.expected;
        EXPECT_EQ(hit->object->name(), c.expected);
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
        EXPECT_NEAR(hit->point.x, c.distance, 1e-3f);
        EXPECT_NEAR(hit->normal.x, -1.0f, 1e-4f);
        EXPECT_EQ(hit->collider->object().name(), c.expected);
    }
    // Trigger is also on layer 0 and lies nearer, so getting Wall here shows that the default
    // trigger choice skips triggers. Wall carries no PhysicsBody, hence the null body.
    auto ball = world().raycast({0, 0, 0}, {1, 0, 0}, 100.0f, 1u << 0);
    ASSERT_TRUE(ball.has_value());
    EXPECT_EQ(ball->object->name(), "Wall");
    EXPECT_EQ(ball->body, nullptr);
    auto body = world().raycast({10, 0, 0}, {-1, 0, 0});
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->object->name(), "Ball");
    EXPECT_EQ(body->body, body->object->getComponent<PhysicsBody>());
    // The nearest face in the row is the trigger's at 1.5, beyond the length of 1.
    EXPECT_FALSE(world().raycast({0, 0, 0}, {1, 0, 0}, 1.0f).has_value()) << "too short";
}

TEST_F(QueryTest, RayStartingInsideAColliderDoesNotHitIt) {
    // Starts at the centre of Wall, so the next collider along +X is the answer.
    auto hit = world().raycast({6, 0, 0}, {1, 0, 0});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object->name(), "Ball");
    auto back = world().raycast({8, 0, 0}, {-1, 0, 0});
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->object->name(), "Wall");
}

TEST_F(QueryTest, RaycastAllListsEachColliderOnceNearestFirst) {
    std::vector<RaycastHit> hits;
    EXPECT_EQ(
        world().raycastAll({0, 0, 0}, {1, 0, 0}, 100.0f, hits, kAllLayers, QueryTriggers::Collide),
        4);
    std::vector<std::string> names;
    for (const RaycastHit& h : hits) names.push_back(h.object->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Trigger", "Layer8", "Wall", "Ball"}));
    // A length of 5 reaches Layer8 at 3.5 but not Wall at 5.5, and the trigger is skipped by
    // default.
    EXPECT_EQ(world().raycastAll({0, 0, 0}, {1, 0, 0}, 5.0f).size(), 1u);
    // Reusing the vector does not grow it.
    const auto capacity = hits.capacity();
    world().raycastAll({0, 0, 0}, {1, 0, 0}, 100.0f, hits);
    // The vector still held four hits before this call; three now means that the call replaces the
    // contents, as appending would give seven.
    EXPECT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits.capacity(), capacity);
}

TEST_F(QueryTest, LinecastAndSphereCast) {
    auto line = world().linecast({0, 0, 0}, {3.4f, 0, 0});
    EXPECT_FALSE(line.has_value()) << "ends before the layer 8 box";
    line = world().linecast({0, 0, 0}, {3.6f, 0, 0});
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->object->name(), "Layer8");

    // A sphere passing beside the boxes hits them with its side.
    auto sweep = world().sphereCast({0, 0.9f, 0}, 0.5f, {1, 0, 0}, 100.0f);
    ASSERT_TRUE(sweep.has_value());
    EXPECT_EQ(sweep->object->name(), "Layer8");
    // The sphere's centre passes 0.4 above the box's top edge, so with radius 0.5 they touch when
    // it is sqrt(0.25 - 0.16) = 0.3 short of the face: 3.5 - 0.3 = 3.2.
    EXPECT_GT(sweep->distance, 3.0f);
    EXPECT_LT(sweep->distance, 3.5f);
    EXPECT_NEAR(sweep->point.y, 0.5f, 0.05f);
    // A plain ray at the same height misses, since everything in the row ends at y = 0.5.
    EXPECT_FALSE(world().raycast({0, 0.9f, 0}, {1, 0, 0}).has_value());
    // Colliders that the sphere overlaps at its start are not hit.
    auto fromInside = world().sphereCast({4, 0.6f, 0}, 0.5f, {1, 0, 0}, 100.0f);
    ASSERT_TRUE(fromInside.has_value());
    EXPECT_EQ(fromInside->object->name(), "Wall");
}

TEST_F(QueryTest, OverlapSphereAndBox) {
    std::vector<Collider*> found;
    // The sphere spans x from 1.8 to 4.2, reaching into both Trigger (up to 2.5) and Layer8 (from
    // 3.5).
    EXPECT_EQ(world().overlapSphere({3, 0, 0}, 1.2f, kAllLayers, QueryTriggers::Ignore, found), 1);
    EXPECT_EQ(found[0]->object().name(), "Layer8");
    EXPECT_EQ(world().overlapSphere({3, 0, 0}, 1.2f, kAllLayers, QueryTriggers::Collide, found), 2);
    EXPECT_EQ(found[0]->object().name(), "Trigger") << "registration order";
    // Spans 2.6 to 3.4, which falls in the gap between the two.
    EXPECT_EQ(world().overlapSphere({3, 0, 0}, 0.4f, kAllLayers, QueryTriggers::Collide, found), 0);
    EXPECT_EQ(world().overlapSphere({6, 0, 0}, 0.1f, kAllLayers, QueryTriggers::Ignore, found), 1)
        << "inside counts";
    // Wall ends at 6.5 and Ball begins at 7.5, so the box must reach at least 0.5 to either side
    // of 7 to find both.
    EXPECT_EQ(world().overlapBox({7, 0, 0}, {1.2f, 0.2f, 0.2f}, Quat::identity(), kAllLayers,
                                 QueryTriggers::Ignore, found),
              2);
    // Turned by 90 degrees the long box points along Z and touches nothing.
    EXPECT_EQ(world().overlapBox({7, 0, 0}, {1.2f, 0.2f, 0.2f}, Quat::fromEuler(0, 90, 0),
                                 kAllLayers, QueryTriggers::Ignore, found),
              0);
}

TEST_F(QueryTest, BoundsAndClosestPoint) {
    SceneObject& turned = staticBox("Turned", {0, 5, 0}, {2, 1, 1});
    turned.setRotation(Quat::fromEuler(0, 90, 0));
    // Scale acts along the box's own axes: its length becomes 2 x 2 = 4, which the quarter turn
    // lays along Z, giving half extents of 0.5, 0.5 and 2.
    turned.setLocalScale({2, 1, 1});
    auto& box = *turned.getComponent<BoxCollider>();
    steps(1);
    const Bounds b = box.bounds();
    EXPECT_NEAR(b.extents().x, 0.5f, 1e-3f);
    EXPECT_NEAR(b.extents().z, 2.0f, 1e-3f);
    EXPECT_NEAR(b.extents().y, 0.5f, 1e-3f);
    EXPECT_NEAR(Vec3::distance(box.closestPoint({0, 5, 10}), {0, 5, 2}), 0.0f, 1e-4f);
    EXPECT_EQ(box.closestPoint({0.1f, 5, 0.3f}), (Vec3{0.1f, 5, 0.3f})) << "inside";

    SceneObject& pill = scene().createObject("Pill");
    auto& cap = pill.addComponent<CapsuleCollider>();
    cap.direction = 0;
    cap.height = 4.0f;
    cap.radius = 0.5f;
    // Moved after the collider was set up and with no step before the queries below, which must
    // still use the new position.
    pill.setPosition({0, -5, 0});
    // Height includes the round ends: 4 along X puts the tips at x = -2 and 2.
    EXPECT_NEAR(Vec3::distance(cap.closestPoint({10, -5, 0}), {2, -5, 0}), 0.0f, 1e-4f);
    // x = 1 lies over the straight part, which runs to 1.5, so the nearest point is straight
    // below, one radius above the axis.
    EXPECT_NEAR(Vec3::distance(cap.closestPoint({1, -3, 0}), {1, -4.5f, 0}), 0.0f, 1e-4f);
    EXPECT_NEAR(cap.bounds().extents().x, 2.0f, 1e-3f);

    SceneObject& hull = scene().createObject("Hull");
    hull.setPosition({0, 10, 0});
    auto& mesh = hull.addComponent<MeshCollider>();
    mesh.convex = true;
    ASSERT_TRUE(mesh.setMesh({{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, 1, 1}},
                             {0, 1, 2, 0, 1, 3}));
    // In the hull's own space the nearest point is (0, 0, -1), the middle of the edge between
    // vertices 1 and 2.
    const Vec3 onHull = mesh.closestPoint({0, 10, -5});
    EXPECT_NEAR(onHull.z, -1.0f, 0.02f);

    auto& off = scene().createObject("Off").addComponent<SphereCollider>();
    off.setEnabled(false);
    // A disabled collider reports empty bounds and hands the queried point back unchanged.
    EXPECT_EQ(off.bounds().extents(), Vec3{});
    EXPECT_EQ(off.closestPoint({3, 3, 3}), (Vec3{3, 3, 3}));
}

TEST_F(QueryTest, ConcaveMeshIsHitOnItsFrontOnly) {
    SceneObject& ground = scene().createObject("Ground");
    ground.setPosition({0, -10, 0});
    auto& mesh = ground.addComponent<MeshCollider>();
    // Two triangles of a 20 m square facing up: (b - a) x (c - a) points along +Y.
    ASSERT_TRUE(
        mesh.setMesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 2, 1, 0, 3, 2}));
    auto down = world().raycast({0, -5, 0}, {0, -1, 0});
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(down->object->name(), "Ground");
    EXPECT_NEAR(down->point.y, -10.0f, 1e-4f);
    EXPECT_NEAR(down->normal.y, 1.0f, 1e-4f);
    // The upward ray crosses the square after 5 of its 10 units, so only the facing of the
    // triangles can make it miss.
    EXPECT_FALSE(world().raycast({0, -15, 0}, {0, 1, 0}, 10.0f).has_value());

    log::Capture capture;
    EXPECT_FALSE(mesh.setMesh({{0, 0, 0}}, {0, 0, 1}));
    EXPECT_TRUE(capture.contains("past the 1 vertices"));
    // Both indices are in range here; the call is refused because two indices do not form a whole
    // triangle.
    EXPECT_FALSE(mesh.setMesh({{0, 0, 0}}, {0, 0}));
    EXPECT_TRUE(world().raycast({0, -5, 0}, {0, -1, 0}).has_value()) << "the old mesh stays";
}

TEST_F(QueryTest, BadQueryInputIsRefused) {
    log::Capture capture;
    EXPECT_FALSE(world().raycast({NAN, 0, 0}, {1, 0, 0}).has_value());
    EXPECT_FALSE(world().raycast({0, 0, 0}, {0, 0, 0}).has_value());
    EXPECT_FALSE(world().sphereCast({0, 0, 0}, -1.0f, {1, 0, 0}).has_value());
    // Starts with an entry so that the empty check below proves a refused query still clears the
    // caller's vector.
    std::vector<Collider*> found{nullptr};
    EXPECT_EQ(world().overlapSphere({0, 0, 0}, NAN, kAllLayers, QueryTriggers::Ignore, found), 0);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(capture.contains("non-finite"));
}

}  // namespace
}  // namespace vl::testing_physics
