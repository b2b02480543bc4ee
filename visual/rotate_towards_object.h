// On a melee robot's head or gun: faces where the robot last learnt the player was (its
// LastKnownLocation, set when another robot warns it), so that a warned robot visibly looks
// that way. The robot's MeleeBot is found among the parents before the first frame; the part
// is turned after every update, over the pose the animation gave it.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/vec.h"

namespace vl::game {

class MeleeBot;

class RotateTowardsObject : public Component {
    VL_COMPONENT(RotateTowardsObject)
  public:
    Vec3 LookAtTarget;
    Ref<MeleeBot> melee_bot;

    void onStart() override;
    void onLateUpdate() override;
    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
