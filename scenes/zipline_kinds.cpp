// A "Zipline" volume stands at the cable's start; its fields give the far end:
//
//   {"kind": "Zipline", "name": "Line1", "position": [0, 5, 18],
//    "fields": {"end": [0, 3.5, 60], "segmentdistance": 1}}
//
// A "Magnet" volume stands where the magnet hangs; it pulls towards its position plus
// "m_Position" within "m_Radius" metres with up to "m_Force" newtons:
//
//   {"kind": "Magnet", "position": [0, 4, 80],
//    "fields": {"m_Position": [0, -1, 0], "m_Radius": 12, "m_Force": 400}}
//
// The volume's rotation and scale are not used: the line is laid from its two ends, and the
// magnet hangs with its poles towards the point it pulls to.
#include "scenes/zipline_kinds.h"

#include <cmath>
#include <string>

#include "engine/core/scene.h"
#include "engine/math/number_format.h"
#include "engine/math/quat.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/services/bezier_spline.h"
#include "level/level_builder.h"
#include "movement/zipline.h"
#include "scenes/scene_nodes.h"

namespace vl::game {
namespace {

// A line shorter than this has no room for a ride; a longer one than this is a typo.
constexpr float kMinLine = 2.0f;
constexpr float kMaxLine = 500.0f;
constexpr float kMaxSpacing = 20.0f;
// Newtons; the player weighs 10 kg.
constexpr float kMaxMagnetForce = 100000.0f;
// A catch volume reaches this far above the cable and this far below it; a standing player
// under a cable 4.5 m up does not touch it, a jump does.
constexpr float kCatchAbove = 0.2f;
constexpr float kCatchBelow = 2.2f;
constexpr float kCatchWidth = 1.6f;

const MaterialHandle& steel() {
    static const MaterialHandle m = makeMaterial({0.22f, 0.23f, 0.26f, 1.0f}, "Zipline steel");
    return m;
}

const MaterialHandle& grip() {
    static const MaterialHandle m = makeMaterial({1.0f, 0.78f, 0.1f, 1.0f}, "Zipline grip");
    return m;
}

SceneObject& catchVolume(Scene& scene, float length) {
    SceneObject& o = scene.createObject("ZiplineCatch");
    auto& box = o.addComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {kCatchWidth, kCatchAbove + kCatchBelow, length};
    box.center = {0.0f, (kCatchAbove - kCatchBelow) * 0.5f, 0.0f};
    o.addComponent<ZiplineCollider>();
    return o;
}

// The trolley on the cable with a yellow bar to hold, hanging below its origin.
SceneObject& buildHandle(Scene& scene, SceneObject& line, const Quat& facing) {
    SceneObject& h = node(scene, "Handle", line, {});
    h.setRotation(facing);
    shape(scene, "Trolley", h, PrimitiveShape::Box, {0, 0.02f, 0}, {0.16f, 0.14f, 0.4f}, steel());
    shape(scene, "StrapL", h, PrimitiveShape::Box, {-0.3f, -0.3f, 0}, {0.04f, 0.6f, 0.04f},
          steel());
    shape(scene, "StrapR", h, PrimitiveShape::Box, {0.3f, -0.3f, 0}, {0.04f, 0.6f, 0.04f},
          steel());
    SceneObject& bar = shape(scene, "Grip", h, PrimitiveShape::Cylinder, {0, -0.6f, 0},
                             {0.07f, 0.36f, 0.07f}, grip());
    bar.setLocalEuler({0, 0, 90});
    return h;
}

bool makeZipline(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    if (!checkFields(fields, {"end", "segmentdistance"}, error)) return false;
    if (!fields.contains("end")) {
        error = "field 'end' is missing: the cable's far end [x, y, z]";
        return false;
    }
    Vec3 endPoint;
    float spacing = 1.0f;
    if (!readFieldPoint(fields, "end", endPoint, error) ||
        !readFieldNumber(fields, "segmentdistance", spacing, error, kMaxSpacing))
        return false;
    if (!(spacing > 0.0f)) {
        error = "field 'segmentdistance' must be above 0";
        return false;
    }
    volume.setLocalRotation(Quat::identity());
    volume.setLocalScale({1, 1, 1});
    const Vec3 span = endPoint - volume.position();
    const float length = span.length();
    if (length < kMinLine || length > kMaxLine) {
        error = "the cable must be " + formatFloat(kMinLine) + " to " + formatFloat(kMaxLine) +
                " m long, this one is " + formatFloat(length);
        return false;
    }
    Scene& scene = volume.scene();
    const Quat facing = Quat::lookRotation(span);

    auto& line = volume.addComponent<Zipline>();
    line.segmentdistance = spacing;
    SceneObject& from = node(scene, "Start", volume, {});
    from.setRotation(facing);
    SceneObject& to = node(scene, "End", volume, span);
    to.setRotation(facing);
    line.start = &from;
    line.end = &to;
    line.ColliderPrefab = [spacing](Scene& s) -> SceneObject& { return catchVolume(s, spacing); };

    const Vec3 down{0.0f, -kZiplineHang, 0.0f};
    SceneObject& pathObject = node(scene, "ZiplinePath", volume, {});
    pathObject.addComponent<BezierSpline>().setControlPoints(
        {down, down + span / 3.0f, down + span * (2.0f / 3.0f), down + span});

    SceneObject& cable = shape(scene, "Cable", volume, PrimitiveShape::Box, span * 0.5f,
                               {0.05f, 0.05f, length}, steel());
    cable.setRotation(facing);
    for (const auto& [name, at] : {std::pair{"AnchorStart", Vec3{}}, std::pair{"AnchorEnd", span}})
        shape(scene, name, volume, PrimitiveShape::Box, at, {0.3f, 0.3f, 0.3f}, steel())
            .setRotation(facing);
    line.handle = &buildHandle(scene, volume, facing);
    return true;
}

bool makeMagnet(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    if (!checkFields(fields, {"m_Position", "m_Radius", "m_Force"}, error)) return false;
    Vec3 offset;
    float radius = 10.0f;
    float force = 0.0f;
    if (!readFieldPoint(fields, "m_Position", offset, error) ||
        !readFieldNumber(fields, "m_Radius", radius, error, kMaxLine) ||
        !readFieldNumber(fields, "m_Force", force, error, kMaxMagnetForce))
        return false;
    if (!(radius > 0.0f)) {
        error = "field 'm_Radius' must be above 0";
        return false;
    }
    volume.setLocalScale({1, 1, 1});
    // The poles (local -y) face the point the magnet pulls to.
    const Vec3 towards = offset.lengthSquared() > 1e-6f ? offset.normalized() : Vec3{0, -1, 0};
    volume.setRotation(Quat::fromToRotation({0, -1, 0}, towards));
    auto& m = volume.addComponent<Magnet>();
    m.m_Position = offset;
    m.m_Radius = radius;
    m.m_Force = force;

    static const MaterialHandle red = makeMaterial({0.85f, 0.1f, 0.1f, 1.0f}, "Magnet");
    static const MaterialHandle pole =
        makeEmissiveMaterial({0.75f, 0.8f, 0.9f, 1.0f}, 0.4f, "Magnet pole");
    Scene& scene = volume.scene();
    shape(scene, "ArmL", volume, PrimitiveShape::Box, {-0.45f, 0, 0}, {0.35f, 1.0f, 0.35f}, red);
    shape(scene, "ArmR", volume, PrimitiveShape::Box, {0.45f, 0, 0}, {0.35f, 1.0f, 0.35f}, red);
    shape(scene, "Bridge", volume, PrimitiveShape::Box, {0, 0.5f, 0}, {1.25f, 0.35f, 0.35f}, red);
    shape(scene, "PoleL", volume, PrimitiveShape::Box, {-0.45f, -0.62f, 0}, {0.36f, 0.25f, 0.36f},
          pole);
    shape(scene, "PoleR", volume, PrimitiveShape::Box, {0.45f, -0.62f, 0}, {0.36f, 0.25f, 0.36f},
          pole);
    return true;
}

}  // namespace

void registerZiplineKinds() {
    registerLevelComponent("Zipline", makeZipline);
    registerLevelComponent("Magnet", makeMagnet);
}

}  // namespace vl::game
