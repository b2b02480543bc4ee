// A connector piece of the level editor's blocks: a strip or cube that sits between two end
// points (or on the first one) and follows them when a block is resized. Its position is
// recomputed before the first frame and whenever the block's size changes (UpdatePos).
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace vl {
class SceneObject;
}

namespace vl::game {

class BlueDecoration : public Component {
    VL_COMPONENT(BlueDecoration)
  public:
    Ref<SceneObject> refpoint1;
    Ref<SceneObject> refpoint2;
    // A cube on refpoint1 alone: refpoint2 is not used.
    bool IsBlueCube = false;

    void onStart() override { UpdatePos(); }
    // On refpoint1 for a cube, else midway between the two end points. A missing end point
    // leaves the piece where it is.
    void UpdatePos();
    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
