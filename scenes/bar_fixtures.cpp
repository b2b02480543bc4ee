// The level-file kinds of the climbing fixtures: "Ladder", "MonkeyBars", "SideBar" and
// "HangBar". Each is placed by a volume; the fixture is built beside it (the volume's box gives
// its size and heading, the volume itself stays an empty trigger box).
//
// The parts the hands take (a ladder's rungs, the monkey bars, a side bar's pole) sit on the
// layer "Fixture", which only the player's move sensors meet: the player's body passes
// through them, so that meeting the bars from below or brushing a pole never stops a run.
//
//   Ladder      rails and a rung every metre on the volume's -Z face, climbed facing +Z; the
//               player stands 0.45 m in front of it. Put it against a wall whose top is the
//               ladder's top: the climb at the top steps onto it.
//   MonkeyBars  two rails along the volume's Z with a rung every half metre, hung at the
//               volume's centre; the player swings 1.3 m under it.
//   SideBar     an upright pole; fields "radius" (0.5..3 m, default 1) and "turn" (degrees,
//               -180..180 and not 0, default 90: positive turns right) shape the swing round
//               it, which starts beside the pole on its left (right for a left turn) while
//               running along the volume's +Z.
//   HangBar     a horizontal bar across the volume's X on two posts, solid like the level.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/animation_controller.h"
#include "engine/core/engine.h"
#include "engine/math/mathf.h"
#include "engine/math/number_format.h"
#include "engine/math/quat.h"
#include "engine/services/bezier_spline.h"
#include "level/level_builder.h"
#include "engine/physics/collider.h"
#include "level/level_physics.h"
#include "movement/ladders_and_bars.h"
#include "scenes/game_content.h"
#include "scenes/game_layers.h"
#include "scenes/scene_nodes.h"

namespace vl::game {
namespace {

constexpr float kLadderStandOff = 0.45f;
constexpr float kRailThickness = 0.08f;
constexpr float kRungThickness = 0.05f;
constexpr float kMonkeyBarRungSpacing = 0.5f;
constexpr float kMonkeyBarHang = 1.3f;
constexpr float kMaxFixtureSize = 200.0f;

const MaterialHandle& metal() {
    static const MaterialHandle m = makeMaterial({0.55f, 0.57f, 0.6f}, "Fixture metal");
    return m;
}
const MaterialHandle& paint() {
    static const MaterialHandle m = makeMaterial({0.95f, 0.55f, 0.1f}, "Fixture paint");
    return m;
}

// The fixture's root beside the volume: at its position and heading, unscaled.
SceneObject& fixtureRoot(SceneObject& volume, const char* name, const char* tag) {
    Scene& scene = volume.scene();
    SceneObject& o = scene.createObject(name, volume.parent());
    o.setPosition(volume.position());
    o.setRotation(Quat::fromEuler(0.0f, volume.euler().y, 0.0f));
    if (*tag) o.setTag(tag);
    return o;
}

// The fixture's solid box of that size, on the fixture layer, which only the move sensors
// meet. It sits on the fixture's root, which bears the tag the sensors look for.
void grip(SceneObject& fixture, const Vec3& size) {
    fixture.setLayer(gameLayer(fixture.scene().engine(), kFixtureLayerName));
    fixture.addComponent<BoxCollider>().size = size;
}

// A horizontal bar along the local axis `along` (0 x, 2 z), drawn as a cylinder.
void barMesh(SceneObject& parent, const char* name, const Vec3& local, int along, float length,
             float thickness, const MaterialHandle& material) {
    SceneObject& o =
        shape(parent.scene(), name, parent, PrimitiveShape::Cylinder, local,
              {thickness, length * 0.5f, thickness}, material);
    o.setLocalRotation(along == 0 ? Quat::fromEuler(0, 0, 90) : Quat::fromEuler(90, 0, 0));
}

bool sizeWithin(const Vec3& size, const Vec3& least, std::string& error) {
    const bool ok = size.x >= least.x && size.y >= least.y && size.z >= least.z &&
                    size.x <= kMaxFixtureSize && size.y <= kMaxFixtureSize &&
                    size.z <= kMaxFixtureSize;
    if (!ok)
        error = "scale must be at least [" + formatFloat(least.x) + ", " + formatFloat(least.y) +
                ", " + formatFloat(least.z) + "] and at most " + formatFloat(kMaxFixtureSize) +
                " each way";
    return ok;
}

bool placeLadder(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    if (!checkFields(fields, {}, error)) return false;
    const Vec3 size = volume.lossyScale();
    if (!sizeWithin(size, {0.4f, 2.0f, 0.05f}, error)) return false;
    Scene& scene = volume.scene();
    SceneObject& ladder = fixtureRoot(volume, "Ladder", "Ladder");
    grip(ladder, size);
    const float front = -size.z * 0.5f;
    for (int side = -1; side <= 1; side += 2)
        shape(scene, side < 0 ? "RailL" : "RailR", ladder, PrimitiveShape::Box,
              {side * (size.x * 0.5f - kRailThickness * 0.5f), 0, front},
              {kRailThickness, size.y, kRailThickness}, paint());
    // A rung every metre, the first half a metre up: one for every step of the climb.
    const float bottom = -size.y * 0.5f;
    for (float h = 0.5f; h < size.y - 0.2f; h += 1.0f)
        barMesh(ladder, "Rung", {0, bottom + h, front}, 0, size.x, kRungThickness, metal());
    auto& climb = ladder.addComponent<ClimbObject>();
    SceneObject& anchor = node(scene, "LadderAnchor", ladder, {0, bottom, front - kLadderStandOff});
    climb.StartObject = &anchor;
    return true;
}

// The swinging anchor: a pivot at the bar with the swing's controller (off until the player
// hangs), the swung node, and the grip the player hangs from below it.
SceneObject& swingAnchor(SceneObject& bars, const char* name, float yaw) {
    Scene& scene = bars.scene();
    SceneObject& pivot = node(scene, name, bars, {});
    pivot.setLocalRotation(Quat::fromEuler(0, yaw, 0));
    pivot.addComponent<AnimationController>("monkey_bar_swing").setEnabled(false);
    SceneObject& swing = node(scene, "Swing", pivot, {});
    return node(scene, "Grip", swing, {0, -kMonkeyBarHang, 0});
}

bool placeMonkeyBars(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    if (!checkFields(fields, {}, error)) return false;
    const Vec3 size = volume.lossyScale();
    if (!sizeWithin(size, {0.4f, 0.05f, 1.0f}, error)) return false;
    SceneObject& bars = fixtureRoot(volume, "MonkeyBars", "MonkeyBar");
    grip(bars, {size.x, std::min(size.y, 0.2f), size.z});
    for (int side = -1; side <= 1; side += 2)
        barMesh(bars, side < 0 ? "RailL" : "RailR", {side * size.x * 0.5f, 0, 0}, 2, size.z,
                kRailThickness, paint());
    for (float z = -size.z * 0.5f + 0.25f; z < size.z * 0.5f; z += kMonkeyBarRungSpacing)
        barMesh(bars, "Rung", {0, 0, z}, 0, size.x, kRungThickness, metal());
    auto& climb = bars.addComponent<ClimbObject>();
    climb.ObjPosReference = &node(bars.scene(), "EndA", bars, {0, 0, -size.z * 0.5f});
    climb.ObjPosReference2 = &node(bars.scene(), "EndB", bars, {0, 0, size.z * 0.5f});
    climb.StartObject = &swingAnchor(bars, "AnchorA", 0.0f);
    climb.StartObject2 = &swingAnchor(bars, "AnchorB", 180.0f);
    return true;
}

// A circular arc of `turn` degrees round the origin at `radius`, starting at the side and
// heading +Z, as cubic Bezier points (one cubic per quarter turn at most).
std::vector<Vec3> arcPoints(float radius, float turn) {
    const float side = turn > 0.0f ? -1.0f : 1.0f;
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(turn) / 90.0f - 1e-4f)));
    const float step = std::fabs(turn) / pieces * kDeg2Rad;
    const float handle = 4.0f / 3.0f * std::tan(step / 4.0f) * radius;
    const auto at = [&](float a) { return Vec3{side * radius * std::cos(a), 0, radius * std::sin(a)}; };
    const auto heading = [&](float a) { return Vec3{-side * std::sin(a), 0, std::cos(a)}; };
    std::vector<Vec3> points{at(0.0f)};
    for (int i = 0; i < pieces; ++i) {
        const float a0 = step * i, a1 = step * (i + 1);
        points.push_back(at(a0) + heading(a0) * handle);
        points.push_back(at(a1) - heading(a1) * handle);
        points.push_back(at(a1));
    }
    return points;
}

