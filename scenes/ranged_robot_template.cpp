// The ranged robots: the shared robot body (scenes/robot_body.h) with a RangedBot, its sight,
// its sensors, the melee and retreat volumes and a long rifle, and the level-file kind
// "RangedRobot".
//
//   RangedRobot        green plating, a drum magazine on its back: bursts of three
//   RangedRobotSingle  the same robot in white plating with a longer scope: single shots
//
// Both hold the rifle forward in both hands, with a scope on top and a glowing muzzle, and
// carry an antenna on the head: from afar the silhouette is a gun and a mast, where a melee
// robot's arms hang by its sides.
//
// Sensors on the health object "Bot" (its centre 1 m above the feet, forward +z; trigger boxes
// on the layer "RobotSensor"):
//   FallDetect          0.4 x 0.2 x 0.4 m just under the feet (ground under the robot)
//   EnemyFrontDetect    1..26 m ahead, 2 m wide, tag "enemy": a robot in the line of fire
//   PlayerFrontDetect   0..36 m ahead, 16 m wide, tag "Player": the player in front
//   MeleeVolume         0..2 m ahead, 1.6 m wide: where the close blow lands
//   RetreatVolume       0.2..1.4 m ahead (under the model): the player crowding the robot
// The sight "Eyes" sits at eye height and sees 80 degrees to either side.
#include <string>

#include "enemies/new_bot_die.h"
#include "enemies/new_raycast_detect.h"
#include "enemies/ranged_bot.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "level/level_builder.h"
#include "movement/detect_obstruction.h"
#include "scenes/game_layers.h"
#include "scenes/robot_body.h"
#include "scenes/robot_template.h"
#include "scenes/scene_nodes.h"
#include "settings/sound_library.h"

