// The RenderSystem without a GPU: listing of components, culling and instanced batching of
// the frame it would draw, render resolution, and the smaller components' frame data.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/mathf.h"
#include "engine/render/camera.h"
#include "engine/render/directional_light.h"
#include "engine/render/image_effect.h"
#include "engine/render/lens_flare.h"
#include "engine/render/line_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/post_process.h"
#include "engine/render/speed_lines.h"
#include "engine/render/trail_renderer.h"
#include "render_test_util.h"
#include "tests/support/temp_folder.h"

namespace vl {
namespace {

class RenderSystemTest : public test::RenderFixture {
  protected:
    Camera& camera(const Vec3& pos = {0, 1, -10}, const Vec3& euler = {0, 0, 0}) {
        SceneObject& o = scene().createObject("Camera");
        o.setPosition(pos);
        o.setEuler(euler);
        return o.addComponent<Camera>();
    }
    MeshRenderer& block(const Vec3& pos, MeshHandle mesh, MaterialHandle mat) {
        SceneObject& o = scene().createObject("Block");
        o.setPosition(pos);
        return o.addComponent<MeshRenderer>(std::move(mesh), std::move(mat));
    }
};

TEST_F(RenderSystemTest, CullsBehindTheCameraAndBatchesByMeshAndMaterial) {
    camera();
    auto red = makeMaterial({1, 0, 0, 1}, "red");
    auto blue = makeMaterial({0, 0, 1, 1}, "blue");
    const MeshHandle box = MeshCache::get(PrimitiveShape::Box);
    const MeshHandle ramp = MeshCache::get(PrimitiveShape::Ramp);
    for (int i = 0; i < 10; ++i) block({static_cast<float>(i) - 5, 0, 10}, box, red);
    for (int i = 0; i < 4; ++i) block({static_cast<float>(i), 2, 5}, box, blue);
    for (int i = 0; i < 3; ++i) block({static_cast<float>(i), -1, 8}, ramp, red);
    // Behind the camera (z = -10, looking along +Z).
    for (int i = 0; i < 5; ++i) block({0, 0, -20.0f - i}, box, red);

    const RenderFrame& f = renderSystem().prepareFrame();
    EXPECT_EQ(f.consideredObjects, 22);
    EXPECT_EQ(f.culledObjects, 5);
    ASSERT_EQ(f.opaque.size(), 3u);
    int instances = 0;
    for (const DrawBatch& b : f.opaque) {
        instances += static_cast<int>(b.instanceCount);
        // Every instance of a batch really has the batch's mesh and material.
        for (std::uint32_t k = 0; k < b.instanceCount; ++k) {
            const Vec3 p = f.instances[b.firstInstance + k].model.translationPart();
            if (b.mesh == ramp) {
                EXPECT_FLOAT_EQ(p.y, -1);
            }
            if (b.material == blue.get()) {
                EXPECT_FLOAT_EQ(p.y, 2);
            }
        }
    }
    EXPECT_EQ(instances, 17);
}

// Near objects come before far ones whatever their material (so the far ones they hide fail
// the depth test before shading), and a very large ground comes after everything.
TEST_F(RenderSystemTest, OpaqueBatchesGoNearBandsFirstAndTheGroundLast) {
    camera();
    auto red = makeMaterial({1, 0, 0, 1}, "red");
    auto blue = makeMaterial({0, 0, 1, 1}, "blue");
    const MeshHandle box = MeshCache::get(PrimitiveShape::Box);
    // Near, mid and far reds, near and far blues (camera at z = -10 looking along +Z).
    for (int i = 0; i < 3; ++i) block({static_cast<float>(i), 0, 60}, box, red);
    block({0, 0, -5}, box, blue);
    block({4, 0, 60}, box, blue);
    block({1, 0, 20}, box, red);
    block({2, 0, -4}, box, red);
    MeshRenderer& ground = block({0, -1, 0}, MeshCache::get(PrimitiveShape::Plane), red);
    ground.object().setLocalScale({30, 1, 30});

    const RenderFrame& f = renderSystem().prepareFrame();
    ASSERT_FALSE(f.opaque.empty());
    EXPECT_EQ(f.opaque.back().mesh, ground.mesh);
    EXPECT_EQ(f.opaque.back().instanceCount, 1u);
    // In drawing order the boxes go near (5 m away), mid (30 m), far (70 m), never back.
    auto group = [](float z) { return z < 0 ? 0 : (z < 40 ? 1 : 2); };
    int lastGroup = 0, instances = 0;
    for (std::size_t i = 0; i + 1 < f.opaque.size(); ++i) {
        const DrawBatch& b = f.opaque[i];
        for (std::uint32_t k = 0; k < b.instanceCount; ++k) {
            const int g = group(f.instances[b.firstInstance + k].model.translationPart().z);
            EXPECT_GE(g, lastGroup) << "batch " << i << " instance " << k;
            lastGroup = g;
        }
        instances += static_cast<int>(b.instanceCount);
    }
    EXPECT_EQ(instances, 7);
    EXPECT_EQ(lastGroup, 2);
}

TEST_F(RenderSystemTest, HiddenDisabledAndDestroyedRenderersAreNotDrawn) {
    camera();
    auto mat = makeMaterial({1, 1, 1, 1});
    MeshRenderer& hidden = block({0, 0, 5}, MeshCache::get(PrimitiveShape::Box), mat);
    MeshRenderer& disabled = block({1, 0, 5}, MeshCache::get(PrimitiveShape::Box), mat);
    MeshRenderer& inactive = block({2, 0, 5}, MeshCache::get(PrimitiveShape::Box), mat);
    MeshRenderer& destroyed = block({3, 0, 5}, MeshCache::get(PrimitiveShape::Box), mat);
    block({4, 0, 5}, MeshCache::get(PrimitiveShape::Box), mat);
    block({5, 0, 5}, nullptr, mat);  // no mesh
    hidden.visible = false;
    disabled.setEnabled(false);
    inactive.object().setActive(false);
    scene().destroy(destroyed.object());
    frames(1);
    const RenderFrame& f = renderSystem().prepareFrame();
    EXPECT_EQ(f.consideredObjects, 1);
    ASSERT_EQ(f.opaque.size(), 1u);
    EXPECT_EQ(f.opaque[0].instanceCount, 1u);
    EXPECT_EQ(renderSystem().meshRenderers().size(), 3u);  // hidden, no-mesh and the one drawn
    disabled.setEnabled(true);
    EXPECT_EQ(renderSystem().meshRenderers().size(), 4u);
}

TEST_F(RenderSystemTest, TransparentObjectsDrawFarToNearOutlinesKeepTheirIndex) {
    camera({0, 0, 0});
    auto glass = makeMaterial({1, 1, 1, 0.5f});
    glass->transparent = true;
    const MeshHandle box = MeshCache::get(PrimitiveShape::Box);
    block({0, 0, 5}, box, glass);
    block({0, 0, 20}, box, glass);
    block({0, 0, 10}, box, glass);
    MeshRenderer& target = block({2, 0, 6}, box, makeMaterial({1, 0, 0, 1}));
    target.outlineEnabled = true;
    target.outlineColorIndex = 1;
    MeshRenderer& odd = block({-2, 0, 6}, box, makeMaterial({1, 0, 0, 1}));
    odd.outlineEnabled = true;
    odd.outlineColorIndex = 99;
    const RenderFrame& f = renderSystem().prepareFrame();
    ASSERT_EQ(f.transparent.size(), 3u);
    float last = 1e9f;
    for (const DrawBatch& b : f.transparent) {
        float z = f.instances[b.firstInstance].model.translationPart().z;
        EXPECT_LT(z, last);
        last = z;
    }
    ASSERT_EQ(f.outlines.size(), 2u);
    EXPECT_EQ(f.outlineIndex[0] + f.outlineIndex[1], 1 + kOutlinePaletteSize - 1);
    EXPECT_TRUE(f.shadowCasters.empty());  // no light
}

TEST_F(RenderSystemTest, ShadowCastersComeFromTheLightVolumeNotTheView) {
    camera({0, 5, 0}, {30, 0, 0});
    SceneObject& sun = scene().createObject("Sun");
    sun.setEuler({50, 30, 0});
    DirectionalLight& light = sun.addComponent<DirectionalLight>();
    light.shadowDistance = 40;
    auto mat = makeMaterial({1, 1, 1, 1});
    const MeshHandle box = MeshCache::get(PrimitiveShape::Box);
    block({0, 0, 10}, box, mat);     // seen, casts
    block({0, 0, -3}, box, mat);     // behind the camera but near: may shadow the view
    block({500, 0, 500}, box, mat);  // far away: neither
    MeshRenderer& noCast = block({1, 0, 12}, box, mat);
    noCast.castsShadows = false;
    const RenderFrame& f = renderSystem().prepareFrame();
    ASSERT_TRUE(f.light.valid);
    EXPECT_TRUE(f.light.shadows);
    int casters = 0;
    for (const auto* list : {&f.shadowCasters, &f.dynamicShadowCasters})
        for (const DrawBatch& b : *list) casters += static_cast<int>(b.instanceCount);
    EXPECT_EQ(casters, 2);
    // Shadow volume: the seen block projects inside the shadow map.
    Vec4 c = f.light.shadowViewProjection * Vec4({0, 0, 10}, 1);
    EXPECT_LT(std::fabs(c.x / c.w), 1.0f);
    EXPECT_LT(std::fabs(c.y / c.w), 1.0f);
    light.shadows = false;
    EXPECT_TRUE(renderSystem().prepareFrame().shadowCasters.empty());
    EXPECT_TRUE(renderSystem().prepareFrame().dynamicShadowCasters.empty());
}

// The shadow map and the outline mask draw depth or one flat value: objects of one mesh go in
// one instanced draw whatever their materials; outlines split only by palette colour.
TEST_F(RenderSystemTest, DepthOnlyPassesBatchByMeshWhateverTheMaterial) {
    camera({0, 2, 0}, {10, 0, 0});
    SceneObject& sun = scene().createObject("Sun");
    sun.setEuler({50, 30, 0});
    sun.addComponent<DirectionalLight>().shadowDistance = 40;
    const MeshHandle box = MeshCache::get(PrimitiveShape::Box);
    const MeshHandle ramp = MeshCache::get(PrimitiveShape::Ramp);
    struct Part {
        Vec3 at;
        const MeshHandle* mesh;
        Color colour;
        int outline;  // palette index, -1: none
    };
    const Part parts[] = {{{0, 0, 8}, &box, {1, 0, 0, 1}, 0},
                          {{1, 0, 8}, &box, {0, 1, 0, 1}, 0},
                          {{2, 0, 8}, &box, {0, 0, 1, 1}, 1},
                          {{3, 0, 8}, &ramp, {1, 0, 0, 1}, 1},
                          {{-1, 0, 8}, &box, {1, 1, 0, 1}, -1}};
    for (const Part& p : parts) {
        MeshRenderer& mr = block(p.at, *p.mesh, makeMaterial(p.colour));
        mr.outlineEnabled = p.outline >= 0;
        mr.outlineColorIndex = std::max(p.outline, 0);
    }
    const RenderFrame& f = renderSystem().prepareFrame();
    EXPECT_EQ(f.opaque.size(), 5u) << "the lit pass keeps one batch per material";
    // A moving or still object goes in one of the two caster lists.
    std::size_t casterBatches = 0, casters = 0;
    for (const auto* list : {&f.shadowCasters, &f.dynamicShadowCasters}) {
        casterBatches += list->size();
        for (const DrawBatch& b : *list) casters += b.instanceCount;
    }
    EXPECT_EQ(casters, 5u);
    EXPECT_LE(casterBatches, 2u * 2u) << "one batch per mesh in each list";
    // Outlines: red and green boxes in colour 0 together, the blue box and the ramp in colour
    // 1 apart (two meshes).
    ASSERT_EQ(f.outlines.size(), 3u);
    ASSERT_EQ(f.outlineIndex.size(), 3u);
    std::uint32_t outlined = 0;
    for (std::size_t i = 0; i < f.outlines.size(); ++i) {
        outlined += f.outlines[i].instanceCount;
        if (f.outlineIndex[i] == 0) {
            EXPECT_EQ(f.outlines[i].mesh, box);
            EXPECT_EQ(f.outlines[i].instanceCount, 2u);
        } else {
            EXPECT_EQ(f.outlineIndex[i], 1);
            EXPECT_EQ(f.outlines[i].instanceCount, 1u);
        }
    }
    EXPECT_EQ(outlined, 4u);
}

TEST_F(RenderSystemTest, RoundShapesDrawCoarserLevelsWhenSmallOnScreen) {
    camera({0, 0, 0});
    auto mat = makeMaterial({1, 1, 1, 1});
    const MeshHandle sphere = MeshCache::get(PrimitiveShape::Sphere);
    ASSERT_EQ(sphere->levels.size(), 2u);
    const MeshHandle& mid = sphere->levels[0].mesh;
    const MeshHandle& low = sphere->levels[1].mesh;
    EXPECT_LT(mid->triangleCount(), sphere->triangleCount());
    EXPECT_LT(low->triangleCount(), mid->triangleCount());
    struct Case {
        float distance;  // of a 1 m sphere, in the 60 degree view of a 720-pixel-high frame
        const MeshHandle* drawn;
    };
    // About 1080 / distance pixels across (its bounds' diagonal).
    for (const Case& k : {Case{5, &sphere}, Case{14, &sphere}, Case{25, &mid}, Case{80, &low}}) {
        SCOPED_TRACE(k.distance);
        MeshRenderer& r = block({0, 0, k.distance}, sphere, mat);
        const RenderFrame& f = renderSystem().prepareFrame();
        ASSERT_EQ(f.opaque.size(), 1u);
        EXPECT_EQ(f.opaque[0].mesh, *k.drawn);
        scene().destroyImmediate(r.object());
    }
    // A box has no levels: it is drawn as it is at any distance.
    const MeshHandle box = MeshCache::get(PrimitiveShape::Box);
    block({0, 0, 80}, box, mat);
    const RenderFrame& f = renderSystem().prepareFrame();
    ASSERT_EQ(f.opaque.size(), 1u);
    EXPECT_EQ(f.opaque[0].mesh, box);
}

TEST_F(RenderSystemTest, ShadowsDrawTheCoarsestLevelAndLeaveOutSpecks) {
    camera({0, 5, 0}, {30, 0, 0});
    SceneObject& sun = scene().createObject("Sun");
    sun.setEuler({50, 30, 0});
    sun.addComponent<DirectionalLight>().shadowDistance = 40;
    auto mat = makeMaterial({1, 1, 1, 1});
    const MeshHandle sphere = MeshCache::get(PrimitiveShape::Sphere);
    block({0, 1, 6}, sphere, mat);  // close: the view draws it in full
    // A speck of two millimetres, far under a shadow texel: seen, but casting no shadow.
    block({1, 1, 6}, sphere, mat).object().setLocalScale({0.001f, 0.001f, 0.001f});
    const RenderFrame& f = renderSystem().prepareFrame();
    int casters = 0;
    for (const auto* list : {&f.shadowCasters, &f.dynamicShadowCasters})
        for (const DrawBatch& b : *list) {
            EXPECT_EQ(b.mesh, sphere->levels.back().mesh);
            casters += static_cast<int>(b.instanceCount);
        }
    EXPECT_EQ(casters, 1);
    int drawn = 0;
    for (const DrawBatch& b : f.opaque) drawn += static_cast<int>(b.instanceCount);
    EXPECT_EQ(drawn, 2);
}

TEST_F(RenderSystemTest, StillCastersAreCachedMovingOnesAreDrawnEachFrame) {
    Camera& cam = camera({0, 2, 0});
    scene().createObject("Sun").addComponent<DirectionalLight>();
    auto mat = makeMaterial({1, 1, 1, 1});
    const MeshHandle box = MeshCache::get(PrimitiveShape::Box);
    block({3, 0, 5}, box, mat);
    MeshRenderer& mover = block({-3, 0, 5}, box, mat);
    auto casters = [](const std::vector<DrawBatch>& v) {
        int n = 0;
        for (const DrawBatch& b : v) n += static_cast<int>(b.instanceCount);
        return n;
    };
    // New objects count as moving until they have kept still for a while.
    const RenderFrame& first = renderSystem().prepareFrame();
    EXPECT_EQ(casters(first.dynamicShadowCasters), 2);
    for (int i = 0; i < 40; ++i) renderSystem().prepareFrame();
    const RenderFrame& still = renderSystem().prepareFrame();
    EXPECT_EQ(casters(still.shadowCasters), 2);
    EXPECT_EQ(casters(still.dynamicShadowCasters), 0);
    const std::uint64_t key = still.light.staticShadowKey;
    // Turning the camera or moving it a little keeps the cached map.
    cam.object().setEuler({0, 120, 0});
    cam.object().setPosition({0.5f, 2, 0.5f});
    EXPECT_EQ(renderSystem().prepareFrame().light.staticShadowKey, key);
    // A caster that moves leaves the cache (which changes) and is drawn every frame.
    mover.object().setPosition({-3, 1, 5});
    const RenderFrame& moved = renderSystem().prepareFrame();
    EXPECT_NE(moved.light.staticShadowKey, key);
    EXPECT_EQ(casters(moved.shadowCasters), 1);
    EXPECT_EQ(casters(moved.dynamicShadowCasters), 1);
    // A camera that travels far moves the light's volume: a new key.
    for (int i = 0; i < 40; ++i) renderSystem().prepareFrame();
    const std::uint64_t settled = renderSystem().prepareFrame().light.staticShadowKey;
    cam.object().setPosition({60, 2, 0});
    EXPECT_NE(renderSystem().prepareFrame().light.staticShadowKey, settled);
}

TEST_F(RenderSystemTest, ComponentsReportTheirState) {
    struct Collect : FieldWriter {
        std::vector<std::string> names;
        std::vector<FieldValue> values;
        void write(std::string_view n, FieldValue v) override {
            names.emplace_back(n);
            values.push_back(std::move(v));
        }
        const FieldValue* get(std::string_view n) const {
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == n) return &values[i];
            return nullptr;
        }
    };
    SceneObject& o = scene().createObject("Rig");
    Camera& cam = o.addComponent<Camera>();
    cam.fieldOfView = 90;
    LineRenderer& line = o.addComponent<LineRenderer>();
    line.setPositionCount(4);
    SpeedLines& speed = o.addComponent<SpeedLines>();
    speed.speedRatio = 0.25f;
    speed.setEnabled(false);
    MeshRenderer& mr = o.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Ramp), nullptr);
    mr.outlineEnabled = true;
    mr.outlineColorIndex = 1;
    struct Case {
        const Component* c;
        const char* field;
        FieldValue want;
    } cases[] = {
        {&cam, "fieldOfView", 90.0},        {&line, "positionCount", std::int64_t{4}},
        {&speed, "enabled", false},         {&speed, "speedRatio", 0.25},
        {&mr, "mesh", std::string("Ramp")}, {&mr, "outlineColorIndex", std::int64_t{1}},
        {&mr, "outlineEnabled", true},
    };
    for (const Case& c : cases) {
        Collect out;
        c.c->reportFields(out);
        const FieldValue* v = out.get(c.field);
        ASSERT_NE(v, nullptr) << c.field;
        EXPECT_EQ(*v, c.want) << c.field;
    }
}

TEST_F(RenderSystemTest, NoBackendDrawsNothingAndReadsNoPixels) {
    camera();
    block({0, 0, 5}, MeshCache::get(PrimitiveShape::Box), makeMaterial({1, 1, 1, 1}));
    frames(3);
    EXPECT_FALSE(renderSystem().hasBackend());
    EXPECT_EQ(renderSystem().frameStats().drawCalls, 0);
    EXPECT_EQ(renderSystem().lastFrame().consideredObjects, 0);  // no frame was even built
    std::vector<std::uint8_t> px;
    int w = -1, h = -1;
    EXPECT_FALSE(renderSystem().readPixels(px, w, h));
}

TEST_F(RenderSystemTest, RenderResolutionFollowsScaleOrTarget) {
    RenderSystem& rs = renderSystem();
    rs.setViewport(1920, 1080);
    struct Case {
        float scale;
        int tw, th;
        int w, h;
    } cases[] = {
        {1.0f, 0, 0, 1920, 1080}, {1.0f / 3.0f, 0, 0, 640, 360}, {0.5f, 0, 0, 960, 540},
        {0.01f, 0, 0, 192, 108},  {1.0f, 640, 360, 640, 360},    {1.0f, 4000, 3000, 1920, 1080},
        {0.5f, 0, 0, 960, 540},
    };
    for (const Case& c : cases) {
        if (c.tw)
            rs.setRenderResolution(c.tw, c.th);
        else
            rs.setRenderScale(c.scale);
        EXPECT_EQ(rs.renderWidth(), c.w);
        EXPECT_EQ(rs.renderHeight(), c.h);
    }
    rs.setRenderScale(NAN);  // refused
    EXPECT_EQ(rs.renderWidth(), 960);
    rs.setViewport(0, 100);  // refused
    EXPECT_EQ(rs.viewportWidth(), 1920);
}

TEST_F(RenderSystemTest, ASystemAddedLaterListsWhatIsAlreadyThere) {
    test::TempFolder folder{"render-late"};
    {
        Engine e(EngineOptions{folder.path(), true});
        SceneObject& o = e.scene().createObject("Cam");
        o.addComponent<Camera>();
        o.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Box), nullptr);
        RenderSystem& rs = e.addSystem<RenderSystem>(e);
        EXPECT_EQ(rs.cameras().size(), 1u);
        EXPECT_EQ(rs.meshRenderers().size(), 1u);
        // The default material stands in for a missing one.
        EXPECT_EQ(&rs.meshRenderers()[0]->effectiveMaterial(), defaultMaterial().get());
    }
}

TEST_F(RenderSystemTest, TrailsRecordExpireAndClear) {
    camera();
    SceneObject& o = scene().createObject("Bullet");
    TrailRenderer& trail = o.addComponent<TrailRenderer>();
    trail.time = 0.1f;
    trail.minVertexDistance = 0.01f;
    for (int i = 0; i < 10; ++i) {
        o.setPosition({static_cast<float>(i), 0, 5});
        frames(1);  // 0.02 s each
    }
    // Points of the last 0.1 s remain, oldest first.
    EXPECT_GE(trail.pointCount(), 5);
    EXPECT_LE(trail.pointCount(), 6);
    EXPECT_LT(trail.point(0).position.x, trail.point(trail.pointCount() - 1).position.x);
    const RenderFrame& f = renderSystem().prepareFrame();
    ASSERT_EQ(f.ribbonBatches.size(), 1u);
    EXPECT_EQ(f.ribbonBatches[0].vertexCount % 6, 0u);
    // Standing still adds nothing; not emitting lets the trail run out.
    frames(3);
    trail.emitting = false;
    frames(10);
    EXPECT_EQ(trail.pointCount(), 0);
    trail.emitting = true;
    frames(2);
    EXPECT_EQ(trail.pointCount(), 1);
    trail.clear();
    EXPECT_EQ(trail.pointCount(), 0);
    // The ring never grows past maxPoints.
    trail.maxPoints = 4;
    trail.time = 100;
    for (int i = 0; i < 20; ++i) {
        o.setPosition({0, static_cast<float>(i), 5});
        frames(1);
    }
    EXPECT_EQ(trail.pointCount(), 4);
    EXPECT_FLOAT_EQ(trail.point(3).position.y, 19);
}

