// Level volume kinds that come from the movement and combat folders, so that level files can
// place them by name.
#include "scenes/game_content.h"

#include <algorithm>
#include <string>

#include "combat/knockback.h"
#include "combat/powerup.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "level/level_builder.h"
#include "movement/player_body.h"
#include "scenes/zipline_kinds.h"

namespace vl::game {

namespace {

// Explosion figures beyond this are typing mistakes (the blast of the melee robot is 300).
constexpr float kMaxExplosionFigure = 100000.0f;
// Metres; a push radius beyond the largest level is a mistake.
constexpr float kMaxExtraRadius = 1000.0f;

// A pickup shows as a glowing orb in the colour of its HUD icon (white for either), so that
// it does not read as a jump pad's box.
const MaterialHandle& pickupLook(bool random, PickupKind kind) {
    static const MaterialHandle slowmo =
        makeEmissiveMaterial({0.45f, 0.8f, 1.0f}, 2.5f, "Pickup Slowmo");
    static const MaterialHandle dash =
        makeEmissiveMaterial({1.0f, 0.7f, 0.25f}, 2.5f, "Pickup Dash");
    static const MaterialHandle either =
        makeEmissiveMaterial({0.95f, 0.95f, 1.0f}, 2.5f, "Pickup either");
    if (random) return either;
    return kind == PickupKind::Slowmo ? slowmo : dash;
}

bool makePickup(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    if (!checkFields(fields, {"pickup"}, error)) return false;
    const auto it = fields.find("pickup");
    PickupKind kind = PickupKind::Slowmo;
    if (it != fields.end() &&
        (!it->is_string() || !pickupKindFromName(it->get<std::string>(), kind))) {
        error = "field 'pickup' must be \"Slowmo\" or \"Dash\" (leave it out for either)";
        return false;
    }
    auto& pickup = volume.addComponent<PickupVolume>();
    pickup.random = it == fields.end();
    pickup.kind = kind;
    // An orb 0.8 of the volume's narrower side across, at its middle.
    SceneObject& orb = volume.scene().createObject("Orb", &volume);
    const Vec3 s = volume.localScale();
    const float across = 0.8f * std::min(s.x, s.z);
    orb.setLocalScale({across / s.x, across / s.y, across / s.z});
    auto& look = orb.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Sphere),
                                                pickupLook(pickup.random, kind));
    look.castsShadows = false;
    return true;
}

// The sphere fills the volume: its radius is half the volume's largest side.
bool makeExplosion(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    if (!checkFields(fields, {"explosionForce", "upforce", "torque", "extraradius"}, error))
        return false;
    // Read first: a volume with a bad figure is left without a push.
    float explosionForce = kDefaultExplosionForce, upforce = kDefaultExplosionLift, torque = 0.0f,
          extraradius = 0.0f;
    if (!readFieldNumber(fields, "explosionForce", explosionForce, error, kMaxExplosionFigure) ||
        !readFieldNumber(fields, "upforce", upforce, error, kMaxExplosionFigure) ||
        !readFieldNumber(fields, "torque", torque, error, kMaxExplosionFigure) ||
        !readFieldNumber(fields, "extraradius", extraradius, error, kMaxExtraRadius))
        return false;
    if (extraradius < 0.0f) {
        error = "field 'extraradius' must not be negative";
        return false;
    }
    if (auto* box = volume.getComponent<BoxCollider>()) box->setEnabled(false);
    auto& sphere = volume.addComponent<SphereCollider>();
    sphere.isTrigger = true;
    sphere.radius = 0.5f;
    auto& blast = volume.addComponent<ExplosionKnoackback>();
    blast.explosionForce = explosionForce;
    blast.upforce = upforce;
    blast.torque = torque;
    blast.extraradius = extraradius;
    return true;
}

// A solid block that presses the player down while touched.
bool makePressDown(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    if (!checkFields(fields, {}, error)) return false;
    if (auto* box = volume.getComponent<BoxCollider>()) box->isTrigger = false;
    volume.addComponent<Addforcedown>();
    return true;
}

}  // namespace

void registerLevelComponents() {
    registerLevelComponent(
        "Jumpboost",
        [](SceneObject& volume, const nlohmann::json& fields, std::string& error) {
            auto& boost = volume.addComponent<Jumpboost>();
            return readFieldNumber(fields, "JumpBoost", boost.JumpBoost, error) &&
                   readFieldNumber(fields, "FrontBoost", boost.FrontBoost, error);
        },
        VolumeLook::Glow);
    registerLevelComponent("Pickup", makePickup);
    registerLevelComponent("ExplosionKnoackback", makeExplosion);
    registerLevelComponent("Addforcedown", makePressDown, VolumeLook::Glow);
    registerZiplineKinds();
    registerBarFixtures();
}

}  // namespace vl::game
