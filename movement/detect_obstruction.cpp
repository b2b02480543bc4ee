#include "movement/detect_obstruction.h"

#include "engine/physics/collider.h"

namespace vl::game {
namespace {

constexpr float kObstructionDelaySeconds = 0.5f;
constexpr std::size_t kReservedEntries = 16;

// The filter of the child and latching volumes: solid, not a robot or a robot's limbs, and of
// the tag when one is set.
bool countsForChild(const Collider& other, const std::string& tagName) {
    const SceneObject& o = other.object();
    if (o.compareTag("enemy") || o.compareTag("RagdollColliders")) return false;
    return DetectObstruction::counts(other, tagName);
}

Component* robotHealthOf(const SceneObject& g) {
    for (const auto& c : g.components())
        if (!c->destroyed() && c->typeName() == kRobotHealthTypeName) return c.get();
    return nullptr;
}

}  // namespace

DetectObstruction::DetectObstruction() {
    bindOperation("NoObstruction", [this] { NoObstruction(); });
    // Room for a crowd of things inside, so that steady frames never grow the list.
    Object.reserve(kReservedEntries);
}

bool DetectObstruction::counts(const Collider& other, const std::string& tagName) {
    if (other.isTrigger) return false;
    return tagName.empty() || other.object().compareTag(tagName);
}

void DetectObstruction::onStart() {
    if (ObjectTagName == "enemy") DetectEnemies = true;
    // Only a sensor of robots keeps their health components beside the list.
    if (DetectEnemies) ObjectNewBotDie.reserve(kReservedEntries);
}

void DetectObstruction::onTriggerEnter(Collider& other) {
    if (counts(other, ObjectTagName)) AddObject(other.object());
}

void DetectObstruction::onTriggerExit(Collider& other) {
    RemoveObject(other.object());
}

int DetectObstruction::indexOf(const SceneObject& g) const {
    for (std::size_t i = 0; i < Object.size(); ++i)
        if (Object[i].get() == &g) return static_cast<int>(i);
    return -1;
}

void DetectObstruction::AddObject(SceneObject& g) {
    if (indexOf(g) >= 0) return;
    Object.emplace_back(g);
    count += 1.0f;
    if (count >= 1.0f) Obstruction = true;
    if (DetectEnemies) ObjectNewBotDie.emplace_back(robotHealthOf(g));
}

void DetectObstruction::RemoveObject(SceneObject& g) {
    const int i = indexOf(g);
    if (i >= 0) removeAt(i);
}

void DetectObstruction::removeAt(int index) {
    count -= 1.0f;
    if (count < 1.0f && !ObstructionDelay) Obstruction = false;
    Object.erase(Object.begin() + index);
    if (index < static_cast<int>(ObjectNewBotDie.size()))
        ObjectNewBotDie.erase(ObjectNewBotDie.begin() + index);
}

void DetectObstruction::NoObstruction() {
    Obstruction = false;
}

void DetectObstruction::dropVanished() {
    for (int i = static_cast<int>(Object.size()) - 1; i >= 0; --i) {
        const SceneObject* o = Object[i].get();
        if (!o || o->destroyed() || !o->activeInHierarchy()) removeAt(i);
    }
}

void DetectObstruction::onUpdate() {
    dropVanished();
    if (count >= 1.0f) {
        once = false;
        Obstruction = true;
        if (DetectEnemies) {
            // A removal moves the next entry into the freed place; that one is looked at in
            // a later frame.
            for (int i = 0; i < static_cast<int>(count) && i < static_cast<int>(Object.size());
                 ++i) {
                const Component* health = i < static_cast<int>(ObjectNewBotDie.size())
                                              ? ObjectNewBotDie[i].get()
                                              : nullptr;
                if (!health || !health->enabled()) removeAt(i);
            }
        }
    } else if (!ObstructionDelay) {
        Obstruction = false;
    } else if (!once) {
        once = true;
        // A pending clear is not cancelled when something enters again: if it fires while the
        // volume is occupied, the next frame sets the answer again.
        invoke("NoObstruction", kObstructionDelaySeconds);
    }
}

void DetectObstruction::reportFields(FieldWriter& out) const {
    out.field("ObjectTagName", ObjectTagName);
    out.field("Obstruction", Obstruction);
    out.field("ObstructionDelay", ObstructionDelay);
    out.field("DetectEnemies", DetectEnemies);
    out.field("count", count);
    std::vector<std::string> names;
    names.reserve(Object.size());
    for (const auto& o : Object) names.push_back(o ? o->name() : std::string());
    out.field("Object", std::move(names));
}

void DetectObsChild::onStart() {
    SceneObject* p = object().parent();
    parent = p ? p->getComponentInParent<DetectObstruction>() : nullptr;
}

void DetectObsChild::onTriggerStay(Collider& other) {
    DetectObstruction* p = parent.get();
    if (p && countsForChild(other, p->ObjectTagName)) p->Obstruction = true;
}

void DetectObsChild::onTriggerExit(Collider& other) {
    if (DetectObstruction* p = parent.get()) p->Obstruction = false;
}

void DetectObsChild::reportFields(FieldWriter& out) const {
    out.field("parent", parent ? parent->object().path() : std::string());
}

void DetectObstructionOnce::onTriggerStay(Collider& other) {
    if (!countsForChild(other, ObjectTagName)) return;
    ObjectCollider = other;
    Obstruction = true;
}

void DetectObstructionOnce::reportFields(FieldWriter& out) const {
    out.field("ObjectTagName", ObjectTagName);
    out.field("Obstruction", Obstruction);
    out.field("ObjectCollider", ObjectCollider ? ObjectCollider->object().name() : std::string());
}

}  // namespace vl::game
