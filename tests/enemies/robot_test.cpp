/*
 * Runs live robots in the fixture's scene and checks damage, reactions, stopped time, death,
 * ragdolls and placement from level text. A test creates robots, lets frames or seconds pass so
 * that they are set up, calls a method or sets a field on NewBotDie, then advances time again
 * before reading the outcome. That second wait matters because some effects show inside the call,
 * such as lost health, while others, such as death, need an update. The robots of a test share one
 * scene, the manager's enemiesleft counter and the timemanager that stops and resumes time. Two
 * parameterised suites reuse the fixture for level-file rows and for marked and unmarked ragdolls.
 */
#include <cmath>

#include "enemies_test_util.h"
#include "engine/core/scene.h"
#include "engine/render/mesh_renderer.h"
#include "level/level_builder.h"
#include "level/level_data.h"
#include "scenes/robot_template.h"

namespace vl::game::test {
namespace {

// One NaN or infinite component fails the whole vector, which is how the ragdoll test notices a
// simulation that has blown up.
bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST_F(RobotFixture, TemplateIsTaggedAndLayeredForTheSensorsAndHitVolumes) {
    NewBotDie& r = robot();
    frames(1);
    EXPECT_TRUE(r.object().compareTag("enemy"));
    EXPECT_NE(r.object().getComponent<CapsuleCollider>(), nullptr);
    const int layer = engine().layers().layerFromName("RagdollCollider");
    // Stop on a negative layer number, since comparing the limbs' layers with it further down
    // would prove nothing.
    ASSERT_GE(layer, 0);
    // An empty list would let the loop below pass without looking at a single limb.
    ASSERT_FALSE(r.disableKinematic.empty());
    for (const Ref<PhysicsBody>& limb : r.disableKinematic) {
        ASSERT_TRUE(limb);
        EXPECT_TRUE(limb->isKinematic) << limb->object().path();
    }
    // The count backs up the checks inside the loop: if the tag found no objects, those checks
    // would never run, but the total would miss 7.
    int limbs = 0;
    for (SceneObject* o : scene().findAllWithTag("RagdollColliders")) {
        ++limbs;
        EXPECT_EQ(o->layer(), layer) << o->path();
        EXPECT_NE(o->getComponent<RagdollCollider>(), nullptr) << o->path();
    }
    EXPECT_EQ(limbs, 7);
    EXPECT_TRUE(r.anim && r.health_slider && r.botCanvas && r.timebody && r.rb);
    EXPECT_EQ(state(r), "Idle");
}

TEST_F(RobotFixture, EachRobotCountsItselfBeforeItsFirstFrame) {
    robot(-2);
    robot(2);
    // A single frame is enough for the counter to hold both robots, so neither waits for a later
    // update to add itself.
    frames(1);
    EXPECT_FLOAT_EQ(manager->enemiesleft, 2.0f);
}

TEST_F(RobotFixture, DamagePlaysTheReactionAndRaisesHealthDecreasedBriefly) {
    NewBotDie& r = robot();
    frames(2);
    r.GetDamage(30.0f, "PunchedLeft");
    // 100 - 30 = 70. Health and both flags change inside the call; the animation state is read
    // only after a frame has run.
    EXPECT_FLOAT_EQ(r.Robot_health, 70.0f);
    EXPECT_TRUE(r.isHit);
    EXPECT_TRUE(r.HealthDecreased);
    frames(1);
    EXPECT_EQ(state(r), "PunchedLeft");
    EXPECT_TRUE(r.isHit);
    // The slider shows health as a fraction of the full 100, so 70 reads as 0.7.
    EXPECT_NEAR(r.health_slider->value(), 0.7f, 1e-4f);
    seconds(0.25f);
    EXPECT_FALSE(r.HealthDecreased) << "falls 0.2 s after the last damage";
    // About 1.25 s after the hit the reaction has played out: the controller is back in Idle and
    // isHit is down again.
    seconds(1.0f);
    EXPECT_EQ(state(r), "Idle");
    EXPECT_FALSE(r.isHit);
}

TEST_F(RobotFixture, RepeatedDamageKeepsHealthDecreasedUpUntilTheLastHit) {
    NewBotDie& r = robot();
    frames(2);
    for (int i = 0; i < 3; ++i) {
        r.GetDamage(5.0f, "HitStomach");
        // The 0.15 s gaps are shorter than the 0.2 s hold, so each hit has to restart the wait. If
        // the first hit's wait simply ran on, the flag would fall at 0.2 s and the check at 0.3 s
        // would fail.
        seconds(0.15f);
        EXPECT_TRUE(r.HealthDecreased) << "hit " << i;
    }
    // The last hit came at 0.3 s and the loop ended at 0.45 s, so this reaches 0.55 s, which is
    // 0.25 s after that hit.
    seconds(0.1f);
    EXPECT_FALSE(r.HealthDecreased);
}

TEST_F(RobotFixture, InvincibleOrAirAttackedRobotsIgnoreDamage) {
    NewBotDie& r = robot();
    frames(2);
    r.Invincible = true;
    r.GetDamage(50.0f, "Kicked");
    EXPECT_FLOAT_EQ(r.Robot_health, 100.0f);
    EXPECT_FALSE(r.HealthDecreased);
    // Lifted again so that only the animation state can be the reason the second kick is ignored.
    r.Invincible = false;
    r.anim->play("AirAttacked", 0, 0.0f);
    frames(1);
    r.GetDamage(50.0f, "Kicked");
    EXPECT_FLOAT_EQ(r.Robot_health, 100.0f);
    EXPECT_FALSE(r.HealthDecreased);
    EXPECT_EQ(state(r), "AirAttacked");
}

TEST_F(RobotFixture, NonFiniteDamageIsRefused) {
    NewBotDie& r = robot();
    frames(2);
    // Taking NaN from health would make it NaN, and 100 minus infinity is minus infinity, which is
    // below zero and would mean death.
    r.GetDamage(std::nanf(""), "Kicked");
    r.GetDamage(INFINITY, "Kicked");
    EXPECT_FLOAT_EQ(r.Robot_health, 100.0f);
    // Death takes effect in an update rather than in the call, so IsDead is worth checking only
    // after some frames.
    frames(2);
    EXPECT_FALSE(r.IsDead);
}

TEST_F(RobotFixture, KickPushesTheRobotBackWhileTimeRuns) {
    NewBotDie& r = robot();
    // Give the robot time to settle, so that the z noted next changes only through the kick.
    seconds(0.5f);
    const float z = r.object().position().z;
    r.GetDamage(10.0f, "Kicked");
    seconds(0.4f);
    // The robot faces towards larger z, so being pushed back makes z smaller, here by more than
    // 0.3 within 0.4 s.
    EXPECT_LT(r.object().position().z, z - 0.3f) << "kicked backwards, against its facing";
}

TEST_F(RobotFixture, StoppedTimeFreezesTheRobotAndStartsReactionsLater) {
    NewBotDie& r = robot();
    seconds(0.5f);
    timemanager->StopTime();
    // Stopping time reaches the robot through its updates, so frames must run before its flag and
    // animation speed are read.
    frames(2);
    EXPECT_TRUE(r.TimeStopped);
    EXPECT_FLOAT_EQ(r.anim->speed(), 0.0f);
    const float z = r.object().position().z;
    r.GetDamage(10.0f, "Kicked");
    // At speed 0 a reaction started from its beginning would never leave its first pose. It is
    // therefore entered a fifth of the way in, and inside the call, as no frame has run since.
    EXPECT_NEAR(r.anim->currentState(0).normalizedTime, 0.2f, 1e-4f);
    seconds(0.5f);
    EXPECT_EQ(state(r), "Kicked") << "frozen in its pose";
    EXPECT_NEAR(r.object().position().z, z, 0.02f) << "no knock-back while time is stopped";
    timemanager->ContinueTime();
    frames(2);
    EXPECT_FALSE(r.TimeStopped);
    EXPECT_FLOAT_EQ(r.anim->speed(), 1.0f);
}

TEST_F(RobotFixture, DieTakesEffectAtTheNextUpdateAndOnlyOnce) {
    NewBotDie& r = robot();
    frames(2);
    // Confirms that the robot was counted in, so that the later 0 really means it was counted out.
    ASSERT_FLOAT_EQ(manager->enemiesleft, 1.0f);
    r.Die();
    // Die empties the health at once but leaves IsDead and the counter to the next update.
    EXPECT_FALSE(r.IsDead);
    EXPECT_FLOAT_EQ(r.Robot_health, 0.0f);
    frames(1);
    EXPECT_TRUE(r.IsDead);
    EXPECT_FLOAT_EQ(manager->enemiesleft, 0.0f);
    // Neither a second Die nor heavy damage may count a dead robot again; a repeat would bring the
    // counter to -1.
    r.Die();
    r.GetDamage(500.0f, "Kicked");
    frames(2);
    EXPECT_FLOAT_EQ(manager->enemiesleft, 0.0f) << "counted out once";
}

TEST_F(RobotFixture, ARobotDestroyedByDamageCollapsesIntoARagdollAndIsRemoved) {
    NewBotDie& r = robot();
    seconds(0.5f);
    // Ref handles are used because these objects are destroyed before the last checks, and a Ref
    // to a destroyed object tests false. The root is the parent of the object that carries
    // NewBotDie.
    Ref<SceneObject> root = r.object().parent();
    Ref<SceneObject> pelvis = r.object().findChild("Model/Pelvis");
    Ref<SceneObject> gun = r.gun;
    ASSERT_TRUE(pelvis && gun);
    const float pelvisHeight = pelvis->position().y;
    // The first 60 leaves 40 and the robot lives; the second takes it to -20 and kills it.
    r.GetDamage(60.0f, "PunchedRight");
    frames(1);
    EXPECT_FALSE(r.IsDead);
    r.GetDamage(60.0f, "Kicked");
    frames(1);
    ASSERT_TRUE(r.IsDead);
    EXPECT_FLOAT_EQ(manager->enemiesleft, 0.0f);
    // The standing capsule and main body leave the simulation as the limbs join it: rb turns
    // kinematic while the limb bodies stop being so, and the limb colliders are switched on.
    EXPECT_FALSE(r.object().getComponent<CapsuleCollider>()->enabled());
    EXPECT_TRUE(r.rb->isKinematic);
    EXPECT_FALSE(r.botCanvas->object().activeSelf());
    EXPECT_EQ(gun->parent(), nullptr) << "the gun falls free";
    for (const Ref<PhysicsBody>& limb : r.disableKinematic) EXPECT_FALSE(limb->isKinematic);
    for (const Ref<Collider>& c : r.colliderstoenable) EXPECT_TRUE(c->enabled());

    seconds(2.0f);
    ASSERT_TRUE(root) << "still there 2 s after death";
    EXPECT_LT(pelvis->position().y, pelvisHeight - 0.4f) << "the ragdoll fell";
    EXPECT_GT(pelvis->position().y, -0.2f) << "and lies on the floor";
    for (SceneObject* o : scene().findAllWithTag("RagdollColliders")) {
        EXPECT_TRUE(finite(o->position())) << o->path();
        EXPECT_TRUE(finite(o->getComponent<PhysicsBody>()->velocity())) << o->path();
    }
    seconds(1.1f);
    EXPECT_FALSE(root) << "removed 3 s after death";
    // The gun lost its parent at death, so removing the root cannot take it along; it has to be
    // removed as well.
    EXPECT_FALSE(gun);
}

TEST_F(RobotFixture, ARobotThatDiesInStoppedTimeIsRemovedAfterNineSeconds) {
    NewBotDie& r = robot();
    frames(2);
    Ref<SceneObject> root = r.object().parent();
    timemanager->StopTime();
    frames(2);
    r.GetDamage(200.0f, "Kicked");
    frames(1);
    ASSERT_TRUE(r.IsDead);
    // Time runs again before the wait begins, so the longer delay depends on time having been
    // stopped at the moment of death, not on it staying stopped.
    timemanager->ContinueTime();
    // 8.5 s is short of the nine and 9.2 s is past them, which brackets the removal.
    seconds(8.5f);
    EXPECT_TRUE(root);
    seconds(0.7f);
    EXPECT_FALSE(root);
}

TEST_F(RobotFixture, AHitRobotFlungIntoAnotherHurtsBoth) {
    NewBotDie& a = robot(0, 5);
    NewBotDie& b = robot(0, 3.2f);  // behind a: a's kick sends it backwards into b
    seconds(0.5f);
    a.GetDamage(10.0f, "Kicked");
    seconds(1.0f);
    // The kick leaves a at 90, and the collision must take at least 100 more, which brings it to
    // -10 or lower.
    EXPECT_LE(a.Robot_health, 90.0f - 100.0f);
    EXPECT_LE(b.Robot_health, 0.0f);
    EXPECT_TRUE(a.IsDead);
    EXPECT_TRUE(b.IsDead);
}

TEST_F(RobotFixture, RobotsStandingTogetherDoNotHurtEachOther) {
    NewBotDie& a = robot(0, 5);
    // Only 0.75 apart, but neither has been hit, so nearness alone must cost no health.
    NewBotDie& b = robot(0.75f, 5);
    seconds(1.0f);
    EXPECT_FLOAT_EQ(a.Robot_health, 100.0f);
    EXPECT_FLOAT_EQ(b.Robot_health, 100.0f);
}

TEST_F(RobotFixture, FinishingMoveEntryPointsActLater) {
    NewBotDie& r = robot();
    frames(2);
    // Both delays start now and run side by side: the checks fall at 0.4 s, before the animation,
    // at 0.6 s, after it, and at 1.1 s, after the death.
    r.PlayAnimWithTime("Bashed", 0.5f);
    r.DieTimer(1.0f);
    seconds(0.4f);
    EXPECT_EQ(state(r), "Idle");
    seconds(0.2f);
    EXPECT_EQ(state(r), "Bashed");
    EXPECT_FLOAT_EQ(r.Robot_health, 100.0f) << "no damage";
    EXPECT_FALSE(r.IsDead);
    seconds(0.5f);
    EXPECT_TRUE(r.IsDead);
}

TEST_F(RobotFixture, TheDeadAnimationEventKillsTheRobot) {
    NewBotDie& r = robot();
    frames(2);
    // Nothing here calls Die or GetDamage; the event inside the Death animation has to do the
    // killing.
    r.anim->play("Death", 0, 0.0f);
    seconds(1.2f);
    EXPECT_TRUE(r.IsDead);
}

TEST_F(RobotFixture, AirAttackTurnsTheRobotToThePlayerWithinHalfASecond) {
    SceneObject& player = scene().createObject("Player");
    player.setTag("Player");
    // The player has the robot's z, so facing it means looking along +x. It also stands at a
    // height of 1, which would tilt the robot's forward vector if the turn were not kept level.
    player.setPosition({6, 1, 5});  // to the robot's right
    NewBotDie& r = robot(0, 5);
    frames(2);
    r.LookAtPlayer = true;
    seconds(0.55f);
    const Vec3 f = r.object().forward();
    EXPECT_NEAR(f.x, 1.0f, 0.02f);
    EXPECT_NEAR(f.y, 0.0f, 1e-3f) << "turned about the vertical axis only";
}

TEST_F(RobotFixture, MarkerTurnsRedForGoodOnceThePlayerComesNear) {
    SceneObject& player = scene().createObject("Player");
    player.setTag("Player");
    player.setPosition({0, 0, -20});
    ObjectTurnRed& marker = scene().createObject("Marker").addComponent<ObjectTurnRed>();
    frames(2);
    EXPECT_EQ(marker.color, Color(1, 1, 1, 1));
    // The marker stands at the origin, so the player's distance goes from 20 to 9 and then to 50.
    // It turns red at 9 and must still be red at 50.
    player.setPosition({0, 0, -9});
    frames(1);
    EXPECT_EQ(marker.color, Color(1, 0, 0, 1));
    player.setPosition({0, 0, -50});
    frames(1);
    EXPECT_EQ(marker.color, Color(1, 0, 0, 1));
}

// One row of the placement table. With robots at 0 the test returns before it reads health or
// robotName, so such rows can leave the last at its default.
struct PlacedRobot {
    const char* name;
    // Pasted unchanged into the level text as a JSON object, so it must itself be valid JSON even
    // in the rows that are to be refused.
    const char* fields;
    int robots;
    float health;
    const char* kind = "Robot";
    const char* robotName = "Robot";  // the placed robot's root
};

class RobotVolumeTable : public RobotFixture, public ::testing::WithParamInterface<PlacedRobot> {};

// The level-file kind "Robot" stands a robot on the volume's floor; a bad field leaves none.
TEST_P(RobotVolumeTable, PlacesARobotFromTheLevelFile) {
    const PlacedRobot& c = GetParam();
    // The volume is centred at height 1 and is 2 high, so its floor is at 1 - 2/2 = 0, and its yaw
    // of 90 degrees turns forward to +x. The position and direction checks at the end rest on
    // these numbers.
    const std::string text = std::string(R"({"name": "Arena", "rules": {"CombatLevel": true},
        "start": {"position": [0, 0, 0], "yaw": 0}, "blocks": [],
        "volumes": [{"kind": ")") + c.kind + R"(", "name": "Entry", "position": [2, 1, 6],
                     "rotation": [0, 90, 0], "scale": [1, 2, 1], "fields": )" + c.fields + "}]}";
    LevelDataResult level = parseLevelData(nlohmann::json::parse(text), "arena.json");
    // Rows with bad fields must parse as well: the level reader accepts them, and it is the
    // building step that leaves the robot out.
    ASSERT_TRUE(level.ok()) << level.errors.front();
    {
        // The braces end the batch before the first frame runs.
        Scene::Batch batch(scene());
        buildLevel(scene(), level.level);
    }
    frames(2);
    const auto robots = scene().findComponents<NewBotDie>();
    // An assertion, because robots[0] is read below.
    ASSERT_EQ(static_cast<int>(robots.size()), c.robots);
    if (robots.empty()) return;
    EXPECT_FLOAT_EQ(robots[0]->Robot_health, c.health);
    const SceneObject& root = *robots[0]->object().parent();
    EXPECT_EQ(root.name(), c.robotName);
    EXPECT_NEAR(root.position().y, 0.0f, 1e-4f) << "feet on the volume's floor";
    EXPECT_NEAR(root.forward().x, 1.0f, 1e-4f);
}

