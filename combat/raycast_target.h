// The melee target: the robot the player's next attack is aimed at.
//
// RaycastTarget sits on the player camera. Each frame, unless an attack runs (the target
// stays the same for a whole attack), it takes the robot chosen by the forward detection
// volumes, or else the first robot in the volume below a jumping player, or none. The attack
// controller reads `enemy` for the plunging air attack and the finishing moves, and calls
// LookAtEnemy() whenever it requests an attack.
//
// The approach is not in the game yet: LookAtEnemy() only counts the request, the player
// attacks where it stands, and nothing outlines the target.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace vl::game {

class AttackColliderDetect;
class AttackColliderPriority;
class RigidbodyFirstPersonController;

class RaycastTarget : public Component {
    VL_COMPONENT(RaycastTarget)
  public:
    // The forward target chooser and the volume below the player (scene-set).
    Ref<AttackColliderPriority> DetectEnemyForward;
    Ref<AttackColliderDetect> AirAttackDetect;
    Ref<RigidbodyFirstPersonController> rbfps;
    // The current target, or none.
    Ref<SceneObject> enemy;
    // An approach is in progress; stays false until the approach exists.
    bool Islookat = false;

    // Asks for the approach to the current target (see the module comment).
    void LookAtEnemy();
    // Approach requests so far.
    int lookRequests() const { return lookRequests_; }

    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    void chooseTarget();

    int lookRequests_ = 0;
};

}  // namespace vl::game
