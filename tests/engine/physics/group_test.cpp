// Collision groups: the colliders of one composite (a character's capsule with limb volumes
// resting inside it) never pair with each other, and still meet everything outside the group.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/physics/physics_test_util.h"

namespace vl::testing_physics {
namespace {

// A character-like composite standing at `position`:
//   <name>           the group (when grouped)
//     Core           dynamic body, capsule 2 m
//       Limb         kinematic body, trigger box inside the capsule
//         Hand       kinematic body, trigger sphere touching the limb's box
struct Composite {
    SceneObject* root = nullptr;
    SceneObject* core = nullptr;
    SceneObject* limb = nullptr;
    SceneObject* hand = nullptr;
    EventLog* coreLog = nullptr;
    EventLog* limbLog = nullptr;
    EventLog* handLog = nullptr;
    // Events between two members of the composite, as its logs recorded them.
    int events() const {
        int n = 0;
        for (const EventLog* log : {coreLog, limbLog, handLog})
            for (const std::string& line : log->lines)
                for (const SceneObject* member : {core, limb, hand})
                    if (line.ends_with(" " + member->name())) ++n;
        return n;
    }
};

class GroupTest : public PhysicsFixture {
  protected:
    Composite composite(const std::string& name, const Vec3& position, bool grouped) {
        Composite c;
        c.root = &scene().createObject(name);
        c.root->setPosition(position);
        if (grouped) c.root->addComponent<CollisionGroup>();
        c.core = &scene().createObject(name + "Core", c.root);
        c.core->setPosition(position);
        auto& body = c.core->addComponent<PhysicsBody>();
        body.useGravity = false;
        auto& capsule = c.core->addComponent<CapsuleCollider>();
        capsule.radius = 0.4f;
        capsule.height = 2.0f;
        c.limb = &scene().createObject(name + "Limb", c.core);
        c.limb->setPosition(position);
        kinematicVolume(*c.limb).addComponent<BoxCollider>().size = {0.3f, 0.6f, 0.3f};
        c.limb->getComponent<BoxCollider>()->isTrigger = true;
        c.hand = &scene().createObject(name + "Hand", c.limb);
        c.hand->setPosition(position + Vec3{0, -0.35f, 0});
        auto& sphere = kinematicVolume(*c.hand).addComponent<SphereCollider>();
        sphere.radius = 0.15f;
        sphere.isTrigger = true;
        c.coreLog = &c.core->addComponent<EventLog>();
        c.limbLog = &c.limb->addComponent<EventLog>();
        c.handLog = &c.hand->addComponent<EventLog>();
        return c;
    }

    // A weapon's hit volume outside any group: a trigger box on a body of its own.
    SceneObject& hitVolume(const Vec3& position, const Vec3& size) {
        SceneObject& o = scene().createObject("HitVolume");
        o.setPosition(position);
        auto& box = kinematicVolume(o).addComponent<BoxCollider>();
        box.size = size;
        box.isTrigger = true;
        o.addComponent<EventLog>();
        return o;
    }

    static bool entered(const EventLog& log, const SceneObject& other) {
        for (const Collider* c : log.entered)
            if (&c->object() == &other) return true;
        return false;
    }