// Rows without a Robot_health show the default of their kind, and those with 0 robots cover wrong
// types, zero or negative health, unknown fields and variants, and 1e300, which JSON can hold but
// a float cannot. BurstFire set to false yields a root with a different name. The row names become
// test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    LevelFile, RobotVolumeTable,
    ::testing::Values(PlacedRobot{"Default", "{}", 1, kRobotHealth},
                      PlacedRobot{"Health", R"({"Robot_health": 250})", 1, 250.0f},
                      PlacedRobot{"TextHealth", R"({"Robot_health": "lots"})", 0, 0.0f},
                      PlacedRobot{"ZeroHealth", R"({"Robot_health": 0})", 0, 0.0f},
                      PlacedRobot{"UnknownField", R"({"Speed": 3})", 0, 0.0f},
                      PlacedRobot{"Lunge", R"({"variant": "lunge"})", 1, 300.0f, "MeleeRobot",
                                  "MeleeRobotLunge"},
                      PlacedRobot{"ChargeWithHealth", R"({"variant": "charge", "Robot_health": 90})",
                                  1, 90.0f, "MeleeRobot", "MeleeRobotCharge"},
                      PlacedRobot{"Blast", R"({"variant": "blast"})", 1, 300.0f, "MeleeRobot",
                                  "MeleeRobotBlast"},
                      PlacedRobot{"NoVariant", "{}", 0, 0.0f, "MeleeRobot"},
                      PlacedRobot{"UnknownVariant", R"({"variant": "laser"})", 0, 0.0f,
                                  "MeleeRobot"},
                      PlacedRobot{"HugeHealth", R"({"variant": "lunge", "Robot_health": 1e300})",
                                  0, 0.0f, "MeleeRobot"},
                      PlacedRobot{"MeleeUnknownField", R"({"variant": "lunge", "Speed": 3})", 0,
                                  0.0f, "MeleeRobot"},
                      PlacedRobot{"Ranged", "{}", 1, 250.0f, "RangedRobot", "RangedRobot"},
                      PlacedRobot{"RangedSingleShots", R"({"BurstFire": false, "Robot_health": 80})",
                                  1, 80.0f, "RangedRobot", "RangedRobotSingle"},
                      PlacedRobot{"RangedBursts", R"({"BurstFire": true})", 1, 250.0f,
                                  "RangedRobot", "RangedRobot"},
                      PlacedRobot{"RangedTextBurst", R"({"BurstFire": "yes"})", 0, 0.0f,
                                  "RangedRobot"},
                      PlacedRobot{"RangedNegativeHealth", R"({"Robot_health": -5})", 0, 0.0f,
                                  "RangedRobot"},
                      PlacedRobot{"RangedUnknownField", R"({"variant": "lunge"})", 0, 0.0f,
                                  "RangedRobot"}),
    [](const auto& info) { return std::string(info.param.name); });

