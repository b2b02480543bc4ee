/*
 * Remembers what was asked of the cursor, the window and the render size, and passes it on to
 * whoever can act. The setters store a value before forwarding it, so a request made with no
 * backend waits until attach() replays it. Render size skips the backend and goes to the
 * RenderSystem, if the engine has one.
 */
#include "engine/platform/platform.h"

#include <string>

#include "engine/base/log.h"
#include "engine/render/render_system.h"

namespace vl {

Platform::Platform(Engine& engine) : engine_(&engine) {}

Platform* Platform::of(const Engine& engine) {
    return engine.system<Platform>();
}

Platform& Platform::install(Engine& engine) {
    // Repeated calls return the same instance, so its stored state survives.
    if (Platform* p = of(engine)) return *p;
    return engine.addSystem<Platform>(engine);
}

void Platform::setCursorLocked(bool locked) {
    // The backend hears only changes; attach() covers the first application.
    if (locked == cursorLocked_) return;
    cursorLocked_ = locked;
    if (backend_) backend_->applyCursorLock(locked);
}

void Platform::updateCursorLock() {
    const Input& in = engine_->input();
    if (in.getKeyUp(KeyCode::Escape))
        setCursorLocked(false);
    else if (in.getKeyUp(KeyCode::Mouse0))
        setCursorLocked(true);
}

void Platform::setFullscreen(bool fullscreen) {
    if (fullscreen == fullscreen_) return;
    fullscreen_ = fullscreen;
    if (backend_) backend_->applyFullscreen(fullscreen);
}

void Platform::setRenderResolution(int width, int height) {
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        log::warning("platform: render resolution " + std::to_string(width) + "x" +
                     std::to_string(height) + " refused; each side must be 1 to 16384");
        return;
    }
    renderW_ = width;
    renderH_ = height;
    RenderSystem* rs = renderSystemOf(*engine_);
    if (!backend_) {
        engine_->input().setScreenSize(width, height);
        if (rs) rs->setViewport(width, height);
    }
    if (rs) rs->setRenderResolution(width, height);
}

void Platform::clearRenderResolution() {
    // Zeros mean no override. They are written directly because setRenderResolution() refuses
    // sides below 1.
    renderW_ = renderH_ = 0;
    if (RenderSystem* rs = renderSystemOf(*engine_)) rs->setRenderResolution(0, 0);
}

void Platform::attach(PlatformBackend* backend) {
    backend_ = backend;
    if (!backend_) return;
    backend_->applyFullscreen(fullscreen_);
    backend_->applyCursorLock(cursorLocked_);
    // Sent again because a RenderSystem added after setRenderResolution() ran would not have
    // received the size.
    if (RenderSystem* rs = renderSystemOf(*engine_)) rs->setRenderResolution(renderW_, renderH_);
}

}  // namespace vl