  private:
    static SceneObject& kinematicVolume(SceneObject& o) {
        o.addComponent<PhysicsBody>().isKinematic = true;
        return o;
    }
};

TEST_F(GroupTest, MembersOfAGroupNeverMeetWhileUngroupedOnesDo) {
    struct Case {
        bool grouped;
        bool meet;
    };
    for (const Case& k : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(k.grouped ? "grouped" : "ungrouped");
        Composite c = composite(k.grouped ? "Grouped" : "Loose", {0, 1, 0}, k.grouped);
        steps(5);
        EXPECT_EQ(entered(*c.limbLog, *c.core), k.meet) << "limb volume inside the capsule";
        EXPECT_EQ(entered(*c.handLog, *c.limb), k.meet) << "two kinematic limb volumes";
        if (!k.meet) {
            EXPECT_EQ(c.events(), 0);
            // Not even the broad phase keeps a pair: nothing is tested inside the group.
            EXPECT_EQ(world().stats().broadphasePairs, 0);
        }
        scene().destroy(*c.root);
        steps(1);
    }
}

TEST_F(GroupTest, MembersMeetCollidersOfOtherGroupsAndOfNone) {
    Composite a = composite("A", {0, 1, 0}, true);
    // B stands beside A, near enough for its limb volume to reach into A's capsule; the two
    // capsules are kept apart by making A's core kinematic (no contact pushes them).
    a.core->getComponent<PhysicsBody>()->isKinematic = true;
    Composite b = composite("B", {0.5f, 1, 0}, true);
    b.core->getComponent<PhysicsBody>()->isKinematic = true;
    SceneObject& hit = hitVolume({0, 1, 0}, {1.2f, 2.4f, 1.2f});
    steps(5);
    EXPECT_TRUE(entered(*b.limbLog, *a.core)) << "a limb volume finds another group's capsule";
    EXPECT_FALSE(entered(*b.limbLog, *b.core));
    auto& hitLog = *hit.getComponent<EventLog>();
    for (const SceneObject* part : {a.core, a.limb, a.hand})
        EXPECT_TRUE(entered(hitLog, *part)) << "the hit volume misses " << part->name();

    // A's limb goes limp, a solid dynamic body like a ragdoll's, and is put into B's hand
    // volume: it still reaches the other group's limb volumes.
    auto* limbShape = a.limb->getComponent<BoxCollider>();
    limbShape->isTrigger = false;
    a.limb->getComponent<PhysicsBody>()->isKinematic = false;
    a.limb->getComponent<PhysicsBody>()->useGravity = false;
    a.limb->setPosition(b.hand->position());
    steps(2);
    EXPECT_TRUE(entered(*b.handLog, *a.limb)) << "a solid limb reaches another group's volume";
    EXPECT_FALSE(entered(*a.coreLog, *a.limb)) << "but never its own group's capsule";
}

TEST_F(GroupTest, ColliderSwitchedOffAndOnStaysInItsGroup) {
    Composite c = composite("Robot", {0, 1, 0}, true);
    SceneObject& hit = hitVolume({0, 1, 0}, {1.2f, 2.4f, 1.2f});
    steps(3);
    auto* limbShape = c.limb->getComponent<BoxCollider>();
    limbShape->setEnabled(false);
    steps(2);
    auto& hitLog = *hit.getComponent<EventLog>();
    hitLog.entered.clear();
    limbShape->setEnabled(true);
    steps(3);
    EXPECT_EQ(c.events(), 0) << "the group's members met after the switch";
    EXPECT_TRUE(entered(hitLog, *c.limb)) << "the hit volume finds the limb again";
}

TEST_F(GroupTest, GroupSwitchedOffLetsItsMembersMeetUntilSwitchedOn) {
    Composite c = composite("Robot", {0, 1, 0}, true);
    steps(3);
    auto* group = c.root->getComponent<CollisionGroup>();
    group->setEnabled(false);
    steps(3);
    EXPECT_TRUE(entered(*c.limbLog, *c.core));
    EXPECT_TRUE(entered(*c.handLog, *c.limb));
    group->setEnabled(true);
    steps(1);
    const int before = c.events();
    steps(5);
    EXPECT_EQ(c.events(), before) << "members go on meeting with their group back on";
}

TEST_F(GroupTest, ColliderMovedOutOfTheGroupMeetsItsFormerMembers) {
    Composite c = composite("Robot", {0, 1, 0}, true);
    steps(3);
    // Like a weapon dropped at death: it keeps its place and leaves the tree.
    c.hand->setParent(nullptr);
    steps(2);
    EXPECT_TRUE(entered(*c.handLog, *c.limb));
    EXPECT_TRUE(entered(*c.limbLog, *c.hand));
    // And back under the robot it is one of them again.
    c.hand->setParent(c.limb);
    steps(1);
    const int before = c.events();
    steps(5);
    EXPECT_EQ(c.events(), before);
}

}  // namespace
}  // namespace vl::testing_physics