class MarkedRagdollTest : public RobotFixture, public ::testing::WithParamInterface<bool> {};

// A robot walking into the lying ragdoll of a robot marked botisdead dies; an unmarked ragdoll
// does nothing to it.
TEST_P(MarkedRagdollTest, OnlyAMarkedRagdollKillsTheRobotItTouches) {
    const bool marked = GetParam();
    NewBotDie& corpse = robot(0, 5);
    // The mark alone does not kill; the corpse still dies through Die below.
    corpse.botisdead = marked;
    frames(2);
    corpse.Die();
    // Long enough for the ragdoll to fall, and short enough that it still lies there for the
    // walker: the checks end 2 s after death, before the removal at 3 s.
    seconds(1.5f);
    // The ragdoll's own pelvis is used, since the limbs may have come to rest away from where the
    // robot stood.
    const Vec3 lying = corpse.object().findChild("Model/Pelvis")->position();
    NewBotDie& walker = robot(lying.x, lying.z);
    seconds(0.5f);
    EXPECT_EQ(walker.IsDead, marked);
}

INSTANTIATE_TEST_SUITE_P(Ragdolls, MarkedRagdollTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Marked" : "Unmarked"; });

// Every kind of robot throws its shadow from its seven limb shapes alone (boxes and the
// head's sphere); plates, joints, blades and guns are drawn but cast none. Two robots of a
// kind share their paints, so that their parts are drawn in the same batches.
TEST_F(RobotFixture, EveryKindCastsItsShadowFromItsLimbsAloneAndSharesItsPaints) {
    for (const char* kind : {"Robot", "MeleeRobotLunge", "MeleeRobotCharge", "MeleeRobotBlast",
                             "RangedRobot", "RangedRobotSingle"}) {
        SCOPED_TRACE(kind);
        SceneObject* root = scene().instantiate(kind, {0, 0, 5}, Quat::identity());
        SceneObject* twin = scene().instantiate(kind, {3, 0, 5}, Quat::identity());
        ASSERT_TRUE(root && twin);
        const auto parts = root->getComponentsInChildren<MeshRenderer>(true);
        const auto twinParts = twin->getComponentsInChildren<MeshRenderer>(true);
        ASSERT_EQ(parts.size(), twinParts.size());
        int casting = 0, details = 0;
        // Pairing parts by index relies on both robots listing their renderers in the same order.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const MeshRenderer* mr = parts[i];
            const SceneObject* part = mr->object().parent();
            // A limb's own shape is drawn by a child at the exact centre of a tagged limb. Other
            // parts may hang from the same limb but sit off its centre, so the zero offset tells
            // them apart.
            const bool limbShape = part && part->compareTag("RagdollColliders") &&
                                   mr->object().localPosition() == Vec3{};
            EXPECT_EQ(mr->castsShadows, limbShape) << mr->object().path();
            (mr->castsShadows ? casting : details) += 1;
            EXPECT_EQ(mr->material, twinParts[i]->material) << mr->object().path();
            EXPECT_EQ(mr->mesh, twinParts[i]->mesh) << mr->object().path();
        }
        EXPECT_EQ(casting, 7);
        EXPECT_GT(details, 7) << "joints, the eye and the gun at least";
        // Both robots go at once, so the next kind starts without them.
        scene().destroyImmediate(*root);
        scene().destroyImmediate(*twin);
    }
}

}  // namespace
}  // namespace vl::game::test
