// Physics step cost: a scene like the player's run through the engine (Engine, Scene,
// components, PhysicsWorld) beside bare Bullet doing the same work, and the heap allocations
// of steady-state frames.
//
// The scene: a capsule body driven by forces and turned every step, with 8 trigger volumes
// below it (ground, vault, wall-run and head sensors), 12 static trigger volumes on its path,
// 30 dynamic bodies (10 of them pushed about like walking robots), 200 static boxes and a
// floor, and 50 ray casts per step.
//
// Prints, before the Google Benchmark runs, the cost per physics step of each side, their
// ratio, and the allocations per step (operator new, counted by this binary, and Bullet's own
// allocator, counted through btAlignedAllocSetCustom).
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/bullet_allocations.h"
#include "bench/physics_scene.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "tests/support/alloc_counter.h"

namespace {

// operator new is counted by tests/support/alloc_counter.cpp, linked into this binary.
std::uint64_t newCount() {
    // Counts for the whole process, so only the difference between two readings means anything;
    // callers take one before and one after their steps.
    return static_cast<std::uint64_t>(vl::test::allocationCount());
}
std::uint64_t bulletBlocks() {
    return vl::bench::bulletAllocations().blocks;
}

// Simulated seconds per step. It serves as the engine's fixed delta, as the length of each engine
// frame and as the Bullet time step, so both sides advance equally.
constexpr float kStep = 0.02f;
constexpr int kStaticBoxes = 200;
// Includes the kRobots driven ones, which take indices 0 to 9. The player is not counted here, so
// the summary prints kBodies + 1.
constexpr int kBodies = 30;
constexpr int kRobots = 10;
// Used only for the printed count. The sensors themselves come from the list in makeLayout(), so
// the two must be changed together.
constexpr int kPlayerSensors = 8;
constexpr int kStaticVolumes = 12;
constexpr int kRays = 50;
constexpr float kPathRadius = 10.0f;
constexpr float kPlayerMass = 80.0f;
constexpr float kPlayerDrag = 4.0f;
constexpr float kPlayerSpeed = 6.0f;
constexpr float kRobotForce = 30.0f;

// The same layout for both sides, from a fixed seed.
struct Layout {
    // `size` holds full edge lengths, as BoxCollider takes them. BareScene halves them, because
    // btBoxShape wants half extents.
    struct Box {
        vl::Vec3 position, size;
    };
    struct Sensor {
        vl::Vec3 local, size;
    };
    std::vector<Box> statics;
    std::vector<Box> volumes;
    std::vector<Sensor> sensors;
    std::vector<vl::Vec3> bodies;
    std::vector<vl::Vec3> rayDirections;  // in the player's axes
};

Layout makeLayout() {
    Layout l;
    // The fixed seed makes each run build the same boxes, so timings from different runs compare
    // the same scene.
    std::uint32_t seed = 12345;
    // A linear congruential generator that relies on unsigned wrap-around at 32 bits. Dropping the
    // low 8 bits, the weakest ones, leaves 24, which a float holds exactly, so the result lies in
    // 0 to just under 1. The first call gives seed 87628868, then 342300 / 16777216 = 0.0204,
    // which puts the first x at about -57.55.
    auto rnd = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    // Counts accepted boxes rather than attempts, so exactly kStaticBoxes come out however many
    // positions are rejected.
    while (static_cast<int>(l.statics.size()) < kStaticBoxes) {
        const vl::Vec3 p{rnd() * 120.0f - 60.0f, 0, rnd() * 120.0f - 60.0f};
        // Tests the centre only. A box is under 3 m wide, so its near face can reach in to about
        // 14.5 m, still clear of the bodies, which start at most 6 m out.
        if (std::fabs(p.x) < 16.0f && std::fabs(p.z) < 16.0f) continue;  // keep the arena clear
        const vl::Vec3 s{1.0f + rnd() * 2.0f, 0.5f + rnd() * 2.5f, 1.0f + rnd() * 2.0f};
        // Half the height as y rests the box on the floor, whose top is at y = 0.
        l.statics.push_back({{p.x, s.y * 0.5f, p.z}, s});
    }
    for (int i = 0; i < kStaticVolumes; ++i) {
        const float a = i * 2.0f * 3.14159265f / kStaticVolumes;
        l.volumes.push_back(
            {{kPathRadius * std::cos(a), 1.5f, kPathRadius * std::sin(a)}, {2, 3, 2}});
    }
    // Offsets from the player's centre, which starts at y = 1. The ground box, 0.2 high at -1.0,
    // therefore spans from 0.1 below the floor's surface to 0.1 above it.
    l.sensors = {
        {{0, -1.0f, 0}, {0.4f, 0.2f, 0.4f}},      // ground
        {{0, -0.6f, 0.6f}, {0.4f, 0.3f, 0.4f}},   // knee
        {{0, 0.0f, 0.6f}, {0.4f, 0.3f, 0.4f}},    // waist
        {{0, 0.7f, 0.6f}, {0.4f, 0.3f, 0.4f}},    // head
        {{-0.6f, 0.2f, 0}, {0.3f, 1.0f, 0.8f}},   // wall left
        {{0.6f, 0.2f, 0}, {0.3f, 1.0f, 0.8f}},    // wall right
        {{0, 1.2f, 0}, {0.5f, 0.4f, 0.5f}},       // stand-up room
        {{0, -0.9f, -0.4f}, {0.5f, 0.3f, 0.3f}},  // slide
    };
    for (int i = 0; i < kBodies; ++i) {
        const float a = i * 2.0f * 3.14159265f / kBodies;
        // Cycles through radii 4, 5 and 6, so neighbours 12 degrees apart do not share a ring. At
        // y = 0.5 both kinds of body start slightly above the floor and drop onto it during the
        // warm-up.
        const float r = 4.0f + (i % 3);
        l.bodies.push_back({r * std::cos(a), 0.5f, r * std::sin(a)});
    }
    for (int i = 0; i < kRays; ++i) {
        // A fan of 10 columns by 5 rows: i % 10 picks the column and the integer division i / 10
        // the row. Ray 0 has yaw -1.35 and pitch -0.5 radians, ray 49 has +1.35 and +0.5. The fan
        // is symmetric only while kRays is 50.
        const float yaw = (i % 10 - 4.5f) * 0.3f;
        const float pitch = (i / 10 - 2.0f) * 0.25f;
        l.rayDirections.push_back(vl::Vec3{std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                           std::cos(yaw) * std::cos(pitch)}
                                      .normalized());
    }
    return l;
}

// --- Through the engine ---

class SensorCount : public vl::Component {
    VL_COMPONENT(SensorCount)
  public:
    void onTriggerEnter(vl::Collider&) override { ++inside; }
    void onTriggerExit(vl::Collider&) override { --inside; }
    void onTriggerStay(vl::Collider&) override { ++stays; }
    // Enters minus exits, so it is the number of colliders currently overlapping this volume.
    // `stays` instead grows for as long as an overlap lasts.
    int inside = 0;
    long stays = 0;
};

// Drives the player like the first-person controller: a force in its own axes, a turn every
// step, and the rays of the sensors and the lock-on.
class PlayerDrive : public vl::Component {
    VL_COMPONENT(PlayerDrive)
  public:
    // EngineScene fills these three pointers right after adding the component. They must be set
    // before the first step, since onFixedStep() dereferences them.
    const Layout* layout = nullptr;
    vl::PhysicsBody* body = nullptr;
    vl::PhysicsWorld* world = nullptr;
    float heading = 0.0f;
    // Accumulates over all steps, warm-up included. It compares with BareScene::hits only after
    // both scenes have run the same number of steps.
    int hits = 0;

