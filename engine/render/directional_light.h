// The sun: one directional light shining along its object's forward (+Z). The renderer uses
// the first enabled one; it lights every lit surface and casts the one shadow map.
#pragma once

#include "engine/core/fields.h"
#include "engine/render/render_component.h"

namespace vl {

class DirectionalLight : public RenderComponent {
    VL_COMPONENT(DirectionalLight)
  public:
    DirectionalLight() : RenderComponent(RenderKind::DirectionalLight) {}

    Color color{1.0f, 0.96f, 0.9f, 1.0f};
    float intensity = 1.0f;
    bool shadows = true;
    // Shadows are drawn up to this many metres from the camera.
    float shadowDistance = 40.0f;
    // Shadow darkness 0..1 (1: only ambient light in shadow).
    float shadowStrength = 1.0f;

    Vec3 direction() const;

    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl
