/*
 * Recomputes the legs object's local position from the camera and the parent in each late update,
 * keeping only the current lowering between frames.
 */
#include "movement/legs_view.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/math/mathf.h"

namespace vl::game {

void LegsView::onLateUpdate() {
    const SceneObject* camera = eye.get();
    SceneObject& self = object();
    const SceneObject* parent = self.parent();
    if (!camera || !parent) return;

    // project the hips down: where they would be unlowered, against the eye
    const float hips = parent->transformPoint({0.0f, hipHeight, 0.0f}).y;
    // With the eye at 1.6, a drop of 0.55 and hips at 1.2, the target is -0.15.
    const float target = std::min(0.0f, camera->position().y - hipDropBelowEye - hips);
    if (target < lowered_) {
        lowered_ = target;
    } else {
        const float dt = engine().time().deltaTime();
        lowered_ = mathf::moveTowards(lowered_, target, riseSpeed * dt);
    }

    // Looking level or up gives 0; straight down gives 1.
    const float down = mathf::clamp01(-camera->forward().y);
    self.setLocalPosition({0.0f, lowered_, -(back + backLookingDown * down)});
}

void LegsView::reportFields(FieldWriter& out) const {
    out.field("lowered", lowered_);
}

}  // namespace vl::game
