/*
 * Defines the component search that InterfaceRef::find relies on, and instantiates the template
 * for the two player interfaces it serves.
 */
#include "movement/attack_state.h"

#include "engine/core/scene_object.h"

namespace vl::game {

template <class Interface>
std::vector<Component*> InterfaceRef<Interface>::componentsBelow(const SceneObject& root) {
    return root.getComponentsInChildren<Component>(true);
}

template class InterfaceRef<PlayerAttackState>;
template class InterfaceRef<PlayerLockOnState>;

}  // namespace vl::game
