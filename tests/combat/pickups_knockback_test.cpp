// The player's pooled bullets and throwables, the knockback volumes and the level-file kinds
// of pickups and knockback volumes, on a small engine with the robot template.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "combat/bulletplayer.h"
#include "combat/knockback.h"
#include "combat/powerup.h"
#include "enemies/pool_manager.h"
#include "engine/base/log.h"
#include "level/level_builder.h"
#include "level/level_data.h"
#include "scenes/bullet_templates.h"
#include "scenes/game_content.h"
#include "tests/enemies/enemies_test_util.h"

namespace vl::game::test {
namespace {

// Creating the pool, looking it up and handing out from it all go by this name, so it has to match
// a template that registerBulletTemplates adds.
constexpr const char* kPlayerBullet = "BulletPlayer";

class PlayerBulletTest : public RobotFixture {
  protected:
    // The base class runs first because the engine and scene used here come from it. Templates are
    // registered before a test creates its pool from them.
    void SetUp() override {
        RobotFixture::SetUp();
        registerBulletTemplates(*engine_);
        pools = &scene().createObject("PoolManager").addComponent<PoolManager>();
    }
    // The one copy of a pool of one.
    Bulletplayer& onlyBullet() {
        // Needs a pool already created with a size of 1: slot 0 is certain to be the bullet just
        // fired only because there is no other copy.
        return *pools->pool(kPlayerBullet)->queue[0].gameObject->getComponent<Bulletplayer>();
    }
    void fireAt(const Vec3& target, float dmg) {
        // The shot starts 3 m from the target on its -z side and is turned towards it, so it flies
        // along +z. Robots 5 m apart in x are therefore not on the same line.
        const Vec3 from = target - Vec3{0, 0, 3};
        pools->ReuseObject(kPlayerBullet, from, Quat::lookRotation(target - from), 20.0f, dmg);
    }

