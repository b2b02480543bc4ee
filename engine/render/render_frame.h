// What the RenderSystem hands the backend each frame: plain data, already culled, batched
// and sorted, with every colour in linear light. The RenderSystem owns one RenderFrame and
// refills it each frame (vectors keep their capacity), so steady frames do not allocate.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/math/mat4.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace vl {

class EffectMaterial;

constexpr int kOutlinePaletteSize = 8;

// Scene-wide look, set on the RenderSystem (colours as the eye sees them).
struct RenderSettings {
    Color ambientColor{0.42f, 0.45f, 0.5f, 1.0f};
    float ambientIntensity = 1.0f;
    bool fog = true;
    Color fogColor{0.72f, 0.8f, 0.88f, 1.0f};
    float fogStart = 40.0f;
    float fogEnd = 300.0f;
    // Sky gradient: the zenith, the horizon and below the horizon.
    Color skyTopColor{0.24f, 0.45f, 0.78f, 1.0f};
    Color skyHorizonColor{0.72f, 0.8f, 0.88f, 1.0f};
    Color skyBottomColor{0.35f, 0.36f, 0.38f, 1.0f};
    // Sun disc drawn in the sky along the light (0: none).
    float sunDiscSize = 0.9995f;
    // Outline colours by MeshRenderer::outlineColorIndex (0: target, 1: other robots).
    std::array<Color, kOutlinePaletteSize> outlinePalette{{
        {1.0f, 0.35f, 0.1f, 1.0f},
        {0.1f, 0.75f, 1.0f, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f},
        {0.2f, 1.0f, 0.3f, 1.0f},
        {1.0f, 0.9f, 0.1f, 1.0f},
        {0.8f, 0.2f, 1.0f, 1.0f},
        {1.0f, 0.1f, 0.3f, 1.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    }};
    // Outline thickness in pixels of the render resolution.
    float outlineWidth = 2.0f;
    // Shadow map size in texels (1024 or 2048 are sensible).
    int shadowMapSize = 2048;
    // Filtered shadow edges; costly on a CPU rasteriser (four reads per pixel instead of one).
    bool softShadows = false;
};

// One instanced draw: instanceCount objects sharing mesh and material; their world matrices
// are RenderFrame::instances[firstInstance ...].
struct DrawBatch {
    MeshHandle mesh;
    const Material* material = nullptr;
    std::uint32_t firstInstance = 0;
    std::uint32_t instanceCount = 0;
    bool receivesShadows = true;
};

struct InstanceData {
    Mat4 model;
};

// Camera-facing particle quad (expanded by the backend).
struct ParticleInstance {
    Vec3 position;  // world
    float size;     // full width in metres
    Color color;    // linear; alpha is opacity
};

struct ParticleBatch {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool additive = true;
};

// Trails and lines, already expanded to camera-facing triangles on the CPU.
struct RibbonVertex {
    Vec3 position;
    Color color;
    float u = 0.0f, v = 0.0f;  // u along the ribbon, v across (0..1)
};

struct RibbonBatch {
    std::uint32_t firstVertex = 0;
    std::uint32_t vertexCount = 0;  // triangles, 3 per triangle
    bool additive = false;
};

// A glare sprite in normalised device coordinates of the render target.
// The sprite is hidden when the depth buffer at source is nearer than sourceDepth (the
// source is behind something); ghosts share their source's test.
struct FlareSprite {
    Vec2 center;            // -1..1
    Vec2 source;            // NDC position of the light source
    float sourceDepth = 0;  // NDC depth of the source (-1..1)
    float size = 0;         // half height in NDC units
    float aspect = 1;       // render width / height, to keep sprites round
    Color color;            // linear, brightness included
};

// A screen streak from a to b in NDC.
struct ScreenStreak {
    Vec2 a, b;
    float width = 0.004f;  // NDC units at a, tapering to 0 at b
    Color color;
};

struct FrameCamera {
    bool valid = false;
    Mat4 view;
    Mat4 projection;
    Mat4 viewProjection;
    Vec3 position;
    Vec3 forward{0, 0, 1};
    Vec3 right{1, 0, 0};
    Vec3 up{0, 1, 0};
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float fieldOfView = 60.0f;
    float aspect = 16.0f / 9.0f;
    bool clearToSky = true;
    Color clearColor;  // linear
};

struct FrameLight {
    bool valid = false;
    Vec3 direction{0, -1, 0};  // the way the light travels
    Color color{1, 1, 1, 1};   // linear, intensity included
    bool shadows = false;
    float shadowStrength = 1.0f;
    Mat4 shadowViewProjection;   // world to light clip space
    float shadowTexelWorld = 0;  // metres per shadow texel (for the depth bias)
    float shadowDistance = 0;    // metres from the camera; shadows fade out towards it
    // Changes whenever the static shadow casters or the light's volume change.
    std::uint64_t staticShadowKey = 0;
    // Filtered (2 x 2) shadow lookups: softer edges, four times the texture reads.
    bool softShadows = false;
};

struct FramePost {
    bool enabled = false;
    bool bloom = true;
    float bloomThreshold = 1.0f;
    float bloomIntensity = 0.6f;
    bool toneMapping = true;
    float exposure = 1.0f;
};

struct RenderFrame {
    // Window (output) size and the size the scene is drawn at, then scaled up to the window.
    int windowWidth = 1280, windowHeight = 720;
    int renderWidth = 1280, renderHeight = 720;
    double time = 0.0;  // scaled seconds

    FrameCamera camera;
    FrameLight light;
    // Linear colours of the settings, for the shaders.
    Color ambient, fogColor, skyTop, skyHorizon, skyBottom;
    bool fog = true;
    float fogStart = 40, fogEnd = 300;
    float sunDiscSize = 0.9995f;
    std::array<Color, kOutlinePaletteSize> outlinePalette{};
    float outlineWidth = 2.0f;
    int shadowMapSize = 2048;

    std::vector<InstanceData> instances;
    std::vector<DrawBatch> opaque;       // sorted by mesh, then material
    std::vector<DrawBatch> transparent;  // back to front, one instance each
    // Shadow casters in the light's volume: those that have not moved for a while (drawn
    // into a cached shadow map, redrawn only when staticShadowKey changes; their instances
    // are one contiguous range) and those drawn every frame: the moving ones, and for a few
    // frames the ones that just came to rest (while the cached map is redrawn with them).
    std::vector<DrawBatch> shadowCasters;
    std::vector<DrawBatch> dynamicShadowCasters;
    // Outlined objects, batched by palette colour and mesh; outlineIndex[i] is the palette
    // index of outlines[i].
    std::vector<DrawBatch> outlines;
    std::vector<int> outlineIndex;

    std::vector<ParticleInstance> particles;
    std::vector<ParticleBatch> particleBatches;  // back to front
    std::vector<RibbonVertex> ribbonVertices;
    std::vector<RibbonBatch> ribbonBatches;
    std::vector<FlareSprite> flares;
    std::vector<ScreenStreak> streaks;

    // In order; each is an enabled effect's material.
    std::vector<const EffectMaterial*> imageEffects;
    FramePost post;

    // Objects considered and culled (for the overlay and tests).
    int consideredObjects = 0;
    int culledObjects = 0;

    void clear();
};

// Figures of the last drawn frame (the F3 overlay).
struct FrameStats {
    int drawCalls = 0;
    std::int64_t triangles = 0;
    int visibleObjects = 0;
    int culledObjects = 0;
    int particles = 0;
    int shadowCasters = 0;
    // CPU milliseconds: building the frame, and the backend's submission.
    double prepareMs = 0;
    double submitMs = 0;
    // Milliseconds per pass, only when the backend was asked to time them (it then waits
    // for each pass to finish, which slows the frame): shadow map, scene, image effects,
    // outline, overlays, output.
    std::array<double, 6> passMs{};
};

}  // namespace vl
