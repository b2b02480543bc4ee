// The robots' bullets, the muzzle flash and the shield's spark.
//
// Every bullet template is the same tree with its own damage, lifetime and colour:
//   Bullet<Kind>  [layer Bullet]       bullet_pistol, PoolObject, TimeBody, physics body (no
//                                      gravity, no drag, swept), a small solid sphere, a thin
//                                      trail ribbon
//     Core                             the glowing head
//     ElectricityParticleEffect        the trail: scaled (0.2, 0.2, growth) by the bullet, so
//                                      its streak stretches out behind over a third of a second;
//                                      its sparks are left behind in the world
//       Streak                         the glowing streak (full length at growth 1)
//   BulletPlayer  [default layer]      the player's bullet: Bulletplayer, PoolObject, a bouncy
//                                      sphere under gravity, a short white-blue trail
//   Muzzleflash                        Flash: a bright star that switches itself off
//   ShieldHitParticle                  a burst of sparks
//
// The bullet's forward axis points back along its path (the bullet turns itself so), so the
// trail's local +z is behind it.
#include "scenes/bullet_templates.h"

#include "combat/bulletplayer.h"
#include "combat/time_body.h"
#include "enemies/bullet_pistol.h"
#include "enemies/flash.h"
#include "enemies/pool_manager.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/trail_renderer.h"
#include "scenes/game_layers.h"
#include "scenes/scene_nodes.h"

namespace vl::game {
namespace {

struct BulletLook {
    const char* name;
    float damage;
    float lifetime;
    Color color;
    float radius;        // of the collider and the head, metres
    float streakLength;  // at full growth, metres
};

// Damage against the player's 1000 points; the lifetimes cover the robots' ranges.
constexpr BulletLook kBullets[] = {
    {"BulletPistol", 20.0f, 5.0f, {1.0f, 0.45f, 0.12f, 1.0f}, 0.07f, 1.2f},
    {"BulletSMG", 12.0f, 4.0f, {1.0f, 0.8f, 0.2f, 1.0f}, 0.06f, 0.9f},
    {"BulletShotgun", 15.0f, 1.5f, {1.0f, 0.6f, 0.15f, 1.0f}, 0.06f, 0.7f},
    {"BulletMG", 25.0f, 5.0f, {1.0f, 0.2f, 0.1f, 1.0f}, 0.08f, 1.4f},
    {"BulletSniper", 120.0f, 6.0f, {0.45f, 0.9f, 1.0f, 1.0f}, 0.08f, 3.0f},
};

constexpr float kBulletMass = 0.05f;
constexpr float kStreakWidth = 0.05f;
constexpr float kEmission = 4.0f;

void buildSparks(ParticleSystem& p, const Color& color) {
    p.playOnStart = true;
    p.looping = true;
    p.duration = 1.0f;
    p.rateOverTime = 40.0f;
    p.shape = EmitterShape::Sphere;
    p.shapeRadius = 0.03f;
    p.maxParticles = 24;
    p.startLifetime = 0.18f;
    p.startSpeed = 0.6f;
    p.startSize = 0.035f;
    p.startSizeMin = 0.015f;
    p.startColor = color;
    p.endColor = {color.r, color.g * 0.5f, color.b, 0.0f};
    p.endSizeFactor = 0.3f;
    p.drag = 3.0f;
    p.simulateInWorldSpace = true;
    p.blend = ParticleBlend::Additive;
    p.emissiveBoost = 2.5f;
}

SceneObject& buildBullet(Scene& scene, const BulletLook& look) {
    Engine& engine = scene.engine();
    setUpGameLayers(engine);
    Scene::Batch batch(scene);
    SceneObject& root = scene.createObject(look.name);
    root.setLayer(gameLayer(engine, kBulletLayerName));

    auto& body = root.addComponent<PhysicsBody>();
    body.mass = kBulletMass;
    body.useGravity = false;
    body.drag = 0.0f;
    body.angularDrag = 0.0f;
    body.constraints = BodyConstraints::FreezeRotation;
    body.continuousCollision = true;
    auto& sphere = root.addComponent<SphereCollider>();
    sphere.radius = look.radius;
    sphere.friction = 0.0f;
    root.addComponent<TimeBody>();
    auto& bullet = root.addComponent<bullet_pistol>();
    bullet.damage = look.damage;
    bullet.timetodestroy = look.lifetime;

    auto& trail = root.addComponent<TrailRenderer>();
    trail.time = 0.12f;
    trail.startWidth = look.radius * 1.2f;
    trail.endWidth = 0.0f;
    trail.startColor = {look.color.r, look.color.g, look.color.b, 0.8f};
    trail.endColor = {look.color.r, look.color.g * 0.4f, look.color.b, 0.0f};
    trail.emissiveBoost = 2.0f;
    trail.maxPoints = 16;
    root.addComponent<PoolObject>().trail = &trail;

    const MaterialHandle glow = makeEmissiveMaterial(look.color, kEmission, look.name);
    SceneObject& core = node(scene, "Core", root, {});
    core.setLocalScale(Vec3{1, 1, 1} * (look.radius * 2.0f));
    auto& coreMesh = core.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Sphere), glow);
    coreMesh.castsShadows = false;

