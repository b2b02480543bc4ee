/*
 * Takes the light's direction from its object's current pose, so turning the object turns the
 * light, and reports its settings.
 */
#include "engine/render/directional_light.h"

#include "engine/core/scene_object.h"

namespace vl {

Vec3 DirectionalLight::direction() const {
    return object().forward();
}

void DirectionalLight::reportFields(FieldWriter& out) const {
    out.field("color", color);
    out.field("intensity", intensity);
    out.field("shadows", shadows);
    out.field("shadowDistance", shadowDistance);
}

}  // namespace vl
