// Cameras: screen and viewport round trips, rays through points, the main-camera rule,
// aspect from the viewport, and projection against the view matrix.
#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "render_test_util.h"
#include "tests/support/temp_folder.h"

namespace vl {
namespace {

class CameraTest : public test::RenderFixture {
  protected:
    Camera& makeCamera(const Vec3& pos, const Vec3& euler, const char* name = "Cam") {
        SceneObject& o = scene().createObject(name);
        o.setPosition(pos);
        o.setEuler(euler);
        return o.addComponent<Camera>();
    }
};

TEST_F(CameraTest, WorldToScreenAndBackRoundTrips) {
    renderSystem().setViewport(1920, 1080);
    Camera& cam = makeCamera({1, 2, -3}, {20, 35, 5});
    cam.fieldOfView = 70;
    const Vec3 points[] = {{0, 0, 5}, {3, -1, 10}, {-4, 6, 20}, {1.5f, 2.5f, 0.0f}};
    for (const Vec3& p : points) {
        Vec3 s = cam.worldToScreenPoint(p);
        if (s.z <= 0) continue;
        // The point lies on the ray through its screen point, at its depth.
        Vec3 back = cam.screenToWorldPoint(s);
        EXPECT_NEAR(Vec3::distance(back, p), 0.0f, 1e-3f);
        ViewRay ray = cam.screenPointToRay(s);
        EXPECT_NEAR(ray.direction.length(), 1.0f, 1e-5f);
        Vec3 toPoint = p - ray.origin;
        float along = Vec3::dot(toPoint, ray.direction);
        EXPECT_NEAR(Vec3::distance(ray.pointAt(along), p), 0.0f, 2e-3f);
    }
}

TEST_F(CameraTest, ScreenPointsUseBottomLeftOriginAndTheViewport) {
    renderSystem().setViewport(800, 600);
    Camera& cam = makeCamera({0, 0, 0}, {0, 0, 0});
    Vec3 centre = cam.worldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(centre.x, 400, 1e-3f);
    EXPECT_NEAR(centre.y, 300, 1e-3f);
    EXPECT_NEAR(centre.z, 10, 1e-5f);
    // Up and right in the world are up and right on the screen.
    Vec3 upRight = cam.worldToScreenPoint({1, 1, 10});
    EXPECT_GT(upRight.x, 400);
    EXPECT_GT(upRight.y, 300);
    // The top edge of the view is fieldOfView / 2 above the axis.
    Vec3 top = cam.viewportToWorldPoint({0.5f, 1.0f, 1.0f});
    EXPECT_NEAR(std::atan2(top.y, top.z) * kRad2Deg, cam.fieldOfView * 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(cam.effectiveAspect(), 800.0f / 600.0f);
    cam.aspect = 2.0f;
    EXPECT_FLOAT_EQ(cam.effectiveAspect(), 2.0f);
    // The centre ray goes straight ahead from the near plane.
    ViewRay r = cam.viewportPointToRay({0.5f, 0.5f, 0});
    EXPECT_NEAR(r.direction.z, 1.0f, 1e-6f);
    EXPECT_NEAR(r.origin.z, cam.nearClip, 1e-6f);
}

TEST_F(CameraTest, BehindTheCameraHasNegativeDepth) {
    Camera& cam = makeCamera({0, 0, 0}, {0, 90, 0});  // looking along +X
    EXPECT_GT(cam.worldToScreenPoint({5, 0, 0}).z, 0);
    EXPECT_LT(cam.worldToScreenPoint({-5, 0, 0}).z, 0);
}

TEST_F(CameraTest, ProjectionMatchesTheScreenMapping) {
    renderSystem().setViewport(1280, 720);
    Camera& cam = makeCamera({2, 1, -4}, {10, -30, 0});
    const Vec3 p{-1, 0.5f, 6};
    Vec4 clip = cam.viewProjectionMatrix() * Vec4(p, 1);
    Vec3 vp = cam.worldToViewportPoint(p);
    EXPECT_NEAR(clip.x / clip.w * 0.5f + 0.5f, vp.x, 1e-4f);
    EXPECT_NEAR(clip.y / clip.w * 0.5f + 0.5f, vp.y, 1e-4f);
    EXPECT_NEAR(clip.w, vp.z, 1e-4f);
}

TEST_F(CameraTest, MainCameraPrefersTheTagThenDepth) {
    EXPECT_EQ(Camera::main(scene()), nullptr);
    Camera& a = makeCamera({}, {}, "A");
    Camera& b = makeCamera({}, {}, "B");
    EXPECT_EQ(Camera::main(scene()), &a);  // the first one
    b.depth = 5;
    EXPECT_EQ(Camera::main(scene()), &b);
    a.object().setTag("MainCamera");
    EXPECT_EQ(Camera::main(scene()), &a);
    EXPECT_TRUE(a.isMain());
    a.setEnabled(false);
    EXPECT_EQ(Camera::main(scene()), &b);
    b.object().setActive(false);
    EXPECT_EQ(Camera::main(scene()), nullptr);
    a.setEnabled(true);
    EXPECT_EQ(Camera::main(scene()), &a);
}

TEST(CameraHeadless, WorksWithoutARenderSystem) {
    test::TempFolder folder{"render-nors"};
    {
        Engine engine(EngineOptions{folder.path(), true});
        SceneObject& o = engine.scene().createObject("Cam");
        Camera& cam = o.addComponent<Camera>();
        EXPECT_EQ(Camera::main(engine.scene()), &cam);
        // 1280 x 720 when nobody set a viewport.
        EXPECT_EQ(cam.pixelWidth(), 1280);
        EXPECT_NEAR(cam.worldToScreenPoint({0, 0, 3}).x, 640, 1e-3f);
    }
}

TEST_F(CameraTest, OddValuesStayUsable) {
    Camera& cam = makeCamera({}, {});
    cam.fieldOfView = NAN;
    cam.nearClip = -1;
    cam.farClip = 0;
    Mat4 p = cam.projectionMatrix();
    for (float v : p.m) EXPECT_TRUE(std::isfinite(v));
    ViewRay r = cam.viewportPointToRay({0.2f, 0.9f, 0});
    EXPECT_TRUE(r.direction.isFinite());
}

}  // namespace
}  // namespace vl
