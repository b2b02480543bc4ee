// A polyline through a list of points (a grapple rope, a laser), drawn as a camera-facing
// ribbon of width blending from startWidth to endWidth. Points are world positions, or
// local to the object when useWorldSpace is false.
#pragma once

#include <vector>

#include "engine/core/fields.h"
#include "engine/render/render_component.h"

namespace vl {

class LineRenderer : public RenderComponent {
    VL_COMPONENT(LineRenderer)
  public:
    LineRenderer() : RenderComponent(RenderKind::LineRenderer) {}

    std::vector<Vec3> points;
    bool useWorldSpace = true;
    float startWidth = 0.05f;
    float endWidth = 0.05f;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 1};
    bool additive = false;
    float emissiveBoost = 1.0f;

    void setPositionCount(int count) { points.resize(count < 0 ? 0 : count); }
    int positionCount() const { return static_cast<int>(points.size()); }
    // Out-of-range indices are ignored (with a log line).
    void setPosition(int index, const Vec3& p);
    Vec3 position(int index) const;
    // Point i in world space.
    Vec3 worldPoint(int index) const;

    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl
