// Draws a mesh with a material at its object's pose. Objects that share mesh and material
// are drawn together in one instanced call; objects outside the camera's view are skipped.
#pragma once

#include "engine/core/fields.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_component.h"

namespace vl {

class MeshRenderer : public RenderComponent {
    VL_COMPONENT(MeshRenderer)
  public:
    MeshRenderer() : RenderComponent(RenderKind::MeshRenderer) {}
    MeshRenderer(MeshHandle mesh, MaterialHandle material)
        : RenderComponent(RenderKind::MeshRenderer),
          mesh(std::move(mesh)),
          material(std::move(material)) {}

    MeshHandle mesh;
    // Null: the default material.
    MaterialHandle material;
    // Hidden renderers keep their place and state but draw nothing.
    bool visible = true;
    bool castsShadows = true;
    bool receivesShadows = true;
    // Outline effect: drawn in the palette colour outlineColorIndex of the render settings
    // (0 and 1 are the lock-on target and the other robots) while outlineEnabled.
    bool outlineEnabled = false;
    int outlineColorIndex = 0;

    const Material& effectiveMaterial() const;

    void reportFields(FieldWriter& out) const override;

  private:
    friend class RenderSystem;
    // How long the object has kept its pose and mesh (frames the renderer saw): objects
    // that keep still cast into the cached shadow map.
    std::uint64_t seenPoseVersion_ = 0;
    std::uint64_t seenMeshId_ = 0;
    int stillFrames_ = 0;
    // World bounds at the pose and mesh seen last: a still object's are not worked out again.
    Bounds seenBounds_;
    // Where the frame being built draws it (the blended pose between game frames), worked
    // out once for its bounds and every batch it goes into.
    Mat4 drawnToWorld_;
};

}  // namespace vl
