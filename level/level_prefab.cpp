/*
 * Works out what each catalogue template is by building a short-lived copy and looking over its
 * components and tags. ArrayHolder::entries runs probe on each name and caches the answers; the
 * number in an answer comes from the copy's LevelPrefab.
 */
#include "level/level_prefab.h"

#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "level/level_triggers.h"
#include "level/level_volumes.h"

namespace vl::game {

namespace {

bool subtreeHasTag(const SceneObject& o, std::string_view tag) {
    if (o.tag() == tag) return true;
    for (const SceneObject* c : o.children())
        if (subtreeHasTag(*c, tag)) return true;
    return false;
}

CatalogueTemplateInfo probe(Scene& scene, const std::string& name) {
    CatalogueTemplateInfo entry;
    entry.templateName = name;
    // An unregistered name still yields an entry, with placeable false, so entries keep the same
    // positions as the names in Array.
    if (!scene.engine().templates().has(name)) return entry;
    SceneObject* copy = nullptr;
    {
        // Deactivated before the batch closes: the copy never wakes, so nothing of it runs.
        Scene::Batch batch(scene);
        copy = scene.instantiate(name);
        if (!copy) return entry;
        if (const LevelPrefab* p = copy->getComponent<LevelPrefab>()) {
            entry.placeable = true;
            entry.number = p->prefabnumber;
        }
        entry.finish = copy->getComponentInChildren<LevelFinish>(true) != nullptr ||
                       copy->getComponentInChildren<FinishVolume>(true) != nullptr;
        // The root's own tag counts too, not just those of its children.
        entry.spawn = subtreeHasTag(*copy, "Spawn");
        entry.robot = subtreeHasTag(*copy, "enemy");
        copy->setActive(false);
    }
    // Deferred: the copy may sit in the queue of an enclosing creation batch until it closes.
    scene.destroy(*copy);
    return entry;
}

}  // namespace

void LevelPrefab::reportFields(FieldWriter& out) const {
    out.field("prefabnumber", static_cast<int>(prefabnumber));
    out.field("CannotBeCopied", CannotBeCopied);
}

bool isResizableBlockNumber(std::int32_t prefabnumber) {
    return (prefabnumber >= 2 && prefabnumber <= 7) || prefabnumber == 29;
}

const std::vector<CatalogueTemplateInfo>& ArrayHolder::entries(Scene& scene) const {
    // Names are compared by content and order, so swapping two of them also rebuilds the cache. A
    // rebuild clears the vector that earlier callers hold by reference, so pointers to its
    // elements do not outlast a change to Array.
    if (probedArray_ != Array || entries_.size() != Array.size()) {
        entries_.clear();
        for (const std::string& name : Array) entries_.push_back(probe(scene, name));
        probedArray_ = Array;
    }
    return entries_;
}

void ArrayHolder::reportFields(FieldWriter& out) const { out.field("Array", Array); }

}  // namespace vl::game
