// A lens flare: glare sprites drawn over the picture where the object's position is seen
// (in front of the camera, inside the view and not hidden behind geometry), a bright core
// at the source and a few ghosts along the line through the screen centre.
#pragma once

#include "engine/core/fields.h"
#include "engine/render/render_component.h"

namespace vl {

class LensFlare : public RenderComponent {
    VL_COMPONENT(LensFlare)
  public:
    LensFlare() : RenderComponent(RenderKind::LensFlare) {}

    // 0 draws nothing; 1 is a strong flare.
    float brightness = 1.0f;
    Color color{1.0f, 0.9f, 0.7f, 1.0f};
    // Core size as a fraction of the screen height at brightness 1.
    float size = 0.15f;
    bool ghosts = true;

    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl
