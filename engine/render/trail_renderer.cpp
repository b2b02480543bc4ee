/*
 * Each late update first drops the points older than time, then records the object's position,
 * both by the same clock reading. The points live in a ring: head_ is the oldest and the count_
 * slots from there on, wrapping at the end, are in use.
 */
#include "engine/render/trail_renderer.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"

namespace vl {

namespace {
constexpr int kMaxTrailPoints = 1 << 16;
}

void TrailRenderer::onCreate() {
    ring_.resize(static_cast<std::size_t>(std::clamp(maxPoints, 2, kMaxTrailPoints)));
}

// An object that was away (inactive, pooled) starts a fresh trail where it reappears.
void TrailRenderer::onRenderEnable() {
    clear();
}

void TrailRenderer::clear() {
    head_ = 0;
    count_ = 0;
}

const TrailPoint& TrailRenderer::point(int i) const {
    return ring_[(head_ + static_cast<std::size_t>(i)) % ring_.size()];
}

void TrailRenderer::sample(double now) {
    // A maxPoints changed during play takes effect here. The old points go, because their slots
    // were worked out modulo the old size.
    std::size_t want = static_cast<std::size_t>(std::clamp(maxPoints, 2, kMaxTrailPoints));
    if (ring_.size() != want) {
        ring_.assign(want, {});
        clear();
    }
    if (!emitting) return;
    Vec3 p = object().position();
    if (count_ > 0) {
        const TrailPoint& last = point(static_cast<int>(count_) - 1);
        if (Vec3::distance(last.position, p) < minVertexDistance) return;
    }
    // When full, the oldest point gives way: with 256 slots and head_ 0, head_ becomes 1 and the
    // new point lands in slot (1 + 255) % 256 = 0.
    if (count_ == ring_.size()) {
        head_ = (head_ + 1) % ring_.size();
        --count_;
    }
    ring_[(head_ + count_) % ring_.size()] = {p, now};
    ++count_;
}

void TrailRenderer::expire(double now) {
    while (count_ > 0 && now - point(0).time > static_cast<double>(time)) {
        head_ = (head_ + 1) % ring_.size();
        --count_;
    }
}

void TrailRenderer::onLateUpdate() {
    double now = engine().time().time();
    expire(now);
    sample(now);
}

void TrailRenderer::reportFields(FieldWriter& out) const {
    out.field("time", time);
    out.field("emitting", emitting);
    out.field("pointCount", pointCount());
    out.field("startWidth", startWidth);
}

}  // namespace vl
