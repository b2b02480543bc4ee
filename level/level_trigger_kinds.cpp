/*
 * Turns plain volumes into working level triggers by two routes. For level files, the registered
 * make functions check a volume's fields and add its trigger components, or return false with an
 * error text. For custom levels, wireCustomCheckpoints runs over objects that are already placed
 * and numbers their checkpoints. Both routes build the same layout: a CheckPointManager on the
 * level's top object and a holder in which the child at position N is the respawn point of
 * checkpoint N, with the start at 0. CheckPointManager::SelectCheckPoint depends on that match.
 */
#include "level/level_trigger_kinds.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/math/quat.h"
#include "engine/render/mesh_renderer.h"
#include "level/level.h"
#include "level/level_builder.h"
#include "level/level_triggers.h"

namespace vl::game {

namespace {

// Volumes the player should not see: the builder gives every registered volume a glow, and
// this switches it off before the first frame.
class HiddenVolume : public Component {
    VL_COMPONENT(HiddenVolume)
  public:
    // Hiding at both moments also catches a renderer that is added between them.
    void onCreate() override { hide(); }
    void onStart() override { hide(); }

  private:
    void hide() {
        // Only renderers on the volume's own object are switched off; its colliders are untouched,
        // so the trigger still works.
        for (MeshRenderer* r : object().getComponents<MeshRenderer>()) r->setEnabled(false);
    }
};

// The level root above a volume: the nearest ancestor with a Level record.
SceneObject& levelRoot(SceneObject& volume) {
    for (SceneObject* o = volume.parent(); o; o = o->parent())
        if (o->getComponent<Level>()) return *o;
    // Without a Level record above the volume, the topmost object serves as the root.
    return volume.root();
}

// The first volume that needs a manager creates it, and later ones under the same root get that
// one back. "Start" has to be the holder's first child, because number 0 means the level start.
CheckPointManager& ensureManager(SceneObject& volume) {
    SceneObject& root = levelRoot(volume);
    if (auto* m = root.getComponent<CheckPointManager>()) return *m;
    Scene& scene = root.scene();
    SceneObject& holder = scene.createObject("CheckPoints", &root);
    SceneObject& start = scene.createObject("Start", &holder);
    start.setLocalPosition({0.0f, kRespawnStandHeight, 0.0f});
    auto& m = root.addComponent<CheckPointManager>();
    m.CheckpointHolder = holder;
    return m;
}

bool makeCheckpoint(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    if (!checkFields(fields, {"CheckPointNumber", "respawn", "yaw"}, error)) return false;
    float number = 0.0f;
    if (!fields.contains("CheckPointNumber")) {
        error = "field 'CheckPointNumber' is missing";
        return false;
    }
    if (!readFieldNumber(fields, "CheckPointNumber", number, error)) return false;
    // The comparison with floor() refuses fractions such as 2.5. The range test also keeps the
    // conversion to an index below within bounds.
    if (number < 1.0f || number > kMaxCheckPointNumber || number != std::floor(number)) {
        error = "'CheckPointNumber' must be a whole number from 1 to " +
                std::to_string(kMaxCheckPointNumber) + " (0 is the level start)";
        return false;
    }
    SceneObject& root = levelRoot(volume);
    // The feet of the respawn default to the bottom centre of the volume, in the root's axes.
    Vec3 feet = root.inverseTransformPoint(volume.position());
    // For a volume directly under an unscaled root at height 1.5 with a vertical scale of 3, the
    // feet land at 1.5 - 1.5 = 0, and the respawn point ends up at 0 + kRespawnStandHeight = 1.
    feet.y -= volume.lossyScale().y * 0.5f;
    float yaw = volume.localEuler().y;
    if (!readFieldPoint(fields, "respawn", feet, error) ||
        !readFieldNumber(fields, "yaw", yaw, error))
        return false;

    CheckPointManager& manager = ensureManager(volume);
    SceneObject& holder = *manager.CheckpointHolder;
    const auto index = static_cast<std::size_t>(number);
    // The child count is the next free number, since "Start" takes position 0. With "Start" and
    // one checkpoint it is 2: number 2 adds a point, 1 shares the existing one, and 3 is refused
    // because it would land at the wrong position.
    if (index > holder.childCount()) {
        error = "checkpoint " + std::to_string(index) + " comes before checkpoint " +
                std::to_string(holder.childCount()) + "; list checkpoints in the order 1, 2, 3 ...";
        return false;
    }
    if (index == holder.childCount()) {
        SceneObject& point =
            volume.scene().createObject("CheckPoint" + std::to_string(index), &holder);
        point.setLocalPosition({feet.x, feet.y + kRespawnStandHeight, feet.z});
        point.setLocalEuler({0.0f, yaw, 0.0f});
    } else if (fields.contains("respawn") || fields.contains("yaw")) {
        // A later volume may only share the point; a respawn or yaw of its own would have no
        // effect, so it is reported instead.
        error = "checkpoint " + std::to_string(index) +
                " already has its respawn point from an earlier volume";
        return false;
    }
    volume.addComponent<CheckPointCollider>().CheckPointNumber = number;
    return true;
}

bool makeOutOfBounds(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    if (!checkFields(fields, {"NoRespawn"}, error)) return false;
    bool noRespawn = false;
    if (!readFieldBool(fields, "NoRespawn", noRespawn, error)) return false;
    // Needed even in a level without checkpoints, so that a fall has the level start to return to.
    ensureManager(volume);
    volume.addComponent<OutOfBounds>().NoRespawn = noRespawn;
    volume.addComponent<HiddenVolume>();
    return true;
}

bool makeRestart(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    if (!checkFields(fields, {}, error)) return false;
    volume.addComponent<RestartHitGround>();
    volume.addComponent<HiddenVolume>();
    return true;
}

}  // namespace

int wireCustomCheckpoints(SceneObject& holder, const SceneObject* spawn) {
    bool needed = false;
    holder.forEachComponentInChildren<CheckPointCollider>(
        [&](CheckPointCollider&) { needed = true; }, true);
    holder.forEachComponentInChildren<OutOfBounds>([&](OutOfBounds&) { needed = true; }, true);
    // Both early returns give 0, so a second call on the same holder neither renumbers its
    // checkpoints nor adds a second manager.
    if (!needed) return 0;
    if (holder.getComponent<CheckPointManager>()) return 0;

    Scene& scene = holder.scene();
    SceneObject& points = scene.createObject("CheckPoints", &holder);
    SceneObject& start = scene.createObject("Start", &points);
    // Only the yaw is taken over, so a tilted spawn does not tip the player. The position is used
    // as it is, without adding kRespawnStandHeight.
    if (spawn)
        start.setPositionAndRotation(spawn->position(),
                                     Quat::fromEuler({0.0f, spawn->euler().y, 0.0f}));
    auto& manager = holder.addComponent<CheckPointManager>();
    manager.CheckpointHolder = points;

    int number = 0;
    // A copy of the list: the loop adds the respawn points to the holder.
    const std::vector<SceneObject*> placed(holder.children().begin(), holder.children().end());
    for (SceneObject* object : placed) {
        // The holder of the respawn points was created before the list was copied, so it is in the
        // list itself.
        if (object == &points) continue;
        const std::vector<CheckPointCollider*> volumes =
            object->getComponentsInChildren<CheckPointCollider>(true);
        if (volumes.empty()) continue;
        // Objects without a checkpoint volume use up no number: for wall, checkpoint, ramp,
        // checkpoint the two checkpoints get 1 and 2. Adding one point per number keeps child
        // position and number equal.
        ++number;
        for (CheckPointCollider* v : volumes) v->CheckPointNumber = static_cast<float>(number);
        const SceneObject* respawn = object->findChild("Respawn");
        SceneObject& point = scene.createObject("CheckPoint" + std::to_string(number), &points);
        // An object without a "Respawn" child is its own respawn point.
        const SceneObject& at = respawn ? *respawn : *object;
        point.setPositionAndRotation(at.position(), Quat::fromEuler({0.0f, at.euler().y, 0.0f}));
    }
    return number;
}

// The names are the "kind" strings of the level file, so this has to run before a level that uses
// them is built.
void registerLevelTriggerKinds() {
    registerLevelComponent("checkpoint", makeCheckpoint);
    registerLevelComponent("outofbounds", makeOutOfBounds);
    registerLevelComponent("restart", makeRestart);
}

}  // namespace vl::game
