/*
 * Turns level data into scene objects: buildLevel makes the root with its rules, then passes
 * blocks to buildBlock and volumes to buildVolume, the same two helpers that serve pieces placed
 * singly. buildVolume handles three kinds itself and looks up the rest in a process-wide registry
 * of factories, which can read their settings with the readField helpers. A kind must therefore be
 * registered before a level that uses it is built. A volume whose kind or fields are refused there
 * costs a warning, and building goes on.
 */
#include "level/level_builder.h"

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "engine/base/log.h"
#include "engine/math/number_format.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "level/level.h"
#include "level/level_physics.h"
#include "level/level_volumes.h"

namespace vl::game {

namespace {

struct Registry {
    struct Entry {
        std::string kind;
        LevelComponentFactory factory;
        VolumeLook look = VolumeLook::Hidden;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
};

Registry& registry() {
    // Made on the first call, so a registration that runs during static initialisation of another
    // source file finds it ready.
    static Registry r;
    return r;
}

// Copies the factory out under the lock, so the caller runs it with the mutex free and a factory
// may itself register or look up kinds. An unknown kind gives an empty function and leaves look as
// it was.
LevelComponentFactory findFactory(std::string_view kind, VolumeLook* look = nullptr) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& e : r.entries)
        if (e.kind == kind) {
            if (look) *look = e.look;
            return e.factory;
        }
    return {};
}

using ColorKey = std::tuple<float, float, float, float>;

MaterialHandle materialFor(std::map<ColorKey, MaterialHandle>& cache, const Color& c) {
    // Colours match by exact float values, so 0.5 and 0.5001 make two materials. The handle is
    // shared: a change to the material shows on the other blocks that took it from this cache.
    const ColorKey key{c.r, c.g, c.b, c.a};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    MaterialHandle m = makeMaterial(c, "Level block");
    m->transparent = c.a < 1.0f;
    // A metre grid in a darker shade of the block, so that distances and speed read.
    m->worldGrid = !m->transparent;
    m->gridColor = {c.r * 0.72f, c.g * 0.72f, c.b * 0.72f, 1.0f};
    cache.emplace(key, m);
    return m;
}

// The collision hull of a unit primitive, from its mesh's corners.
void addHull(SceneObject& o, const MeshHandle& mesh) {
    addHullShape(o, mesh->positions, mesh->indices);
}

void place(SceneObject& o, const Vec3& position, const Vec3& rotation, const Vec3& scale) {
    o.setLocalPosition(position);
    o.setLocalEuler(rotation);
    o.setLocalScale(scale);
}

SceneObject& buildBlock(Scene& scene, SceneObject& parent, const LevelBlock& b,
                        std::map<ColorKey, MaterialHandle>& materials) {
    SceneObject& o = scene.createObject(b.name, &parent);
    place(o, b.position, b.rotation, b.scale);
    if (!b.tags.empty()) o.setTag(b.tags.front());
    MeshHandle mesh;
    // Ramps and cylinders take their collision corners from the mesh that is drawn, so the two
    // agree. A new BlockShape needs a case here, or mesh stays unset and the object gets no
    // collision shape.
    switch (b.shape) {
        case BlockShape::Box:
            mesh = MeshCache::get(PrimitiveShape::Box);
            addBoxShape(o, false);
            break;
        case BlockShape::Ramp:
            mesh = MeshCache::get(PrimitiveShape::Ramp);
            addHull(o, mesh);
            break;
        case BlockShape::Cylinder:
            mesh = MeshCache::get(PrimitiveShape::Cylinder);
            addHull(o, mesh);
            break;
    }
    o.addComponent<MeshRenderer>(mesh, materialFor(materials, b.color));
    return o;
}

// A see-through glow so that players can find the volume.
MaterialHandle volumeMaterial(const std::string& kind) {
    static const Color kFinish{0.2f, 1.0f, 0.45f, 0.35f};
    static const Color kBoost{0.3f, 0.6f, 1.0f, 0.35f};
    // Unlike block colours, this is not cached: each glowing volume gets a material of its own.
    // Kinds other than finish share the blue look.
    MaterialHandle m =
        makeEmissiveMaterial(kind == "finish" ? kFinish : kBoost, 0.8f, "Level volume " + kind);
    m->baseColor = kind == "finish" ? kFinish : kBoost;
    m->transparent = true;
    m->unlit = true;
    return m;
}

SceneObject& buildVolume(Scene& scene, SceneObject& parent, const LevelVolume& v,
                         const std::string& where) {
    SceneObject& o = scene.createObject(v.name, &parent);
    place(o, v.position, v.rotation, v.scale);
    addBoxShape(o, true);
    // The built-in kinds are tested first, so a factory registered as finish, lose or hint is not
    // reached from here.
    if (v.kind == "finish") {
        o.addComponent<FinishVolume>();
        o.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Box), volumeMaterial(v.kind));
        return o;
    }
    if (v.kind == "lose") {
        o.addComponent<LoseVolume>();
        return o;
    }
    if (v.kind == "hint") {
        // An absent text gives an empty hint. value() throws if fields is not an object or text is
        // not a string, so both must hold by this point.
        o.addComponent<HintVolume>().Text = v.fields.value("text", std::string());
        return o;
    }
    VolumeLook look = VolumeLook::Hidden;
    LevelComponentFactory factory = findFactory(v.kind, &look);
    if (!factory) {
        log::warning(where + ": volume '" + v.name + "' of kind '" + v.kind +
                     "' is not available in this build; it does nothing");
        return o;
    }
    std::string error;
    // Nothing a factory added is taken back when it returns false, so it has to check its fields
    // before it adds its component.
    if (!factory(o, v.fields, error)) {
        log::warning(where + ": volume '" + v.name + "' (" + v.kind + "): " + error +
                     "; it does nothing");
        return o;
    }
    if (look == VolumeLook::Glow)
        o.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Box), volumeMaterial(v.kind));
    return o;
}

}  // namespace

