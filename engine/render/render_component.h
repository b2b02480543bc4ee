// The base of the components the renderer draws. While enabled on an active object a render
// component is listed with the engine's RenderSystem (when one is installed), which is how
// the renderer finds what to draw without walking the scene each frame. Headless, or with no
// RenderSystem, the components still exist and keep their state; nothing is drawn.
#pragma once

#include "engine/core/component.h"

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

    RenderKind kind_;
    RenderSystem* system_ = nullptr;  // the system this component is listed with
    int listIndex_ = -1;
};

}  // namespace vl
