// Scene objects: transforms, hierarchy, finding, deferred destroy, weak references, scene loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/log.h"
#include "tests/support/engine_fixture.h"

namespace vl {
namespace {

// Absolute tolerance on each component. Turning by 90 degrees leaves tiny remainders where the
// exact answer is 0, so an exact comparison would fail.
constexpr float kTol = 1e-4f;

// Checks the components one by one with non-fatal expectations, so a failure names the component
// that is off and the test carries on to its later checks.
void expectNear(const Vec3& a, const Vec3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, kTol) << what;
    EXPECT_NEAR(a.y, b.y, kTol) << what;
    EXPECT_NEAR(a.z, b.z, kTol) << what;
}

// The log is optional and not owned. A test that sets it must keep the vector alive until the
// component is destroyed, because onDestroy writes through the pointer.
struct Marker : Component {
    VL_COMPONENT(Marker)
    std::vector<std::string>* log = nullptr;
    std::string name;
    void onDestroy() override {
        if (log) log->push_back(name);
    }
};
// Adds nothing to Marker except its own component type, which lets the tests tell a search for the
// exact type from a search that also accepts derived ones.
struct Special : Marker {
    VL_COMPONENT(Special)
};

using Objects = test::EngineFixture;

// The child's local (0, 0, 2) is scaled to (0, 0, 4), turned to (4, 0, 0) and moved to (5, 0, 0).
// Applying scale, rotation and translation in another order would give a different point.
TEST_F(Objects, ChildFollowsParentPose) {
    auto& p = scene().createObject("P");
    auto& c = scene().createObject("C", &p);
    c.setLocalPosition({0, 0, 2});
    p.setPosition({1, 0, 0});
    p.setRotation(Quat::fromEuler(0, 90, 0));
    p.setLocalScale({2, 2, 2});
    expectNear(c.position(), {5, 0, 0}, "forward 2 m, scaled by 2, turned right, moved 1 m");
    expectNear(c.forward(), {1, 0, 0}, "child faces the parent's forward");
    expectNear(c.inverseTransformPoint(c.position()), {0, 0, 0}, "own origin");
    // Runs the same chain backwards: (5, 0, 0) less (1, 0, 0) is (4, 0, 0), turned back it is (0,
    // 0, 4), and divided by the scale it is (0, 0, 2).
    expectNear(p.inverseTransformPoint(c.position()), {0, 0, 2}, "parent-local position");
}

TEST_F(Objects, ReparentKeepsOrDropsTheWorldPose) {
    auto& a = scene().createObject("A");
    a.setPosition({10, 0, 0});
    a.setRotation(Quat::fromEuler(0, 90, 0));
    auto& c = scene().createObject("C");
    c.setPosition({10, 0, 5});

    // With true the world pose stays and the local one is recomputed. The child is 5 along world z
    // from A, and A's turn puts its own x axis along world -z, hence the local (-5, 0, 0).
    c.setParent(&a, true);
    expectNear(c.position(), {10, 0, 5}, "kept");
    expectNear(c.localPosition(), {-5, 0, 0}, "expressed in the turned parent");

    c.setParent(nullptr, false);
    expectNear(c.position(), {-5, 0, 0}, "dropped: the local values become world values");

    // Versions are compared only for being different, so nothing here depends on how far one step
    // moves them. The second check matters most: no call is made on the child, yet its version has
    // to change when A moves.
    std::uint64_t before = c.poseVersion();
    c.setParent(&a, false);
    EXPECT_NE(c.poseVersion(), before);
    before = c.poseVersion();
    a.setPosition({0, 0, 0});
    EXPECT_NE(c.poseVersion(), before) << "moving a parent changes the child's world pose";
}

TEST_F(Objects, RefusesCyclesAndNonFiniteValues) {
    auto& a = scene().createObject("A");
    auto& b = scene().createObject("B", &a);
    // The capture has to exist before the refused calls, since it is read only at the end of the
    // test.
    log::Capture capture;
    a.setParent(&b);
    EXPECT_EQ(a.parent(), nullptr);
    b.setLocalPosition({1, 2, 3});
    // One bad component refuses the whole vector: y and z keep 2 and 3 as well, instead of
    // becoming 0.
    b.setLocalPosition({NAN, 0, 0});
    expectNear(b.localPosition(), {1, 2, 3}, "NaN refused");
    EXPECT_TRUE(capture.contains("cannot parent"));
}

// Marker sits on the active root and Special on an inactive child, so each search can be asked
// with and without inactive objects. The argument true includes them: one Marker without it, two
// with it.
TEST_F(Objects, FindByNamePathTagAndType) {
    auto& root = scene().createObject("Level");
    auto& spawn = scene().createObject("SpawnPoint", &root);
    spawn.setTag("Spawn");
    auto& hidden = scene().createObject("Hidden", &root);
    hidden.addComponent<Special>();
    hidden.setActive(false);
    root.addComponent<Marker>();

    EXPECT_EQ(scene().find("SpawnPoint"), &spawn);
    EXPECT_EQ(scene().find("Level/SpawnPoint"), &spawn);
    EXPECT_EQ(scene().find("Hidden"), nullptr) << "inactive objects are not found by name";
    EXPECT_EQ(root.findChild("Hidden"), &hidden) << "but a parent finds its own children";
    EXPECT_EQ(scene().findWithTag("Spawn"), &spawn);
    EXPECT_EQ(scene().findComponent<Special>(), nullptr);
    EXPECT_NE(scene().findComponent<Special>(true), nullptr);
    EXPECT_EQ(scene().findComponents<Marker>().size(), 1u);
    EXPECT_EQ(scene().findComponents<Marker>(true).size(), 2u) << "derived types count";
    // SpawnPoint has no Marker of its own, so the search has to climb to the root to find one.
    EXPECT_EQ(spawn.getComponentInParent<Marker>(), root.getComponent<Marker>());
    EXPECT_EQ(root.getComponentInChildren<Special>(), nullptr);
    EXPECT_NE(root.getComponentInChildren<Special>(true), nullptr);
}

// Destroying the parent takes the child and its component along at the end of the frame. Once
// frames(1) has run, the plain references a, child and m must not be used; only the weak
// references and the scene are asked.
TEST_F(Objects, DestroyIsDeferredAndWeakReferencesEmpty) {
    std::vector<std::string> log;
    auto& a = scene().createObject("A");
    auto& child = scene().createObject("Child", &a);
    auto& m = child.addComponent<Marker>();
    m.log = &log;
    m.name = "child";
    Ref<SceneObject> refA(a);
    Ref<Marker> refM(m);

    scene().destroy(a);
    EXPECT_TRUE(refA) << "still there until the end of the frame";
    EXPECT_TRUE(log.empty());
    frames(1);
    EXPECT_FALSE(refA);
    EXPECT_FALSE(refM);
    // Comparing the whole vector also proves that onDestroy ran exactly once, although the child
    // was destroyed through its parent.
    EXPECT_EQ(log, (std::vector<std::string>{"child"}));
    EXPECT_EQ(scene().find("Child"), nullptr);
}

TEST_F(Objects, DelayedDestroyAndComponentDestroy) {
    auto& a = scene().createObject("A");
    auto& m = a.addComponent<Marker>();
    Ref<SceneObject> refA(a);
    Ref<Marker> refM(m);
    scene().destroy(m);
    frames(1);
    EXPECT_FALSE(refM);
    EXPECT_TRUE(refA);
    EXPECT_EQ(a.getComponent<Marker>(), nullptr);

    // At 60 frames a second 3 s is 180 frames. After 179 the object must still be there, and
    // running two more leaves one frame to spare for rounding in the summed time.
    scene().destroy(a, 3.0f);
    frames(179);
    EXPECT_TRUE(refA);
    frames(2);
    EXPECT_FALSE(refA);
}

TEST_F(Objects, SceneLoadKeepsOnlySurvivorsAndWiresBeforeCreation) {
    std::vector<std::string> created;
    struct Probe : Component {
        VL_COMPONENT(Probe)
        std::vector<std::string>* log = nullptr;
        Ref<SceneObject> partner;
        // Uses log without a null check, so it relies on the scene builder having finished its
        // assignments first. Were onCreate to run inside addComponent, both log and partner would
        // still be empty.
        void onCreate() override { log->push_back(partner ? "wired" : "unwired"); }
    };
    // Scenes are numbered in the order they are added: Menu is 0 and Level is 1. The builder
    // refers to the local vector, so Menu must not be loaded after this test has returned.
    engine().addScene("Menu", [&](Scene& s) {
        auto& a = s.createObject("MenuRoot");
        auto& p = a.addComponent<Probe>();
        p.log = &created;
        p.partner = &s.createObject("Partner");
    });
    engine().addScene("Level", [](Scene& s) { s.createObject("LevelRoot"); });
    auto& music = scene().createObject("Music");
    // Marked once, the object has to survive both loads below, while Junk goes with the first.
    scene().keepAcrossLoads(music);
    scene().createObject("Junk");

    ASSERT_TRUE(engine().loadSceneNow(0));
    EXPECT_EQ(created, (std::vector<std::string>{"wired"}));
    EXPECT_NE(scene().find("Music"), nullptr);
    EXPECT_EQ(scene().find("Junk"), nullptr);
    EXPECT_EQ(scene().buildIndex(), 0);

    // The result only says that the request was accepted. The old scene stays in place until the
    // frame ends, unlike with loadSceneNow.
    EXPECT_TRUE(engine().loadScene("Level"));
    EXPECT_NE(scene().find("MenuRoot"), nullptr) << "a load happens at the end of the frame";
    frames(1);
    EXPECT_EQ(scene().find("MenuRoot"), nullptr);
    EXPECT_NE(scene().find("LevelRoot"), nullptr);
    EXPECT_NE(scene().find("Music"), nullptr);
    EXPECT_EQ(scene().buildIndex(), 1);

    log::Capture capture;
    // Only indices 0 and 1 exist here. Both calls must return false, but the text check at the end
    // is met by a message from either of them.
    EXPECT_FALSE(engine().loadScene(7));
    EXPECT_FALSE(engine().loadScene("Nowhere"));
    EXPECT_TRUE(capture.contains("not in the build list"));
}

TEST_F(Objects, TemplatesMakeNewTrees) {
    // The function builds a fresh tree on each call and returns its root, which is the object that
    // instantiate then places.
    engine().templates().add("Crate", [](Scene& s) -> SceneObject& {
        auto& root = s.createObject("Crate");
        s.createObject("Lid", &root).setLocalPosition({0, 1, 0});
        root.addComponent<Marker>();
        return root;
    });
    auto& holder = scene().createObject("Holder");
    holder.setPosition({0, 10, 0});
    // The position is a world position even with a parent: under a holder at y = 10 the crate
    // still lands at (1, 0, 0), not (1, 10, 0). The lid, 1 above its root, follows to (1, 1, 0).
    SceneObject* a = scene().instantiate("Crate", {1, 0, 0}, Quat::identity(), &holder);
    SceneObject* b = scene().instantiate("Crate");
    // Fatal on purpose, since a is dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->parent(), &holder);
    expectNear(a->position(), {1, 0, 0}, "world position given");
    expectNear(a->findChild("Lid")->position(), {1, 1, 0}, "children come along");
    log::Capture capture;
    EXPECT_EQ(scene().instantiate("Nothing"), nullptr);
    EXPECT_TRUE(capture.contains("no template named 'Nothing'"));
}

}  // namespace
}  // namespace vl