    void onFixedStep() override {
        // 6 / 10 * 0.02 = 0.012 radians per step, a full turn in about 524 steps.
        // BareScene::step() uses the same increment, so the two headings stay equal.
        heading += kPlayerSpeed / kPathRadius * kStep;
        // `heading` is in radians but angleAxis takes degrees, hence the factor. Bullet's
        // quaternion in BareScene takes the radians directly.
        object().setRotation(vl::Quat::angleAxis(heading * vl::kRad2Deg, vl::Vec3::up()));
        body->addRelativeForce({0, 0, kPlayerMass * kPlayerDrag * kPlayerSpeed});
        const vl::Vec3 eye = object().position() + vl::Vec3{0, 0.6f, 0};
        // Read after setRotation(), so the rays fan out around this step's heading. The mask
        // passed to raycast() has every bit set except bit 2.
        const vl::Quat turn = object().rotation();
        for (const vl::Vec3& d : layout->rayDirections)
            if (world->raycast(eye, turn * d, 20.0f, ~(1u << 2))) ++hits;
    }
};

// Pushes with a constant strength in a direction that turns by 0.02 radians per step, once round
// in about 314 steps. `body` must be set before the first step.
class RobotDrive : public vl::Component {
    VL_COMPONENT(RobotDrive)
  public:
    vl::PhysicsBody* body = nullptr;
    float phase = 0.0f;
    void onFixedStep() override {
        phase += kStep;
        body->addForce({kRobotForce * std::cos(phase), 0, kRobotForce * std::sin(phase)});
    }
};

struct EngineScene {
    std::unique_ptr<vl::Engine> engine;
    PlayerDrive* drive = nullptr;
    std::vector<SensorCount*> sensors;

