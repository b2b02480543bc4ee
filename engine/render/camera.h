// Cameras: a perspective view from their object's pose, looking along the object's forward
// (+Z) with its up (+Y). The main camera is what the renderer draws.
//
// Screen points are window pixels with the origin at the bottom left (as the input layer
// gives the mouse), z being the distance in metres along the camera's forward. Viewport
// points are the same in fractions of the window (0..1). The window size comes from the
// RenderSystem's viewport (1280 x 720 until the platform sets it, and headless).
#pragma once

#include "engine/core/fields.h"
#include "engine/math/mat4.h"
#include "engine/render/render_component.h"

namespace vl {

class Scene;

// A half-line: origin and unit direction.
struct ViewRay {
    Vec3 origin;
    Vec3 direction{0, 0, 1};
    Vec3 pointAt(float distance) const { return origin + direction * distance; }
};

class Camera : public RenderComponent {
    VL_COMPONENT(Camera)
  public:
    Camera() : RenderComponent(RenderKind::Camera) {}

    // Vertical field of view in degrees (1..179 are used; others are clamped).
    float fieldOfView = 60.0f;
    // Width / height; 0 takes the viewport's.
    float aspect = 0.0f;
    // Clip planes in metres.
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    // The background where nothing is drawn: the sky gradient of the render settings, or
    // the plain clear colour.
    bool clearToSky = true;
    Color clearColor{0.19f, 0.3f, 0.47f, 1.0f};
    // Among several enabled cameras without the "MainCamera" tag, the highest depth draws.
    int depth = 0;

    // The camera the renderer draws and gameplay aims with: the enabled camera on an active
    // object tagged "MainCamera", else the first enabled camera (highest depth first), or null.
    static Camera* main(const Scene& scene);
    bool isMain() const;

    // Aspect in use (the viewport's when aspect is 0).
    float effectiveAspect() const;
    // Window size in pixels the screen points refer to.
    int pixelWidth() const;
    int pixelHeight() const;

    // World to camera: the inverse of the object's pose (scale ignored).
    Mat4 viewMatrix() const;
    // World to camera for a camera placed at position and turned by rotation.
    static Mat4 viewMatrix(const Vec3& position, const Quat& rotation);
    Mat4 projectionMatrix() const;
    Mat4 viewProjectionMatrix() const { return projectionMatrix() * viewMatrix(); }

    ViewRay screenPointToRay(const Vec3& screenPoint) const;
    ViewRay viewportPointToRay(const Vec3& viewportPoint) const;
    // x, y in window pixels (bottom-left origin); z the distance along forward (negative
    // behind the camera, where x and y mean nothing).
    Vec3 worldToScreenPoint(const Vec3& world) const;
    Vec3 worldToViewportPoint(const Vec3& world) const;
    // The world point at z metres along forward under the screen / viewport point.
    Vec3 screenToWorldPoint(const Vec3& screenPoint) const;
    Vec3 viewportToWorldPoint(const Vec3& viewportPoint) const;

    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl
