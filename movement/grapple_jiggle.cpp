/*
 * Draws the grapple rope in the late update for as long as its renderer is enabled. HookLaunch
 * arms the wave and shows the renderer, HookStop hides and empties it, and onLateUpdate reads
 * curveperiodtemp to choose between a wavy row of points and a plain two-point line.
 */
#include "movement/grapple_jiggle.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/math/mathf.h"
#include "engine/math/quat.h"
#include "engine/render/line_renderer.h"

namespace vl::game {

namespace {
constexpr float kPi = 3.14159265358979f;
}

GrappleJiggle::GrappleJiggle() : AmplitudeCurve([](float x) { return std::sin(kPi * x); }) {}

void GrappleJiggle::HookLaunch() {
    curveperiodtemp = CurvePeriod;
    if (LineRenderer* r = rend.get()) r->setEnabled(true);
}

void GrappleJiggle::HookStop() {
    if (LineRenderer* r = rend.get()) {
        r->setEnabled(false);
        r->setPositionCount(0);
    }
}

void GrappleJiggle::onLateUpdate() {
    LineRenderer* r = rend.get();
    SceneObject* from = Hookstart.get();
    SceneObject* to = Hook.get();
    if (!r || !from || !to || !r->enabled()) return;
    r->useWorldSpace = true;

    if (curveperiodtemp != 0.0f) {
        const Vec3 a = from->position();
        const Vec3 d = to->position() - a;
        const float length = d.length();
        // Without a spacing the rope cannot be divided: it is drawn straight.
        const int n = Division_Distance > 0.0f
                          ? static_cast<int>(std::lround(length / Division_Distance))
                          : 2;
        const Vec3 u = d.normalized();
        // Turning the hand along the rope first makes the up read below perpendicular to the rope;
        // a zero length gives no direction to look in.
        if (length > 0.0f) from->setRotation(Quat::lookRotation(u));
        r->setPositionCount(n);
        // The clamp ends at exactly 0, which the equality tests need. With the defaults, 6 falling
        // by 8 a second settles in 0.75 s.
        if (curveperiodtemp > 0.0f)
            curveperiodtemp = mathf::clamp(
                curveperiodtemp - PeriodDecreaseRate * engine().time().deltaTime(), 0.0f, 1000.0f);
        if (n > 0) {
            r->setPosition(0, a);
            r->setPosition(n - 1, to->position());
            const Vec3 up = from->up();
            for (int i = 1; i < n - 1; ++i) {
                const float along = Division_Distance * static_cast<float>(i);
                const float curve = AmplitudeCurve ? AmplitudeCurve(along / length) : 1.0f;
                r->setPosition(i, a + u * along +
                                      up * (Amplitude * curve * std::sin(along * curveperiodtemp)));
            }
        }
    }
    // Not an else: on the frame the wave reaches 0, the straight line replaces the points just
    // written.
    if (curveperiodtemp == 0.0f) {
        r->setPositionCount(2);
        r->setPosition(0, from->position());
        r->setPosition(1, to->position());
    }
}

void GrappleJiggle::reportFields(FieldWriter& out) const {
    out.field("curveperiodtemp", curveperiodtemp);
    out.field("CurvePeriod", CurvePeriod);
    out.field("Amplitude", Amplitude);
    out.field("Division_Distance", Division_Distance);
}

}  // namespace vl::game
