// What the movement code reads of the player's attack controller.
//
// The attack controller lives in the combat folder, which builds after this one, so the
// movement components cannot name it. It implements PlayerAttackState, and a component that
// needs it keeps an AttackStateRef found among the player's objects before its first frame.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace vl {
class SceneObject;
}

namespace vl::game {

class PlayerAttackState {
  public:
    virtual ~PlayerAttackState() = default;
    // One of the attack states is current (the attack controller's isatk).
    virtual bool attackStateCurrent() const = 0;
    // The ability wheel is open, or has just closed (isChoosingAbility).
    virtual bool choosingAbilityNow() const = 0;
};

// A weak reference to the attack controller: empty until found, and again once it is gone.
class AttackStateRef {
  public:
    // Looks for the attack controller on `root` and below it (inactive objects included).
    void find(const SceneObject& root);
    const PlayerAttackState* get() const { return component_ ? state_ : nullptr; }
    bool attacking() const {
        const PlayerAttackState* s = get();
        return s && s->attackStateCurrent();
    }
    bool choosingAbility() const {
        const PlayerAttackState* s = get();
        return s && s->choosingAbilityNow();
    }

  private:
    Ref<Component> component_;
    const PlayerAttackState* state_ = nullptr;
};

}  // namespace vl::game
