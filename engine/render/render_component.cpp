/*
 * Keeps the component's listing with the render system in step with its enabled state: listed
 * before the subclass's enable hook, unlisted before its disable hook and on destruction.
 */
#include "engine/render/render_component.h"

#include "engine/render/render_system.h"

namespace vl {

RenderComponent::~RenderComponent() {
    unlist();
}

void RenderComponent::onEnable() {
    if (!system_)
        if (RenderSystem* rs = renderSystemOf(engine())) rs->list(*this);
    onRenderEnable();
}

void RenderComponent::onDisable() {
    unlist();
    onRenderDisable();
}

void RenderComponent::unlist() {
    if (system_) system_->unlist(*this);
}

}  // namespace vl