    // PlayerDrive keeps a pointer to `l`, so the layout has to outlive the scene; layout() hands
    // out a static one for this reason. Positions, sizes, masses and drags here are repeated in
    // BareScene and must be changed in both, or the ratio compares different work.
    explicit EngineScene(const Layout& l, const std::filesystem::path& folder) {
        engine = vl::bench::physicsEngine(folder, kStep);
        auto& world = *engine->system<vl::PhysicsWorld>();
        vl::Scene& s = engine->scene();
        vl::Scene::Batch batch(s);
        vl::bench::floor(s);
        for (const auto& b : l.statics) {
            auto& o = s.createObject("Block");
            o.setPosition(b.position);
            o.addComponent<vl::BoxCollider>().size = b.size;
        }
        for (const auto& v : l.volumes) {
            auto& o = s.createObject("Checkpoint");
            o.setPosition(v.position);
            auto& box = o.addComponent<vl::BoxCollider>();
            box.size = v.size;
            box.isTrigger = true;
            sensors.push_back(&o.addComponent<SensorCount>());
        }
        auto& player = s.createObject("Player");
        player.setTag("Player");
        player.setPosition({kPathRadius, 1.0f, 0});
        player.addComponent<vl::CapsuleCollider>();
        auto& body = player.addComponent<vl::PhysicsBody>();
        body.mass = kPlayerMass;
        body.drag = kPlayerDrag;
        // Contacts may not turn the player; PlayerDrive sets its heading outright. BareScene gets
        // the same with a zero angular factor.
        body.constraints = vl::BodyConstraints::FreezeRotation;
        for (const auto& sensor : l.sensors) {
            // Made a child of the player, so it moves along through the object hierarchy.
            // BareScene has no hierarchy and does this in placeSensors().
            auto& o = s.createObject("Sensor", &player);
            o.setLocalPosition(sensor.local);
            auto& box = o.addComponent<vl::BoxCollider>();
            box.size = sensor.size;
            box.isTrigger = true;
            sensors.push_back(&o.addComponent<SensorCount>());
        }
        drive = &player.addComponent<PlayerDrive>();
        drive->layout = &l;
        drive->body = &body;
        drive->world = &world;
        for (int i = 0; i < kBodies; ++i) {
            auto& o = s.createObject("Body");
            o.setPosition(l.bodies[i]);
            // Odd bodies are spheres and even ones boxes, the same split as in BareScene.
            if (i % 2)
                o.addComponent<vl::SphereCollider>().radius = 0.4f;
            else
                o.addComponent<vl::BoxCollider>().size = {0.7f, 0.7f, 0.7f};
            auto& b = o.addComponent<vl::PhysicsBody>();
            b.mass = 20.0f;
            b.drag = 1.0f;
            if (i < kRobots) {
                auto& r = o.addComponent<RobotDrive>();
                r.body = &b;
                // Starts the robots 0.6 radians apart, from 0 to 5.4, so they do not all push the
                // same way at once.
                r.phase = i * 0.6f;
            }
        }
    }