    SceneObject& effect = node(scene, "ElectricityParticleEffect", root, {});
    effect.setLocalScale({kTrailWidth, kTrailWidth, 0.0f});
    buildSparks(effect.addComponent<ParticleSystem>(), look.color);
    bullet.ElectricityParticleEffectTransform = &effect;
    bullet.ElectricityParticleEffect = effect.getComponent<ParticleSystem>();
    // In the trail's space: kTrailWidth wide, growth x streakLength long.
    SceneObject& streak = node(scene, "Streak", effect, {0, 0, look.streakLength * 0.5f});
    streak.setLocalScale({kStreakWidth / kTrailWidth, kStreakWidth / kTrailWidth, look.streakLength});
    auto& streakMesh = streak.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Box), glow);
    streakMesh.castsShadows = false;
    streakMesh.receivesShadows = false;
    return root;
}

// The player's bullet bounces on after a hit (it can strike several robots), so it is a
// springy ball that falls, with no freeze in stopped time.
constexpr float kPlayerBulletRadius = 0.06f;
constexpr float kPlayerBulletBounce = 0.8f;
const Color kPlayerBulletColor{0.55f, 0.85f, 1.0f, 1.0f};

SceneObject& buildPlayerBullet(Scene& scene) {
    Scene::Batch batch(scene);
    SceneObject& root = scene.createObject("BulletPlayer");
    auto& body = root.addComponent<PhysicsBody>();
    body.mass = kBulletMass;
    body.drag = 0.0f;
    body.angularDrag = 0.05f;
    body.continuousCollision = true;
    auto& sphere = root.addComponent<SphereCollider>();
    sphere.radius = kPlayerBulletRadius;
    sphere.bounciness = kPlayerBulletBounce;
    sphere.friction = 0.1f;
    auto& trail = root.addComponent<TrailRenderer>();
    trail.time = 0.15f;
    trail.startWidth = kPlayerBulletRadius * 1.5f;
    trail.endWidth = 0.0f;
    trail.startColor = {kPlayerBulletColor.r, kPlayerBulletColor.g, kPlayerBulletColor.b, 0.8f};
    trail.endColor = {kPlayerBulletColor.r, kPlayerBulletColor.g, kPlayerBulletColor.b, 0.0f};
    trail.emissiveBoost = 2.0f;
    trail.maxPoints = 16;
    root.addComponent<PoolObject>().trail = &trail;
    auto& bullet = root.addComponent<Bulletplayer>();
    bullet.rb = &body;
    bullet.trail = &trail;
    static const MaterialHandle glow =
        makeEmissiveMaterial(kPlayerBulletColor, kEmission, "BulletPlayer");
    SceneObject& core = node(scene, "Core", root, {});
    core.setLocalScale(Vec3{1, 1, 1} * (kPlayerBulletRadius * 2.0f));
    core.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Sphere), glow).castsShadows =
        false;
    return root;
}

SceneObject& buildMuzzleflash(Scene& scene) {
    Scene::Batch batch(scene);
    SceneObject& root = scene.createObject("Muzzleflash");
    root.addComponent<Flash>();
    static const MaterialHandle flash =
        makeEmissiveMaterial({1.0f, 0.85f, 0.45f}, 8.0f, "Muzzleflash");
    // A star of three crossed blades and a hot core, facing along the barrel (+z).
    const Vec3 blades[] = {{0.06f, 0.06f, 0.45f}, {0.3f, 0.05f, 0.12f}, {0.05f, 0.3f, 0.12f}};
    for (const Vec3& size : blades) {
        SceneObject& b = node(scene, "Blade", root, {0, 0, size.z * 0.4f});
        b.setLocalScale(size);
        b.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Box), flash).castsShadows =
            false;
    }
    SceneObject& core = node(scene, "Core", root, {});
    core.setLocalScale({0.16f, 0.16f, 0.16f});
    core.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Sphere), flash).castsShadows =
        false;
    return root;
}

SceneObject& buildShieldSpark(Scene& scene) {
    Scene::Batch batch(scene);
    SceneObject& root = scene.createObject("ShieldHitParticle");
    // The spark is turned with its up on the shield's surface normal; the burst leaves the
    // emitter along its forward axis, so the emitter turns forward onto up.
    SceneObject& emitter = node(scene, "Sparks", root, {});
    emitter.setLocalRotation(Quat::fromToRotation(Vec3::forward(), Vec3::up()));
    auto& p = emitter.addComponent<ParticleSystem>();
    p.playOnStart = true;
    p.looping = false;
    p.duration = 0.15f;
    p.rateOverTime = 0.0f;
    p.bursts = {{0.0f, 24}};
    p.shape = EmitterShape::Cone;
    p.coneAngle = 60.0f;
    p.shapeRadius = 0.02f;
    p.maxParticles = 32;
    p.startLifetime = 0.3f;
    p.startSpeed = 3.0f;
    p.startSize = 0.03f;
    p.startSizeMin = 0.01f;
    p.startColor = {0.5f, 0.9f, 1.0f, 1.0f};
    p.endColor = {0.2f, 0.5f, 1.0f, 0.0f};
    p.drag = 5.0f;
    p.blend = ParticleBlend::Additive;
    p.emissiveBoost = 3.0f;
    return root;
}

}  // namespace

void registerBulletTemplates(Engine& engine) {
    setUpGameLayers(engine);
    for (const BulletLook& look : kBullets)
        engine.templates().add(look.name, [look](Scene& scene) -> SceneObject& {
            return buildBullet(scene, look);
        });
    engine.templates().add("Muzzleflash", buildMuzzleflash);
    engine.templates().add("BulletPlayer", buildPlayerBullet);
    engine.templates().add("ShieldHitParticle", buildShieldSpark);
}

}  // namespace vl::game
