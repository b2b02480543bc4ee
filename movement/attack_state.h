// What the movement code reads of the player's attack controller and of its lock-on.
//
// The attack controller and the lock-on live in the combat folder, which builds after this
// one, so the movement components cannot name them. They implement PlayerAttackState and
// PlayerLockOnState, and a component that needs them keeps a reference found among the
// player's objects before its first frame.
#pragma once

#include <vector>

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

class PlayerLockOnState {
  public:
    virtual ~PlayerLockOnState() = default;
    // The view is locked on to a robot (the lock-on's Islookat).
    virtual bool lockedOnNow() const = 0;
};

// A weak reference to a component by one of its interfaces: empty until found, and again once
// the component is gone.
template <class Interface>
class InterfaceRef {
  public:
    // Looks for the component on `root` and below it (inactive objects included).
    void find(const SceneObject& root) {
        component_.reset();
        state_ = nullptr;
        for (Component* c : componentsBelow(root))
            if (auto* s = dynamic_cast<const Interface*>(c)) {
                component_ = c;
                state_ = s;
                return;
            }
    }
    const Interface* get() const { return component_ ? state_ : nullptr; }

  private:
    static std::vector<Component*> componentsBelow(const SceneObject& root);
    Ref<Component> component_;
    const Interface* state_ = nullptr;
};

class AttackStateRef : public InterfaceRef<PlayerAttackState> {
  public:
    bool attacking() const {
        const PlayerAttackState* s = get();
        return s && s->attackStateCurrent();
    }
    bool choosingAbility() const {
        const PlayerAttackState* s = get();
        return s && s->choosingAbilityNow();
    }
};

class LockOnStateRef : public InterfaceRef<PlayerLockOnState> {
  public:
    bool lockedOn() const {
        const PlayerLockOnState* s = get();
        return s && s->lockedOnNow();
    }
};

}  // namespace vl::game
