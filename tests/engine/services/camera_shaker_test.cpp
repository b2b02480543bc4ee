// Camera shake: the fade envelope, removal, the rest pose, influence, noise and lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/services/camera_shaker.h"
#include "services_test_util.h"

namespace vl {
namespace {

using test::near;

// Must equal the default step of the fixture's frames(), because offsets recorded at this step are
// compared exactly with offsets recorded through frames().
constexpr float kFrame = 1.0f / 60.0f;

class Shaking : public test::ServicesFixture {
  protected:
    // Every shaker gets an object of its own, so shaking one does not move another.
    CameraShaker& makeShaker(const char* name = "CameraRig") {
        return scene().createObject(name).addComponent<CameraShaker>();
    }
};

// Piecewise-linear envelope of a one-off shake, elapsed seconds after it started.
float onceEnvelope(double elapsed, float fadeIn, float fadeOut) {
    // With a fade-in of zero this branch is never taken, so there is no division by zero. For
    // fades of 0.1 and 0.3 s, 0.25 s after the start gives 1 - 0.15 / 0.3 = 0.5.
    if (elapsed < fadeIn) return static_cast<float>(elapsed / fadeIn);
    return std::max(0.0f, 1.0f - static_cast<float>((elapsed - fadeIn) / fadeOut));
}

TEST_F(Shaking, OneOffEnvelopeAtFixedSteps) {
    struct Case {
        float fadeIn, fadeOut, dt;
    };
    // Steps that do and do not divide the fade times, and an instant fade-in.
    const Case cases[] = {{0.1f, 0.3f, kFrame},
                          {0.25f, 0.5f, 0.05f},
                          {0.07f, 0.2f, 0.03f},
                          {0.0f, 0.4f, 0.05f},
                          {0.1f, 1.0f, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fade-in " << c.fadeIn << ", fade-out " << c.fadeOut << ", step " << c.dt);
        CameraShaker& shaker = makeShaker();
        ShakeHandle h = shaker.shakeOnce(2.0f, 4.0f, c.fadeIn, c.fadeOut);
        ASSERT_TRUE(h.active());
        // An instant fade-in starts at full strength; otherwise at nothing.
        EXPECT_EQ(h.fade(), c.fadeIn > 0.0f ? 0.0f : 1.0f);
        const double end = c.fadeIn + c.fadeOut;
        // The test keeps its own clock in double, so that adding up many small steps brings in
        // little error of its own.
        double elapsed = 0.0;
        // Runs three steps past the end, so that the removal is seen as well as the fade.
        while (elapsed < end + 3.0 * c.dt) {
            frames(1, c.dt);
            elapsed += c.dt;
            // Nothing is checked within 1e-4 s of the end. Where the steps divide the fade times,
            // rounding decides whether the shake goes on that frame or the next.
            if (elapsed < end - 1e-4) {
                ASSERT_TRUE(h.active()) << elapsed;
                EXPECT_NEAR(h.fade(), onceEnvelope(elapsed, c.fadeIn, c.fadeOut), 1e-4f) << elapsed;
            } else if (elapsed > end + 1e-4) {
                EXPECT_FALSE(h.active()) << elapsed;
                EXPECT_EQ(shaker.shakeCount(), 0u);
            }
        }
        // Removed at once, so that the next case does not run beside the old shaker.
        scene().destroyImmediate(shaker.object());
    }
}

TEST_F(Shaking, SustainedShakeHoldsUntilToldToFadeOut) {
    CameraShaker& shaker = makeShaker();
    ShakeHandle h = shaker.startShake(1.0f, 3.0f, 0.2f);
    // Past the 0.2 s fade-in, so the shake is at full strength; the further 5 s below must not
    // wear it down.
    frames(6, 0.05f);  // 0.3 s
    EXPECT_FLOAT_EQ(h.fade(), 1.0f);
    frames(100, 0.05f);
    EXPECT_FLOAT_EQ(h.fade(), 1.0f);
    h.startFadeOut(0.5f);
    // 0.25 s of a 0.5 s fade-out leaves half the strength.
    frames(5, 0.05f);
    EXPECT_NEAR(h.fade(), 0.5f, 1e-4f);
    h.startFadeIn(0.25f);  // from half strength, a quarter of a second to full
    // A fade-in of 0.25 s climbs 4 per second, so the missing half takes 0.125 s, which is these
    // two steps. A fade that restarted from zero would only have reached 0.5.
    frames(2, 0.0625f);
    EXPECT_NEAR(h.fade(), 1.0f, 1e-4f);
    shaker.stopAll(0.2f);
    // 0.15 s of the 0.2 s fade-out leaves a quarter; the two frames after it pass the end and
    // remove the shake.
    frames(3, 0.05f);
    EXPECT_NEAR(h.fade(), 0.25f, 1e-4f);
    frames(2, 0.05f);
    EXPECT_FALSE(h.active());
    EXPECT_EQ(shaker.shakeCount(), 0u);
}

TEST_F(Shaking, RestPoseComesBackExactly) {
    CameraShaker& shaker = makeShaker();
    SceneObject& node = shaker.object();
    const Vec3 restPos(1, 2, 3);
    node.setLocalPosition(restPos);
    node.setLocalEuler({10, 20, 5});
    const Quat restRot = node.localRotation();

    shaker.shakeOnce(3.0f, 4.0f, 0.1f, 0.5f);
    // Overlaps the first shake and ends earlier, at 0.3 s against 0.6 s, so the pose is tested
    // with two shakes, with one and with none.
    shaker.shakeOnce(1.0f, 9.0f, 0.0f, 0.3f);
    bool moved = false;
    for (int i = 0; i < 30; ++i) {
        frames(1);
        moved = moved || node.localPosition() != restPos || node.localRotation() != restRot;
        // The reported offset has to be exactly what was added to the node, apart from rounding.
        EXPECT_TRUE(near(node.localPosition() - restPos, shaker.positionOffset(), 1e-5f));
    }
    EXPECT_TRUE(moved);
    // Brings the total to 40 frames, about 0.67 s, which is past the longer shake.
    frames(10);
    EXPECT_EQ(shaker.shakeCount(), 0u);
    // Compared exactly: adding offsets and taking them off again in floats could leave a small
    // error behind, which would build up over many shakes.
    EXPECT_EQ(node.localPosition(), restPos);
    EXPECT_EQ(node.localRotation(), restRot);
    EXPECT_EQ(shaker.positionOffset(), Vec3::zero());
}

// Game code that keeps moving the shaken node: sideways in its parent's axes, and turning
// about the world's up axis.
struct Mover : Component {
    VL_COMPONENT(Mover)
    Vec3 velocity;
    float turnRate = 0.0f;  // degrees per second
    // Reads the node's present pose and writes it back changed. If the shaker's offset were still
    // in the pose at this point, it would be taken for real movement and kept.
    void onUpdate() override {
        const float dt = engine().time().deltaTime();
        SceneObject& o = object();
        o.setLocalPosition(o.localPosition() + velocity * dt);
        o.setLocalRotation(Quat::angleAxis(turnRate * dt, Vec3::up()) * o.localRotation());
    }
};

TEST_F(Shaking, MovesMadeByOtherCodeAreKept) {
    CameraShaker& shaker = makeShaker();
    SceneObject& node = shaker.object();
    auto& mover = node.addComponent<Mover>();
    mover.velocity = {0, 0, 3};
    mover.turnRate = 45.0f;

    shaker.shakeOnce(4.0f, 5.0f, 0.1f, 1.0f);
    frames(60, 0.02f);  // 1.2 s: the shake is over
    EXPECT_EQ(shaker.shakeCount(), 0u);
    // Neither drifted by the offsets nor held back by the shake.
    EXPECT_TRUE(near(node.localPosition(), {0, 0, 3.6f}, 1e-4f));
    // 45 degrees per second for 1.2 s is 54 degrees.
    const Quat expected = Quat::angleAxis(54.0f, Vec3::up());
    EXPECT_LT(Quat::angle(node.localRotation(), expected), 0.05f);
}

TEST_F(Shaking, ZeroMagnitudeLeavesTheNodeAlone) {
    CameraShaker& shaker = makeShaker();
    SceneObject& node = shaker.object();
    node.setLocalPosition({0, 1.6f, 0});
    node.setLocalEuler({5, 0, 0});
    const Vec3 pos = node.localPosition();
    const Quat rot = node.localRotation();
    // A shake of zero strength is accepted and counted like any other. It lasts 0.6 s, so it is
    // still there through all 20 frames below.
    shaker.shakeOnce(0.0f, 4.0f, 0.1f, 0.5f);
    for (int i = 0; i < 20; ++i) {
        frames(1);
        ASSERT_EQ(shaker.shakeCount(), 1u);
        // Exact comparison: adding nothing must not disturb even the last bit of the pose.
        EXPECT_EQ(node.localPosition(), pos);
        EXPECT_EQ(node.localRotation(), rot);
        EXPECT_EQ(shaker.positionOffset(), Vec3::zero());
    }
}

TEST_F(Shaking, InfluenceSelectsAndScalesAxes) {
    struct Case {
        Vec3 position, rotation;
    };
    const Case cases[] = {
        {{0.15f, 0, 0}, {0, 0, 0}},          // the wall-run shake: sideways only, no turn
        {{0, 0.5f, 0}, {0, 0, 2}},           //
        {{0, 0, 0}, {1, 1, 1}},              // turn only
        {{0.15f, 0.15f, 0.15f}, {1, 1, 1}},  // the defaults
    };
    const float magnitude = 3.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "position " << c.position.x << "," << c.position.y << "," << c.position.z
                     << " rotation " << c.rotation.x << "," << c.rotation.y << "," << c.rotation.z);
        CameraShaker& shaker = makeShaker();
        SceneObject& node = shaker.object();
        // Without a fade-in the shake starts at full strength, and the 50 frames end before its
        // one-second fade-out does, so there is something to measure throughout.
        shaker.shakeOnce(magnitude, 6.0f, 0.0f, 1.0f, c.position, c.rotation);
        Vec3 largestPos, largestRot;
        for (int i = 0; i < 50; ++i) {
            frames(1);
            // The node rests at the origin of its parent, so its local position is the shake
            // offset itself.
            const Vec3 p = node.localPosition();
            const Vec3 r = shaker.rotationOffset();
            for (int a = 0; a < 3; ++a) {
                // |noise| <= 1 and the envelope <= 1 bound each axis.
                ASSERT_LE(std::fabs(p[a]), magnitude * c.position[a] + 1e-6f) << a;
                ASSERT_LE(std::fabs(r[a]), magnitude * c.rotation[a] + 1e-6f) << a;
                largestPos[a] = std::max(largestPos[a], std::fabs(p[a]));
                largestRot[a] = std::max(largestRot[a], std::fabs(r[a]));
            }
            if (c.rotation == Vec3::zero()) {
                // Without influence on the rotation, the node must keep its exact identity
                // rotation, free of rounding.
                EXPECT_EQ(node.localRotation(), Quat::identity());
            }
        }
        // Every axis with influence actually shakes, by a fair share of its bound.
        for (int a = 0; a < 3; ++a) {
            if (c.position[a] > 0) {
                // The upper bound alone would also pass for an axis that never moved. For an
                // influence of 0.15 the peak has to exceed 0.2 * 3 * 0.15 = 0.09.
                EXPECT_GT(largestPos[a], 0.2f * magnitude * c.position[a]) << a;
            }
            if (c.rotation[a] > 0) {
                EXPECT_GT(largestRot[a], 0.2f * magnitude * c.rotation[a]) << a;
            }
        }
        scene().destroyImmediate(node);
    }
}

// Records a shaker's offsets frame by frame.
struct Trace {
    std::vector<Vec3> position, rotation;
};

// Steps the engine it is given instead of the fixture's, so that a second engine can be recorded.
// Offsets are read after each frame, which gives n entries per list.
Trace record(Engine& engine, CameraShaker& shaker, int n) {
    Trace t;
    for (int i = 0; i < n; ++i) {
        engine.runFrame(kFrame);
        t.position.push_back(shaker.positionOffset());
        t.rotation.push_back(shaker.rotationOffset());
    }
    return t;
}

TEST_F(Shaking, NoiseIsDeterministicAndScalesExactly) {
    // Shakers start numbering their shakes alike, so equal requests give equal noise.
    CameraShaker& a = makeShaker("A");
    CameraShaker& b = makeShaker("B");
    CameraShaker& c = makeShaker("C");
    // The three requests differ only in influence and in the sign of the magnitude, so any other
    // difference between the traces would come from the noise.
    a.shakeOnce(2.0f, 5.0f, 0.1f, 0.6f, {1, 1, 1}, {1, 1, 1});
    b.shakeOnce(2.0f, 5.0f, 0.1f, 0.6f, {2, 0.5f, 0}, {0.25f, 4, 1});
    c.shakeOnce(-2.0f, 5.0f, 0.1f, 0.6f, {1, 1, 1}, {1, 1, 1});
    Trace ta, tb, tc;
    for (int i = 0; i < 30; ++i) {
        frames(1);
        ta.position.push_back(a.positionOffset());
        tb.position.push_back(b.positionOffset());
        tc.position.push_back(c.positionOffset());
        tb.rotation.push_back(b.rotationOffset());
        ta.rotation.push_back(a.rotationOffset());
    }
    for (int i = 0; i < 30; ++i) {
        // Powers of two scale floats exactly.
        EXPECT_EQ(tb.position[i], Vec3::scale(ta.position[i], {2, 0.5f, 0}));
        EXPECT_EQ(tb.rotation[i], Vec3::scale(ta.rotation[i], {0.25f, 4, 1}));
        // A negative magnitude shakes just as hard, mirrored.
        EXPECT_EQ(tc.position[i], -ta.position[i]);
    }

    // A second engine running the same requests sees the same offsets.
    const auto folder = folder_ / "second";
    std::filesystem::create_directories(folder);
    Engine other(EngineOptions{folder, true});
    CameraShaker& d = other.scene().createObject("A").addComponent<CameraShaker>();
    d.shakeOnce(2.0f, 5.0f, 0.1f, 0.6f, {1, 1, 1}, {1, 1, 1});
    const Trace td = record(other, d, 30);
    // Exact equality over all 30 frames. If shakes were numbered across engines, this one would
    // get a later number and other noise.
    EXPECT_EQ(td.position, ta.position);
    EXPECT_EQ(td.rotation, ta.rotation);
}

TEST_F(Shaking, EachShakeHasItsOwnNoise) {
    CameraShaker& a = makeShaker("A");
    CameraShaker& b = makeShaker("B");
    // This is the first shake of its shaker, while the visible one on the other shaker is the
    // second. All other values are equal, so the number alone can make the offsets differ.
    a.shakeOnce(2.0f, 5.0f, 0.0f, 1.0f);
    b.shakeOnce(0.0f, 5.0f, 0.0f, 1.0f);  // uses up the first number
    b.shakeOnce(2.0f, 5.0f, 0.0f, 1.0f);
    int differing = 0;
    for (int i = 0; i < 30; ++i) {
        frames(1);
        if (a.positionOffset() != b.positionOffset()) ++differing;
        // Each axis reads its own noise.
        const Vec3 p = a.positionOffset();
        // Fails only if all three axes agree, since two of them may coincide by chance.
        EXPECT_FALSE(p.x == p.y && p.y == p.z) << i;
    }
    EXPECT_EQ(differing, 30);
}

TEST_F(Shaking, RunsOnScaledTimeUnlessAskedNot) {
    CameraShaker& scaled = makeShaker("Scaled");
    CameraShaker& unscaled = makeShaker("Unscaled");
    unscaled.setUseUnscaledTime(true);
    ShakeHandle hs = scaled.shakeOnce(1.0f, 3.0f, 0.5f, 0.5f);
    ShakeHandle hu = unscaled.shakeOnce(1.0f, 3.0f, 0.5f, 0.5f);
    ASSERT_TRUE(engine().time().setTimeScale(0.0f));
    frames(15);  // 0.25 s of real time, none of game time
    // With the time scale at zero the game clock does not advance, so the fade must be exactly
    // where it started.
    EXPECT_EQ(hs.fade(), 0.0f);
    // 0.25 s of the 0.5 s fade-in is half strength, untouched by the time scale.
    EXPECT_NEAR(hu.fade(), 0.5f, 1e-4f);
    ASSERT_TRUE(engine().time().setTimeScale(0.5f));
    frames(15);  // 0.125 s of game time
    // 15 frames at half speed are 0.125 s of game time, a quarter of the fade-in.
    EXPECT_NEAR(hs.fade(), 0.25f, 1e-4f);
}

TEST_F(Shaking, TheSharedInstanceIsFoundAndLetGo) {
    EXPECT_EQ(CameraShaker::instance(scene()), nullptr);
    // Without a shaker in the scene the call is harmless and returns an inactive handle.
    EXPECT_FALSE(shakeCamera(scene(), 1.0f, 2.0f, 0.1f, 0.3f).active());

    CameraShaker& first = makeShaker("First");
    CameraShaker& second = makeShaker("Second");
    // With several shakers in a scene, the one created first is the shared one.
    EXPECT_EQ(CameraShaker::instance(scene()), &first);
    ShakeHandle h = shakeCamera(scene(), 1.0f, 2.0f, 0.1f, 0.3f);
    EXPECT_TRUE(h.active());
    EXPECT_EQ(first.shakeCount(), 1u);

    first.setEnabled(false);
    EXPECT_FALSE(h.active());  // switching off drops the shakes
    // A disabled shaker is passed over and the lookup moves on to the next.
    EXPECT_EQ(CameraShaker::instance(scene()), &second);
    // Deactivating the object has the same effect on the lookup as disabling the component.
    second.object().setActive(false);
    EXPECT_EQ(CameraShaker::instance(scene()), nullptr);
    first.setEnabled(true);
    EXPECT_EQ(CameraShaker::instance(scene()), &first);

    h = first.shakeOnce(1.0f, 2.0f, 0.1f, 0.3f);
    scene().destroy(first.object());
    // The frame gives destroy() time to take effect; after it, the reference to the first shaker
    // must not be used any more.
    frames(1);
    EXPECT_FALSE(h.active());
    h.startFadeOut(0.1f);  // a handle outliving its shaker does nothing
    EXPECT_EQ(h.fade(), 0.0f);
    // The second shaker still exists, but its object is inactive, so the lookup finds nothing.
    EXPECT_EQ(CameraShaker::instance(scene()), nullptr);
}

TEST_F(Shaking, SwitchingOffRestoresTheRestPose) {
    CameraShaker& shaker = makeShaker();
    SceneObject& node = shaker.object();
    node.setLocalPosition({0, 1.7f, 0});
    // A sustained shake without a fade-in: at full strength from the start, and it would not end
    // by itself during the test.
    shaker.startShake(3.0f, 5.0f, 0.0f);
    frames(5);
    ASSERT_NE(node.localPosition(), Vec3(0, 1.7f, 0));
    shaker.setEnabled(false);
    // No frame runs between switching off and this check, so disabling itself has to put the pose
    // back.
    EXPECT_EQ(node.localPosition(), Vec3(0, 1.7f, 0));
    EXPECT_EQ(node.localRotation(), Quat::identity());
    EXPECT_EQ(shaker.shakeCount(), 0u);
}

TEST_F(Shaking, RefusesBadRequests) {
    CameraShaker& shaker = makeShaker();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float magnitude, roughness, fadeIn, fadeOut;
        Vec3 position;
        const char* named;
    };
    // Each case has one bad value among valid ones, so the message can be tied to it. A negative
    // roughness is refused although a negative magnitude is allowed, and one infinite axis is
    // enough to refuse the influence.
    const Case cases[] = {
        {nan, 1, 0.1f, 0.3f, {0.15f, 0.15f, 0.15f}, "magnitude"},
        {inf, 1, 0.1f, 0.3f, {0.15f, 0.15f, 0.15f}, "magnitude"},
        {1, -2, 0.1f, 0.3f, {0.15f, 0.15f, 0.15f}, "roughness"},
        {1, 1, -0.1f, 0.3f, {0.15f, 0.15f, 0.15f}, "fade-in"},
        {1, 1, 0.1f, nan, {0.15f, 0.15f, 0.15f}, "fade-out"},
        {1, 1, 0.1f, 0.3f, {0, inf, 0}, "influence"},
    };
    for (const Case& c : cases) {
        // A new capture per case keeps an earlier message from satisfying a later check.
        log::Capture capture;
        ShakeHandle h = shaker.shakeOnce(c.magnitude, c.roughness, c.fadeIn, c.fadeOut, c.position);
        EXPECT_FALSE(h.active()) << c.named;
        EXPECT_TRUE(capture.contains("refused")) << capture.text();
        EXPECT_TRUE(capture.contains(c.named)) << capture.text();
    }
    EXPECT_EQ(shaker.shakeCount(), 0u);
    // Frames are run to show that no refused value reaches the pose; a NaN in the position would
    // fail the comparison below.
    frames(3);
    EXPECT_EQ(shaker.object().localPosition(), Vec3::zero());
}

}  // namespace
}  // namespace vl
