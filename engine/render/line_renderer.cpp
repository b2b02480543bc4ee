/*
 * Bounds-checked access to the polyline's points, their conversion to world space and the fields
 * reported; setPosition never grows the list, so it must be sized beforehand.
 */
#include "engine/render/line_renderer.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"

namespace vl {

void LineRenderer::setPosition(int index, const Vec3& p) {
    if (index < 0 || index >= positionCount()) {
        log::warning("LineRenderer on '" + object().name() + "': point index " +
                     std::to_string(index) + " is outside the " + std::to_string(positionCount()) +
                     " points; setPositionCount first");
        return;
    }
    points[static_cast<std::size_t>(index)] = p;
}

Vec3 LineRenderer::position(int index) const {
    // Unlike setPosition, a bad index is not logged here.
    if (index < 0 || index >= positionCount()) return {};
    return points[static_cast<std::size_t>(index)];
}

Vec3 LineRenderer::worldPoint(int index) const {
    // position() does the range check, so in local mode a bad index yields the transformed default
    // point.
    Vec3 p = position(index);
    return useWorldSpace ? p : object().transformPoint(p);
}

void LineRenderer::reportFields(FieldWriter& out) const {
    out.field("positionCount", positionCount());
    out.field("useWorldSpace", useWorldSpace);
    out.field("startWidth", startWidth);
    out.field("startColor", startColor);
}

}  // namespace vl
