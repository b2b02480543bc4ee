/*
 * Builds the body the robots share and offers the parts that robot templates are put together
 * from. buildRobotBody makes the tree: a root at the feet, the object "Bot" with the health
 * component and the dynamic capsule, and below it the model, whose limbs are kinematic bodies
 * jointed to one another. While building, it enters colliders, bodies and the animation in the
 * health component's lists, which describe the change from living robot to ragdoll. The RobotBody
 * it returns lets a template hang sight, sensors, armour and AI on that tree. Later placeRobotAt
 * instantiates a registered template by name at a level volume. Meshes and the default look are
 * function statics, shared by the robots of the process.
 */
#include "scenes/robot_body.h"

#include <algorithm>
#include <string>

#include "combat/hit_volumes.h"
#include "combat/outline_effect.h"
#include "combat/time_body.h"
#include "enemies/new_bot_die.h"
#include "enemies/new_raycast_detect.h"
#include "engine/animation/animation_controller.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_rect.h"
#include "movement/detect_obstruction.h"
#include "scenes/game_layers.h"
#include "scenes/robot_template.h"
#include "scenes/scene_nodes.h"
#include "settings/sound_library.h"

namespace vl::game {
namespace {

constexpr float kBodyMass = 80.0f;
// Half of this height lifts "Bot" above the root and lowers the model again, so both the root's
// and the model's origin lie at the feet.
constexpr float kCapsuleHeight = 2.0f;
constexpr float kCapsuleRadius = 0.4f;
constexpr float kLimbMass = 8.0f;

// What limb() hands back for building outward: the object becomes the parent of the next limb, the
// body the one its joint connects to.
struct Limb {
    SceneObject* object = nullptr;
    PhysicsBody* body = nullptr;
};

// A limb: its own kinematic body with a box (or sphere) shape, jointed at `anchor` (local) to
// the limb above it.
Limb limb(Scene& scene, NewBotDie& robot, int layer, const char* name, SceneObject& parent,
          const Vec3& local, const Vec3& size, const Limb* above, const Vec3& anchor,
          const RobotLook& look, bool round = false) {
    SceneObject& o = node(scene, name, parent, local);
    o.setTag(kRagdollTag);
    o.setLayer(layer);
    auto& body = o.addComponent<PhysicsBody>();
    body.mass = kLimbMass;
    // Kinematic, so the limb follows its pose instead of falling; the entry in disableKinematic
    // below lets the ragdoll release it.
    body.isKinematic = true;
    body.angularDrag = 0.5f;
    // The same shape twice: a trigger while the robot lives (it follows the posed limb and
    // lets a marked dead robot's limbs reach this robot), a solid collider after death.
    auto addShape = [&](bool trigger) -> Collider& {
        Collider* c = nullptr;
        if (round) {
            auto& sphere = o.addComponent<SphereCollider>();
            // Only the x size counts for the round collider: the head's 0.3 gives a radius of
            // 0.15.
            sphere.radius = size.x * 0.5f;
            c = &sphere;
        } else {
            auto& box = o.addComponent<BoxCollider>();
            box.size = size;
            c = &box;
        }
        c->isTrigger = trigger;
        return *c;
    };
    Collider& alive = addShape(true);
    Collider& dead = addShape(false);
    // Just one of the two shapes is enabled at a time. The lists below hold them as a pair: a
    // shape entered in only one list would leave the limb with both colliders or with none after
    // the switch.
    dead.setEnabled(false);
    robot.colliderstodisable.emplace_back(alive);
    robot.colliderstoenable.emplace_back(dead);
    o.addComponent<RagdollCollider>();
    const PrimitiveShape kind = round ? PrimitiveShape::Sphere : PrimitiveShape::Box;
    shape(scene, "Shape", o, robotMesh(kind, std::max({size.x, size.y, size.z})), {}, size,
          look.armour);
    // The pelvis passes null here: it is the free root of the ragdoll and gets neither a joint nor
    // a joint ball.
    if (above) {
        auto& joint = o.addComponent<ConeJoint>();
        joint.connectedBody = above->body;
        // The anchor is in this limb's own space. For the head, 0.45 above the chest centre, -0.17
        // puts the joint 0.28 above that centre, which is the top of the 0.56 high chest box.
        joint.anchor = anchor;
        joint.axis = {0, 1, 0};
        joint.swingAxis = {1, 0, 0};
        joint.swing1Limit = 45.0f;
        joint.swing2Limit = 30.0f;
        joint.twistLimit = 15.0f;
        robotDetail(scene, o, PrimitiveShape::Sphere, anchor, {0.12f, 0.12f, 0.12f}, look.joints);
    }
    robot.disableKinematic.emplace_back(body);
    return {&o, &body};
}

// The bar hangs 1.35 above the centre of "Bot", so 2.35 m above the feet and clear of the head,
// whose top is at 2.0 m.
void healthBar(Scene& scene, SceneObject& bot) {
    SceneObject& bar = node(scene, "HealthBar", bot, {0, 1.35f, 0});
    bar.setLocalScale({0.01f, 0.01f, 0.01f});  // 100 canvas units: 1 m
    auto& canvas = bar.addComponent<Canvas>();
    canvas.mode = CanvasMode::World;
    // Close up the metre-wide bar stays at most a quarter of the screen height wide.
    canvas.maxUnitOnScreen = 0.0025f;
    bar.addComponent<HealthBarFacing>();
    SceneObject& sliderObject = node(scene, "Slider", bar, {});
    auto& rect = sliderObject.addComponent<UiRect>();
    rect.sizeDelta = {100.0f, 10.0f};
    auto& slider = sliderObject.addComponent<UiSlider>();
    slider.interactable = false;
    slider.showHandle = false;
    slider.fillColor = {0.9f, 0.15f, 0.1f, 1.0f};
    slider.backgroundColor = {0.1f, 0.1f, 0.1f, 0.8f};
    slider.setValueWithoutNotify(1.0f);
}

// The level volume a robot was placed at: it stays inert and unseen.
class RobotSpawnPoint : public Component {
    VL_COMPONENT(RobotSpawnPoint)
  public:
    // Hides and disables rather than destroys, so the volume's object and transform stay in the
    // scene.
    void onCreate() override {
        for (auto* r : object().getComponents<MeshRenderer>()) r->visible = false;
        for (auto* c : object().getComponents<Collider>()) c->setEnabled(false);
    }
};

}  // namespace

// The meshes are made on the first call and then shared. `across` matters for spheres only; boxes
// and the other shapes come from the common mesh cache.
MeshHandle robotMesh(PrimitiveShape kind, float across) {
    // 16 segments round a head 30 cm across keep its outline within half a pixel at arm's
    // length on a 720-line screen, 10 round a joint of 12 cm; the level's 24 are meant for
    // pillars metres across.
    static const MeshHandle sphere =
        meshes::withLevels(meshes::sphere(16, 10), meshes::sphere(10, 6), meshes::sphere(6, 4));
    static const MeshHandle smallSphere =
        meshes::withLevels(meshes::sphere(10, 6), meshes::sphere(8, 4), meshes::sphere(6, 3));
    static const MeshHandle cylinder =
        meshes::withLevels(meshes::cylinder(12), meshes::cylinder(8), meshes::cylinder(6));
    switch (kind) {
        case PrimitiveShape::Sphere:
            return across < kSmallPart ? smallSphere : sphere;
        case PrimitiveShape::Cylinder:
            return cylinder;
        default:
            return MeshCache::get(kind);
    }
}

// Adds a visual part to a limb or pivot. Unlike the limbs' own shapes, which go through shape()
// directly, it casts no shadow. The renderer is used unchecked, so shape() has to have attached
// one.
SceneObject& robotDetail(Scene& scene, SceneObject& pivot, PrimitiveShape kind, const Vec3& local,
                         const Vec3& size, const MaterialHandle& material) {
    const float across = std::max({size.x, size.y, size.z});
    SceneObject& o = shape(scene, "Shape", pivot, robotMesh(kind, across), local, size, material);
    o.getComponent<MeshRenderer>()->castsShadows = false;
    return o;
}

// `name` prefixes the material names, as in "RangedRobotEye". `glowStrength` sets the accent glow
// only; the eye keeps its fixed 2.5. The joints' material is borrowed from dummyLook(), and the
// metal is left null for a caller that needs it to fill in, as the ranged robots do before they
// build the rifle.
RobotPaints robotPaints(const std::string& name, const MaterialHandle& armour, const Color& plating,
                        const Color& glow, float glowStrength) {
    return {{armour, dummyLook().joints, makeEmissiveMaterial(glow, 2.5f, name + "Eye")},
            makeMaterial(plating, name + "Plating"),
            makeEmissiveMaterial(glow, glowStrength, name + "Glow"),
            nullptr};
}

const RobotLook& dummyLook() {
    static const RobotLook look{
        makeMaterial({0.55f, 0.58f, 0.62f}, "RobotArmour"),
        makeMaterial({0.18f, 0.19f, 0.22f}, "RobotJoints"),
        makeEmissiveMaterial({1.0f, 0.25f, 0.1f}, 2.0f, "RobotEye")};
    return look;
}

// The box is given by its centre in the parent's space and its full size: a centre 13.5 ahead with
// a depth of 25 covers 1 to 26 m.
DetectObstruction& robotSensorBox(Scene& scene, SceneObject& parent, const char* name, int layer,
                                  const Vec3& centre, const Vec3& size, const char* tag) {
    DetectObstruction& sensor = boxSensor(scene, name, parent, centre, size);
    sensor.object().setLayer(layer);
    sensor.ObjectTagName = tag;
    return sensor;
}

// The sphere is centred on the parent itself, and as a trigger it detects without pushing
// anything.
DetectObstruction& robotSensorSphere(Scene& scene, SceneObject& parent, const char* name,
                                     int layer, float radius, const char* tag) {
    SceneObject& o = node(scene, name, parent, {});
    o.setLayer(layer);
    auto& sphere = o.addComponent<SphereCollider>();
    sphere.radius = radius;
    sphere.isTrigger = true;
    auto& sensor = o.addComponent<DetectObstruction>();
    sensor.ObjectTagName = tag;
    return sensor;
}

NewRaycastDetect& robotSight(Scene& scene, SceneObject& bot, float halfAngle, float height) {
    Engine& engine = scene.engine();
    SceneObject& eyes = node(scene, "Eyes", bot, {0, 0.75f, 0.1f});
    auto& sight = eyes.addComponent<NewRaycastDetect>();
    const std::uint32_t all = robotSightMask(engine);
    sight.layer_mask = all;
    // The same mask without the robots' layer, for looks that other robots must not block.
    sight.layer_mask_nobot = all & ~engine.layers().mask({kRobotLayerName});
    // The view bounds are stored 90 degrees above the bearing they allow.
    sight.MaxY = 90.0f + halfAngle;
    // A half angle of 80 stores 10 to 170, which stands for bearings of -80 to 80 degrees.
    sight.MinY = 90.0f - halfAngle;
    sight.MaxHeight = height;
    sight.MinHeight = -height;
    return sight;
}

// Starts from all layers and takes out the named ones, so a newly added layer is part of the sight
// until it is listed here. The robot layer stays in; robotSight() removes it for its second mask.
std::uint32_t robotSightMask(Engine& engine) {
    return kAllLayers & ~engine.layers().mask({kRagdollLayerName, kTraversalLayerName,
                                               kPlayerHitboxLayerName, kBulletLayerName});
}

RobotBody buildRobotBody(Scene& scene, const std::string& rootName, const RobotLook& look) {
    Engine& engine = scene.engine();
    // The layers have to be set up before the gameLayer() lookups below. Templates may have done
    // this already, so the call has to bear repeating.
    setUpGameLayers(engine);
    // Limbs go on the ragdoll layer and the capsule on the robot layer. That split lets the sight
    // mask skip limb volumes and still meet robots.
    const int layer = gameLayer(engine, kRagdollLayerName);

    SceneObject& root = scene.createObject(rootName);
    // One collision group for the whole robot: the limb volumes inside the capsule, the
    // robot's own sensors and, after death, the ragdoll limbs are never tested against each
    // other.
    root.addComponent<CollisionGroup>();
    SceneObject& bot = node(scene, "Bot", root, {0, kCapsuleHeight * 0.5f, 0});
    bot.setTag(kEnemyTag);
    const int robotLayer = gameLayer(engine, kRobotLayerName);
    bot.setLayer(robotLayer);
    auto& robot = bot.addComponent<NewBotDie>();
    // A default: templates overwrite it after this call, and placeRobotAt() overwrites it again
    // for the placed robot.
    robot.Robot_health = kRobotHealth;
    robot.CanBeAirAttacked = true;
    robot.CanFinisher = true;
    robot.getHitSounds.push_back(gameClip("RobotDeath"));  // never played: index 0
    // Clips that are not found are skipped here, while the entry above is pushed unchecked. It
    // therefore holds index 0 in any case, and the real hit sounds start at 1.
    for (const char* name : {"RobotHit1", "RobotHit2", "RobotHit3"})
        if (AudioClipPtr clip = gameClip(name)) robot.getHitSounds.push_back(std::move(clip));
    auto& body = bot.addComponent<PhysicsBody>();
    body.mass = kBodyMass;
    body.drag = 1.0f;
    // Keeps contacts from tipping the capsule over.
    body.constraints = BodyConstraints::FreezeRotation;
    auto& capsule = bot.addComponent<CapsuleCollider>();
    capsule.height = kCapsuleHeight;
    capsule.radius = kCapsuleRadius;
    // The capsule has no counterpart in colliderstoenable: after death the solid limb shapes take
    // its place.
    robot.colliderstodisable.emplace_back(capsule);
    // The player's attacks hit and detect the robot through its main capsule.
    bot.addComponent<PunchColliderDetect>();
    // The outline of all the robot's meshes; the player's lock-on shows it on its target.
    bot.addComponent<OutlineEffect>();
    bot.addComponent<TimeBody>();
    auto& source = bot.addComponent<AudioSource>();
    source.setGroup(gameAudioGroup(engine, "Effects"));

    SceneObject& model = node(scene, "Model", bot, {0, -kCapsuleHeight * 0.5f, 0});
    auto& anim = model.addComponent<AnimationController>("robot_body");
    model.addComponent<AnimationReference>();
    robot.anim = &anim;
    // The animation must stop at death, or it would go on posing limbs that physics is then meant
    // to move.
    robot.disablewhenragdoll.emplace_back(anim);

    // Limb centres (the feet at 0): pelvis 1.0, chest 1.4, head 1.85; arms hang from 1.65
    // beside the chest, legs from 0.9 below the pelvis.
    Limb pelvis =
        limb(scene, robot, layer, "Pelvis", model, {0, 1.0f, 0}, {0.36f, 0.2f, 0.22f}, nullptr, {}, look);
    // Each limb's position is relative to its parent: 0.4 above the pelvis at 1.0 gives the chest
    // centre at 1.4. Parents must be built first, since their bodies are needed for the joints.
    Limb chest = limb(scene, robot, layer, "Chest", *pelvis.object, {0, 0.4f, 0},
                      {0.46f, 0.56f, 0.28f}, &pelvis, {0, -0.3f, 0}, look);
    robot.chestrotate = chest.object;
    Limb head = limb(scene, robot, layer, "Head", *chest.object, {0, 0.45f, 0}, {0.3f, 0.3f, 0.3f},
                     &chest, {0, -0.17f, 0}, look, true);
    // The eye band reaches 0.16 forward, just past the head's radius of 0.15, so it shows on the
    // face.
    robotDetail(scene, *head.object, PrimitiveShape::Box, {0, 0.02f, 0.14f}, {0.2f, 0.05f, 0.04f},
                look.eye);
    Limb armL = limb(scene, robot, layer, "ArmL", *chest.object, {-0.33f, -0.05f, 0},
                     {0.14f, 0.6f, 0.14f}, &chest, {0, 0.28f, 0}, look);
    Limb armR = limb(scene, robot, layer, "ArmR", *chest.object, {0.33f, -0.05f, 0},
                     {0.14f, 0.6f, 0.14f}, &chest, {0, 0.28f, 0}, look);
    // The legs' results are dropped because nothing is attached to them. Their lower ends come to
    // 1.0 - 0.55 - 0.45 = 0, the ground.
    limb(scene, robot, layer, "LegL", *pelvis.object, {-0.11f, -0.55f, 0}, {0.16f, 0.9f, 0.16f},
         &pelvis, {0, 0.45f, 0}, look);
    limb(scene, robot, layer, "LegR", *pelvis.object, {0.11f, -0.55f, 0}, {0.16f, 0.9f, 0.16f},
         &pelvis, {0, 0.45f, 0}, look);

    // A stub gun in the right hand: kinematic while held, it drops at death.
    SceneObject& gun = node(scene, "Gun", *armR.object, {0, -0.32f, 0.15f});
    // The gun has a body but no joint: it follows the hand as its child and comes free once it is
    // no longer kinematic.
    auto& gunBody = gun.addComponent<PhysicsBody>();
    gunBody.mass = 2.0f;
    gunBody.isKinematic = true;
    auto& gunBox = gun.addComponent<BoxCollider>();
    gunBox.size = {0.08f, 0.12f, 0.4f};
    // Off while held, so the gun does not bump into things; the list entry below turns it on for
    // the drop.
    gunBox.setEnabled(false);
    robotDetail(scene, gun, PrimitiveShape::Box, {}, gunBox.size, look.joints);
    robot.gun = &gun;
    robot.disableKinematic.emplace_back(gunBody);
    robot.colliderstoenable.emplace_back(gunBox);

    healthBar(scene, bot);
    RobotBody out;
    out.root = &root;
    out.bot = &bot;
    out.health = &robot;
    out.body = &body;
    out.hitSource = &source;
    out.anim = &anim;
    out.model = &model;
    out.chest = chest.object;
    out.head = head.object;
    out.armL = armL.object;
    out.armR = armR.object;
    out.robotLayer = robotLayer;
    // Nothing in this function uses the sensor layer; it is passed on for the sensors a template
    // adds.
    out.sensorLayer = gameLayer(engine, kRobotSensorLayerName);
    return out;
}

// Returns false with `error` set when no robot could be made; the volume is then left as it was.
bool placeRobotAt(SceneObject& volume, const char* templateName, float health,
                  std::string& error) {
    Scene& scene = volume.scene();
    // The volume's position is its centre, so half its height is taken off: a volume 2 m high
    // centred at y = 1 puts the feet at 0.
    const Vec3 feet = volume.position() - Vec3{0, volume.lossyScale().y * 0.5f, 0};
    // Only the turn about the vertical axis is kept, so a tilted volume still yields an upright
    // robot.
    const Quat facing = Quat::fromEuler(0.0f, volume.euler().y, 0.0f);
    // The robot becomes a sibling of the volume, not its child, and so does not inherit the
    // volume's scale.
    SceneObject* robot = scene.instantiate(templateName, feet, facing, volume.parent());
    if (!robot) {
        error = std::string("the template '") + templateName + "' is not registered";
        return false;
    }
    // Set after the template has run, so the level's value wins over the template's own. A
    // template without this component is placed all the same.
    if (auto* h = robot->getComponentInChildren<NewBotDie>(true)) h->Robot_health = health;
    volume.addComponent<RobotSpawnPoint>();
    return true;
}

}  // namespace vl::game
