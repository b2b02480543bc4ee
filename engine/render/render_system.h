// The renderer's engine system. Each frame (Engine's render hook) it finds the main camera
// and the sun, culls the mesh renderers against the view, batches them by mesh and material
// for instanced drawing, gathers particles, trails, lines, flares, speed lines, outlines and
// the camera's image effects and post-processing stack into a RenderFrame, and hands that to
// the backend. With no backend (headless) it does nothing in the frame at all; the render
// components still keep their state.
//
// Driving it from a window (the platform layer):
//   RenderSystem& rs = engine.addSystem<RenderSystem>(engine);   // or engine.system<>()
//   rs.setBackend(createGlBackend(info));    // once a GL 3.3 core context is current
//   rs.setViewport(width, height);           // window size in pixels, again on each resize
//   each loop: engine.runDrawnFrame(seconds) runs the game frames due and draws the 3D
//   frame; then draw the interface; then rs.backend()->present().
//
// Drawn frames between game frames: at the end of every game frame the system notes the
// world pose of each listed mesh renderer and camera, and a frame drawn with a blend below 1
// (Engine::drawBlend) places them between the poses of the last two game frames (position
// lerped, rotation slerped, scale as it is now), so that a display faster than the game's 60
// frames a second sees smooth motion. An object that jumped further than a teleport distance
// in one game frame (a respawn) is drawn where it is, not swept across the gap.
//
// Render resolution: the scene is drawn at the viewport size times the render scale, or at
// a fixed target size, and scaled up to the window (graphics levels: 1/3, 1/2, full).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_frame.h"

namespace vl {

class Camera;
class DirectionalLight;
class LensFlare;
class LineRenderer;
class MeshRenderer;
class ParticleSystem;
class RenderComponent;
class SpeedLines;
class TrailRenderer;

class RenderSystem : public EngineSystem {
  public:
    // Lists the render components already in the engine's scene.
    explicit RenderSystem(Engine& engine);
    ~RenderSystem() override;

    Engine& engine() const { return *engine_; }

    // --- Backend and output ---
    // Takes the backend (null: headless again; the old backend is destroyed, so its GL
    // context must still be current).
    void setBackend(std::unique_ptr<RenderBackend> backend);
    RenderBackend* backend() const { return backend_.get(); }
    bool hasBackend() const { return backend_ != nullptr; }
    // Window size in pixels (the output). Non-positive sizes are refused with a log line.
    void setViewport(int width, int height);
    int viewportWidth() const { return viewportW_; }
    int viewportHeight() const { return viewportH_; }
    // Scene resolution as a fraction of the viewport, 0.1..1 (clamped). Clears a target size.
    void setRenderScale(float scale);
    float renderScale() const { return renderScale_; }
    // Scene resolution in pixels (clamped to the viewport); 0, 0 goes back to the scale.
    void setRenderResolution(int width, int height);
    int renderWidth() const;
    int renderHeight() const;

    // --- Look ---
    RenderSettings& settings() { return settings_; }
    const RenderSettings& settings() const { return settings_; }

    // --- Frames ---
    void render() override;
    void gameFrameEnded() override;
    // Where a listed component's object is drawn with the engine's present blend.
    void drawnPose(const RenderComponent& c, Vec3& position, Quat& rotation) const;
    Mat4 drawnLocalToWorld(const RenderComponent& c) const;
    // Builds the frame the backend would draw, without drawing (tests and tools).
    const RenderFrame& prepareFrame();
    const RenderFrame& lastFrame() const { return frame_; }
    // Where a world point lies in the last frame built, seen from its camera as drawn there
    // (between game frames, the blended pose): window pixels with the origin at the bottom
    // left, as Camera::worldToScreenPoint. False when the point is behind that camera or the
    // frame had none.
    bool drawnWorldToScreen(const Vec3& world, Vec2& screen) const;
    // Figures of the last frame drawn through the backend.
    const FrameStats& frameStats() const { return stats_; }
    // The last drawn picture (see RenderBackend::readPixels). False when headless.
    bool readPixels(std::vector<std::uint8_t>& rgba, int& width, int& height);

    // --- Listed components (filled by the components themselves) ---
    const std::vector<Camera*>& cameras() const { return cameras_; }
    const std::vector<MeshRenderer*>& meshRenderers() const { return meshRenderers_; }
    const std::vector<ParticleSystem*>& particleSystems() const { return particleSystems_; }
    DirectionalLight* sun() const;

    void onSceneUnloaded() override {}

  private:
    friend class RenderComponent;
    void list(RenderComponent& c);
    void unlist(RenderComponent& c);

    void notePose(RenderComponent& c);
    // Whether c is drawn away from where its object is (between two different poses).
    bool blended(const RenderComponent& c) const;
    void startSettling(MeshRenderer& mr);
    void prepareCamera(const Camera& cam);
    void prepareLight();
    void prepareMeshes();
    void prepareParticles();
    void prepareRibbons();
    void prepareFlaresAndStreaks();
    void prepareEffects(const Camera& cam);

    Engine* engine_;
    std::unique_ptr<RenderBackend> backend_;
    int viewportW_ = 1280, viewportH_ = 720;
    float renderScale_ = 1.0f;
    int targetW_ = 0, targetH_ = 0;
    RenderSettings settings_;
    RenderFrame frame_;
    FrameStats stats_;
    std::uint64_t worldFrames_ = 0;  // game frames the world ran (not paused)

    std::vector<Camera*> cameras_;
    std::vector<MeshRenderer*> meshRenderers_;
    // Mesh renderers whose object moved in the last two game frames: only these have poses
    // to note; a still one's two poses are the same (its object tells the scene when it moves).
    std::vector<MeshRenderer*> settling_;
    int moveWatcher_ = -1;
    std::vector<DirectionalLight*> lights_;
    std::vector<ParticleSystem*> particleSystems_;
    std::vector<TrailRenderer*> trails_;
    std::vector<LineRenderer*> lines_;
    std::vector<LensFlare*> flares_;
    std::vector<SpeedLines*> speedLines_;

    // Scratch of the frame build, kept between frames.
    struct SortItem {
        MeshRenderer* renderer;
        const MeshHandle* mesh;  // the level of detail drawn: the renderer's mesh or a level
        float depth;   // along the view axis, for near-to-far order inside a batch
        int band = 0;  // distance band, drawn nearest first (see prepareMeshes)
    };
    std::vector<SortItem> sortScratch_;
    std::vector<SortItem> outlineScratch_;  // band: the palette index
    std::vector<SortItem> shadowScratch_;
    std::vector<SortItem> dynamicShadowScratch_;
    std::vector<std::pair<float, int>> orderScratch_;
};

// The RenderSystem of the engine, or null (headless runs may have none).
RenderSystem* renderSystemOf(const Engine& engine);

}  // namespace vl