namespace vl::game {
namespace {

constexpr float kBotCentre = 1.0f;
constexpr float kRangedRobotHealth = 250.0f;
constexpr float kViewHalfAngle = 80.0f;
constexpr float kViewHeight = 10.0f;

// What sets the two apart: the gun's values and the look.
struct RangedVariant {
    const char* templateName;
    bool burst;
    const char* bullet;
    float fireRate;  // s between shots or bursts
    float spread;    // degrees
    float bulletSpeed;
    float magazine;
    Color plating;
    Color glow;
    float scopeLength;
};

// Bullets at 35..45 m/s take most of a second across a 30 m room: a player who watches the
// muzzle sidesteps them.
constexpr RangedVariant kRangedVariants[] = {
    {"RangedRobot", true, "BulletPistol", 1.6f, 2.5f, 36.0f, 9.0f, {0.25f, 0.62f, 0.3f},
     {0.4f, 1.0f, 0.45f}, 0.22f},
    {"RangedRobotSingle", false, "BulletMG", 1.3f, 1.5f, 42.0f, 6.0f, {0.86f, 0.88f, 0.9f},
     {0.3f, 0.85f, 1.0f}, 0.36f},
};

constexpr float kBurstNumber = 3.0f;
constexpr float kBurstDelay = 0.12f;
constexpr float kReloadTime = 2.0f;
constexpr float kSeeDistance = 35.0f;
constexpr float kWarnRange = 15.0f;
constexpr float kAimTurnRate = 6.0f;
// The aim may swing 50 degrees either side before the body turns; it turns until the aim is
// within 8 degrees of straight ahead.
constexpr float kAimLimit = 50.0f;
constexpr float kAimReturnLimit = 8.0f;

// The rifle: the body's stub gun, turned along the forearm, with a barrel, a scope, a
// magazine and the muzzle point at the barrel's end.
SceneObject& rifle(Scene& scene, const RobotBody& b, const RangedVariant& v,
                   const MaterialHandle& metal, const MaterialHandle& glow) {
    SceneObject& gun = *b.health->gun;
    // Along the arm, toward the hand: with the arm raised in the aim pose it points ahead.
    gun.setLocalPosition({0, -0.3f, 0.0f});
    gun.setLocalEuler({90.0f, 0, 0});
    robotDetail(scene, gun, PrimitiveShape::Box, {0, 0, 0.12f}, {0.1f, 0.14f, 0.55f}, metal);
    SceneObject& barrel = node(scene, "Barrel", gun, {0, 0.02f, 0.5f});
    barrel.setLocalEuler({90.0f, 0, 0});
    robotDetail(scene, barrel, PrimitiveShape::Cylinder, {}, {0.05f, 0.16f, 0.05f}, metal);
    robotDetail(scene, barrel, PrimitiveShape::Cylinder, {0, 0.16f, 0}, {0.07f, 0.02f, 0.07f},
                glow);
    SceneObject& scope = node(scene, "Scope", gun, {0, 0.12f, 0.1f});
    scope.setLocalEuler({90.0f, 0, 0});
    robotDetail(scene, scope, PrimitiveShape::Cylinder, {}, {0.06f, v.scopeLength * 0.5f, 0.06f},
                metal);
    robotDetail(scene, scope, PrimitiveShape::Cylinder, {0, v.scopeLength * 0.5f, 0},
                {0.05f, 0.01f, 0.05f}, glow);
    robotDetail(scene, gun, PrimitiveShape::Box, {0, -0.13f, 0.05f}, {0.06f, 0.14f, 0.1f}, metal);
    robotDetail(scene, gun, PrimitiveShape::Box, {0, -0.02f, -0.25f}, {0.07f, 0.12f, 0.18f}, metal);
    return node(scene, "MuzzlePoint", gun, {0, 0.02f, 0.7f});
}

void accents(Scene& scene, const RobotBody& b, const RangedVariant& v,
             const MaterialHandle& plating, const MaterialHandle& glow) {
    // Plating over chest and shoulders, a visor band and an antenna on the head.
    robotDetail(scene, *b.chest, PrimitiveShape::Box, {0, 0.02f, 0.15f}, {0.4f, 0.42f, 0.04f},
                plating);
    for (float side : {-1.0f, 1.0f})
        robotDetail(scene, *b.chest, PrimitiveShape::Sphere, {side * 0.3f, 0.27f, 0},
                    {0.2f, 0.16f, 0.2f}, plating);
    robotDetail(scene, *b.head, PrimitiveShape::Box, {0, 0.16f, 0}, {0.32f, 0.04f, 0.32f}, plating);
    robotDetail(scene, *b.head, PrimitiveShape::Cylinder, {0.1f, 0.35f, -0.05f},
                {0.02f, 0.2f, 0.02f}, plating);
    robotDetail(scene, *b.head, PrimitiveShape::Sphere, {0.1f, 0.56f, -0.05f},
                {0.06f, 0.06f, 0.06f}, glow);
    if (v.burst) {
        // The drum magazine on the back.
        SceneObject& drum = node(scene, "Drum", *b.chest, {0, 0.0f, -0.24f});
        drum.setLocalEuler({0, 0, 90.0f});
        robotDetail(scene, drum, PrimitiveShape::Cylinder, {}, {0.3f, 0.12f, 0.3f}, plating);
    }
}

// One look per variant (the armour and the gun's metal shared by both), kept for the process.
const RobotPaints& lookOf(const RangedVariant& v) {
    return variantPaints(kRangedVariants, v, [](const RangedVariant& k) {
        static const MaterialHandle armour =
            makeMaterial({0.24f, 0.26f, 0.28f}, "RangedRobotArmour");
        static const MaterialHandle metal = makeMaterial({0.12f, 0.13f, 0.15f}, "RangedRobotGun");
        RobotPaints paints = robotPaints(k.templateName, armour, k.plating, k.glow, 2.0f);
        paints.metal = metal;
        return paints;
    });
}

SceneObject& buildRangedRobot(Scene& scene, const RangedVariant& v) {
    Engine& engine = scene.engine();
    setUpGameLayers(engine);
    const std::string name = v.templateName;
    const RobotPaints& paints = lookOf(v);
    const RobotLook& look = paints.body;
    const MaterialHandle& plating = paints.plating;
    const MaterialHandle& glow = paints.glow;
    const MaterialHandle& metal = paints.metal;

    Scene::Batch batch(scene);
    RobotBody b = buildRobotBody(scene, name, look);
    SceneObject& bot = *b.bot;
    const int layer = b.sensorLayer;
    // The sight first: the AI looks through it as it is created.
    robotSight(scene, bot, kViewHalfAngle, kViewHeight);

    auto& ai = bot.addComponent<RangedBot>();
    ai.chestrotate = b.chest;
    ai._AudioSource = b.hitSource;
    ai.Bullet = v.bullet;
    ai.muzzleFlash = "Muzzleflash";
    ai.muzzlePoint = &rifle(scene, b, v, metal, glow);
    accents(scene, b, v, plating, glow);
    ai.BotSeeDistance = kSeeDistance;
    ai.BulletSpeed = v.bulletSpeed;
    ai.GunFireRate = v.fireRate;
    ai.GunMagazineSize = v.magazine;
    ai.GunReloadSpeed = kReloadTime;
    ai.GunSpread = v.spread;
    ai.BurstFire = v.burst;
    ai.BurstNumber = kBurstNumber;
    ai.BurstDelay = kBurstDelay;
    ai.WarnRange = kWarnRange;
    ai.BotRotationSpeed = kAimTurnRate;
    ai.NegativeXRotationLimit = -kAimLimit;
    ai.PositiveXRotationLimit = kAimLimit;
    ai.NegativeXRotationReturnLimit = -kAimReturnLimit;
    ai.PositiveXRotationReturnLimit = kAimReturnLimit;
    ai.ShootSound = gameClip("Gunshot");
    ai.reloadSound = gameClip("RobotReload");
    ai.WarnSound = gameClip("RobotWarn");
    ai.MeleeSound = gameClip("RobotStrike");

    const float under = -kBotCentre - 0.1f;
    ai.FallDetect =
        &robotSensorBox(scene, bot, "FallDetect", layer, {0, under, 0}, {0.4f, 0.2f, 0.4f}, "");
    ai.EnemyFrontDetect = &robotSensorBox(scene, bot, "EnemyFrontDetect", layer, {0, 0.4f, 13.5f},
                                          {2.0f, 2.0f, 25.0f}, kEnemyTag);
    ai.PlayerFrontDetect = &robotSensorBox(scene, bot, "PlayerFrontDetect", layer,
                                           {0, 0, 18.0f}, {16.0f, 12.0f, 36.0f}, "Player");
    SceneObject& melee = node(scene, "MeleeVolume", bot, {0, 0, 1.0f});
    melee.setLayer(layer);
    auto& meleeBox = melee.addComponent<BoxCollider>();
    meleeBox.size = {1.6f, 2.0f, 2.0f};
    meleeBox.isTrigger = true;
    ai.meleecol = &melee.addComponent<NewMeleeCollider>();
    SceneObject& retreat = node(scene, "RetreatVolume", *b.model, {0, 1.0f, 0.8f});
    retreat.setLayer(layer);
    auto& retreatBox = retreat.addComponent<BoxCollider>();
    retreatBox.size = {1.2f, 2.0f, 1.2f};
    retreatBox.isTrigger = true;
    retreat.addComponent<NewRetreatCollider>();

    b.health->Robot_health = kRangedRobotHealth;
    // The AI stops with the rest of the robot at death and in stopped time.
    b.health->disablewhenragdoll.emplace_back(ai);
    b.health->DisableWhenTimeIsStopped.emplace_back(ai);
    return *b.root;
}

bool placeRangedRobot(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    for (const auto& [key, value] : fields.items())
        if (key != "BurstFire" && key != "Robot_health") {
            error = "unknown field '" + key + "'";
            return false;
        }
    bool burst = true;
    if (const auto f = fields.find("BurstFire"); f != fields.end()) {
        if (!f->is_boolean()) {
            error = "field 'BurstFire' must be true or false";
            return false;
        }
        burst = f->get<bool>();
    }
    float health = kRangedRobotHealth;
    if (!readRobotHealth(fields, health, error)) return false;
    return placeRobotAt(volume, burst ? "RangedRobot" : "RangedRobotSingle", health, error);
}

}  // namespace

void registerRangedRobotTemplates(Engine& engine) {
    setUpGameLayers(engine);
    for (const RangedVariant& v : kRangedVariants)
        engine.templates().add(v.templateName, [&v](Scene& scene) -> SceneObject& {
            return buildRangedRobot(scene, v);
        });
    registerLevelComponent("RangedRobot", placeRangedRobot);
}

}  // namespace vl::game