    // Not owned here: the manager is a component of a scene object. Null until SetUp has run.
    PoolManager* pools = nullptr;
};

// One bullet, handed out again and again by a pool of one, hits a robot each time: it is not
// used up by a hit, a damage of 0 keeps what it had, and the time manager's multiplier counts.
struct HandOut {
    float dmg;         // given to the pool
    float multiplier;  // the time manager's Damage_Multiplier
    // What damage1 should read on the bullet, before the multiplier; the robot loses this times
    // the multiplier.
    float expectedDamage1;
};

TEST_F(PlayerBulletTest, OneBulletHurtsEachOfThreeRobotsItHits) {
    pools->CreatePool(kPlayerBullet, 1);
    // The order matters, as the rows share one bullet. The second sets its damage to 45, and the
    // third passes 0 and so still finds 45, which the multiplier of 2 turns into a loss of 90.
    const HandOut handOuts[] = {
        {0.0f, 1.0f, kPlayerBulletDamage}, {45.0f, 1.0f, 45.0f}, {0.0f, 2.0f, 45.0f}};
    const float xs[] = {-5.0f, 0.0f, 5.0f};
    NewBotDie* robots[3];
    // With 200 health each robot outlives its hit, the largest being 90.
    for (int i = 0; i < 3; ++i) robots[i] = &robot(xs[i], 6.0f, 200.0f);
    frames(2);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const HandOut& h = handOuts[i];
        timemanager->Damage_Multiplier = h.multiplier;
        // The health of all three is noted afresh each round, so damage to a robot that was not
        // aimed at shows up too.
        const float before[3] = {robots[0]->Robot_health, robots[1]->Robot_health,
                                 robots[2]->Robot_health};
        fireAt(robots[i]->object().position(), h.dmg);
        seconds(0.3f);
        Bulletplayer& b = onlyBullet();
        EXPECT_FLOAT_EQ(b.damage1, h.expectedDamage1);
        EXPECT_TRUE(b.object().activeSelf()) << "a hit does not use the bullet up";
        // The robot aimed at loses the expected amount and the other two exactly nothing; in the
        // last round that is 45 times 2, or 90.
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(before[j] - robots[j]->Robot_health,
                            j == i ? h.expectedDamage1 * h.multiplier : 0.0f)
                << "robot " << j;
        // The count carries on across hand-outs, as the pool does not reset it: 1, 2, then 3.
        EXPECT_EQ(b.hits(), i + 1);
    }
}

TEST_F(PlayerBulletTest, ABulletGoesBackToItsPoolThreeSecondsAfterItIsHandedOut) {
    pools->CreatePool(kPlayerBullet, 1);
    frames(1);
    pools->ReuseObject(kPlayerBullet, {0, 1, 0}, Quat::identity(), 5.0f, 0.0f);
    // The two waits look at the bullet 0.1 s before and 0.1 s after its lifetime ends, which pins
    // the moment down without relying on an exact frame.
    seconds(kPlayerBulletLifetime - 0.1f);
    EXPECT_TRUE(onlyBullet().object().activeSelf());
    seconds(0.2f);
    EXPECT_FALSE(onlyBullet().object().activeSelf());
}

// A stuck throwable is removed 5 s later; the pool clears the mark when it hands it out.
TEST_F(PlayerBulletTest, AStuckThrowableIsRemovedAndComesBackUnstuck) {
    // The template has to be registered before CreatePool asks for it by name. Gravity is off, so
    // the knife hangs where it is put and needs no ground.
    engine_->templates().add("Knife", [](Scene& s) -> SceneObject& {
        SceneObject& o = s.createObject("Knife");
        o.addComponent<PhysicsBody>().useGravity = false;
        o.addComponent<SphereCollider>().radius = 0.1f;
        o.addComponent<Throwables>();
        return o;
    });
    pools->CreatePool("Knife", 1);
    // These references stay good through the whole test, because the pool reuses its one object
    // instead of making new ones.
    SceneObject& knife = *pools->pool("Knife")->queue[0].gameObject;
    Throwables& t = *knife.getComponent<Throwables>();
    pools->ReuseObject("Knife", {0, 3, 0}, Quat::identity(), 0.0f, 0.0f);
    // Has to follow the hand-out, which would clear the mark if it were set earlier.
    t.Stuck();
    seconds(kThrowableStuckSeconds - 0.1f);
    EXPECT_TRUE(knife.activeSelf());
    EXPECT_TRUE(t.stuck);
    seconds(0.2f);
    EXPECT_FALSE(knife.activeSelf());
    // Removal clears the mark as well as switching the object off.
    EXPECT_FALSE(t.stuck);

    pools->ReuseObject("Knife", {0, 3, 0}, Quat::identity(), 0.0f, 0.0f);
    t.Stuck();
    // Handed out again at once, with no time run in between, so here the hand-out itself must
    // clear the mark and not the timed removal.
    pools->ReuseObject("Knife", {0, 3, 0}, Quat::identity(), 0.0f, 0.0f);
    EXPECT_FALSE(t.stuck) << "handed out again, it is no longer stuck";
}

// --- Knockback ---

// A free body floating at `at` (no gravity), a small sphere.
PhysicsBody& floatingPart(Scene& scene, const Vec3& at, const char* tag, bool kinematic = false) {
    // An empty tag string leaves the object without a tag set, which the untagged cases rely on.
    SceneObject& o = scene.createObject("Part");
    if (*tag) o.setTag(tag);
    o.setPosition(at);
    auto& body = o.addComponent<PhysicsBody>();
    body.useGravity = false;
    body.isKinematic = kinematic;
    o.addComponent<SphereCollider>().radius = 0.2f;
    return body;
}

struct PushCase {
    const char* name;
    const char* tag;
    float surface;  // distance of the part's nearest point from the centre, metres
    float extraradius;
    // A kinematic part is moved by its owner and not by forces; it stands for the limb of a robot
    // that is still alive.
    bool kinematic;
    bool pushed;
};

class ExplosionTable : public RobotFixture, public ::testing::WithParamInterface<PushCase> {};

// High above the ground, so that the parts float clear of whatever stands there.
constexpr Vec3 kBlastAt{0, 20, 0};
constexpr float kBlastRadius = 5.0f;
// Must equal the sphere radius in floatingPart, since it turns the distance of a part's surface
// into that of its centre.
constexpr float kPartRadius = 0.2f;

// Each part is measured against a ragdoll part near the centre on the other side: the push
// fades with the distance of the part's nearest point, to nothing at the push radius.
TEST_P(ExplosionTable, PushesRagdollPartsOutwardFadingToTheEdge) {
    const PushCase& c = GetParam();
    SceneObject& blast = scene().createObject("Blast");
    blast.setPosition(kBlastAt);
    auto& sphere = blast.addComponent<SphereCollider>();
    sphere.isTrigger = true;
    sphere.radius = kBlastRadius;
    auto& push = blast.addComponent<ExplosionKnoackback>();
    // With no upward share the push runs along x alone, the line on which both parts lie.
    push.explosionForce = 1.0f;
    push.upforce = 0.0f;
    push.extraradius = c.extraradius;

    constexpr float kNear = 1.0f;
    // The centre sits 1.2 m out on the -x side, which puts the nearest point of the sphere at
    // exactly 1 m.
    PhysicsBody& near =
        floatingPart(scene(), kBlastAt - Vec3{kNear + kPartRadius, 0, 0}, "RagdollColliders");
    // Built the same way on the +x side: for the Halfway case the centre is at 2.7 m and the
    // nearest point at 2.5 m.
    PhysicsBody& part =
        floatingPart(scene(), kBlastAt + Vec3{c.surface + kPartRadius, 0, 0}, c.tag, c.kinematic);
    seconds(0.1f);
    // The extra radius is not part of this value, which stays at the sphere's 5 m even in the case
    // that adds 5 more.
    EXPECT_FLOAT_EQ(push.r, kBlastRadius);
    // Asserted because the next line divides by this speed.
    ASSERT_LT(near.velocity().x, -1e-3f) << "the near part is pushed away from the centre";
    // Both parts have the same build and time, so dividing one speed by the other cancels the
    // strength of the push and leaves its fading. The minus sign makes outward motion positive on
    // both sides.
    const float ratio = part.velocity().x / -near.velocity().x;
    // A part that must not be pushed has to be exactly at rest, and the fading formula does not
    // apply to it.
    if (!c.pushed) {
        EXPECT_EQ(part.velocity(), Vec3{});
        return;
    }
    const float radius = kBlastRadius + c.extraradius;
    // For Halfway the radius is 5, so this is 0.5 / 0.8 = 0.625. At 4.9 m it is 0.02 / 0.8 =
    // 0.025, and with 5 m of extra radius 0.51 / 0.9, about 0.57.
    const float expected = (1.0f - c.surface / radius) / (1.0f - kNear / radius);
    EXPECT_GT(ratio, 0.0f) << "outward";
    // The margin is a quarter of the expected ratio plus a small fixed part, which matters near
    // the edge: 0.025 is allowed to be off by about 0.011.
    EXPECT_NEAR(ratio, expected, 0.25f * expected + 0.005f);
}

// Outside has its nearest point at 5.3 m, past the 5 m radius. The last four cases lie well within
// reach at 2 m and are refused for their tag or for being kinematic.
INSTANTIATE_TEST_SUITE_P(
    Knockback, ExplosionTable,
    ::testing::Values(PushCase{"Halfway", "RagdollColliders", 2.5f, 0.0f, false, true},
                      PushCase{"AtTheEdge", "RagdollColliders", 4.9f, 0.0f, false, true},
                      PushCase{"EdgeWithExtraRadius", "RagdollColliders", 4.9f, 5.0f, false, true},
                      PushCase{"Outside", "RagdollColliders", 5.3f, 0.0f, false, false},
                      PushCase{"Player", "Player", 2.0f, 0.0f, false, false},
                      PushCase{"DroppedGun", "EnemyGun", 2.0f, 0.0f, false, false},
                      PushCase{"Untagged", "", 2.0f, 0.0f, false, false},
                      PushCase{"LivingRobotsLimb", "RagdollColliders", 2.0f, 0.0f, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The velocity is both the input and the expectation: afterwards the body should have its exact
// opposite.
struct SendBackCase {
    const char* name;
    Vec3 velocity;
};

class SendBackTable : public RobotFixture, public ::testing::WithParamInterface<SendBackCase> {};

TEST_P(SendBackTable, ABodyEnteringTheVolumeGoesBackTheWayItCame) {
    const SendBackCase& c = GetParam();
    SceneObject& volume = scene().createObject("Away");
    volume.setPosition({0, 20, 0});
    auto& box = volume.addComponent<BoxCollider>();
    // As a trigger the box lets the body in, so the reversal comes from the component and not from
    // a bounce off a solid face.
    box.isTrigger = true;
    box.size = {2, 2, 2};
    auto& away = volume.addComponent<AddForceAwayFromPoint>();
    // Moving bodies start outside and fly in; a body at rest is put inside.
    const Vec3 start = c.velocity == Vec3{} ? Vec3{0, 20, 0} : Vec3{0, 20, 0} - c.velocity * 0.2f;
    // The Flying case starts at z = -1.6, moves at 8 m/s and touches the box face at z = -1 after
    // about 0.05 s. The empty tag shows that the volume does not ask for one.
    PhysicsBody& body = floatingPart(scene(), start, "");
    body.setVelocity(c.velocity);
    seconds(0.3f);
    // A single count means that flying back out is not taken for another entry; a body at rest is
    // not counted at all.
    EXPECT_EQ(away.sentBack(), c.velocity == Vec3{} ? 0 : 1);
    const Vec3 v = body.velocity();
    // Direction is reversed and speed kept, so (3, 0, -4) comes back as (-3, 0, 4).
    EXPECT_NEAR(v.x, -c.velocity.x, 1e-3f);
    EXPECT_NEAR(v.y, -c.velocity.y, 1e-3f);
    EXPECT_NEAR(v.z, -c.velocity.z, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Knockback, SendBackTable,
                         ::testing::Values(SendBackCase{"Flying", {0, 0, 8}},
                                           SendBackCase{"Diagonal", {3, 0, -4}},
                                           SendBackCase{"AtRest", {0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Gravity along +x holds a body against a wall at x = 1; a press-down wall pushes the player
// down along it, in the body's own axes, and leaves any other body where it is.
struct PressCase {
    const char* name;
    const char* tag;
    bool pressed;
};

class PressDownTable : public RobotFixture, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PressDownTable, PressesOnlyThePlayerDownWhileItTouches) {
    const PressCase& c = GetParam();
    // This replaces the usual downward pull, so motion along y can come only from the press and
    // not from falling.
    if (auto* world = engine_->system<PhysicsWorld>()) world->setGravity({10, 0, 0});
    SceneObject& wall = scene().createObject("Wall");
    // Centred at 1.5 and 1 m thick, the wall has its face at x = 1. It reaches from y = 10 to 30,
    // so a body pressed down stays against it.
    wall.setPosition({1.5f, 20, 0});
    auto& box = wall.addComponent<BoxCollider>();
    box.size = {1, 20, 20};
    // Friction is zero on the wall and on the body, so contact alone does not hold the body up.
    box.friction = 0.0f;
    wall.addComponent<Addforcedown>();
    SceneObject& o = scene().createObject("Body");
    if (*c.tag) o.setTag(c.tag);
    // The centre at 0.7 plus the radius of 0.3 puts the surface exactly on the wall's face at x =
    // 1, so the two touch from the start.
    o.setPosition({0.7f, 20, 0});
    auto& body = o.addComponent<PhysicsBody>();
    body.mass = 10.0f;
    // The press acts along the body's own axes; without rotation these stay in line with the
    // world's, and down remains -y.
    body.constraints = BodyConstraints::FreezeRotation;
    o.addComponent<SphereCollider>().radius = 0.3f;
    o.getComponent<SphereCollider>()->friction = 0.0f;
    seconds(0.2f);
    EXPECT_NEAR(o.position().x, 0.7f, 0.05f) << "resting against the wall";
    // A press has to move the body more than half a metre in 0.2 s, while one left alone may drift
    // by a millimetre at most.
    if (c.pressed) { EXPECT_LT(o.position().y, 19.5f) << "pressed down along the wall"; }
    else
        EXPECT_NEAR(o.position().y, 20.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Knockback, PressDownTable,
                         ::testing::Values(PressCase{"Player", "Player", true},
                                           PressCase{"Robot", "enemy", false},
                                           PressCase{"Untagged", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Level-file kinds ---

struct PlacedVolume {
    const char* name;
    const char* kind;
    // Raw JSON text, pasted into the level as it stands, so a case can give a value of the wrong
    // type; an entry without fields is written as {}.
    const char* fields;
    bool placed;
};

class KnockbackKindTable : public RobotFixture,
                           public ::testing::WithParamInterface<PlacedVolume> {};

// A good entry gets its component; a bad one is left inert with a message that names the
// level, the volume and the field.
TEST_P(KnockbackKindTable, PlacesOrRefusesTheVolume) {
    const PlacedVolume& c = GetParam();
    // The kinds must be registered before buildLevel meets them in the level.
    registerLevelComponents();
    const std::string text = std::string(R"({"name": "Yard", "rules": {"RunLevel": true},
        "start": {"position": [0, 0, 0], "yaw": 0}, "blocks": [],
        "volumes": [{"kind": ")") +
                             c.kind + R"(", "name": "Entry", "position": [0, 1, 6],
                     "scale": [4, 2, 6], "fields": )" +
                             c.fields + "}]}";
    // The bad entries still parse without errors; it is building the level that refuses them. The
    // file name given here is the one the message has to repeat.
    LevelDataResult level = parseLevelData(nlohmann::json::parse(text), "yard.json");
    ASSERT_TRUE(level.ok()) << level.errors.front();
    // Starts after parsing and lasts through the first frame, so it collects what building and
    // starting the volume report.
    log::Capture log;
    {
        // The inner scope closes the batch before the first frame runs.
        Scene::Batch batch(scene());
        buildLevel(scene(), level.level);
    }
    frames(1);
    // The level has one volume, so finding one of these three components means that entry was
    // placed, and finding none means it was left inert.
    const bool found = scene().findComponent<PickupVolume>() ||
                       scene().findComponent<ExplosionKnoackback>() ||
                       scene().findComponent<Addforcedown>();
    EXPECT_EQ(found, c.placed);
    if (c.placed) {
        // A placed entry must not be named in the log at all, which rules out a volume that works
        // but still draws a complaint.
        EXPECT_FALSE(log.contains("Entry")) << log.text();
    } else {
        EXPECT_TRUE(log.contains("level Yard (yard.json volumes[0]): volume 'Entry' (" +
                                 std::string(c.kind) + ")"))
            << log.text();
    }
    // The scale is 4 by 2 by 6, so half the largest side is 3; the extra radius of 1 in this case
    // is not added in.
    if (const auto* blast = scene().findComponent<ExplosionKnoackback>()) { EXPECT_FLOAT_EQ(blast->r, 3.0f) << "the sphere fills the volume: half its largest side"; }
}

// The refusals cover an unknown word, a wrong type, an unknown field, a negative radius and a
// number too large: 1e300 is valid JSON but far beyond what a float can hold, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KnockbackKindTable,
    ::testing::Values(
        PlacedVolume{"PickupEither", "Pickup", "{}", true},
        PlacedVolume{"PickupDash", "Pickup", R"({"pickup": "Dash"})", true},
        PlacedVolume{"PickupUnknown", "Pickup", R"({"pickup": "Laser"})", false},
        PlacedVolume{"PickupNumber", "Pickup", R"({"pickup": 2})", false},
        PlacedVolume{"PickupUnknownField", "Pickup", R"({"Colour": 1})", false},
        PlacedVolume{"Explosion", "ExplosionKnoackback", R"({"torque": 3, "extraradius": 1})",
                     true},
        PlacedVolume{"ExplosionNegativeRadius", "ExplosionKnoackback", R"({"extraradius": -1})",
                     false},
        PlacedVolume{"ExplosionHuge", "ExplosionKnoackback", R"({"explosionForce": 1e300})", false},
        PlacedVolume{"ExplosionText", "ExplosionKnoackback", R"({"upforce": "high"})", false},
        PlacedVolume{"PressDown", "Addforcedown", "{}", true},
        PlacedVolume{"PressDownField", "Addforcedown", R"({"force": 10})", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl::game::test