    // The frame is exactly as long as the fixed step, so one call stands for one physics step. The
    // time measured is that of the whole frame, not of the physics alone.
    void step() { engine->runFrame(kStep); }
};

// --- Bare Bullet ---

// The nearest solid hit, skipping trigger volumes and the caster's own body.
struct SolidRay : btCollisionWorld::ClosestRayResultCallback {
    SolidRay(const btVector3& from, const btVector3& to, const btCollisionObject* self)
        : ClosestRayResultCallback(from, to), self(self) {}
    // Replaces Bullet's own group and mask test with these two conditions. `self` has to be
    // skipped because the eye, 0.6 above the centre, lies inside the player's capsule. Trigger
    // volumes drop out through their CF_NO_CONTACT_RESPONSE flag.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != self && o->hasContactResponse();
    }
    const btCollisionObject* self;
};

struct BareScene {
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    btRigidBody* player = nullptr;
    std::vector<btRigidBody*> bodies;
    std::vector<btCollisionObject*> sensors;  // follow the player
    std::vector<btVector3> sensorOffsets;
    // Index 0 is the player; body i is at i + 1.
    std::vector<btTransform> poses;  // what would be written back to the scene
    struct Pair {
        const void* a;
        const void* b;
        bool trigger;
        // Puts trigger pairs first, then orders by the two addresses. Two pairs are the same when
        // neither is less than the other, which is what the merge in step() relies on to recognise
        // a stay.
        bool operator<(const Pair& o) const {
            if (trigger != o.trigger) return trigger;
            return a != o.a ? a < o.a : b < o.b;
        }
    };
    struct Point {
        btVector3 point, normal;
        float separation;
    };
    std::vector<Point> points;
    btVector3 impulseSum{0, 0, 0};
    // This step's pairs and the last step's, both sorted by the time they are compared. They swap
    // roles at the end of step(), which keeps their storage in use.
    std::vector<Pair> pairs, previous;
    const Layout* layout;
    float heading = 0.0f;
    float phase[kRobots];
    int hits = 0;
    long enters = 0, exits = 0, stays = 0;

    explicit BareScene(const Layout& l) : layout(&l) {
        config = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                          solver.get(), config.get());
        // World gravity is off because applyForceAndDrag() adds it to the velocity itself; with
        // both it would count twice.
        world->setGravity(btVector3(0, 0, 0));
        // Only active objects get their bounds refreshed. The 213 static ones (floor, boxes,
        // volumes) are put to sleep below and so cost nothing there.
        world->setForceUpdateAllAabbs(false);
        auto addStatic = [&](const btVector3& half, const btVector3& at, bool trigger) {
            shapes.push_back(std::make_unique<btBoxShape>(half));
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shapes.back().get());
            // Shape and transform must be set before addCollisionObject(), which computes the
            // bounds from them. A sleeping object's bounds are not refreshed by updateAabbs()
            // afterwards.
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
            int flags = btCollisionObject::CF_STATIC_OBJECT;
            // Contacts are still generated for such an object, but the solver does not push
            // anything out of it. step() tells triggers by this flag.
            if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            o->setCollisionFlags(flags);
            o->forceActivationState(ISLAND_SLEEPING);
            // Static objects collide with everything but other static ones, so a volume standing
            // on the floor makes no pair with it.
            world->addCollisionObject(
                o.get(), btBroadphaseProxy::StaticFilter,
                btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            objects.push_back(std::move(o));
            return objects.back().get();
        };
        auto toBt = [](const vl::Vec3& v) { return btVector3(v.x, v.y, v.z); };
        // Half extents of the same 200 by 1 by 200 floor that the engine scene gets, with its top
        // at y = 0.
        addStatic(btVector3(100, 0.5f, 100), btVector3(0, -0.5f, 0), false);
        for (const auto& b : l.statics) addStatic(toBt(b.size * 0.5f), toBt(b.position), false);
        for (const auto& v : l.volumes) addStatic(toBt(v.size * 0.5f), toBt(v.position), true);

        // Creates a body without a motion state, so its pose starts from the construction info and
        // is later read from the body itself. The shape is not owned here and may be shared: one
        // sphere and one box serve all the loose bodies.
        auto addBody = [&](btCollisionShape* shape, float mass, const btVector3& at) {
            btVector3 inertia;
            shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
            ci.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), at);
            // Far below Bullet's defaults of 0.8 and 1.0, so a body has to be nearly still before
            // it may fall asleep.
            ci.m_linearSleepingThreshold = 0.05f;
            ci.m_angularSleepingThreshold = 0.05f;
            auto rb = std::make_unique<btRigidBody>(ci);
            btRigidBody* raw = rb.get();
            world->addRigidBody(raw);
            objects.push_back(std::move(rb));
            return raw;
        };
        // Bullet's capsule height leaves out the round caps: 1.0 plus twice the radius 0.5 makes 2
        // m. With its centre at y = 1 the capsule just touches the floor.
        shapes.push_back(std::make_unique<btCapsuleShape>(0.5f, 1.0f));
        player = addBody(shapes.back().get(), kPlayerMass, btVector3(kPathRadius, 1.0f, 0));
        player->setAngularFactor(btVector3(0, 0, 0));
        for (const auto& sensor : l.sensors) {
            shapes.push_back(std::make_unique<btBoxShape>(toBt(sensor.size * 0.5f)));
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shapes.back().get());
            o->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
            // Bullet skips a pair when both objects are inactive. Keeping the sensors awake lets
            // them still detect sleeping boxes and volumes.
            o->forceActivationState(DISABLE_DEACTIVATION);
            world->addCollisionObject(o.get(), btBroadphaseProxy::DefaultFilter,
                                      btBroadphaseProxy::AllFilter);
            sensors.push_back(o.get());
            sensorOffsets.push_back(toBt(sensor.local));
            objects.push_back(std::move(o));
        }
        shapes.push_back(std::make_unique<btSphereShape>(0.4f));
        btCollisionShape* sphere = shapes.back().get();
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.35f, 0.35f, 0.35f)));
        btCollisionShape* box = shapes.back().get();
        for (int i = 0; i < kBodies; ++i)
            bodies.push_back(addBody(i % 2 ? sphere : box, 20.0f, toBt(l.bodies[i])));
        for (int i = 0; i < kRobots; ++i) phase[i] = i * 0.6f;
        poses.resize(bodies.size() + 1);
        // Room reserved ahead, so that filling the lists in step() does not allocate unless a
        // count exceeds it. Growth would show up in the allocations per step.
        pairs.reserve(256);
        previous.reserve(256);
        points.reserve(1024);
        // The sensors were added at the origin with no offset; this puts them around the player
        // before the first step.
        placeSensors();
    }

    void placeSensors() {
        const btTransform& t = player->getWorldTransform();
        for (std::size_t i = 0; i < sensors.size(); ++i) {
            // Multiplying the offset by `t` both rotates and shifts it, so a sensor 0.6 ahead
            // stays ahead as the player turns. The bounds are then updated at once for the
            // broadphase.
            sensors[i]->setWorldTransform(btTransform(t.getRotation(), t * sensorOffsets[i]));
            world->updateSingleAabb(sensors[i]);
        }
    }

    // Applies force, gravity and drag straight to the velocity, and must run before
    // stepSimulation() for the step to move the body with the result.
    static void applyForceAndDrag(btRigidBody* b, const btVector3& force, float mass, float drag,
                                  bool gravity) {
        // Any force wakes the body. A sleeping body without one returns below, so gravity does not
        // build up speed in it while it rests.
        if (force.length2() > 0) b->activate(true);
        if (!b->isActive()) return;
        btVector3 v = b->getLinearVelocity() + force * (kStep / mass);
        if (gravity) v += btVector3(0, -9.81f, 0) * kStep;
        // Dividing by 1 + step * drag cannot reverse the velocity, however large the drag. For the
        // player, 1920 N on 80 kg adds 0.48 per step and the divisor is 1.08; at 6 m/s, (6 + 0.48)
        // / 1.08 = 6, so kPlayerSpeed is where force and drag balance.
        v *= 1.0f / (1.0f + kStep * drag);
        b->setLinearVelocity(v * b->getLinearFactor());
        b->setAngularVelocity(b->getAngularVelocity() * (1.0f / (1.0f + kStep * 0.05f)));
    }

    // Runs the game's work, the rays, the simulation, the pose copies and the events in that
    // order. The sensors move only after the simulation, so the contacts read at the end were
    // found with the sensors where the previous step left them.
    void step() {
        // Game side: turn and drive the player, push the robots.
        heading += kPlayerSpeed / kPathRadius * kStep;
        const btQuaternion turn(btVector3(0, 1, 0), heading);
        btTransform t = player->getWorldTransform();
        t.setRotation(turn);
        player->setCenterOfMassTransform(t);
        applyForceAndDrag(
            player, quatRotate(turn, btVector3(0, 0, kPlayerMass * kPlayerDrag * kPlayerSpeed)),
            kPlayerMass, kPlayerDrag, true);
        for (int i = 0; i < kBodies; ++i) {
            // Bodies that are not robots keep this zero force, so they can fall asleep once they
            // settle.
            btVector3 f(0, 0, 0);
            if (i < kRobots) {
                phase[i] += kStep;
                f = btVector3(kRobotForce * std::cos(phase[i]), 0,
                              kRobotForce * std::sin(phase[i]));
            }
            applyForceAndDrag(bodies[i], f, 20.0f, 1.0f, true);
        }
        // Rays from the player's eye.
        world->updateAabbs();
        const btVector3 eye = player->getWorldTransform().getOrigin() + btVector3(0, 0.6f, 0);
        for (const vl::Vec3& d : layout->rayDirections) {
            // The layout's directions have length 1, so the ray is 20 m long, as on the engine
            // side.
            const btVector3 to = eye + quatRotate(turn, btVector3(d.x, d.y, d.z)) * 20.0f;
            SolidRay cb(eye, to, player);
            world->rayTest(eye, to, cb);
            if (cb.hasHit()) ++hits;
        }

        // With zero as the maximum of substeps, Bullet takes exactly one step of the given length.
        // Its usual time accumulator could run none or two through rounding.
        world->stepSimulation(kStep, 0, kStep);

        // Poses back to the scene, sensors follow the player.
        poses[0] = player->getWorldTransform();
        for (std::size_t i = 0; i < bodies.size(); ++i)
            poses[i + 1] = bodies[i]->getWorldTransform();
        placeSensors();

        // Trigger pairs (overlapping, a trigger on either side) and touching solid pairs with
        // their points, then enter / stay / exit against the last step.
        pairs.clear();
        points.clear();
        // A manifold can exist for objects that are merely close, even with no contact point, so
        // each one is checked for touching below.
        const int n = dispatcher->getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            const btCollisionObject* a = m->getBody0();
            const btCollisionObject* b = m->getBody1();
            const bool trigger = !a->hasContactResponse() || !b->hasContactResponse();
            // A trigger needs real overlap, a negative distance, while solid pairs count as
            // touching up to a gap of 1 cm. At a distance of 0.005 a solid pair is kept and a
            // trigger pair is not.
            const float limit = trigger ? 0.0f : 0.01f;
            bool touching = false;
            for (int j = 0; j < m->getNumContacts(); ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                if (pt.getDistance() >= limit) continue;
                touching = true;
                // One overlapping point settles a trigger pair; its points and impulses are not
                // recorded.
                if (trigger) break;
                points.push_back({(pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f,
                                  pt.m_normalWorldOnB, pt.getDistance()});
                impulseSum += pt.m_normalWorldOnB * pt.getAppliedImpulse();
            }
            // Bullet may list the two objects either way round. Putting the lower address first
            // gives a couple the same Pair on every step.
            if (touching) pairs.push_back(a < b ? Pair{a, b, trigger} : Pair{b, a, trigger});
        }
        std::sort(pairs.begin(), pairs.end());
        std::size_t p = 0, c = 0;
        // Walks both sorted lists together. With P < Q < R, previous {P, Q} and current {Q, R}: P
        // is found only in the old list and exits, Q is in both and stays, R is only in the new
        // one and enters. On the first step `previous` is empty, so every pair enters.
        while (p < previous.size() || c < pairs.size()) {
            if (c < pairs.size() && (p >= previous.size() || pairs[c] < previous[p])) {
                ++enters;
                ++c;
            } else if (p < previous.size() && (c >= pairs.size() || previous[p] < pairs[c])) {
                ++exits;
                ++p;
            } else {
                ++stays;
                ++c;
                ++p;
            }
        }
        // `pairs` now holds the outdated list, which the next step clears without giving up its
        // capacity.
        std::swap(pairs, previous);
    }
};

std::filesystem::path benchFolder() {
    auto f = std::filesystem::temp_directory_path() / "vl_physics_bench";
    std::filesystem::create_directories(f);
    return f;
}

template <class Scene>
double microsPerStep(Scene& s, int steps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) s.step();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / steps;
}

template <class Scene>
void countAllocations(Scene& s, int steps, double& news, double& bulletAllocs) {
    const std::uint64_t n0 = newCount(), b0 = bulletBlocks();
    for (int i = 0; i < steps; ++i) s.step();
    news = static_cast<double>(newCount() - n0) / steps;
    bulletAllocs = static_cast<double>(bulletBlocks() - b0) / steps;
}

void printSummary(const Layout& layout) {
    // Both scenes run 300 + 5 * 1500 + 1500 = 9300 steps in total, or 465000 rays each, which is
    // what makes the two printed hit counts comparable.
    constexpr int kWarm = 300, kMeasure = 1500, kRounds = 5;
    EngineScene engineScene(layout, benchFolder());
    BareScene bare(layout);
    for (int i = 0; i < kWarm; ++i) {
        engineScene.step();
        bare.step();
    }
    double engineBest = 1e30, bareBest = 1e30;
    // Takes turns between the two sides so that both meet similar machine conditions, and keeps
    // the fastest round, the one least disturbed by other load.
    for (int r = 0; r < kRounds; ++r) {
        engineBest = std::min(engineBest, microsPerStep(engineScene, kMeasure));
        bareBest = std::min(bareBest, microsPerStep(bare, kMeasure));
    }
    double engineNew, engineBullet, bareNew, bareBullet;
    countAllocations(engineScene, kMeasure, engineNew, engineBullet);
    countAllocations(bare, kMeasure, bareNew, bareBullet);
    const auto stats = engineScene.engine->system<vl::PhysicsWorld>()->stats();
    std::printf("physics step, %d static boxes, %d bodies, %d trigger volumes, %d rays per step\n",
                kStaticBoxes, kBodies + 1, kPlayerSensors + kStaticVolumes, kRays);
    std::printf("  engine (frame of one fixed step): %8.1f us per step\n", engineBest);
    std::printf("  bare Bullet, same work:           %8.1f us per step\n", bareBest);
    std::printf("  ratio engine / bare:              %8.2f\n", engineBest / bareBest);
    std::printf(
        "  allocations per steady step: engine %.3f new + %.3f Bullet-internal; "
        "bare %.3f new + %.3f Bullet-internal\n",
        engineNew, engineBullet, bareNew, bareBullet);
    std::printf("  last step: %d trigger pairs, %d contact pairs; ray hits engine %d bare %d\n",
                stats.triggerPairs, stats.contactPairs, engineScene.drive->hits, bare.hits);
    // Pushes the summary out before Google Benchmark starts printing its own results.
    std::fflush(stdout);
}