TEST_F(RenderSystemTest, LinesUseWorldOrLocalPoints) {
    camera();
    SceneObject& o = scene().createObject("Rope");
    o.setPosition({10, 0, 0});
    LineRenderer& line = o.addComponent<LineRenderer>();
    line.setPositionCount(3);
    line.setPosition(0, {0, 0, 5});
    line.setPosition(1, {1, 0, 5});
    line.setPosition(2, {2, 1, 5});
    line.setPosition(7, {9, 9, 9});  // ignored, with a log line
    EXPECT_EQ(line.positionCount(), 3);
    EXPECT_EQ(line.worldPoint(2), (Vec3{2, 1, 5}));
    line.useWorldSpace = false;
    EXPECT_EQ(line.worldPoint(2), (Vec3{12, 1, 5}));
    const RenderFrame& f = renderSystem().prepareFrame();
    ASSERT_EQ(f.ribbonBatches.size(), 1u);
    EXPECT_EQ(f.ribbonBatches[0].vertexCount, 12u);  // two segments
    for (const RibbonVertex& v : f.ribbonVertices) EXPECT_GT(v.position.x, 9.9f);
}

TEST_F(RenderSystemTest, FlaresOnlyWhereTheSourceIsInView) {
    camera({0, 0, 0});
    SceneObject& ahead = scene().createObject("Scope");
    ahead.setPosition({1, 0, 10});
    LensFlare& flare = ahead.addComponent<LensFlare>();
    flare.ghosts = false;
    SceneObject& behind = scene().createObject("Behind");
    behind.setPosition({0, 0, -10});
    behind.addComponent<LensFlare>();
    EXPECT_EQ(renderSystem().prepareFrame().flares.size(), 1u);
    flare.ghosts = true;
    EXPECT_EQ(renderSystem().prepareFrame().flares.size(), 4u);
    flare.brightness = 0;
    EXPECT_TRUE(renderSystem().prepareFrame().flares.empty());
}

TEST_F(RenderSystemTest, SpeedLinesFollowRatioAndSwitch) {
    Camera& cam = camera();
    SpeedLines& lines = cam.object().addComponent<SpeedLines>();
    lines.maxLines = 40;
    lines.speedRatio = 0;
    EXPECT_TRUE(renderSystem().prepareFrame().streaks.empty());
    lines.speedRatio = 0.5f;
    EXPECT_EQ(renderSystem().prepareFrame().streaks.size(), 20u);
    lines.speedRatio = 3;  // clamped to 1
    EXPECT_EQ(renderSystem().prepareFrame().streaks.size(), 40u);
    lines.setEnabled(false);
    EXPECT_TRUE(renderSystem().prepareFrame().streaks.empty());
}

TEST_F(RenderSystemTest, SpeedLinesFlickerWithTheWorldAndHoldStillInItsPause) {
    Camera& cam = camera();
    SpeedLines& lines = cam.object().addComponent<SpeedLines>();
    lines.maxLines = 40;
    lines.speedRatio = 1;
    auto firstStreak = [&] { return renderSystem().prepareFrame().streaks.at(0).a; };
    frames(1);
    const Vec2 before = firstStreak();
    frames(1);
    const Vec2 next = firstStreak();
    EXPECT_NE(next, before) << "new streaks every game frame";
    const Vec2 atPause = firstStreak();
    engine().setWorldPaused(true);
    frames(30);
    EXPECT_EQ(firstStreak(), atPause) << "a paused picture does not flicker";
}

TEST_F(RenderSystemTest, EffectsAndPostStackComeFromTheCameraInOrder) {
    Camera& cam = camera();
    auto& contour = cam.object().addComponent<EdgeContourEffect>();
    auto& second = cam.object().addComponent<EdgeContourEffect>();
    auto& post = cam.object().addComponent<PostProcessStack>();
    contour.lowerThreshold = 0.3f;
    contour.upperThreshold = 0.1f;
    contour.validate();
    EXPECT_FLOAT_EQ(contour.upperThreshold, 0.3f);
    contour.foreground = {1, 0, 0, 1};
    const RenderFrame& f = renderSystem().prepareFrame();
    ASSERT_EQ(f.imageEffects.size(), 2u);
    EXPECT_EQ(f.imageEffects[0], &contour.material());
    EXPECT_EQ(f.imageEffects[1], &second.material());
    EXPECT_EQ(contour.material().shader()->name, "edge_contour");
    EXPECT_FLOAT_EQ(contour.material().getFloat("lowerThreshold"), 0.3f);
    EXPECT_FLOAT_EQ(contour.material().getVector("foregroundColor").x, 1.0f);
    EXPECT_TRUE(f.post.enabled);
    post.setEnabled(false);
    second.setEnabled(false);
    const RenderFrame& g = renderSystem().prepareFrame();
    EXPECT_FALSE(g.post.enabled);
    EXPECT_EQ(g.imageEffects.size(), 1u);
}

TEST_F(RenderSystemTest, SettingsReachTheFrameInLinearLight) {
    camera();
    renderSystem().settings().fogColor = {0.5f, 0.5f, 0.5f, 1};
    renderSystem().settings().fogStart = 50;
    renderSystem().settings().fogEnd = 10;  // inverted: no fog
    const RenderFrame& f = renderSystem().prepareFrame();
    EXPECT_NEAR(f.fogColor.r, 0.214f, 0.002f);
    EXPECT_FALSE(f.fog);
    EXPECT_NEAR(srgbToLinear(linearToSrgb(0.3f)), 0.3f, 1e-5f);
}

// A display faster than the game draws between the last two game frames: the camera and the
// meshes are placed by the engine's draw blend, a jump is not swept, and a pose set since the
// last game frame (a tool, a test) is drawn as it is.
TEST_F(RenderSystemTest, DrawnFramesBlendTheLastTwoGameFrames) {
    Camera& cam = camera({0, 1, -10});
    MeshRenderer& mover = block({0, 0, 10}, MeshCache::get(PrimitiveShape::Box),
                                makeMaterial({1, 0, 0, 1}, "red"));
    mover.object().setLocalScale({2, 2, 2});
    MeshRenderer& jumper = block({-3, 0, 10}, MeshCache::get(PrimitiveShape::Box),
                                 makeMaterial({0, 0, 1, 1}, "blue"));
    frames(1);
    mover.object().setPosition({2, 0, 10});
    mover.object().setEuler({0, 90, 0});
    jumper.object().setPosition({-3, 0, 200});  // a respawn far away
    cam.object().setPosition({0, 1, -9});
    frames(1);

    auto drawn = [&](const MeshRenderer& mr, float blend) {
        engine().render(blend);  // headless: sets the blend and draws nothing
        const RenderFrame& f = renderSystem().prepareFrame();
        const Material* mat = &mr.effectiveMaterial();
        for (const DrawBatch& b : f.opaque)
            if (b.material == mat) return f.instances[b.firstInstance].model;
        ADD_FAILURE() << "not drawn";
        return Mat4::identity();
    };
    struct Case {
        float blend;
        float x, yaw, cameraZ;
    };
    for (Case c : {Case{0.0f, 0.0f, 0.0f, -10.0f}, Case{0.5f, 1.0f, 45.0f, -9.5f},
                   Case{0.25f, 0.5f, 22.5f, -9.75f}, Case{1.0f, 2.0f, 90.0f, -9.0f}}) {
        SCOPED_TRACE(c.blend);
        const Mat4 m = drawn(mover, c.blend);
        EXPECT_NEAR(m.translationPart().x, c.x, 1e-4f);
        // The +Z axis of the drawn box, scale kept: (2 sin yaw, 0, 2 cos yaw).
        const Vec3 forward = m.transformVector({0, 0, 1});
        const float yaw = std::atan2(forward.x, forward.z) * 180.0f / kPi;
        EXPECT_NEAR(yaw, c.yaw, 1e-2f);
        EXPECT_NEAR(forward.length(), 2.0f, 1e-4f);
        EXPECT_NEAR(renderSystem().lastFrame().camera.position.z, c.cameraZ, 1e-4f);
        EXPECT_NEAR(drawn(jumper, c.blend).translationPart().z, 200.0f, 1e-3f)
            << "a jump is drawn where it landed";
    }

    mover.object().setPosition({5, 0, 10});
    EXPECT_NEAR(drawn(mover, 0.5f).translationPart().x, 5.0f, 1e-4f)
        << "moved since the last game frame: drawn where it is";
    frames(2);  // at rest: both noted poses are the same
    EXPECT_NEAR(drawn(mover, 0.5f).translationPart().x, 5.0f, 1e-4f);
    frames(10);
    // Moving again after a rest (the renderer leaves still meshes alone until they move).
    mover.object().setPosition({7, 0, 10});
    frames(1);
    EXPECT_NEAR(drawn(mover, 0.5f).translationPart().x, 6.0f, 1e-4f);
}

