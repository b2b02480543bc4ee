#include "scenes/level_catalogue.h"

#include <functional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/easy_cube.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/math/quat.h"
#include "level/level.h"
#include "level/level_builder.h"
#include "level/level_physics.h"
#include "level/level_prefab.h"
#include "level/level_tool.h"
#include "scenes/scene_nodes.h"
#include "visual/blue_decoration.h"

namespace vl::game {

namespace {

// --- Resizable blocks ---------------------------------------------------------------------

struct BlockLook {
    const char* tag;  // blocks join faces only with blocks of the same look
    Color color;
    // Trims along the edges too: some thirty scene objects a block instead of nine, for the
    // one look that shows them.
    bool framed = false;
};

Color shade(const Color& c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

// Edges of the unit body that carry a trim: the four upright ones and the four round the top,
// each between two corners (indices into kCorners) and along one axis (0 x, 1 y, 2 z).
constexpr Vec3 kCorners[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f},
                              {0.5f, -0.5f, 0.5f},   {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                              {-0.5f, 0.5f, 0.5f},   {0.5f, 0.5f, 0.5f}};
struct Edge {
    int a, b, axis;
};
constexpr Edge kTrimmedEdges[] = {{0, 4, 1}, {1, 5, 1}, {2, 6, 1}, {3, 7, 1},
                                  {4, 5, 0}, {6, 7, 0}, {4, 6, 2}, {5, 7, 2}};
constexpr float kTrimThickness = 0.06f;
// Face panels stand this far out of the body (in its unit frame) and cover this much of it.
constexpr float kPanelLift = 0.003f;
constexpr float kPanelCover = 0.86f;

// The body "CubeScale" with its collider "EasyBlock" and the face panels; a framed look adds
// the decoration group "Decoration" (unscaled, beside the body) whose connectors hold the
// trims. Most levels are hundreds of blocks, so the plain looks stay small.
void buildResizableBlock(Scene& scene, SceneObject& root, const BlockLook& look) {
    SceneObject& body = node(scene, "CubeScale", root, {});
    body.setTag(look.tag);
    body.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Box),
                                    levelBlockMaterial(look.color));
    addBoxShape(node(scene, "EasyBlock", body, {}), false);

    auto& cube = body.addComponent<EasyCubeNew>();
    auto& faces = body.addComponent<EasyCubePrefab>();
    const MaterialHandle panel = levelBlockMaterial(shade(look.color, 1.18f));
    const struct {
        const char* name;
        Vec3 normal;
        std::vector<Ref<SceneObject>>* list;
    } sides[] = {{"Top", {0, 1, 0}, &faces.Top},     {"Bottom", {0, -1, 0}, &faces.Bottom},
                 {"Right", {1, 0, 0}, &faces.Right}, {"Left", {-1, 0, 0}, &faces.Left},
                 {"Front", {0, 0, 1}, &faces.Front}, {"Back", {0, 0, -1}, &faces.Back}};
    for (const auto& side : sides) {
        const Vec3 n = side.normal;
        const Vec3 size{n.x != 0 ? 0.002f : kPanelCover, n.y != 0 ? 0.002f : kPanelCover,
                        n.z != 0 ? 0.002f : kPanelCover};
        side.list->push_back(shape(scene, side.name, body, PrimitiveShape::Box,
                                   n * (0.5f + kPanelLift), size, panel));
    }

