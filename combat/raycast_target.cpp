#include "combat/raycast_target.h"

#include "combat/hit_volumes.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game {

void RaycastTarget::onStart() {
    if (!rbfps) rbfps = object().getComponentInParent<RigidbodyFirstPersonController>();
}

void RaycastTarget::LookAtEnemy() {
    ++lookRequests_;
}

void RaycastTarget::onUpdate() {
    if (const RigidbodyFirstPersonController* c = rbfps.get(); c && c->IsAttack) return;
    chooseTarget();
}

void RaycastTarget::chooseTarget() {
    const AttackColliderPriority* forward = DetectEnemyForward.get();
    const AttackColliderDetect* below = AirAttackDetect.get();
    if (forward && forward->Obstruction) {
        enemy = forward->enemy;
    } else if (below && below->Obstruction && !below->Object.empty()) {
        enemy = below->Object.front();
    } else {
        enemy.reset();
    }
}

void RaycastTarget::reportFields(FieldWriter& out) const {
    out.field("enemy", enemy ? enemy->path() : std::string());
    out.field("Islookat", Islookat);
    out.field("lookRequests", lookRequests_);
}

}  // namespace vl::game
