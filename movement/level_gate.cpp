/*
 * Remembers the object that carries the scene's level manager, then fetches the manager from it on
 * each read and copies out its two flags.
 */
#include "movement/level_gate.h"

#include "engine/core/scene.h"
#include "level/levelmanager.h"

namespace vl::game {

void LevelGate::find(Scene& scene) {
    Levelmanager* m = scene.findComponent<Levelmanager>();
    manager_ = m ? &m->object() : nullptr;
}

LevelStartFlags LevelGate::read() const {
    const SceneObject* o = manager_.get();
    const Levelmanager* m = o ? o->getComponent<Levelmanager>() : nullptr;
    if (!m) return {};
    return {m->LevelStart, m->LevelStartOnce};
}

}  // namespace vl::game
