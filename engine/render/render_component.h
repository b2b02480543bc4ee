// The base of the components the renderer draws. While enabled on an active object a render
// component is listed with the engine's RenderSystem (when one is installed), which is how
// the renderer finds what to draw without walking the scene each frame. Headless, or with no
// RenderSystem, the components still exist and keep their state; nothing is drawn.
//
// A listed component also carries its object's world pose at the end of the last two game
// frames, noted by the RenderSystem, so that a drawn frame between them can blend the two.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl {

class RenderSystem;

enum class RenderKind {
    MeshRenderer,
    Camera,
    DirectionalLight,
    ParticleSystem,
    TrailRenderer,
    LineRenderer,
    LensFlare,
    SpeedLines,
};

class RenderComponent : public Component {
  public:
    explicit RenderComponent(RenderKind kind) : kind_(kind) {}
    ~RenderComponent() override;
    RenderKind renderKind() const { return kind_; }

    void onEnable() final;
    void onDisable() final;

  protected:
    // What subclasses do on enable and disable (registration is handled here).
    virtual void onRenderEnable() {}
    virtual void onRenderDisable() {}

  private:
    friend class RenderSystem;
    void unlist();

    struct NotedPose {
        Vec3 position;
        Quat rotation;
        bool operator==(const NotedPose&) const = default;
    };

    RenderKind kind_;
    RenderSystem* system_ = nullptr;  // the system this component is listed with
    int listIndex_ = -1;
    // The object's pose at the end of the game frame before the last and of the last one,
    // and its pose version then (0: not noted yet).
    NotedPose previousPose_;
    NotedPose latestPose_;
    std::uint64_t latestPoseVersion_ = 0;
    bool settling_ = false;  // in the renderer's list of meshes whose two poses differ
};

}  // namespace vl