    if (!look.framed) return;
    SceneObject* corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = &node(scene, "Corner", body, kCorners[i]);
    SceneObject& group = node(scene, "Decoration", root, {});
    const MaterialHandle trimLook = levelBlockMaterial(shade(look.color, 0.55f));
    for (const Edge& e : kTrimmedEdges) {
        // The connector turns the trim's Z onto the edge and gives it its thickness; the trim
        // below it is stretched along Z to the body's size.
        SceneObject& connector = node(scene, "Edge", group, {});
        connector.setLocalRotation(e.axis == 0   ? Quat::fromEuler(0, 90, 0)
                                   : e.axis == 1 ? Quat::fromEuler(-90, 0, 0)
                                                 : Quat::identity());
        connector.setLocalScale({kTrimThickness, kTrimThickness, 1.0f});
        auto& d = connector.addComponent<BlueDecoration>();
        d.refpoint1 = corners[e.a];
        d.refpoint2 = corners[e.b];
        cube.bd.push_back(d);
        SceneObject& trim = shape(scene, "Trim", connector, PrimitiveShape::Box, {},
                                  {1, 1, 1}, trimLook);
        (e.axis == 0 ? cube.x : e.axis == 1 ? cube.y : cube.z).push_back(trim);
    }
}

// --- Decorations, markers -------------------------------------------------------------------

const MaterialHandle& blueGlow() {
    static const MaterialHandle m = makeEmissiveMaterial({0.2f, 0.55f, 1.0f}, 1.6f, "Blue decoration");
    return m;
}

// The editor sinks decorations one metre into the surface they are put on: a glowing cube a
// little over 2 m across then shows as a blue square on any face, floor or wall.
void buildBlueDecoration(Scene& scene, SceneObject& root) {
    shape(scene, "Panel", root, PrimitiveShape::Box, {}, {2.02f, 2.02f, 2.02f}, blueGlow());
}

// A blue arrow pointing along +Z, 2.02 m deep so that it shows on a floor it is sunk into.
void buildBlueArrow(Scene& scene, SceneObject& root) {
    shape(scene, "Shaft", root, PrimitiveShape::Box, {0, 0, -0.3f}, {0.35f, 2.02f, 1.2f},
          blueGlow());
    for (int side = -1; side <= 1; side += 2) {
        SceneObject& head = shape(scene, "Head", root, PrimitiveShape::Box,
                                  {side * 0.25f, 0, 0.45f}, {0.3f, 2.02f, 0.9f}, blueGlow());
        head.setLocalRotation(Quat::fromEuler(0, side * -40.0f, 0));
    }
}

// The spawn point: a flat pad the player stands on when the level starts, facing +Z.
void buildSpawn(Scene& scene, SceneObject& root) {
    root.setTag("Spawn");
    static const MaterialHandle pad = makeEmissiveMaterial({0.3f, 1.0f, 0.5f}, 0.6f, "Spawn");
    shape(scene, "Pad", root, PrimitiveShape::Cylinder, {0, -0.98f, 0}, {1.2f, 0.02f, 1.2f}, pad);
    shape(scene, "Facing", root, PrimitiveShape::Box, {0, -0.96f, 0.7f}, {0.2f, 0.02f, 0.5f},
          pad);
}

// The viewpoint of the level's preview in the menu: a small camera body looking along +Z.
void buildPreviewCamera(Scene& scene, SceneObject& root) {
    root.setTag("PreviewCamera");
    static const MaterialHandle look = makeMaterial({0.15f, 0.15f, 0.18f}, "Preview camera");
    shape(scene, "Body", root, PrimitiveShape::Box, {}, {0.4f, 0.3f, 0.5f}, look);
    shape(scene, "Lens", root, PrimitiveShape::Cylinder, {0, 0, 0.35f}, {0.18f, 0.1f, 0.18f}, look)
        .setLocalRotation(Quat::fromEuler(90, 0, 0));
}

// --- The table --------------------------------------------------------------------------------

using Fill = std::function<void(Scene&, SceneObject& root)>;

struct Recipe {
    CatalogueItem entry;
    Fill fill;
    bool cannotBeCopied = false;
};

Fill block(const char* tag, Color color, bool framed = false) {
    return [look = BlockLook{tag, color, framed}](Scene& s, SceneObject& root) {
        buildResizableBlock(s, root, look);
    };
}

// A piece built as a level file's block of that scale, its top at the root (a level file's
// cylinder is 2 m high at scale 1, a box or ramp 1 m).
Fill levelShape(BlockShape kind, Vec3 scale, Color color, const char* tag = nullptr) {
    return [=](Scene& s, SceneObject& root) {
        LevelBlock b;
        b.name = root.name() + "Shape";
        b.shape = kind;
        const float height = scale.y * (kind == BlockShape::Cylinder ? 2.0f : 1.0f);
        b.position = {0, -height * 0.5f, 0};
        b.scale = scale;
        b.color = color;
        if (tag) b.tags.push_back(tag);
        buildLevelBlock(s, root, b);
    };
}

// A piece built as a level file's volume of that kind, at the root, sized `scale`.
Fill volume(const char* kind, Vec3 scale, nlohmann::json fields = nlohmann::json::object(),
            Vec3 at = {}) {
    return [=](Scene& s, SceneObject& root) {
        LevelVolume v;
        v.kind = kind;
        v.name = root.name() + "Volume";
        v.position = at;
        v.scale = scale;
        v.fields = fields;
        buildLevelVolume(s, root, v, "catalogue entry " + root.name());
    };
}

// Checkpoints and out-of-bounds volumes look for their checkpoint manager on the level they
// stand in (the custom level's holder once placed); built alone they would make one of their
// own whose start lies inside the volume, and a fall would respawn the player into the same
// fall for ever. So they are built on a scratch level that is thrown away, and a checkpoint
// keeps its respawn point as its child "Respawn".
Fill levelTrigger(const char* kind, Vec3 scale, nlohmann::json fields = nlohmann::json::object()) {
    return [=](Scene& s, SceneObject& root) {
        SceneObject& scratch = s.createObject("ScratchLevel");
        scratch.addComponent<Level>();
        LevelVolume v;
        v.kind = kind;
        v.name = root.name() + "Volume";
        v.scale = scale;
        v.fields = fields;
        SceneObject& made = buildLevelVolume(s, scratch, v, "catalogue entry " + root.name());
        made.setParent(&root, false);
        if (SceneObject* points = scratch.findChild("CheckPoints"))
            if (points->childCount() > 1) {
                SceneObject& respawn = *points->children().back();
                respawn.setParent(&root, false);
                respawn.setName("Respawn");
            }
        s.destroy(scratch);
    };
}

Fill both(Fill a, Fill b) {
    return [=](Scene& s, SceneObject& root) {
        a(s, root);
        b(s, root);
    };
}

// The official levels' colours.
constexpr Color kSlate{0.35f, 0.38f, 0.45f};
constexpr Color kOrange{0.95f, 0.62f, 0.2f};
constexpr Color kConcrete{0.72f, 0.75f, 0.8f};
constexpr Color kRed{0.85f, 0.3f, 0.3f};
constexpr Color kBlue{0.2f, 0.6f, 0.95f};
constexpr Color kGreen{0.3f, 0.85f, 0.5f};
constexpr Color kSky{0.5f, 0.7f, 0.9f};
constexpr Color kPad{0.2f, 0.9f, 0.95f};
constexpr Color kLaunch{0.15f, 0.45f, 1.0f};

// Numbers are a file format: never renumber, never reuse; new entries take the next number.
const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> table = [] {
        using nlohmann::json;
        const Vec3 robotSpace{1, 2, 1};
        return std::vector<Recipe>{
            {{0, "Spawn"}, buildSpawn, true},
            {{1, "PreviewCamera"}, buildPreviewCamera, true},
            {{2, "Block Slate"}, block("BlockSlate", kSlate)},
            {{3, "Block Orange"}, block("BlockOrange", kOrange)},
            {{4, "Block Concrete"}, block("BlockConcrete", kConcrete)},
            {{5, "Block Red"}, block("BlockRed", kRed)},
            {{6, "Block Blue"}, block("BlockBlue", kBlue)},
            {{7, "Block Green"}, block("BlockGreen", kGreen)},
            {{29, "Block Frame"}, block("BlockFrame", kSky, true)},
            {{8, "Ramp"}, levelShape(BlockShape::Ramp, {4, 2, 4}, kConcrete)},
            {{9, "Pillar"}, levelShape(BlockShape::Cylinder, {1, 2, 1}, kSlate)},
            {{10, "Finish Line"}, volume("finish", {6, 3, 1})},
            {{11, "Checkpoint"}, levelTrigger("checkpoint", {6, 3, 1}, json{{"CheckPointNumber", 1}})},
            {{12, "Out Of Bounds"}, levelTrigger("outofbounds", {50, 2, 50})},
            {{13, "Restart"}, volume("restart", {6, 1, 6})},
            {{14, "Lose Volume"}, volume("lose", {20, 4, 20})},
            {{15, "Text Sign"}, volume("hint", {6, 3, 6}, json{{"text", "Keep going!"}})},
            {{16, "Jump Pad"}, levelShape(BlockShape::Box, {4, 0.1f, 3}, kPad, "JumpPad")},
            {{17, "Launch Pad"},
             both(levelShape(BlockShape::Box, {4, 0.1f, 4}, kLaunch),
                  volume("Jumpboost", {4, 3, 4}, json{{"JumpBoost", 600}, {"FrontBoost", 300}},
                         {0, 1.5f, 0}))},
            {{18, "Training Robot"}, volume("Robot", robotSpace)},
            {{19, "Melee Robot Lunge"}, volume("MeleeRobot", robotSpace, json{{"variant", "lunge"}})},
            {{20, "Melee Robot Charge"},
             volume("MeleeRobot", robotSpace, json{{"variant", "charge"}})},
            {{21, "Melee Robot Blast"}, volume("MeleeRobot", robotSpace, json{{"variant", "blast"}})},
            {{22, "Ranged Robot"}, volume("RangedRobot", robotSpace)},
            {{23, "Ranged Robot Single"},
             volume("RangedRobot", robotSpace, json{{"BurstFire", false}})},
            {{24, "Pickup"}, volume("Pickup", {1, 1, 1})},
            {{25, "Pickup Slowmo"}, volume("Pickup", {1, 1, 1}, json{{"pickup", "Slowmo"}})},
            {{26, "Pickup Dash"}, volume("Pickup", {1, 1, 1}, json{{"pickup", "Dash"}})},
            {{27, "BlueDecoration"}, buildBlueDecoration},
            {{28, "Blue Arrow"}, buildBlueArrow},
            {{30, "Knockback Blast"}, volume("ExplosionKnoackback", {4, 4, 4})},
            {{31, "Press Down"}, volume("Addforcedown", {4, 1, 4})},
            {{32, "Ladder"}, volume("Ladder", {1, 5, 0.2f}, json::object(), {0, 2.5f, 0})},
            {{33, "Monkey Bars"}, volume("MonkeyBars", {1.2f, 0.1f, 3})},
            {{34, "Side Bar"}, volume("SideBar", {0.12f, 3, 0.12f}, json{{"radius", 0.8}, {"turn", 90}})},
            {{35, "Side Bar Left"},
             volume("SideBar", {0.12f, 3, 0.12f}, json{{"radius", 0.8}, {"turn", -90}})},
            {{36, "Hang Bar"}, volume("HangBar", {2, 2.5f, 0.2f}, json::object(), {0, 1.25f, 0})},
            // Level along +Z, so that the editor's stretch along Z (scale (1, 1, 2)) keeps the
            // cable, its catch volumes and the ride on one line; turning it slopes it.
            {{37, "Zipline"},
             volume("Zipline", {1, 1, 1}, json{{"end", {0, 0, 20}}, {"segmentdistance", 1}})},
            {{38, "Magnet"},
             volume("Magnet", {1, 1, 1},
                    json{{"m_Position", {0, -1, 0}}, {"m_Radius", 12}, {"m_Force", 400}})},
        };
    }();
    return table;
}

