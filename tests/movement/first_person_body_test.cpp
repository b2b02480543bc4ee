// What the player sees of their own legs through the camera, pose by pose: standing and
// running while looking down, crouching, sliding and the slide kick. Nothing of the body comes
// near the eye (where it would fill the view or be cut open by the near plane), the legs stay
// in the lower part of the view, and looking down shows the feet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "combat/player_attack.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "movement/sliding.h"
#include "tests/movement/movement_test_util.h"

namespace vl::game::test {
namespace {

// Closer than this to the eye a leg part would cover a large part of the view.
constexpr float kClosestToTheEye = 0.45f;

// The legs as the camera sees them over some frames.
struct LegsInView {
    float nearest = 1e9f;  // metres from the eye to the closest vertex
    float legTop = 0.0f;   // highest viewport y (0 bottom .. 1 top) of a thigh, knee or shin
    float shoeTop = 0.0f;  // the same for the shoes and soles
    int shoesInView = 0;   // shoe vertices in view
    std::string nearestPart;

    void merge(const LegsInView& o) {
        if (o.nearest < nearest) {
            nearest = o.nearest;
            nearestPart = o.nearestPart;
        }
        legTop = std::max(legTop, o.legTop);
        shoeTop = std::max(shoeTop, o.shoeTop);
        shoesInView += o.shoesInView;
    }
};

class FirstPersonBodyTest : public MovementFixture {
  public:
    void SetUp() override {
        MovementFixture::SetUp();
        ground({400, 1, 400});
        spawnPlayer();
        frames(10);
    }

    // The legs this frame.
    LegsInView look() {
        LegsInView v;
        const Camera& cam = *camera().getComponent<Camera>();
        const Vec3 eye = camera().position();
        SceneObject& legs = *player_->findChild("Model/LowerBody/Legs");
        for (const MeshRenderer* r : legs.getComponentsInChildren<MeshRenderer>()) {
            if (!r->enabled() || !r->visible || !r->mesh) continue;
            const Mat4& m = r->object().localToWorld();
            const std::string& part = r->object().name();
            const bool shoe = part == "Shoe" || part == "Sole";
            for (const Vec3& local : r->mesh->positions) {
                const Vec3 p = m.transformPoint(local);
                const float d = (p - eye).length();
                if (d < v.nearest) {
                    v.nearest = d;
                    v.nearestPart = r->object().path();
                }
                const Vec3 q = cam.worldToViewportPoint(p);
                if (q.z < cam.nearClip || q.x < 0 || q.x > 1 || q.y < 0 || q.y > 1) continue;
                if (shoe) {
                    ++v.shoesInView;
                    v.shoeTop = std::max(v.shoeTop, q.y);
                } else {
                    v.legTop = std::max(v.legTop, q.y);
                }
            }
        }
        return v;
    }
    LegsInView lookFor(int n) {
        LegsInView all;
        for (int i = 0; i < n; ++i) {
            frames(1);
            all.merge(look());
        }
        return all;
    }

    // Tilts the view down by about `degrees` with the look axis.
    void lookDown(float degrees) {
        const int n = static_cast<int>(degrees / controller().mouseLook.YSensitivity + 0.5f);
        axis("Mouse Y", -1.0f);
        frames(n);
        axis("Mouse Y", 0.0f);
        frames(2);
    }
    void holdKey(int code, bool down) { input().onKey(code, down, InputSource::Script); }
    void runUpToSpeed() {
        axis("Vertical", 1.0f);
        for (int i = 0; i < 360 && controller().relativeMovementUpdate.z < 9.0f; ++i) frames(1);
        ASSERT_GT(controller().relativeMovementUpdate.z, 9.0f);
    }
    void slide() {
        runUpToSpeed();
        Sliding& s = *player_->getComponentInChildren<Sliding>();
        holdKey(kCrouchKeyCode, true);
        for (int i = 0; i < 10 && !s.isslide; ++i) frames(1);
        ASSERT_TRUE(s.isslide);
    }
    void slideKick() {
        slide();
        frames(6);
        input().onButton("Fire1", true, InputSource::Script);
        frames(1);
        input().onButton("Fire1", false, InputSource::Script);
        ASSERT_EQ(player_->getComponentInChildren<PlayerAttack>()->lastAttack(), "SlideKick");
    }
};

struct PoseCase {
    const char* name;
    std::function<void(FirstPersonBodyTest&)> pose;
    int frames;     // frames looked at once in the pose
    float legTop;   // the thighs, knees and shins stay below this viewport height
    float shoeTop;  // the shoes too
    bool feetShow;  // the shoes come into view
};

class LegsInThePose : public FirstPersonBodyTest, public ::testing::WithParamInterface<PoseCase> {};

TEST_P(LegsInThePose, StayClearOfTheEyeAndLowInTheView) {
    const PoseCase& c = GetParam();
    c.pose(*this);
    const LegsInView v = lookFor(c.frames);
    EXPECT_GE(v.nearest, kClosestToTheEye) << v.nearestPart << " comes close to the eye";
    EXPECT_LE(v.legTop, c.legTop) << "the legs rise into the view";
    EXPECT_LE(v.shoeTop, c.shoeTop) << "the shoes rise into the view";
    if (c.feetShow) {
        EXPECT_GT(v.shoesInView, 0) << "the feet show";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Poses, LegsInThePose,
    ::testing::Values(
        // Looking straight down: the thighs at the bottom of the view, the feet beyond them.
        PoseCase{"StandingLookingStraightDown", [](FirstPersonBodyTest& t) { t.lookDown(90.0f); },
                 30, 0.35f, 0.5f, true},
        PoseCase{"RunningLookingDown",
                 [](FirstPersonBodyTest& t) {
                     t.lookDown(50.0f);
                     t.runUpToSpeed();
                 },
                 60, 0.35f, 0.35f, false},
        PoseCase{"Sliding", [](FirstPersonBodyTest& t) { t.slide(); }, 30, 0.35f, 0.35f, false},
        // The kick ends the slide: the camera rises while the leg is out in front.
        PoseCase{"SlideKickLookingAhead", [](FirstPersonBodyTest& t) { t.slideKick(); }, 45, 0.4f,
                 0.4f, true},
        PoseCase{"SlideKickLookingDown",
                 [](FirstPersonBodyTest& t) {
                     t.lookDown(30.0f);
                     t.slideKick();
                 },
                 45, 0.4f, 0.4f, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirstPersonBodyTest, TheLegsBendAtTheKneesWhenRunning) {
    SceneObject& knee = *player_->findChild("Model/LowerBody/Legs/LegL/KneeL");
    runUpToSpeed();
    float most = 0.0f;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        most = std::max(most, Quat::angle(knee.localRotation(), Quat::identity()));
    }
    EXPECT_GT(most, 40.0f) << "the knee bends as the leg swings through";
}

}  // namespace
}  // namespace vl::game::test
