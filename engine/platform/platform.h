// The platform service: what game code may ask of the window and the desktop, in runs with
// a window and without one. The window backend attaches itself and carries the requests out;
// headless, the requests are only remembered. A render resolution goes to the RenderSystem
// either way; headless it is also the screen (the input layer's screen size and the render
// viewport), since there is no window to measure.
//
// Cursor lock, as the first-person look wants it on a desktop: a locked cursor is hidden and
// confined to the window, and the mouse reports only motion; updateCursorLock() applies the
// usual rule each frame (releasing Escape unlocks, releasing the primary button locks).
#pragma once

#include "engine/core/engine.h"

namespace vl {

// Implemented by the window backend.
class PlatformBackend {
  public:
    virtual ~PlatformBackend() = default;
    virtual void applyCursorLock(bool locked) = 0;
    virtual void applyFullscreen(bool fullscreen) = 0;
};

class Platform : public EngineSystem {
  public:
    explicit Platform(Engine& engine);

    // The engine's Platform, or null.
    static Platform* of(const Engine& engine);
    // The engine's Platform, added when missing (before the first scene is built).
    static Platform& install(Engine& engine);

    // --- Cursor ---
    void setCursorLocked(bool locked);
    bool cursorLocked() const { return cursorLocked_; }
    // Reads this frame's input: Escape released unlocks, the primary button released locks.
    void updateCursorLock();

    // --- Screen ---
    bool hasWindow() const { return backend_ != nullptr; }
    bool fullscreen() const { return fullscreen_; }
    void setFullscreen(bool fullscreen);
    void toggleFullscreen() { setFullscreen(!fullscreen_); }
    // The resolution the 3D view is drawn at (graphics levels: a third, half or all of the
    // native size); the picture is scaled up to the window and the interface stays sharp.
    // Sides outside 1..16384 are refused with a log line.
    void setRenderResolution(int width, int height);
    // Back to the window's size.
    void clearRenderResolution();
    // 0, 0 while the window's size is used.
    int renderWidth() const { return renderW_; }
    int renderHeight() const { return renderH_; }

    // --- Developer overlay (F3) ---
    bool overlayVisible() const { return overlay_; }
    void setOverlayVisible(bool visible) { overlay_ = visible; }

    // The window backend attaches on start-up and detaches (null) when it closes. Attaching
    // applies the present state.
    void attach(PlatformBackend* backend);

  private:
    Engine* engine_;
    PlatformBackend* backend_ = nullptr;
    bool cursorLocked_ = false;
    bool fullscreen_ = false;
    bool overlay_ = false;
    int renderW_ = 0, renderH_ = 0;
};

}  // namespace vl
