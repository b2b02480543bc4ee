// Speed lines: white streaks rushing in from the screen edges, more and brighter as
// speedRatio goes from 0 to 1. The on/off switch is the component's own enabled flag
// (setEnabled); nothing is drawn while it is off or at ratio 0. Any active one is drawn.
#pragma once

#include "engine/core/fields.h"
#include "engine/render/render_component.h"

namespace vl {

class SpeedLines : public RenderComponent {
    VL_COMPONENT(SpeedLines)
  public:
    SpeedLines() : RenderComponent(RenderKind::SpeedLines) {}

    // 0..1 (clamped when drawn).
    float speedRatio = 0.0f;
    Color color{1, 1, 1, 0.5f};
    // Streaks at speedRatio 1.
    int maxLines = 48;
    // Streaks start this far from the centre (fraction of the half diagonal).
    float innerRadius = 0.55f;

    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl
