// The melee robots: the shared robot body (scenes/robot_body.h) with a MeleeBot, its sight and
// its sensors, in three far-attack variants, and the level-file kind "MeleeRobot".
//
//   MeleeRobotLunge   red plating, blades on the forearms: springs at the player
//   MeleeRobotCharge  yellow plating, a ram plate and shoulder horns: charges for up to 1 s
//   MeleeRobotBlast   blue plating, an emitter on the left shoulder: blasts the area ahead
//
// Sensors on the health object "Bot" (its centre 1 m above the feet, forward +z; all trigger
// boxes on the layer "RobotSensor", the attack ranges filtered to the tag "Player"):
//   FallDetect            0.4 x 0.2 x 0.4 m just under the feet (ground under the robot)
//   FallDetectFront       the same 0.9 m ahead (ground ahead)
//   InvinicbilityDetect   0.2..1.8 m ahead
//   AttackCollider        0.1..2.5 m ahead, 1.6 m wide: where a close blow lands
//   NearAttackDetect      0..2 m ahead, 1.4 m wide
//   FarAttackDetect       2..5.5 m ahead, 2.5 m wide
//   RetaliateAttackDetect a sphere of 1.7 m round the robot (behind it too)
//   RangedAttackCollider  0..8 m ahead, 3 m wide (the blast robot only)
// The sight "Eyes" sits at eye height (1.75 m) and sees 70 degrees to either side. The head
// faces the robot's LastKnownLocation (RotateTowardsObject).
#include <cmath>
#include <string>

#include "combat/knockback.h"
#include "enemies/melee_bot.h"
#include "enemies/new_bot_die.h"
#include "enemies/new_raycast_detect.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/render/particle_system.h"
#include "level/level_builder.h"
#include "movement/detect_obstruction.h"
#include "scenes/game_layers.h"
#include "scenes/robot_body.h"
#include "scenes/robot_template.h"
#include "scenes/scene_nodes.h"
#include "settings/sound_library.h"
#include "visual/rotate_towards_object.h"

namespace vl::game {
namespace {

// The health object's centre above the feet.
constexpr float kBotCentre = 1.0f;
constexpr const char* kPlayerTag = "Player";

enum class FarAttack { Lunge, Charge, Blast };

// What sets one variant apart: its name, its look and its far attack.
struct MeleeVariant {
    const char* levelName;     // "variant" in level files
    const char* templateName;  // the object template
    FarAttack far;
    Color plating;
    Color eye;
    float farAttackTime;     // s in range before the far attack
    float farAttackHitTime;  // s from its start to its hit
    float farAttackDamage;
    float farAttackKnockBack;
};

// The far attacks wind up longer than the near one: the player sees them coming from afar.
constexpr MeleeVariant kVariants[] = {
    {"lunge", "MeleeRobotLunge", FarAttack::Lunge, {0.75f, 0.18f, 0.14f}, {1.0f, 0.35f, 0.1f},
     0.6f, 0.55f, 130.0f, 8.0f},
    {"charge", "MeleeRobotCharge", FarAttack::Charge, {0.92f, 0.72f, 0.12f}, {1.0f, 0.85f, 0.2f},
     0.8f, 0.0f, 0.0f, 0.0f},
    {"blast", "MeleeRobotBlast", FarAttack::Blast, {0.15f, 0.38f, 0.85f}, {0.3f, 0.9f, 1.0f},
     0.9f, 0.6f, 110.0f, 12.0f},
};

// Shared by every variant.
constexpr float kMeleeRobotHealth = 300.0f;
constexpr float kBotSpeed = 4.5f;
constexpr float kBotAttackRange = 1.8f;
constexpr float kLungeSpeed = 8.0f;
constexpr float kNearAttackTime = 0.5f;
constexpr float kNearAttackHitTime = 0.5f;
constexpr float kNearAttackDamage = 120.0f;
constexpr float kNearAttackKnockBack = 6.0f;
constexpr float kRetaliateTime = 1.5f;
constexpr float kRetaliateHitTime = 0.4f;
constexpr float kRetaliateDamage = 80.0f;
constexpr float kRetaliateKnockBack = 10.0f;
// Field of view: 70 degrees either side (stored 90 above the bearing), 6 m up or down.
constexpr float kViewHalfAngle = 70.0f;
constexpr float kViewHeight = 6.0f;

// A short burst of sparks (the blast's is a wide, long cone of them).
ParticleSystem& burst(SceneObject& at, const Color& colour, bool blast) {
    auto& p = at.addComponent<ParticleSystem>();
    p.playOnStart = false;
    p.looping = false;
    p.duration = 0.3f;
    p.rateOverTime = 0.0f;
    p.bursts = {{0.0f, blast ? 60 : 18}};
    p.shape = EmitterShape::Cone;
    p.coneAngle = blast ? 22.0f : 60.0f;
    p.maxParticles = blast ? 80 : 30;
    p.startLifetime = blast ? 0.6f : 0.3f;
    p.startSpeed = blast ? 13.0f : 4.0f;
    p.startSize = blast ? 0.35f : 0.12f;
    p.startColor = colour;
    p.endColor = {colour.r, colour.g, colour.b, 0.0f};
    p.endSizeFactor = blast ? 2.5f : 0.5f;
    p.emissiveBoost = 3.0f;
    return p;
}

void accents(Scene& scene, const RobotBody& b, const MeleeVariant& v,
             const MaterialHandle& plating, const MaterialHandle& glow, MeleeBot& ai) {
    // Shoulder pads and a chest plate in the variant's colour.
    robotDetail(scene, *b.chest, PrimitiveShape::Box, {0, 0.05f, 0.15f}, {0.38f, 0.3f, 0.04f},
                plating);
    for (float side : {-1.0f, 1.0f})
        robotDetail(scene, *b.chest, PrimitiveShape::Box, {side * 0.33f, 0.28f, 0},
                    {0.22f, 0.1f, 0.22f}, plating);
    switch (v.far) {
        case FarAttack::Lunge:
            // Blades along both forearms, edge forward.
            for (SceneObject* arm : {b.armL, b.armR})
                robotDetail(scene, *arm, PrimitiveShape::Box, {0, -0.2f, 0.12f},
                            {0.03f, 0.45f, 0.12f}, glow);
            break;
        case FarAttack::Charge:
            // A ram plate over the head's front and horns on the shoulders.
            robotDetail(scene, *b.head, PrimitiveShape::Box, {0, 0.1f, 0.13f},
                        {0.34f, 0.12f, 0.06f}, plating);
            for (float side : {-1.0f, 1.0f}) {
                SceneObject& horn = node(scene, "Horn", *b.chest, {side * 0.36f, 0.4f, 0.05f});
                horn.setLocalEuler({-30.0f, 0, side * -25.0f});
                robotDetail(scene, horn, PrimitiveShape::Cylinder, {}, {0.07f, 0.14f, 0.07f}, glow);
            }
            break;
        case FarAttack::Blast: {
            // The emitter on the left shoulder, pointing ahead; the blast leaves its muzzle.
            SceneObject& emitter = node(scene, "Emitter", *b.chest, {-0.33f, 0.42f, 0.05f});
            emitter.setLocalEuler({90.0f, 0, 0});
            robotDetail(scene, emitter, PrimitiveShape::Cylinder, {}, {0.16f, 0.2f, 0.16f},
                        plating);
            robotDetail(scene, emitter, PrimitiveShape::Cylinder, {0, 0.2f, 0},
                        {0.11f, 0.02f, 0.11f}, glow);
            SceneObject& muzzle = node(scene, "Muzzle", *b.chest, {-0.33f, 0.42f, 0.3f});
            ai.particlesystemfarattack = &burst(muzzle, v.eye, true);
            return;
        }
    }
    // The close blow's sparks, at the fists' reach.
    SceneObject& fist = node(scene, "BlowSparks", *b.bot, {0, 0.3f, 1.0f});
    ai.particlesystemfarattack = &burst(fist, v.eye, false);
}

// The blast's knockback: a sphere centred just ahead of the robot and reaching as far as the
// blast (8 m), which throws dead robots' limbs away from the robot and spins them while the
// blast lasts. On the default layer, which meets the limbs.
constexpr Vec3 kBlastKnockbackAt{0.0f, 0.0f, 0.6f};
constexpr float kBlastKnockbackRadius = 8.0f;
constexpr float kBlastKnockbackForce = 300.0f;
constexpr float kBlastKnockbackLift = 1.0f;  // lowers the centre 2 m: thrown ahead and up
constexpr float kBlastKnockbackSpin = 200.0f;

SceneObject& blastKnockback(Scene& scene, SceneObject& bot) {
    SceneObject& o = node(scene, "BlastKnockback", bot, kBlastKnockbackAt);
    auto& sphere = o.addComponent<SphereCollider>();
    sphere.isTrigger = true;
    sphere.radius = kBlastKnockbackRadius;
    auto& push = o.addComponent<ExplosionKnoackback>();
    push.explosionForce = kBlastKnockbackForce;
    push.upforce = kBlastKnockbackLift;
    push.torque = kBlastKnockbackSpin;
    o.setActive(false);
    return o;
}

// One look per variant (one armour for them all), kept for the process.
const RobotPaints& lookOf(const MeleeVariant& v) {
    return variantPaints(kVariants, v, [](const MeleeVariant& k) {
        static const MaterialHandle armour =
            makeMaterial({0.32f, 0.34f, 0.38f}, "MeleeRobotArmour");
        return robotPaints(k.templateName, armour, k.plating, k.eye, 1.5f);
    });
}

SceneObject& buildMeleeRobot(Scene& scene, const MeleeVariant& v) {
    Engine& engine = scene.engine();
    setUpGameLayers(engine);
    const std::string name = v.templateName;
    const RobotPaints& paints = lookOf(v);
    const RobotLook& look = paints.body;
    const MaterialHandle& plating = paints.plating;
    const MaterialHandle& glow = paints.glow;

    Scene::Batch batch(scene);
    RobotBody b = buildRobotBody(scene, name, look);
    SceneObject& bot = *b.bot;
    const int layer = b.sensorLayer;

    // The sight first: the AI looks through it as it is created.
    robotSight(scene, bot, kViewHalfAngle, kViewHeight);

    auto& ai = bot.addComponent<MeleeBot>();
    ai.chestrotate = b.chest;
    ai.hitAudioSource = b.hitSource;
    ai.AttackSound = gameClip("RobotStrike");
    ai.FarAttackSound = gameClip("RobotBlast");
    ai.WindUpSound = gameClip("RobotWindUp");
    auto& feet = b.model->addComponent<AudioSource>();
    feet.setGroup(gameAudioGroup(engine, "Effects"));
    feet.setVolume(0.6f);
    ai.footsteps = &feet;
    for (const char* step : {"RobotStep1", "RobotStep2"})
        if (AudioClipPtr clip = gameClip(step)) ai.footstepSounds.push_back(std::move(clip));

    const float under = -kBotCentre - 0.1f;
    ai.FallDetect = &robotSensorBox(scene, bot, "FallDetect", layer, {0, under, 0}, {0.4f, 0.2f, 0.4f}, "");
    ai.FallDetectFront =
        &robotSensorBox(scene, bot, "FallDetectFront", layer, {0, under, 0.9f}, {0.4f, 0.2f, 0.4f}, "");
    ai.InvinicbilityDetect = &robotSensorBox(scene, bot, "InvinicbilityDetect", layer, {0, 0, 1.0f},
                                        {1.2f, 2.0f, 1.6f}, kPlayerTag);
    ai.AttackCollider = &robotSensorBox(scene, bot, "AttackCollider", layer, {0, 0, 1.3f},
                                   {1.6f, 2.2f, 2.4f}, kPlayerTag);
    ai.NearAttackDetect = &robotSensorBox(scene, bot, "NearAttackDetect", layer, {0, 0, 1.0f},
                                     {1.4f, 2.0f, 2.0f}, kPlayerTag);
    ai.FarAttackDetect = &robotSensorBox(scene, bot, "FarAttackDetect", layer, {0, 0, 3.75f},
                                    {2.5f, 3.0f, 3.5f}, kPlayerTag);
    ai.RetaliateAttackDetect =
        &robotSensorSphere(scene, bot, "RetaliateAttackDetect", layer, 1.7f, kPlayerTag);

    ai.BotSpeed = kBotSpeed;
    ai.BotAttackRange = kBotAttackRange;
    ai.NearAttackTime = kNearAttackTime;
    ai.NearAttack_HitTime = kNearAttackHitTime;
    ai.NearAttackDamage = kNearAttackDamage;
    ai.NearAttackKnockBack = kNearAttackKnockBack;
    ai.RetaliateAttackTime = kRetaliateTime;
    ai.RetaliateAttack_HitTime = kRetaliateHitTime;
    ai.RetaliateDamage = kRetaliateDamage;
    ai.RetaliateKnockBack = kRetaliateKnockBack;
    ai.FarAttackTime = v.farAttackTime;
    ai.FarAttack_HitTime = v.farAttackHitTime;
    ai.FarAttackDamage = v.farAttackDamage;
    ai.FarAttackKnockBack = v.farAttackKnockBack;
    ai.FarAttackBoost = kLungeSpeed;
    ai.IsChargeAttack = v.far == FarAttack::Charge;
    ai.IsRangedFarAttack = v.far == FarAttack::Blast;
    if (v.far == FarAttack::Blast) {
        ai.RangedAttackCollider = &robotSensorBox(scene, bot, "RangedAttackCollider", layer,
                                             {0, 0, 4.0f}, {3.0f, 3.0f, 8.0f}, kPlayerTag);
        ai.FarAttackKnockback = &blastKnockback(scene, bot);
    }
    accents(scene, b, v, plating, glow, ai);

    // The head turns to where a warning said the player was.
    auto& facer = b.head->addComponent<RotateTowardsObject>();
    b.health->disablewhenragdoll.emplace_back(facer);
    b.health->DisableWhenTimeIsStopped.emplace_back(facer);

    b.health->Robot_health = kMeleeRobotHealth;
    // The AI stops with the rest of the robot at death and in stopped time.
    b.health->disablewhenragdoll.emplace_back(ai);
    b.health->DisableWhenTimeIsStopped.emplace_back(ai);
    if (ParticleSystem* p = ai.particlesystemfarattack.get())
        b.health->DisableWhenTimeIsStopped.emplace_back(*p);
    return *b.root;
}

const MeleeVariant* variantNamed(const std::string& name) {
    for (const MeleeVariant& v : kVariants)
        if (name == v.levelName) return &v;
    return nullptr;
}

bool placeMeleeRobot(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    if (!checkFields(fields, {"variant", "Robot_health"}, error)) return false;
    const auto variant = fields.find("variant");
    if (variant == fields.end() || !variant->is_string()) {
        error = "field 'variant' must be one of \"lunge\", \"charge\" or \"blast\"";
        return false;
    }
    const MeleeVariant* v = variantNamed(variant->get<std::string>());
    if (!v) {
        error = "field 'variant' must be one of \"lunge\", \"charge\" or \"blast\", got \"" +
                variant->get<std::string>() + "\"";
        return false;
    }
    float health = kMeleeRobotHealth;
    if (!readRobotHealth(fields, health, error)) return false;
    return placeRobotAt(volume, v->templateName, health, error);
}

}  // namespace

void registerMeleeRobotTemplates(Engine& engine) {
    setUpGameLayers(engine);
    for (const MeleeVariant& v : kVariants)
        engine.templates().add(v.templateName,
                               [&v](Scene& scene) -> SceneObject& { return buildMeleeRobot(scene, v); });
    registerLevelComponent("MeleeRobot", placeMeleeRobot);
}

}  // namespace vl::game
