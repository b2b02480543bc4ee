#include "engine/render/render_system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/math/mathf.h"
#include "engine/math/random.h"
#include "engine/render/camera.h"
#include "engine/render/directional_light.h"
#include "engine/render/frustum.h"
#include "engine/render/image_effect.h"
#include "engine/render/lens_flare.h"
#include "engine/render/line_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/post_process.h"
#include "engine/render/speed_lines.h"
#include "engine/render/trail_renderer.h"

namespace vl {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

Color lerpColor(const Color& a, const Color& b, float t) {
    return Color::lerp(a, b, t);
}

Color scaled(const Color& c, float s) {
    return {c.r * s, c.g * s, c.b * s, c.a};
}

}  // namespace

void RenderFrame::clear() {
    camera = {};
    light = {};
    instances.resize(0);
    opaque.resize(0);
    transparent.resize(0);
    shadowCasters.resize(0);
    dynamicShadowCasters.resize(0);
    outlines.resize(0);
    outlineIndex.resize(0);
    particles.resize(0);
    particleBatches.resize(0);
    ribbonVertices.resize(0);
    ribbonBatches.resize(0);
    flares.resize(0);
    streaks.resize(0);
    imageEffects.resize(0);
    post = {};
    consideredObjects = 0;
    culledObjects = 0;
}

RenderSystem* renderSystemOf(const Engine& engine) {
    return engine.system<RenderSystem>();
}

// --- Listing ---

RenderSystem::RenderSystem(Engine& engine) : engine_(&engine) {
    for (SceneObject* o : engine.scene().objects())
        for (const auto& c : o->components())
            if (auto* rc = dynamic_cast<RenderComponent*>(c.get()))
                if (rc->isActiveAndEnabled() && !rc->destroyed()) list(*rc);
}

RenderSystem::~RenderSystem() {
    for (MeshRenderer* mr : settling_) mr->settling_ = false;
    auto drop = [](auto& v) {
        for (auto* c : v) {
            c->system_ = nullptr;
            c->listIndex_ = -1;
        }
        v.clear();
    };
    drop(cameras_);
    drop(meshRenderers_);
    drop(lights_);
    drop(particleSystems_);
    drop(trails_);
    drop(lines_);
    drop(flares_);
    drop(speedLines_);
}

void RenderSystem::list(RenderComponent& c) {
    if (c.system_) return;
    // Poses noted before an earlier unlisting are stale (the object may have moved since):
    // the next note starts afresh rather than sweeping from there.
    c.latestPoseVersion_ = 0;
    auto add = [&](auto& v) {
        using T = std::remove_pointer_t<typename std::decay_t<decltype(v)>::value_type>;
        c.listIndex_ = static_cast<int>(v.size());
        v.push_back(static_cast<T*>(&c));
    };
    switch (c.renderKind()) {
        case RenderKind::MeshRenderer:
            add(meshRenderers_);
            if (moveWatcher_ < 0) moveWatcher_ = engine_->scene().addMoveWatcher();
            if (moveWatcher_ >= 0) c.object().watchPose(moveWatcher_);
            startSettling(static_cast<MeshRenderer&>(c));
            break;
        case RenderKind::Camera:
            add(cameras_);
            break;
        case RenderKind::DirectionalLight:
            add(lights_);
            break;
        case RenderKind::ParticleSystem:
            add(particleSystems_);
            break;
        case RenderKind::TrailRenderer:
            add(trails_);
            break;
        case RenderKind::LineRenderer:
            add(lines_);
            break;
        case RenderKind::LensFlare:
            add(flares_);
            break;
        case RenderKind::SpeedLines:
            add(speedLines_);
            break;
    }
    c.system_ = this;
}

void RenderSystem::unlist(RenderComponent& c) {
    if (c.system_ != this) return;
    // Cameras and lights keep their order (the first listed wins ties); the rest swap.
    auto remove = [&](auto& v, bool keepOrder) {
        std::size_t i = static_cast<std::size_t>(c.listIndex_);
        if (i >= v.size() || v[i] != &c) return;
        if (keepOrder) {
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            for (std::size_t k = i; k < v.size(); ++k) v[k]->listIndex_ = static_cast<int>(k);
        } else {
            v[i] = v.back();
            v[i]->listIndex_ = static_cast<int>(i);
            v.pop_back();
        }
    };
    switch (c.renderKind()) {
        case RenderKind::MeshRenderer:
            remove(meshRenderers_, false);
            if (c.settling_) {
                c.settling_ = false;
                auto it = std::find(settling_.begin(), settling_.end(), &c);
                if (it != settling_.end()) {
                    *it = settling_.back();
                    settling_.pop_back();
                }
            }
            break;
        case RenderKind::Camera:
            remove(cameras_, true);
            break;
        case RenderKind::DirectionalLight:
            remove(lights_, true);
            break;
        case RenderKind::ParticleSystem:
            remove(particleSystems_, false);
            break;
        case RenderKind::TrailRenderer:
            remove(trails_, false);
            break;
        case RenderKind::LineRenderer:
            remove(lines_, false);
            break;
        case RenderKind::LensFlare:
            remove(flares_, false);
            break;
        case RenderKind::SpeedLines:
            remove(speedLines_, false);
            break;
    }
    c.system_ = nullptr;
    c.listIndex_ = -1;
}

DirectionalLight* RenderSystem::sun() const {
    for (DirectionalLight* l : lights_)
        if (l->isActiveAndEnabled()) return l;
    return nullptr;
}

// --- Output size ---

void RenderSystem::setBackend(std::unique_ptr<RenderBackend> backend) {
    backend_ = std::move(backend);
    stats_ = {};
}

void RenderSystem::setViewport(int width, int height) {
    if (width <= 0 || height <= 0) {
        log::warning("RenderSystem::setViewport: refused size " + std::to_string(width) + " x " +
                     std::to_string(height) + " (both must be positive)");
        return;
    }
    viewportW_ = width;
    viewportH_ = height;
}

void RenderSystem::setRenderScale(float scale) {
    if (!std::isfinite(scale)) {
        log::warning("RenderSystem::setRenderScale: refused a non-finite scale");
        return;
    }
    renderScale_ = mathf::clamp(scale, 0.1f, 1.0f);
    targetW_ = targetH_ = 0;
}

void RenderSystem::setRenderResolution(int width, int height) {
    if (width <= 0 || height <= 0) {
        targetW_ = targetH_ = 0;
        return;
    }
    targetW_ = width;
    targetH_ = height;
}

int RenderSystem::renderWidth() const {
    if (targetW_ > 0) return std::min(targetW_, viewportW_);
    return std::max(1, static_cast<int>(std::lround(viewportW_ * renderScale_)));
}

int RenderSystem::renderHeight() const {
    if (targetH_ > 0) return std::min(targetH_, viewportH_);
    return std::max(1, static_cast<int>(std::lround(viewportH_ * renderScale_)));
}

// --- Frames ---

void RenderSystem::render() {
    if (!backend_) return;
    auto t0 = Clock::now();
    prepareFrame();
    stats_ = {};
    stats_.prepareMs = msSince(t0);
    stats_.visibleObjects = frame_.consideredObjects - frame_.culledObjects;
    stats_.culledObjects = frame_.culledObjects;
    stats_.particles = static_cast<int>(frame_.particles.size());
    for (const auto* list : {&frame_.shadowCasters, &frame_.dynamicShadowCasters})
        for (const DrawBatch& b : *list) stats_.shadowCasters += static_cast<int>(b.instanceCount);
    auto t1 = Clock::now();
    backend_->drawFrame(frame_, stats_);
    stats_.submitMs = msSince(t1);
}

// --- Blending drawn frames between game frames ---

namespace {

// Further than this in one game frame (600 m/s) is a jump, not a motion, and is not blended.
constexpr float kTeleportDistance = 10.0f;

}  // namespace

void RenderSystem::notePose(RenderComponent& c) {
    const SceneObject& o = c.object();
    const std::uint64_t version = o.poseVersion();
    if (c.latestPoseVersion_ == version) {
        c.previousPose_ = c.latestPose_;
        return;
    }
    const RenderComponent::NotedPose now{o.position(), o.rotation()};
    const bool first = c.latestPoseVersion_ == 0;
    const bool jumped = (now.position - c.latestPose_.position).lengthSquared() >
                        kTeleportDistance * kTeleportDistance;
    c.previousPose_ = first || jumped ? now : c.latestPose_;
    c.latestPose_ = now;
    c.latestPoseVersion_ = version;
}

void RenderSystem::startSettling(MeshRenderer& mr) {
    if (mr.settling_) return;
    mr.settling_ = true;
    settling_.push_back(&mr);
}

void RenderSystem::gameFrameEnded() {
    if (!engine_->time().worldPaused()) ++worldFrames_;
    // Only meshes that moved have poses to note: a still one's are the same already.
    if (moveWatcher_ >= 0)
        engine_->scene().takeMovedObjects(moveWatcher_, [this](SceneObject& o) {
            for (const auto& c : o.components())
                if (auto* mr = dynamic_cast<MeshRenderer*>(c.get()); mr && mr->system_ == this)
                    startSettling(*mr);
        });
    for (std::size_t i = 0; i < settling_.size();) {
        MeshRenderer& mr = *settling_[i];
        notePose(mr);
        if (mr.latestPoseVersion_ == mr.object().poseVersion() &&
            mr.previousPose_ == mr.latestPose_) {
            mr.settling_ = false;
            settling_[i] = settling_.back();
            settling_.pop_back();
        } else {
            ++i;
        }
    }
    for (Camera* cam : cameras_) notePose(*cam);
}

bool RenderSystem::blended(const RenderComponent& c) const {
    // Moved since the last game frame ended (by a tool or a test): drawn where it is.
    return engine_->drawBlend() < 1.0f && c.latestPoseVersion_ == c.object().poseVersion() &&
           !(c.previousPose_ == c.latestPose_);
}

void RenderSystem::drawnPose(const RenderComponent& c, Vec3& position, Quat& rotation) const {
    if (!blended(c)) {
        position = c.object().position();
        rotation = c.object().rotation();
        return;
    }
    const float t = engine_->drawBlend();
    position = Vec3::lerp(c.previousPose_.position, c.latestPose_.position, t);
    rotation = Quat::slerp(c.previousPose_.rotation, c.latestPose_.rotation, t);
}

Mat4 RenderSystem::drawnLocalToWorld(const RenderComponent& c) const {
    const Mat4& now = c.object().localToWorld();
    if (!blended(c)) return now;
    Vec3 p;
    Quat q;
    drawnPose(c, p, q);
    // The object as it is (scale included), moved from its latest pose to the blended one.
    const RenderComponent::NotedPose& latest = c.latestPose_;
    return Mat4::translation(p) * Mat4::rotation(q * latest.rotation.inverse()) *
           Mat4::translation(-latest.position) * now;
}

bool RenderSystem::drawnWorldToScreen(const Vec3& world, Vec2& screen) const {
    const FrameCamera& fc = frame_.camera;
    if (!fc.valid) return false;
    // A perspective clip w is the distance along the camera's forward.
    const Vec4 clip = fc.viewProjection * Vec4(world, 1.0f);
    if (!(clip.w > 0.0f)) return false;
    screen = {(clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(frame_.windowWidth),
              (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(frame_.windowHeight)};
    return true;
}

bool RenderSystem::readPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) {
    return backend_ && backend_->readPixels(rgba, width, height);
}

const RenderFrame& RenderSystem::prepareFrame() {
    frame_.clear();
    frame_.windowWidth = viewportW_;
    frame_.windowHeight = viewportH_;
    frame_.renderWidth = renderWidth();
    frame_.renderHeight = renderHeight();
    frame_.time = engine_->time().time();

    const RenderSettings& s = settings_;
    frame_.ambient = scaled(srgbToLinear(s.ambientColor), std::max(0.0f, s.ambientIntensity));
    frame_.fog = s.fog && s.fogEnd > s.fogStart;
    frame_.fogColor = srgbToLinear(s.fogColor);
    frame_.fogStart = s.fogStart;
    frame_.fogEnd = s.fogEnd;
    frame_.skyTop = srgbToLinear(s.skyTopColor);
    frame_.skyHorizon = srgbToLinear(s.skyHorizonColor);
    frame_.skyBottom = srgbToLinear(s.skyBottomColor);
    frame_.sunDiscSize = s.sunDiscSize;
    for (int i = 0; i < kOutlinePaletteSize; ++i)
        frame_.outlinePalette[i] = srgbToLinear(s.outlinePalette[i]);
    frame_.outlineWidth = mathf::clamp(s.outlineWidth, 0.0f, 16.0f);
    frame_.shadowMapSize = std::clamp(s.shadowMapSize, 256, 4096);

    Camera* cam = Camera::main(engine_->scene());
    if (!cam) return frame_;
    prepareCamera(*cam);
    prepareLight();
    prepareMeshes();
    prepareParticles();
    prepareRibbons();
    prepareFlaresAndStreaks();
    prepareEffects(*cam);
    return frame_;
}

void RenderSystem::prepareCamera(const Camera& cam) {
    FrameCamera& fc = frame_.camera;
    Vec3 p;
    Quat r;
    drawnPose(cam, p, r);
    fc.valid = true;
    fc.view = Camera::viewMatrix(p, r);
    // The scene is drawn at the render size, but a camera whose aspect comes from the
    // viewport keeps the window's shape when scaled up.
    fc.projection = cam.projectionMatrix();
    fc.viewProjection = fc.projection * fc.view;
    fc.position = p;
    fc.forward = r * Vec3::forward();
    fc.right = r * Vec3::right();
    fc.up = r * Vec3::up();
    fc.nearClip = std::max(cam.nearClip, 1e-4f);
    fc.farClip = std::max(cam.farClip, fc.nearClip * 1.001f);
    fc.fieldOfView = mathf::clamp(cam.fieldOfView, 1.0f, 179.0f);
    fc.aspect = cam.effectiveAspect();
    fc.clearToSky = cam.clearToSky;
    fc.clearColor = srgbToLinear(cam.clearColor);
}

void RenderSystem::prepareLight() {
    DirectionalLight* sunLight = sun();
    FrameLight& fl = frame_.light;
    if (!sunLight) return;
    fl.valid = true;
    fl.direction = sunLight->direction().normalized();
    if (fl.direction.lengthSquared() == 0) fl.direction = Vec3::down();
    fl.color = scaled(srgbToLinear(sunLight->color), std::max(0.0f, sunLight->intensity));
    fl.shadowStrength = mathf::clamp01(sunLight->shadowStrength);
    fl.shadows = sunLight->shadows && sunLight->shadowDistance > 0;
    if (!fl.shadows) return;

    // The shadow map covers a sphere of shadowDistance around the camera, whatever way it
    // looks, so turning does not change it. The volume's centre moves in steps of half the
    // radius (the map is made that much larger to still cover the sphere): between steps
    // the light's view stays the same and the cached map of the still objects is reused.
    const FrameCamera& fc = frame_.camera;
    const float radius = std::max(sunLight->shadowDistance, 1.0f);
    const float size = static_cast<float>(frame_.shadowMapSize);
    float texel = 2.0f * radius * 1.35f / size;
    const float step = std::max(1.0f, std::round(radius * 0.5f / texel)) * texel;
    const float half = radius + step * 0.71f;
    texel = 2.0f * half / size;
    const Quat lightRot = Quat::lookRotation(
        fl.direction, std::fabs(fl.direction.y) > 0.99f ? Vec3::forward() : Vec3::up());
    const Quat inv = lightRot.inverse();
    Vec3 lc = inv * fc.position;
    lc = {std::round(lc.x / step) * step, std::round(lc.y / step) * step,
          std::round(lc.z / step) * step};
    const Vec3 centre = lightRot * lc;
    // Casters up to 200 m towards the light still throw shadows into the volume.
    const float pullBack = 200.0f;
    const Mat4 view = Mat4::rotation(inv) * Mat4::translation(-centre);
    const Mat4 proj = Mat4::orthographic(-half, half, -half, half, -half - pullBack, half + step);
    fl.shadowViewProjection = proj * view;
    fl.shadowTexelWorld = texel;
    fl.shadowDistance = radius;
    fl.softShadows = settings_.softShadows;
}

namespace {

// A well-mixed 64-bit value of v (the finaliser of splitmix64).
std::uint64_t mix64(std::uint64_t v) {
    v ^= v >> 30;
    v *= 0xBF58476D1CE4E5B9ULL;
    v ^= v >> 27;
    v *= 0x94D049BB133111EBULL;
    return v ^ (v >> 31);
}

// Frames an object must keep still before it counts as static for the shadow cache, and
// frames after that during which it is also drawn as a moving caster (the backend needs a
// few frames to redraw the cached map with it).
constexpr int kStillFrames = 30;
constexpr int kOverlapFrames = 8;

// Opaque objects are drawn in distance bands, nearest first, each band batched as usual: a
// CPU rasteriser tests depth before shading, so the far objects that near ones hide cost
// little, where batching by material alone would draw far ones of one material before near
// ones of the next (about 1.4 shaded pixels per visible one on the benchmark level). A few
// more draw calls for that. Very large objects (the ground, long walls) go after all others:
// they lie behind most of what stands on them.
constexpr float kBandEdges[] = {16.0f, 48.0f};
constexpr float kLargeObject = 50.0f;  // half its largest extent, in metres

// The level of detail of a mesh whose bounds are `pixels` across on screen: the last level
// whose limit it stays under, or the mesh itself.
const MeshHandle& levelFor(const MeshHandle& mesh, float pixels) {
    const MeshHandle* pick = &mesh;
    for (const Mesh::Level& level : mesh->levels) {
        if (!(pixels < level.pixels)) break;
        if (level.mesh && !level.mesh->indices.empty()) pick = &level.mesh;
    }
    return *pick;
}

// The coarsest level, for the shadow map (its soft, low-resolution edges hide the rest).
const MeshHandle& shadowLevel(const MeshHandle& mesh) {
    return levelFor(mesh, 0.0f);
}

// Shadow casters smaller than this many shadow-map texels across are left out: they would
// darken a texel or two at most.
constexpr float kSmallestCasterTexels = 1.5f;

int opaqueBand(const Bounds& b, float depth) {
    const Vec3 half = (b.max - b.min) * 0.5f;
    if (std::max({half.x, half.y, half.z}) > kLargeObject)
        return static_cast<int>(std::size(kBandEdges)) + 1;
    int band = 0;
    for (float edge : kBandEdges) band += depth >= edge ? 1 : 0;
    return band;
}

}  // namespace

void RenderSystem::prepareMeshes() {
    const Frustum view = Frustum::fromMatrix(frame_.camera.viewProjection);
    const bool shadows = frame_.light.valid && frame_.light.shadows;
    const Frustum shadowVolume = Frustum::fromMatrix(frame_.light.shadowViewProjection);
    const Vec3 eye = frame_.camera.position;
    const Vec3 fwd = frame_.camera.forward;
    // Pixels across per metre of bounds at one metre in front of the camera (a perspective
    // projection's y scale maps half the view's height), and metres per shadow-map texel
    // along the light's x (its view is orthographic).
    const float pixelsPerMetre =
        0.5f * std::fabs(frame_.camera.projection.at(1, 1)) * static_cast<float>(renderHeight());
    const Mat4& lightClip = frame_.light.shadowViewProjection;
    const float lightScale = Vec3{lightClip.at(0, 0), lightClip.at(0, 1), lightClip.at(0, 2)}.length();
    const float smallestCaster =
        lightScale > 0.0f ? kSmallestCasterTexels * 2.0f /
                                (lightScale * static_cast<float>(std::max(1, frame_.shadowMapSize)))
                          : 0.0f;

    sortScratch_.resize(0);
    outlineScratch_.resize(0);
    shadowScratch_.resize(0);
    dynamicShadowScratch_.resize(0);
    orderScratch_.resize(0);
    // The static casters' key: the light's view, and per caster (in any order) what it is
    // and where.
    std::uint64_t staticKey = 0;
    if (shadows) {
        std::uint64_t h = mix64(static_cast<std::uint64_t>(frame_.shadowMapSize));
        for (float v : frame_.light.shadowViewProjection.m) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = mix64(h ^ bits);
        }
        staticKey = h;
    }
    for (std::size_t i = 0; i < meshRenderers_.size(); ++i) {
        MeshRenderer* mr = meshRenderers_[i];
        const std::uint64_t pose = mr->object().poseVersion();
        const std::uint64_t meshId = mr->mesh ? mr->mesh->id() : 0;
        const bool hasMesh = mr->mesh && !mr->mesh->indices.empty();
        if (mr->seenPoseVersion_ == 0) {
            // First seen: a level's blocks count as still after two frames (one redraw of
            // the cached map at the start), a bullet that moves at once never does.
            mr->seenPoseVersion_ = pose;
            mr->seenMeshId_ = meshId;
            mr->stillFrames_ = kStillFrames - 2;
            if (hasMesh)
                mr->seenBounds_ = mr->mesh->bounds().transformed(mr->object().localToWorld());
        } else if (pose != mr->seenPoseVersion_ || meshId != mr->seenMeshId_) {
            mr->seenPoseVersion_ = pose;
            mr->seenMeshId_ = meshId;
            mr->stillFrames_ = 0;
            if (hasMesh)
                mr->seenBounds_ = mr->mesh->bounds().transformed(mr->object().localToWorld());
        } else if (mr->stillFrames_ < kStillFrames + kOverlapFrames) {
            ++mr->stillFrames_;
        }
        if (!mr->visible || !hasMesh) continue;
        ++frame_.consideredObjects;
        const Material& mat = mr->effectiveMaterial();
        // A still object's bounds are those seen last; one drawn between two steps moves.
        const bool between = blended(*mr);
        mr->drawnToWorld_ = between ? drawnLocalToWorld(*mr) : mr->object().localToWorld();
        const Bounds wb =
            between ? mr->mesh->bounds().transformed(mr->drawnToWorld_) : mr->seenBounds_;
        const bool blended = mat.transparent || mat.additive;
        const float across = 2.0f * wb.extents().length();
        if (shadows && mr->castsShadows && !blended && across >= smallestCaster &&
            shadowVolume.intersects(wb)) {
            const MeshHandle* caster = &shadowLevel(mr->mesh);
            if (mr->stillFrames_ >= kStillFrames) {
                shadowScratch_.push_back({mr, caster, 0});
                staticKey += mix64(mr->object().id() ^ mix64(pose ^ mix64(meshId)));
            }
            if (mr->stillFrames_ < kStillFrames + kOverlapFrames)
                dynamicShadowScratch_.push_back({mr, caster, 0});
        }
        if (!view.intersects(wb)) {
            ++frame_.culledObjects;
            continue;
        }
        float depth = Vec3::dot(wb.center() - eye, fwd);
        const float distance = std::max(depth, frame_.camera.nearClip);
        const MeshHandle& drawn = levelFor(mr->mesh, across * pixelsPerMetre / distance);
        if (blended)
            orderScratch_.push_back({depth, static_cast<int>(i)});
        else
            sortScratch_.push_back({mr, &drawn, depth, opaqueBand(wb, depth)});
        if (mr->outlineEnabled)
            outlineScratch_.push_back(
                {mr, &drawn, 0.0f, std::clamp(mr->outlineColorIndex, 0, kOutlinePaletteSize - 1)});
    }

    // Opaque and shadow batches: by distance band, then grouped by mesh, then material, then
    // shadow receiving.
    auto batchKeyLess = [](const SortItem& a, const SortItem& b) {
        if (a.band != b.band) return a.band < b.band;
        const MeshRenderer* ra = a.renderer;
        const MeshRenderer* rb = b.renderer;
        if ((*a.mesh)->id() != (*b.mesh)->id()) return (*a.mesh)->id() < (*b.mesh)->id();
        const Material* ma = &ra->effectiveMaterial();
        const Material* mb = &rb->effectiveMaterial();
        if (ma != mb) return ma < mb;
        if (ra->receivesShadows != rb->receivesShadows)
            return ra->receivesShadows < rb->receivesShadows;
        // Near to far inside a batch: hidden pixels fail the depth test before shading.
        if (a.depth != b.depth) return a.depth < b.depth;
        // A fixed order otherwise (the backend may draw a long list over several frames).
        return ra->object().id() < rb->object().id();
    };
    auto emitBatches = [&](std::vector<SortItem>& items, std::vector<DrawBatch>& out) {
        std::sort(items.begin(), items.end(), batchKeyLess);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const MeshRenderer* mr = items[i].renderer;
            const MeshHandle& mesh = *items[i].mesh;
            const Material* mat = &mr->effectiveMaterial();
            if (out.empty() || out.back().mesh.get() != mesh.get() ||
                out.back().material != mat || out.back().receivesShadows != mr->receivesShadows) {
                DrawBatch b;
                b.mesh = mesh;
                b.material = mat;
                b.firstInstance = static_cast<std::uint32_t>(frame_.instances.size());
                b.receivesShadows = mr->receivesShadows;
                out.push_back(std::move(b));
            }
            frame_.instances.push_back({mr->drawnToWorld_});
            ++out.back().instanceCount;
        }
    };
    emitBatches(sortScratch_, frame_.opaque);
    // The depth-only passes draw every material alike: their batches are by mesh alone (a
    // robot's boxes in all its paints are one draw).
    auto emitByMesh = [&](std::vector<SortItem>& items, std::vector<DrawBatch>& out,
                          std::vector<int>* keys) {
        std::sort(items.begin(), items.end(), [](const SortItem& a, const SortItem& b) {
            if (a.band != b.band) return a.band < b.band;
            if ((*a.mesh)->id() != (*b.mesh)->id()) return (*a.mesh)->id() < (*b.mesh)->id();
            return a.renderer->object().id() < b.renderer->object().id();
        });
        for (std::size_t i = 0; i < items.size(); ++i) {
            const MeshHandle& mesh = *items[i].mesh;
            if (out.empty() || out.back().mesh.get() != mesh.get() ||
                (keys && keys->back() != items[i].band)) {
                DrawBatch b;
                b.mesh = mesh;
                b.material = &items[i].renderer->effectiveMaterial();
                b.firstInstance = static_cast<std::uint32_t>(frame_.instances.size());
                out.push_back(std::move(b));
                if (keys) keys->push_back(items[i].band);
            }
            frame_.instances.push_back({items[i].renderer->drawnToWorld_});
            ++out.back().instanceCount;
        }
    };
    emitByMesh(shadowScratch_, frame_.shadowCasters, nullptr);
    emitByMesh(dynamicShadowScratch_, frame_.dynamicShadowCasters, nullptr);
    // Outlines by palette colour (the band field holds it) and mesh.
    emitByMesh(outlineScratch_, frame_.outlines, &frame_.outlineIndex);
    frame_.light.staticShadowKey = staticKey;

    // Blended objects one by one, far to near.
    std::sort(orderScratch_.begin(), orderScratch_.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, index] : orderScratch_) {
        MeshRenderer* mr = meshRenderers_[static_cast<std::size_t>(index)];
        DrawBatch b;
        b.mesh = mr->mesh;
        b.material = &mr->effectiveMaterial();
        b.firstInstance = static_cast<std::uint32_t>(frame_.instances.size());
        b.instanceCount = 1;
        b.receivesShadows = mr->receivesShadows;
        frame_.instances.push_back({mr->drawnToWorld_});
        frame_.transparent.push_back(std::move(b));
    }
}

void RenderSystem::prepareParticles() {
    const Vec3 eye = frame_.camera.position;
    orderScratch_.resize(0);
    for (std::size_t i = 0; i < particleSystems_.size(); ++i) {
        ParticleSystem* ps = particleSystems_[i];
        if (ps->particleCount() == 0) continue;
        float d = (ps->object().position() - eye).lengthSquared();
        orderScratch_.push_back({d, static_cast<int>(i)});
    }
    std::sort(orderScratch_.begin(), orderScratch_.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [d, index] : orderScratch_) {
        const ParticleSystem& ps = *particleSystems_[static_cast<std::size_t>(index)];
        const Mat4& toWorld = ps.object().localToWorld();
        const bool local = !ps.simulateInWorldSpace;
        const Color c0 = scaled(srgbToLinear(ps.startColor), ps.emissiveBoost);
        const Color c1 = scaled(srgbToLinear(ps.endColor), ps.emissiveBoost);
        ParticleBatch batch;
        batch.first = static_cast<std::uint32_t>(frame_.particles.size());
        batch.additive = ps.blend == ParticleBlend::Additive;
        const Particle* p = ps.particles();
        for (int k = 0; k < ps.particleCount(); ++k) {
            float t = p[k].age / p[k].lifetime;
            ParticleInstance pi;
            pi.position = local ? toWorld.transformPoint(p[k].position) : p[k].position;
            pi.size = p[k].size * mathf::lerpUnclamped(1.0f, ps.endSizeFactor, t);
            pi.color = lerpColor(c0, c1, t);
            frame_.particles.push_back(pi);
        }
        batch.count = static_cast<std::uint32_t>(frame_.particles.size()) - batch.first;
        frame_.particleBatches.push_back(batch);
    }
}

namespace {

// Appends a camera-facing ribbon through points (width and colour per point).
template <class PointAt>
void appendRibbon(std::vector<RibbonVertex>& out, const Vec3& eye, int count, PointAt pointAt) {
    if (count < 2) return;
    Vec3 prevL, prevR;
    Color prevC;
    float prevU = 0;
    for (int i = 0; i < count; ++i) {
        Vec3 p;
        float w;
        Color c;
        pointAt(i, p, w, c);
        Vec3 a, b;
        float wa, wb;
        Color ca, cb;
        pointAt(std::max(i - 1, 0), a, wa, ca);
        pointAt(std::min(i + 1, count - 1), b, wb, cb);
        Vec3 tangent = (b - a).normalized();
        Vec3 side = Vec3::cross(tangent, (eye - p)).normalized() * (w * 0.5f);
        Vec3 l = p - side, r = p + side;
        float u = static_cast<float>(i) / static_cast<float>(count - 1);
        if (i > 0) {
            out.push_back({prevL, prevC, prevU, 0});
            out.push_back({prevR, prevC, prevU, 1});
            out.push_back({r, c, u, 1});
            out.push_back({prevL, prevC, prevU, 0});
            out.push_back({r, c, u, 1});
            out.push_back({l, c, u, 0});
        }
        prevL = l;
        prevR = r;
        prevC = c;
        prevU = u;
    }
}

}  // namespace

void RenderSystem::prepareRibbons() {
    const Vec3 eye = frame_.camera.position;
    const double now = engine_->time().time();
    for (TrailRenderer* tr : trails_) {
        // The recorded points, then the object itself as the live head.
        const bool head = tr->emitting;
        const int n = tr->pointCount() + (head ? 1 : 0);
        if (n < 2) continue;
        const Color c0 = scaled(srgbToLinear(tr->startColor), tr->emissiveBoost);
        const Color c1 = scaled(srgbToLinear(tr->endColor), tr->emissiveBoost);
        const Vec3 headPos = tr->object().position();
        const float life = std::max(tr->time, 1e-4f);
        RibbonBatch batch;
        batch.firstVertex = static_cast<std::uint32_t>(frame_.ribbonVertices.size());
        batch.additive = tr->additive;
        appendRibbon(frame_.ribbonVertices, eye, n, [&](int i, Vec3& p, float& w, Color& c) {
            double t0;
            if (head && i == n - 1) {
                p = headPos;
                t0 = now;
            } else {
                p = tr->point(i).position;
                t0 = tr->point(i).time;
            }
            float age = mathf::clamp01(static_cast<float>((now - t0) / life));
            w = mathf::lerp(tr->startWidth, tr->endWidth, age);
            c = lerpColor(c0, c1, age);
        });
        batch.vertexCount =
            static_cast<std::uint32_t>(frame_.ribbonVertices.size()) - batch.firstVertex;
        if (batch.vertexCount) frame_.ribbonBatches.push_back(batch);
    }
    for (LineRenderer* lr : lines_) {
        const int n = lr->positionCount();
        if (n < 2) continue;
        const Color c0 = scaled(srgbToLinear(lr->startColor), lr->emissiveBoost);
        const Color c1 = scaled(srgbToLinear(lr->endColor), lr->emissiveBoost);
        RibbonBatch batch;
        batch.firstVertex = static_cast<std::uint32_t>(frame_.ribbonVertices.size());
        batch.additive = lr->additive;
        appendRibbon(frame_.ribbonVertices, eye, n, [&](int i, Vec3& p, float& w, Color& c) {
            float t = static_cast<float>(i) / static_cast<float>(n - 1);
            p = lr->worldPoint(i);
            w = mathf::lerp(lr->startWidth, lr->endWidth, t);
            c = lerpColor(c0, c1, t);
        });
        batch.vertexCount =
            static_cast<std::uint32_t>(frame_.ribbonVertices.size()) - batch.firstVertex;
        if (batch.vertexCount) frame_.ribbonBatches.push_back(batch);
    }
}

void RenderSystem::prepareFlaresAndStreaks() {
    const Mat4& vp = frame_.camera.viewProjection;
    const float aspect =
        static_cast<float>(frame_.renderWidth) / static_cast<float>(frame_.renderHeight);
    for (LensFlare* lf : flares_) {
        if (!(lf->brightness > 0)) continue;
        Vec4 clip = vp * Vec4(lf->object().position(), 1.0f);
        if (clip.w <= 1e-4f) continue;
        Vec3 ndc = clip.xyz() / clip.w;
        if (std::fabs(ndc.x) > 1.0f || std::fabs(ndc.y) > 1.0f || ndc.z > 1.0f) continue;
        const float b = std::min(lf->brightness, 4.0f);
        const Color base = srgbToLinear(lf->color);
        FlareSprite core;
        core.center = {ndc.x, ndc.y};
        core.source = core.center;
        core.sourceDepth = ndc.z;
        core.size = lf->size * std::sqrt(b);
        core.aspect = aspect;
        core.color = scaled(base, b * 2.0f);
        frame_.flares.push_back(core);
        if (!lf->ghosts) continue;
        // Ghosts on the line from the source through the centre of the picture.
        const float along[3] = {0.4f, -0.3f, -0.8f};
        const float sizes[3] = {0.25f, 0.4f, 0.6f};
        for (int g = 0; g < 3; ++g) {
            FlareSprite ghost = core;
            ghost.center = {ndc.x * along[g], ndc.y * along[g]};
            ghost.size = core.size * sizes[g];
            ghost.color = scaled(base, b * 0.25f);
            frame_.flares.push_back(ghost);
        }
    }

    for (SpeedLines* sl : speedLines_) {
        const float ratio = mathf::clamp01(sl->speedRatio);
        if (ratio <= 0.0f || sl->maxLines <= 0) continue;
        const int count = std::min(static_cast<int>(std::lround(sl->maxLines * ratio)), 512);
        // New streaks every game frame the world runs: the flicker reads as speed, and stops
        // with the world's pause.
        Random rng(0x51EEDULL + worldFrames_);
        const float halfDiag = std::sqrt(aspect * aspect + 1.0f);
        const Color c = srgbToLinear(sl->color);
        for (int i = 0; i < count; ++i) {
            float angle = rng.rangeFloat(0.0f, 2.0f * kPi);
            float inner = mathf::clamp01(sl->innerRadius + rng.rangeFloat(0.0f, 0.3f));
            Vec2 dir{std::cos(angle), std::sin(angle)};
            Vec2 outer = dir * (halfDiag * 1.05f);
            Vec2 in = dir * (halfDiag * inner);
            ScreenStreak s;
            s.a = {outer.x / aspect, outer.y};
            s.b = {in.x / aspect, in.y};
            s.width = rng.rangeFloat(0.002f, 0.006f) * (0.5f + ratio);
            s.color = c;
            s.color.a = c.a * ratio * rng.rangeFloat(0.5f, 1.0f);
            frame_.streaks.push_back(s);
        }
    }
}

void RenderSystem::prepareEffects(const Camera& cam) {
    for (const auto& c : cam.object().components()) {
        if (c->destroyed() || !c->isActiveAndEnabled()) continue;
        if (auto* effect = dynamic_cast<ImageEffect*>(c.get())) {
            EffectMaterial& m = effect->material();
            effect->updateMaterial(m);
            if (m.shader()) frame_.imageEffects.push_back(&m);
        } else if (auto* stack = dynamic_cast<PostProcessStack*>(c.get())) {
            if (frame_.post.enabled) continue;
            frame_.post.enabled = true;
            frame_.post.bloom = stack->bloom && stack->bloomIntensity > 0;
            frame_.post.bloomThreshold = std::max(0.0f, stack->bloomThreshold);
            frame_.post.bloomIntensity = std::max(0.0f, stack->bloomIntensity);
            frame_.post.toneMapping = stack->toneMapping;
            frame_.post.exposure = std::max(0.0f, stack->exposure);
        }
    }
}

}  // namespace vl