bool placeSideBar(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    float radius = 1.0f, turn = 90.0f;
    if (!checkFields(fields, {"radius", "turn"}, error) ||
        !readFieldNumber(fields, "radius", radius, error, 3.0f) ||
        !readFieldNumber(fields, "turn", turn, error, 180.0f))
        return false;
    if (radius < 0.5f) {
        error = "field 'radius' must be from 0.5 to 3";
        return false;
    }
    if (std::fabs(turn) < 1.0f) {
        error = "field 'turn' must not be 0";
        return false;
    }
    const Vec3 size = volume.lossyScale();
    if (!sizeWithin(size, {0.05f, 1.0f, 0.05f}, error)) return false;
    Scene& scene = volume.scene();
    SceneObject& bar = fixtureRoot(volume, "SideBar", "Bar");
    grip(bar, size);
    shape(scene, "Pole", bar, PrimitiveShape::Cylinder, {}, {size.x, size.y * 0.5f, size.z}, paint());
    SceneObject& path = node(scene, "BarPath", bar, {});
    return path.addComponent<BezierSpline>().setControlPoints(arcPoints(radius, turn));
}

bool placeHangBar(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    if (!checkFields(fields, {}, error)) return false;
    const Vec3 size = volume.lossyScale();
    if (!sizeWithin(size, {0.5f, 0.5f, 0.05f}, error)) return false;
    Scene& scene = volume.scene();
    SceneObject& hang = fixtureRoot(volume, "HangBar", "");
    const float top = size.y * 0.5f - kRailThickness;
    SceneObject& bar = node(scene, "Bar", hang, {0, top, 0});
    bar.setLocalScale({size.x, kRailThickness * 2.0f, kRailThickness * 2.0f});
    addBoxShape(bar, false);
    barMesh(hang, "BarLook", {0, top, 0}, 0, size.x, kRailThickness * 2.0f, metal());
    for (int side = -1; side <= 1; side += 2) {
        SceneObject& post = shape(scene, side < 0 ? "PostL" : "PostR", hang, PrimitiveShape::Box,
                                  {side * size.x * 0.5f, 0, 0}, {0.12f, size.y, 0.12f}, paint());
        addBoxShape(post, false);
    }
    hang.addComponent<HangBar>();
    return true;
}

}  // namespace

void registerBarFixtures() {
    registerLevelComponent("Ladder", placeLadder);
    registerLevelComponent("MonkeyBars", placeMonkeyBars);
    registerLevelComponent("SideBar", placeSideBar);
    registerLevelComponent("HangBar", placeHangBar);
}

}  // namespace vl::game
