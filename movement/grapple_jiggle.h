// The grapple rope: a line from the hand (`Hookstart`) to the hook (`Hook`) that wobbles
// when the hook is launched and settles into a straight rope.
//
// The rope is a row of points `Division_Distance` apart; each inner point is lifted along the
// hand's up by Amplitude × AmplitudeCurve(place along the rope, 0..1) × sin(distance from the
// hand × wave parameter). The wave parameter starts at `CurvePeriod` on a launch and falls by
// `PeriodDecreaseRate` a second; at 0 the rope is two points, hand and hook.
//
// Whoever fires the hook calls HookLaunch() and HookStop(), and moves the two end objects;
// the rope follows them after all per-frame updates.
#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace vl {
class LineRenderer;
}

namespace vl::game {

class GrappleJiggle : public Component {
    VL_COMPONENT(GrappleJiggle)
  public:
    using Curve = std::function<float(float)>;

    // --- Set by the owner ---
    Ref<SceneObject> Hookstart;
    Ref<SceneObject> Hook;
    Ref<LineRenderer> rend;
    // Wave amplitude along the rope, 0 at the hand to 1 at the hook; the default swells in
    // the middle and is still at both ends.
    Curve AmplitudeCurve;
    float Amplitude = 0.4f;
    // Metres between rope points.
    float Division_Distance = 0.25f;
    // Wave parameter at launch, and its fall per second.
    float CurvePeriod = 6.0f;
    float PeriodDecreaseRate = 8.0f;
    // The current wave parameter.
    float curveperiodtemp = 0.0f;

    GrappleJiggle();

    // The hook is fired: the rope is shown and starts to wobble.
    void HookLaunch();
    // The hook is let go: the rope is hidden.
    void HookStop();

    void onLateUpdate() override;
    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