const Layout& layout() {
    // Built once on first use and kept until the program ends, which the scenes need because they
    // hold pointers to it.
    static const Layout l = makeLayout();
    return l;
}

// Steps of a settled scene (300 steps in), with the allocations of each.
template <class Scene>
void stepSettled(benchmark::State& state, Scene& s) {
    // These steps run outside the timed loop, and the counters are read only afterwards, so
    // settling and first-time growth affect neither times nor allocation counts.
    for (int i = 0; i < 300; ++i) s.step();
    const std::uint64_t n0 = newCount(), b0 = bulletBlocks();
    for (auto _ : state) s.step();
    // kAvgIterations divides the total by the number of iterations, which Google Benchmark chooses
    // itself.
    state.counters["new/step"] = benchmark::Counter(static_cast<double>(newCount() - n0),
                                                    benchmark::Counter::kAvgIterations);
    state.counters["bulletAlloc/step"] = benchmark::Counter(
        static_cast<double>(bulletBlocks() - b0), benchmark::Counter::kAvgIterations);
}

void BM_EnginePhysicsFrame(benchmark::State& state) {
    // Built before the timed loop in stepSettled(), so setting up the scene is not measured. Each
    // call of the benchmark function starts from a new scene.
    EngineScene s(layout(), benchFolder());
    stepSettled(state, s);
}
BENCHMARK(BM_EnginePhysicsFrame)->Unit(benchmark::kMicrosecond);

void BM_BareBulletStep(benchmark::State& state) {
    BareScene s(layout());
    stepSettled(state, s);
}
BENCHMARK(BM_BareBulletStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to come before any Bullet object exists, or a block obtained from the old allocator
    // could be released through the new one.
    vl::bench::countBulletAllocations();
    // Runs before the command line is read, so the summary appears whatever flags or filters are
    // given.
    printSummary(layout());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
