/*
 * Picks the camera to draw with, builds its matrices and converts points between world, viewport
 * and screen. The screen functions only scale by the pixel size and hand over to the viewport
 * ones. Those share tanHalfFov and effectiveAspect with one another, and projectionMatrix clamps
 * the field of view the same way, so picking matches the picture. Nothing is cached: pose, fields
 * and viewport size are read on each call.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/math/mathf.h"
#include "engine/render/render_system.h"

namespace vl {

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;

bool usable(const Camera* c) {
    return c && c->isActiveAndEnabled();
}

// The rule of Camera::main over a list of candidates.
template <class List>
Camera* pickMain(const List& cameras) {
    Camera* best = nullptr;
    for (Camera* c : cameras) {
        if (!usable(c)) continue;
        // A tagged camera wins at once, whatever its depth.
        if (c->object().compareTag("MainCamera")) return c;
        // Strictly greater, so the earlier of two equals stays: depths 0, 2, 2 give the second
        // camera.
        if (!best || c->depth > best->depth) best = c;
    }
    return best;
}

float tanHalfFov(const Camera& c) {
    // Keep this fallback and range equal to projectionMatrix's. Near 180 degrees the tangent would
    // grow without bound.
    float fov = mathf::clamp(std::isfinite(c.fieldOfView) ? c.fieldOfView : 60.0f, 1.0f, 179.0f);
    return std::tan(fov * kDeg2Rad * 0.5f);
}

}  // namespace

Camera* Camera::main(const Scene& scene) {
    if (RenderSystem* rs = renderSystemOf(scene.engine())) return pickMain(rs->cameras());
    return pickMain(scene.findComponents<Camera>());
}

bool Camera::isMain() const {
    return main(scene()) == this;
}

int Camera::pixelWidth() const {
    RenderSystem* rs = renderSystemOf(engine());
    return rs ? rs->viewportWidth() : kDefaultWidth;
}

int Camera::pixelHeight() const {
    RenderSystem* rs = renderSystemOf(engine());
    return rs ? rs->viewportHeight() : kDefaultHeight;
}

float Camera::effectiveAspect() const {
    if (aspect > 0 && std::isfinite(aspect)) return aspect;
    // The height is raised to at least 1 so that an empty viewport cannot divide by zero.
    return static_cast<float>(pixelWidth()) / static_cast<float>(std::max(1, pixelHeight()));
}

Mat4 Camera::viewMatrix() const {
    return viewMatrix(object().position(), object().rotation());
}

Mat4 Camera::viewMatrix(const Vec3& position, const Quat& rotation) {
    // The pose turns, then moves; its inverse must move back first, then turn back.
    return Mat4::rotation(rotation.inverse()) * Mat4::translation(-position);
}

Mat4 Camera::projectionMatrix() const {
    float n = std::isfinite(nearClip) ? std::max(nearClip, 1e-4f) : 0.3f;
    // Keeps far beyond near, so the depth range is never empty: near 10 with far 5 gives far
    // 10.01.
    float f = std::isfinite(farClip) ? std::max(farClip, n * 1.001f) : 1000.0f;
    float fov = mathf::clamp(std::isfinite(fieldOfView) ? fieldOfView : 60.0f, 1.0f, 179.0f);
    return Mat4::perspective(fov, effectiveAspect(), n, f);
}

ViewRay Camera::viewportPointToRay(const Vec3& vp) const {
    float t = tanHalfFov(*this);
    // A point on the plane 1 m ahead, with 0..1 mapped to -1..1. At 60 degrees, vp.y = 1 gives y =
    // 0.577. vp.z is not used.
    Vec3 local{(vp.x * 2.0f - 1.0f) * t * effectiveAspect(), (vp.y * 2.0f - 1.0f) * t, 1.0f};
    Quat r = object().rotation();
    ViewRay ray;
    ray.direction = (r * local).normalized();
    // From the near plane, like the picture itself.
    ray.origin = object().position() + r * (local * std::max(nearClip, 0.0f));
    return ray;
}

ViewRay Camera::screenPointToRay(const Vec3& sp) const {
    return viewportPointToRay(
        {sp.x / static_cast<float>(pixelWidth()), sp.y / static_cast<float>(pixelHeight()), sp.z});
}

Vec3 Camera::worldToViewportPoint(const Vec3& world) const {
    Vec3 local = object().rotation().inverse() * (world - object().position());
    float t = tanHalfFov(*this);
    // A point level with the camera has no projection; the centre with z 0 avoids dividing by
    // zero.
    if (std::fabs(local.z) < 1e-12f) return {0.5f, 0.5f, 0.0f};
    return {local.x / (local.z * t * effectiveAspect()) * 0.5f + 0.5f,
            local.y / (local.z * t) * 0.5f + 0.5f, local.z};
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
    Vec3 v = worldToViewportPoint(world);
    return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Vec3 Camera::viewportToWorldPoint(const Vec3& vp) const {
    float t = tanHalfFov(*this);
    // Undoes worldToViewportPoint: x and y grow with the distance vp.z, so z = 0 gives the
    // camera's own position.
    Vec3 local{(vp.x * 2.0f - 1.0f) * t * effectiveAspect() * vp.z, (vp.y * 2.0f - 1.0f) * t * vp.z,
               vp.z};
    return object().position() + object().rotation() * local;
}

Vec3 Camera::screenToWorldPoint(const Vec3& sp) const {
    return viewportToWorldPoint(
        {sp.x / static_cast<float>(pixelWidth()), sp.y / static_cast<float>(pixelHeight()), sp.z});
}

void Camera::reportFields(FieldWriter& out) const {
    out.field("fieldOfView", fieldOfView);
    out.field("aspect", aspect);
    out.field("nearClip", nearClip);
    out.field("farClip", farClip);
    out.field("depth", depth);
    out.field("clearToSky", clearToSky);
}

}  // namespace vl
