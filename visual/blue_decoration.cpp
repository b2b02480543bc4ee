/*
 * Places its object from one or two referenced objects, changing position but not rotation or
 * scale.
 */
#include "visual/blue_decoration.h"

#include "engine/core/scene_object.h"

namespace vl::game {

void BlueDecoration::UpdatePos() {
    const SceneObject* a = refpoint1.get();
    if (!a) return;
    if (IsBlueCube) {
        object().setPosition(a->position());
        return;
    }
    const SceneObject* b = refpoint2.get();
    if (!b) return;
    // Ends at x = 2 and x = 6 give x = 4.
    object().setPosition((a->position() + b->position()) * 0.5f);
}

void BlueDecoration::reportFields(FieldWriter& out) const {
    out.field("IsBlueCube", IsBlueCube);
}

}  // namespace vl::game