// A renderer or camera switched off, moved while off and switched on again has no pose of
// the frames it missed: it is drawn where it now is, not swept from where it was switched off.
TEST_F(RenderSystemTest, ARendererSwitchedOnAgainIsNotSweptFromWhereItWasSwitchedOff) {
    Camera& cam = camera({0, 1, -10});
    MeshRenderer& box = block({0, 0, 10}, MeshCache::get(PrimitiveShape::Box),
                              makeMaterial({1, 0, 0, 1}, "red"));
    auto boxX = [&] {
        const RenderFrame& f = renderSystem().prepareFrame();
        for (const DrawBatch& b : f.opaque)
            if (b.material == &box.effectiveMaterial())
                return f.instances[b.firstInstance].model.translationPart().x;
        ADD_FAILURE() << "the box is not drawn";
        return 0.0f;
    };
    struct Case {
        const char* what;
        RenderComponent* switched;
    };
    for (Case c : {Case{"mesh renderer", &box}, Case{"camera", &cam}}) {
        SCOPED_TRACE(c.what);
        box.object().setPosition({0, 0, 10});
        cam.object().setPosition({0, 1, -10});
        frames(3);  // at rest
        c.switched->setEnabled(false);
        frames(1);
        c.switched->object().setPosition(c.switched->object().position() + Vec3{6, 0, 0});
        c.switched->setEnabled(true);
        frames(1);
        engine().render(0.5f);  // halfway between the last two game frames
        EXPECT_NEAR(boxX(), box.object().position().x, 1e-4f);
        EXPECT_NEAR(renderSystem().lastFrame().camera.position.x, cam.object().position().x,
                    1e-4f);
    }
}

// World canvases (health bars) are placed by the camera as the frame drew it: at blend 1 the
// camera as it is (the points Camera::worldToScreenPoint gives), between game frames the
// blended camera, so that they stay on what is drawn.
TEST_F(RenderSystemTest, WorldPointsLandWhereTheDrawnCameraSeesThem) {
    Camera& cam = camera({0, 1, -10});
    Vec2 screen;
    EXPECT_FALSE(renderSystem().drawnWorldToScreen({0, 1, 0}, screen)) << "no frame built yet";
    frames(1);
    cam.object().setPosition({4, 1, -10});
    cam.object().setEuler({0, 20, 0});
    frames(1);

    engine().render(1.0f);
    renderSystem().prepareFrame();
    for (Vec3 p : {Vec3{0, 1, 0}, Vec3{3, 2, 5}, Vec3{-6, 0, 20}}) {
        SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
        ASSERT_TRUE(renderSystem().drawnWorldToScreen(p, screen));
        const Vec3 live = cam.worldToScreenPoint(p);
        EXPECT_NEAR(screen.x, live.x, 0.01f);
        EXPECT_NEAR(screen.y, live.y, 0.01f);
    }

    // Blend 0: the camera of the game frame before, at (0, 1, -10) looking along +Z.
    engine().render(0.0f);
    renderSystem().prepareFrame();
    ASSERT_TRUE(renderSystem().drawnWorldToScreen({0, 1, 10}, screen));
    EXPECT_NEAR(screen.x, 640.0f, 0.01f);
    EXPECT_NEAR(screen.y, 360.0f, 0.01f);
    EXPECT_GT(cam.worldToScreenPoint({10, 1, -12}).z, 0.0f);
    EXPECT_FALSE(renderSystem().drawnWorldToScreen({10, 1, -12}, screen))
        << "in front of the camera as it is, behind the one drawn";
}

TEST_F(RenderSystemTest, NoCameraMeansAnEmptyFrame) {
    block({0, 0, 5}, MeshCache::get(PrimitiveShape::Box), makeMaterial({1, 1, 1, 1}));
    const RenderFrame& f = renderSystem().prepareFrame();
    EXPECT_FALSE(f.camera.valid);
    EXPECT_TRUE(f.opaque.empty());
}

}  // namespace
}  // namespace vl
