#include "combat/melee_target.h"

#include "engine/core/scene_object.h"

namespace vl::game {

MeleeTarget* meleeTargetOn(const SceneObject& object) {
    // The health component is a Component that also implements MeleeTarget: a cross-cast.
    return object.getComponent<MeleeTarget>();
}

}  // namespace vl::game