bool readFieldNumber(const nlohmann::json& fields, const char* name, float& out, std::string& error,
                     float limit) {
    // The last step alone writes out, so a refused field leaves the caller's default. The range
    // test is phrased as not within the limit so that a NaN, which fails every <=, is refused too.
    const auto it = fields.find(name);
    if (it == fields.end()) return true;
    // The double is tested before it becomes a float: 1e300 is finite, its float is not.
    if (!it->is_number() || !(std::fabs(it->get<double>()) <= limit)) {
        error = std::string("field '") + name + "' must be a number from -" + formatFloat(limit) +
                " to " + formatFloat(limit);
        return false;
    }
    out = it->get<float>();
    return true;
}

bool readFieldBool(const nlohmann::json& fields, const char* name, bool& out, std::string& error) {
    const auto it = fields.find(name);
    if (it == fields.end()) return true;
    if (!it->is_boolean()) {
        error = std::string("field '") + name + "' must be true or false";
        return false;
    }
    out = it->get<bool>();
    return true;
}

bool checkFields(const nlohmann::json& fields, std::initializer_list<const char*> known,
                 std::string& error) {
    if (!fields.is_object()) {
        error = "'fields' must be an object";
        return false;
    }
    // The json type keeps members sorted by name, so of several unknown fields the alphabetically
    // first is reported.
    for (const auto& [key, value] : fields.items()) {
        bool found = false;
        for (const char* k : known) found = found || key == k;
        if (!found) {
            error = "unknown field '" + key + "'";
            return false;
        }
    }
    return true;
}

bool readFieldPoint(const nlohmann::json& fields, const char* name, Vec3& out, std::string& error,
                    float limit) {
    const auto it = fields.find(name);
    if (it == fields.end()) return true;
    const nlohmann::json& v = *it;
    bool ok = v.is_array() && v.size() == 3;
    // ok guards the indexing: v[i] is not touched unless v is an array of three, and the first bad
    // number ends the loop. With a limit of 100, [0, 150, 0] stops at the second.
    for (std::size_t i = 0; ok && i < 3; ++i)
        ok = v[i].is_number() && std::fabs(v[i].get<double>()) <= limit;
    if (!ok) {
        error = std::string("field '") + name + "' must be three numbers [x, y, z] from -" +
                formatFloat(limit) + " to " + formatFloat(limit);
        return false;
    }
    out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    return true;
}

void registerLevelComponent(std::string kind, LevelComponentFactory factory, VolumeLook look) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Replacing in place keeps one entry per kind; findFactory stops at the first match, so a
    // second entry would never be found.
    for (auto& e : r.entries)
        if (e.kind == kind) {
            e.factory = std::move(factory);
            e.look = look;
            return;
        }
    r.entries.push_back({std::move(kind), std::move(factory), look});
}

bool hasLevelComponent(std::string_view kind) {
    return static_cast<bool>(findFactory(kind));
}

SceneObject& buildLevel(Scene& scene, const LevelData& level, SceneObject* parent) {
    Scene::Batch batch(scene);
    SceneObject& root = scene.createObject(level.name, parent);
    Level& record = root.addComponent<Level>();
    record.RunLevel = level.rules.RunLevel;
    record.CombatLevel = level.rules.CombatLevel;
    record.CanDash = level.rules.CanDash;
    record.CanStim = level.rules.CanStim;
    record.CanGrapple = level.rules.CanGrapple;
    record.CanShield = level.rules.CanShield;
    record.CanCrash = level.rules.CanCrash;

    // Lives for this call, so two levels with the same colour get separate materials, and neither
    // shares with pieces placed through sharedMaterials.
    std::map<ColorKey, MaterialHandle> materials;
    SceneObject& blocks = scene.createObject("Blocks", &root);
    for (const LevelBlock& b : level.blocks) buildBlock(scene, blocks, b, materials);
    SceneObject& volumes = scene.createObject("Volumes", &root);
    // A volume that cannot be built is named by its level, its file and its entry.
    for (std::size_t i = 0; i < level.volumes.size(); ++i) {
        // For the third volume of level A from a.json this ends up as: level A (a.json
        // volumes[2]).
        std::string where = "level " + level.name;
        if (!level.source.empty())
            where += " (" + level.source + " volumes[" + std::to_string(i) + "])";
        buildVolume(scene, volumes, level.volumes[i], where);
    }
    return root;
}

// Pieces placed one by one share their materials for the process's life, like one level's.
std::map<ColorKey, MaterialHandle>& sharedMaterials() {
    static std::map<ColorKey, MaterialHandle> materials;
    return materials;
}

SceneObject& buildLevelBlock(Scene& scene, SceneObject& parent, const LevelBlock& block) {
    return buildBlock(scene, parent, block, sharedMaterials());
}

SceneObject& buildLevelVolume(Scene& scene, SceneObject& parent, const LevelVolume& volume,
                              const std::string& where) {
    return buildVolume(scene, parent, volume, where);
}

MaterialHandle levelBlockMaterial(const Color& color) {
    // Same cache as buildLevelBlock, so the handle returned is the one that placed pieces of that
    // colour use.
    return materialFor(sharedMaterials(), color);
}

SceneObject& buildUnloadableLevel(Scene& scene, const std::string& name, const std::string& message,
                                  SceneObject* parent) {
    Scene::Batch batch(scene);
    SceneObject& root = scene.createObject(name, parent);
    // A blank record, every rule false, so that code looking for Level on a root finds one here
    // too.
    root.addComponent<Level>();
    root.addComponent<LevelLoadProblem>().message = message;
    return root;
}

}  // namespace vl::game
