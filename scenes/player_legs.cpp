#include "scenes/player_legs.h"

#include <vector>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/math/quat.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "scenes/scene_nodes.h"

namespace vl::game {
namespace {

// Hips apart, each side of the centre.
constexpr float kHipSpread = 0.11f;
// Ankle above the floor: the sole's underside is at the floor.
constexpr float kAnkleHeight = kHipHeight - kThighLength - kShinLength;
// The limb meshes are lofted along +z; turned a quarter about x they hang down, their y
// (depth) pointing forwards.
const Quat kHangDown = Quat::fromEuler(90.0f, 0.0f, 0.0f);

const MaterialHandle& trouserMaterial() {
    static const MaterialHandle m = makeMaterial({0.3f, 0.34f, 0.42f}, "PlayerTrousers");
    return m;
}
const MaterialHandle& shoeMaterial() {
    static const MaterialHandle m = makeMaterial({0.9f, 0.35f, 0.12f}, "PlayerShoes");
    return m;
}
const MaterialHandle& soleMaterial() {
    static const MaterialHandle m = makeMaterial({0.88f, 0.88f, 0.85f}, "PlayerSoles");
    return m;
}

// Sections: depth along the limb or the foot, then the middle and half size across (x the
// width, y the depth of a limb or the height of a shoe), metres.
MeshHandle thighMesh() {
    static const MeshHandle m = meshes::loft(
        {
            // the hip, rounded over the top
            {-0.075f, {0.0f, 0.0f}, {0.022f, 0.024f}},
            {-0.06f, {0.0f, 0.0f}, {0.056f, 0.06f}},
            {-0.032f, {0.0f, 0.0f}, {0.075f, 0.08f}},
            {0.0f, {0.0f, 0.0f}, {0.082f, 0.088f}},
            {0.12f, {0.0f, 0.006f}, {0.088f, 0.094f}},
            {0.3f, {0.0f, 0.0f}, {0.07f, 0.074f}},
            {kThighLength, {0.0f, 0.004f}, {0.056f, 0.06f}},
        },
        20, 2.2f, "PlayerThigh");
    return m;
}

MeshHandle shinMesh() {
    // The calf swells at the back (-y), the shin narrows to the ankle.
    static const MeshHandle m = meshes::loft(
        {
            {0.0f, {0.0f, 0.0f}, {0.054f, 0.056f}},
            {0.1f, {0.0f, -0.012f}, {0.058f, 0.068f}},
            {0.26f, {0.0f, -0.004f}, {0.044f, 0.048f}},
            {kShinLength, {0.0f, 0.0f}, {0.036f, 0.04f}},
        },
        18, 2.2f, "PlayerShin");
    return m;
}

// A trainer in the ankle's space: heel at -z, toe at +z, its upper on a flat underside.
MeshHandle shoeMesh() {
    constexpr float kBottom = -kAnkleHeight + 0.014f;
    auto section = [](float z, float halfWidth, float halfHeight) {
        return LoftSection{z, {0.0f, kBottom + halfHeight}, {halfWidth, halfHeight}};
    };
    static const MeshHandle m = meshes::loft(
        {
            section(-0.075f, 0.03f, 0.028f),
            section(-0.064f, 0.045f, 0.05f),
            section(-0.025f, 0.05f, 0.056f),  // the collar round the ankle
            section(0.035f, 0.053f, 0.042f),
            section(0.1f, 0.056f, 0.031f),
            section(0.16f, 0.05f, 0.024f),
            section(0.19f, 0.036f, 0.019f),
            section(0.203f, 0.014f, 0.01f),
        },
        20, 2.6f, "PlayerShoe");
    return m;
}

MeshHandle soleMesh() {
    constexpr float kHalf = 0.008f;
    constexpr float kMiddle = -kAnkleHeight + kHalf;
    auto section = [](float z, float halfWidth) {
        return LoftSection{z, {0.0f, kMiddle}, {halfWidth, kHalf}};
    };
    static const MeshHandle m = meshes::loft(
        {
            section(-0.08f, 0.028f),
            section(-0.066f, 0.049f),
            section(0.05f, 0.056f),
            section(0.12f, 0.06f),
            section(0.18f, 0.05f),
            section(0.207f, 0.02f),
        },
        20, 3.0f, "PlayerSole");
    return m;
}

}  // namespace

SceneObject& buildPlayerLegs(Scene& scene, SceneObject& lowerBody) {
    SceneObject& legs = node(scene, "Legs", lowerBody, {});
    for (int side = -1; side <= 1; side += 2) {
        const bool left = side < 0;
        SceneObject& leg = node(scene, left ? "LegL" : "LegR", legs,
                                {kHipSpread * static_cast<float>(side), kHipLocalHeight, 0.0f});
        shape(scene, "Thigh", leg, thighMesh(), {}, Vec3::one(), trouserMaterial())
            .setLocalRotation(kHangDown);
        SceneObject& knee = node(scene, left ? "KneeL" : "KneeR", leg, {0.0f, -kThighLength, 0.0f});
        shape(scene, "Knee", knee, PrimitiveShape::Sphere, {0.0f, 0.0f, 0.012f},
              {0.112f, 0.118f, 0.118f}, trouserMaterial());
        shape(scene, "Shin", knee, shinMesh(), {}, Vec3::one(), trouserMaterial())
            .setLocalRotation(kHangDown);
        SceneObject& ankle =
            node(scene, left ? "AnkleL" : "AnkleR", knee, {0.0f, -kShinLength, 0.0f});
        shape(scene, "Shoe", ankle, shoeMesh(), {}, Vec3::one(), shoeMaterial());
        shape(scene, "Sole", ankle, soleMesh(), {}, Vec3::one(), soleMaterial());
    }
    return legs;
}

}  // namespace vl::game
