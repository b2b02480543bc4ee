/*
 * Supplies the material a mesh is drawn with, falling back to defaultMaterial() when none is set,
 * and reports the fields, where a missing mesh reads "none" and a missing material "Default".
 */
#include "engine/render/mesh_renderer.h"

#include "engine/core/scene_object.h"

namespace vl {

const Material& MeshRenderer::effectiveMaterial() const {
    return material ? *material : *defaultMaterial();
}

void MeshRenderer::reportFields(FieldWriter& out) const {
    out.field("mesh", mesh ? std::string_view(mesh->name) : std::string_view("none"));
    out.field("material", material ? std::string_view(material->name) : "Default");
    out.field("visible", visible);
    out.field("castsShadows", castsShadows);
    out.field("outlineEnabled", outlineEnabled);
    out.field("outlineColorIndex", outlineColorIndex);
}

}  // namespace vl
