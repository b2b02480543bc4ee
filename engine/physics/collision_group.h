// Collision groups: the colliders of one composite thing never meet each other.
//
// A CollisionGroup on a scene object puts the colliders of that object and of all its
// descendants in one group. Two colliders of one group never pair: no contacts, no trigger
// events, and no collision tests in the broad or narrow phase. Each still pairs with every
// collider outside its group under the usual rules (layers, bodies), so a character's capsule
// and the limb volumes resting inside it cost nothing against each other, while a weapon's hit
// volume still finds the capsule and each limb.
//
//   robot.addComponent<CollisionGroup>();   // the capsule and the limbs below it
//
// The nearest group up the tree counts: a group below another one is a group of its own, whose
// members meet those of the outer group. A collider that is moved under another parent takes
// the group of its new place at the next step. Switching the component off (or removing it)
// lets its members meet again from the next step; ray, sphere and overlap queries ignore groups.
#pragma once

#include <cstdint>

#include "engine/core/component.h"

namespace vl {

class CollisionGroup : public Component {
    VL_COMPONENT(CollisionGroup)
  public:
    CollisionGroup();

    // Tells the group apart from every other one made in this process; never 0.
    std::uint64_t id() const { return id_; }
    // Switched on: its object's colliders and their descendants' form the group.
    bool live() const { return live_; }

    void onEnable() override;
    void onDisable() override;

  private:
    // Has the physics world look again at the group of every collider below the object.
    void regroup();

    std::uint64_t id_;
    bool live_ = false;
};

}  // namespace vl
