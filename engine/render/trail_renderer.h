// A trail behind a moving object: the positions it passed in the last `time` seconds, drawn
// as a camera-facing ribbon whose width and colour blend from start to end. Points are
// recorded in onLateUpdate (scaled time) while emitting, at most every minVertexDistance
// metres; old points expire. The point buffer is a fixed ring: no allocation per frame.
#pragma once

#include <vector>

#include "engine/core/fields.h"
#include "engine/render/render_component.h"

namespace vl {

struct TrailPoint {
    Vec3 position;
    double time = 0.0;  // scaled time when recorded
};

class TrailRenderer : public RenderComponent {
    VL_COMPONENT(TrailRenderer)
  public:
    TrailRenderer() : RenderComponent(RenderKind::TrailRenderer) {}

    // Seconds a point lives.
    float time = 0.5f;
    float startWidth = 0.1f;
    float endWidth = 0.0f;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};
    float minVertexDistance = 0.05f;
    // While false no new points are added; the existing ones still expire.
    bool emitting = true;
    bool additive = true;
    float emissiveBoost = 1.0f;
    int maxPoints = 256;

    // Removes every point (a pooled bullet being reused).
    void clear();
    int pointCount() const { return static_cast<int>(count_); }
    // i = 0 is the oldest.
    const TrailPoint& point(int i) const;
    // Adds the object's position now (onLateUpdate does this).
    void sample(double now);
    // Drops points older than time seconds before now.
    void expire(double now);

    void onCreate() override;
    void onLateUpdate() override;
    void reportFields(FieldWriter& out) const override;

  protected:
    void onRenderEnable() override;

  private:
    std::vector<TrailPoint> ring_;
    std::size_t head_ = 0;  // index of the oldest
    std::size_t count_ = 0;
};

}  // namespace vl