SceneObject& build(Scene& scene, const Recipe& r) {
    Scene::Batch batch(scene);
    SceneObject& root = scene.createObject(r.entry.name);
    auto& mark = root.addComponent<LevelPrefab>();
    mark.prefabnumber = r.entry.number;
    mark.CannotBeCopied = r.cannotBeCopied;
    r.fill(scene, root);
    return root;
}

}  // namespace

const std::vector<CatalogueItem>& levelCatalogue() {
    static const std::vector<CatalogueItem> entries = [] {
        std::vector<CatalogueItem> out;
        for (const Recipe& r : recipes()) out.push_back(r.entry);
        return out;
    }();
    return entries;
}

void registerCatalogueTemplates(Engine& engine) {
    for (const Recipe& r : recipes())
        engine.templates().add(r.entry.name, [&r](Scene& scene) -> SceneObject& {
            return build(scene, r);
        });
    engine.templates().add(kLevelCatalogueTemplate, [](Scene& scene) -> SceneObject& {
        SceneObject& o = scene.createObject(kLevelCatalogueTemplate);
        fillCatalogue(o.addComponent<ArrayHolder>());
        return o;
    });
}

void fillCatalogue(ArrayHolder& holder) {
    holder.Array.clear();
    for (const Recipe& r : recipes()) holder.Array.push_back(r.entry.name);
}

void printCatalogue(std::ostream& out) {
    for (const CatalogueItem& e : levelCatalogue()) out << e.number << ' ' << e.name << '\n';
}

void addCatalogueCommand() {
    addLevelToolCommand("catalogue", "", "lists every catalogue number with its template name",
                        [](LevelToolContext& c) {
                            if (!c.args.empty()) {
                                *c.err << "vaultline level catalogue: takes no arguments\n";
                                return 2;
                            }
                            printCatalogue(*c.out);
                            return 0;
                        });
}

}  // namespace vl::game
