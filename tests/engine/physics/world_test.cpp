// The physics world as a whole: the same inputs give the same results, and components without
// a world say so.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/physics/physics_test_util.h"

namespace vl::testing_physics {
namespace {

// Runs small scenes through the engine and judges the physics world from outside, by object
// positions, logged events and the counts in stats(). One scene is simulated twice from scratch
// and the results compared; the others cover components with no world, an object destroyed at once
// and a scene loaded over itself. Each test has its own temp folder, and the world system is added
// before the objects that should join it.
struct RunResult {
    std::vector<Vec3> positions;
    std::vector<std::string> events;
};

// A pile of boxes and balls thrown into a trigger volume on a floor.
RunResult runPile(const std::filesystem::path& folder) {
    Engine engine(EngineOptions{folder, true});
    engine.addSystem<PhysicsWorld>();
    Scene& scene = engine.scene();
    SceneObject& floor = scene.createObject("Floor");
    floor.setPosition({0, -0.5f, 0});
    floor.addComponent<BoxCollider>().size = {20, 1, 20};
    SceneObject& volume = scene.createObject("Volume");
    volume.setPosition({0, 1, 0});
    auto& box = volume.addComponent<BoxCollider>();
    box.size = {3, 2, 3};
    box.isTrigger = true;
    auto& log = volume.addComponent<EventLog>();
    std::vector<SceneObject*> items;
    for (int i = 0; i < 12; ++i) {
        SceneObject& o = scene.createObject("Item" + std::to_string(i));
        // Three columns 0.4 apart in x, each item 0.6 higher than the one before. Item 0 starts at
        // (-0.4, 2.0, 0) and item 11 at (0.4, 8.6, 0.3). The spacing is less than a ball's 0.6
        // diameter, so neighbours get in each other's way.
        o.setPosition({(i % 3) * 0.4f - 0.4f, 2.0f + i * 0.6f, (i % 2) * 0.3f});
        o.setRotation(Quat::fromEuler(i * 7.0f, i * 13.0f, 0));
        if (i % 2)
            o.addComponent<SphereCollider>().radius = 0.3f;
        else
            o.addComponent<BoxCollider>().size = {0.5f, 0.4f, 0.6f};
        o.addComponent<PhysicsBody>().mass = 1.0f + i * 0.1f;
        items.push_back(&o);
    }
    // A frame of 1/60 s is shorter than this step, so frames and steps do not line up one to one.
    // The 200 frames cover about 3.3 s.
    engine.time().setFixedDeltaTime(0.02f);
    for (int f = 0; f < 200; ++f) engine.runFrame(1.0f / 60.0f);
    RunResult r;
    for (SceneObject* o : items) r.positions.push_back(o->position());
    // Copied out because the log belongs to the scene, which ends with the engine on return.
    r.events = log.lines;
    return r;
}

TEST(PhysicsWorldTest, SameInputsGiveTheSameStepsAndEvents) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "vl_physics_determinism";
    std::filesystem::create_directories(folder);
    const RunResult a = runPile(folder);
    const RunResult b = runPile(folder);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.events, b.events);
    // Two empty logs would also be equal, so the comparison above needs at least one event to mean
    // anything.
    EXPECT_FALSE(a.events.empty());
    for (const Vec3& p : a.positions) EXPECT_GT(p.y, 0.0f);
    std::filesystem::remove_all(folder);
}

TEST(PhysicsWorldTest, ComponentsWithoutAWorldSaySo) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "vl_physics_noworld";
    std::filesystem::create_directories(folder);
    {
        Engine engine(EngineOptions{folder, true});
        // Has to exist before the first component is added: the message is expected before any
        // frame has run.
        log::Capture capture;
        SceneObject& o = engine.scene().createObject("Lonely");
        o.addComponent<BoxCollider>();
        auto& body = o.addComponent<PhysicsBody>();
        EXPECT_TRUE(capture.contains("has no physics world"));
        EXPECT_FALSE(body.inWorld());
        body.setVelocity({1, 0, 0});
        EXPECT_EQ(body.velocity(), (Vec3{1, 0, 0}));
        engine.runFrame(0.02f);
    }
    std::filesystem::remove_all(folder);
}

TEST(PhysicsWorldTest, WorldGoingFirstLeavesComponentsSafe) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "vl_physics_order";
    std::filesystem::create_directories(folder);
    Engine engine(EngineOptions{folder, true});
    auto& world = engine.addSystem<PhysicsWorld>();
    SceneObject& o = engine.scene().createObject("Crate");
    auto& box = o.addComponent<BoxCollider>();
    auto& body = o.addComponent<PhysicsBody>();
    engine.runFrame(0.02f);
    EXPECT_EQ(world.stats().bodies, 1);
    EXPECT_EQ(world.stats().colliders, 1);
    // No frame runs between this call and the checks, so both counts must drop within the call
    // itself.
    engine.scene().destroyImmediate(o);
    EXPECT_EQ(world.stats().bodies, 0);
    EXPECT_EQ(world.stats().colliders, 0);
    (void)box;
    (void)body;
    std::filesystem::remove_all(folder);
}

// Kept outside the component because a scene load replaces the instances, while the count must
// span both loads.
int exitsSeen = 0;

class ExitCounter : public Component {
    VL_COMPONENT(ExitCounter)
  public:
    void onTriggerExit(Collider&) override { ++exitsSeen; }
};

TEST(PhysicsWorldTest, SceneLoadDropsPairsWithoutEvents) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "vl_physics_load";
    std::filesystem::create_directories(folder);
    Engine engine(EngineOptions{folder, true});
    auto& world = engine.addSystem<PhysicsWorld>();
    exitsSeen = 0;
    // Neither object is moved from its starting position, so the ball begins inside the volume,
    // and with gravity off it stays there as one lasting trigger pair.
    auto build = [](Scene& s) {
        SceneObject& volume = s.createObject("Volume");
        auto& box = volume.addComponent<BoxCollider>();
        box.size = {4, 4, 4};
        box.isTrigger = true;
        volume.addComponent<ExitCounter>();
        SceneObject& ball = s.createObject("Ball");
        ball.addComponent<SphereCollider>();
        ball.addComponent<PhysicsBody>().useGravity = false;
    };
    engine.addScene("Level", build);
    ASSERT_TRUE(engine.loadSceneNow(0));
    for (int i = 0; i < 3; ++i) engine.runFrame(0.02f);
    EXPECT_EQ(world.stats().triggerPairs, 1);
    // The first ball is still inside its volume when both are replaced. The frames that follow
    // give a late exit event time to show up, and counts of 1 rather than 2 show that the old body
    // and pair are gone.
    ASSERT_TRUE(engine.loadSceneNow(0));
    for (int i = 0; i < 3; ++i) engine.runFrame(0.02f);
    EXPECT_EQ(exitsSeen, 0);
    EXPECT_EQ(world.stats().bodies, 1);
    EXPECT_EQ(world.stats().triggerPairs, 1);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vl::testing_physics
