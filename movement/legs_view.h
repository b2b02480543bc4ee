// Keeps the first-person legs where the player's own eye sees them as legs.
//
// LegsView sits on the legs model (the object whose children are the hip pivots) and, after
// the frame's animation, places that object in its parent:
//   - back from the eye, further the more the view tilts down, so that looking down shows
//     the shins and the feet ahead of the hips rather than the tops of the thighs;
//   - low enough that the hips stay a fixed drop below the eye. A slide kick that ends the
//     slide, or a crouch under a low camera, would otherwise raise a kicking leg into the
//     middle of the view or right in front of the lens. The legs sink at once and rise back
//     at a steady rate when there is room again.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace vl::game {

class LegsView : public Component {
    VL_COMPONENT(LegsView)
  public:
    // The player camera (scene-set).
    Ref<SceneObject> eye;
    // Height of the hip pivots in this object's space, metres.
    float hipHeight = 0.0f;
    // Metres behind the eye when looking level, and more when looking straight down.
    float back = 0.1f;
    float backLookingDown = 0.4f;
    // The hips stay at least this far below the eye, metres.
    float hipDropBelowEye = 0.55f;
    // Metres per second at which the legs rise back when the eye has risen.
    float riseSpeed = 2.5f;

    // How far the legs are lowered now, metres (0 or negative).
    float lowered() const { return lowered_; }

    void onLateUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    float lowered_ = 0.0f;
};

}  // namespace vl::game
