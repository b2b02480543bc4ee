// Keeps the first-person arms out of the robots they punch.
//
// ArmReach sits on the arm rig (the object whose children are the animated arms) and, after
// the frame's animation, sweeps each hand from the eye to where the animation put it against
// the robots' limbs. When a hand would pass into a robot, the whole rig draws back towards
// the eye until that hand stops at the robot's surface; the blow still lands (the hit volumes
// are the body's, not the arms'). The rig draws back at once and comes forward again at a
// steady rate, so a hand never sinks into a robot and never jumps.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace vl::game {

class ArmReach : public Component {
    VL_COMPONENT(ArmReach)
  public:
    // The eye the hands are seen from, and the hands (scene-set).
    Ref<SceneObject> eye;
    std::vector<Ref<SceneObject>> hands;
    // The hands' radius, and the gap kept to the surface, metres.
    float handRadius = 0.06f;
    float skin = 0.03f;
    // The most the rig draws back, metres, and how fast it comes forward again (m/s).
    float maxPull = 0.5f;
    float returnSpeed = 1.5f;
    // The layers the hands stop at: the robots' limbs (their shapes are triggers while the
    // robot lives, so triggers count).
    std::uint32_t layer_mask = 0;

    // How far the rig is drawn back now, metres.
    float pulledBack() const { return pull_; }

    void onLateUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    float pull_ = 0.0f;
    Vec3 rest_;
    bool restKnown_ = false;
};

}  // namespace vl::game
