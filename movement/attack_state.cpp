#include "movement/attack_state.h"

#include "engine/core/scene_object.h"

namespace vl::game {

void AttackStateRef::find(const SceneObject& root) {
    component_.reset();
    state_ = nullptr;
    for (Component* c : root.getComponentsInChildren<Component>(true))
        if (auto* s = dynamic_cast<const PlayerAttackState*>(c)) {
            component_ = c;
            state_ = s;
            return;
        }
}

}  // namespace vl::game
