// Particle systems stepped in fixed steps: emission by rate and bursts, play / pause / stop
// / clear, lifetimes, gravity, the cap, and scaled time through the engine.
#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "render_test_util.h"

namespace vl {
namespace {

// Steps particle systems by hand at 0.02 s, so 50 steps make one second and expected counts follow
// from rate × time. The fixture hands out systems that don't start by themselves, and most tests
// set fields, call play() or emit(), step, and then compare counts or positions. One test lets the
// engine's frames do the stepping instead, to bring in the time scale and the automatic start.
// Another reads the prepared render frame, and the last reads the reported fields.
constexpr float kStep = 0.02f;

class ParticleTest : public test::RenderFixture {
  protected:
    // Every call creates a new object with its own system, so a test can hold several at once.
    // Playing on start is switched off so that time advances through steps() alone, and zero speed
    // keeps particles where they were emitted unless gravity or a test moves them.
    ParticleSystem& make() {
        SceneObject& o = scene().createObject("Sparks");
        ParticleSystem& ps = o.addComponent<ParticleSystem>();
        ps.playOnStart = false;
        ps.startLifetime = 100.0f;  // nothing dies unless a case says so
        ps.startSpeed = 0.0f;
        return ps;
    }
    // Calls simulate() directly, past the engine's clock, so the time scale has no part in tests
    // that use this.
    static void steps(ParticleSystem& ps, int n) {
        for (int i = 0; i < n; ++i) ps.simulate(kStep);
    }
};

TEST_F(ParticleTest, EmitsByRateAndBursts) {
    struct Case {
        const char* name;
        float rate;
        std::vector<ParticleBurst> bursts;
        float duration;
        bool looping;
        float seconds;
        int expected;
    };
    // Expected counts are rate × emitting time plus the bursts that come due. The one-shot gives
    // 10 × 0.5 = 5 although it runs for 2 s. The repeating burst fires at 0.1 and 0.6 s, so 4 × 2
    // = 8. The last case gives 20 × 0.5 + 3 = 13.
    const Case cases[] = {
        {"rate only", 10, {}, 5, true, 1.0f, 10},
        {"rate over two looping cycles", 10, {}, 0.5f, true, 1.0f, 10},
        {"one-shot cycle stops emitting", 10, {}, 0.5f, false, 2.0f, 5},
        {"burst at start", 0, {{0.0f, 30}}, 1, false, 0.1f, 30},
        {"bursts inside the cycle", 0, {{0.0f, 5}, {0.3f, 7}}, 1, false, 0.5f, 12},
        {"burst repeats each looping cycle", 0, {{0.1f, 4}}, 0.5f, true, 1.0f, 8},
        {"burst past the end never fires", 0, {{2.0f, 9}}, 1, true, 3.0f, 0},
        {"rate and burst", 20, {{0.0f, 3}}, 5, true, 0.5f, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem& ps = make();
        ps.rateOverTime = c.rate;
        ps.bursts = c.bursts;
        ps.duration = c.duration;
        ps.looping = c.looping;
        ps.play();
        // Rounding matters because a float quotient such as 0.5 / 0.02 may land just under 25, and
        // a plain cast would then lose a step.
        steps(ps, static_cast<int>(std::lround(c.seconds / kStep)));
        // Continuous emission may be one particle short from float rounding of the steps.
        EXPECT_NEAR(ps.particleCount(), c.expected, c.rate > 0 ? 1 : 0);
    }
}

TEST_F(ParticleTest, PauseFreezesEverythingAndPlayResumes) {
    ParticleSystem& ps = make();
    // At 50 a second, one 0.02 s step emits one particle, so ten steps before the pause and ten
    // after it add about ten each.
    ps.rateOverTime = 50;
    ps.startSpeed = 2;
    ps.gravityModifier = 1;
    ps.play();
    steps(ps, 10);
    const int before = ps.particleCount();
    // The position is copied, not referenced, since later steps change the particles it comes
    // from.
    const Vec3 firstPos = ps.particles()[0].position;
    ps.pause();
    EXPECT_TRUE(ps.isPaused());
    EXPECT_FALSE(ps.isPlaying());
    // If the pause leaked, these 50 steps would add about 50 particles and move the first one.
    steps(ps, 50);
    EXPECT_EQ(ps.particleCount(), before);
    EXPECT_EQ(ps.particles()[0].position, firstPos);
    ps.play();
    EXPECT_TRUE(ps.isPlaying());
    steps(ps, 10);
    EXPECT_NEAR(ps.particleCount(), before + 10, 1);
    EXPECT_NE(ps.particles()[0].position, firstPos);
}

TEST_F(ParticleTest, StopEndsEmissionAndParticlesFinishTheirLives) {
    ParticleSystem& ps = make();
    ps.rateOverTime = 50;
    ps.startLifetime = 0.5f;
    ps.play();
    // Ten steps are 0.2 s, well short of the 0.5 s lifetime, so nothing has died when stop() is
    // called.
    steps(ps, 10);
    ASSERT_GT(ps.particleCount(), 0);
    ps.stop();
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_TRUE(ps.isStopped());
    const int left = ps.particleCount();
    steps(ps, 5);
    EXPECT_LE(ps.particleCount(), left);  // none added
    // Stopped and alive are separate states: emission has ended, but particles remain until their
    // lifetimes run out.
    EXPECT_TRUE(ps.isAlive());
    // The youngest particle dates from the tenth step at the latest. The 5 + 25 steps since then
    // are 0.6 s, which outlasts its 0.5 s.
    steps(ps, 25);  // past every lifetime
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.isAlive());

    // stop(true) clears at once; play() after stop starts a fresh cycle.
    ps.play();
    steps(ps, 5);
    ps.stop(true);
    EXPECT_EQ(ps.particleCount(), 0);
    // A burst at time 0 fires only if the cycle really began again, and with the rate at zero an
    // exact 6 also shows that nothing was left over.
    ps.bursts = {{0.0f, 6}};
    ps.rateOverTime = 0;
    ps.play();
    steps(ps, 1);
    EXPECT_EQ(ps.particleCount(), 6);
}

TEST_F(ParticleTest, OneShotBurstPlaysUntilItsParticlesDie) {
    ParticleSystem& ps = make();
    ps.rateOverTime = 0;
    ps.bursts = {{0.0f, 20}};
    ps.duration = 0.2f;
    ps.looping = false;
    ps.startLifetime = 0.6f;
    ps.play();
    steps(ps, 1);
    EXPECT_EQ(ps.particleCount(), 20);
    steps(ps, 20);  // 0.42 s: the cycle is over, the particles still live
    // A one-shot system counts as playing until its last particle is gone, not just until its 0.2
    // s cycle ends. It then becomes stopped without a call to stop().
    EXPECT_TRUE(ps.isPlaying());
    steps(ps, 15);  // 0.72 s
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_TRUE(ps.isStopped());
}

TEST_F(ParticleTest, PausingAStoppedSystemThenPlayingRestartsIt) {
    ParticleSystem& ps = make();
    ps.rateOverTime = 0;
    ps.bursts = {{0.0f, 3}};
    ps.looping = false;
    // Pausing works on a system that was never played. The play() that follows must begin the
    // cycle at zero, or the burst there would be missed.
    ps.pause();
    EXPECT_TRUE(ps.isPaused());
    ps.play();
    steps(ps, 1);
    EXPECT_EQ(ps.particleCount(), 3);
}

TEST_F(ParticleTest, GravityAndCap) {
    ParticleSystem& ps = make();
    // A point emitter starts the particle exactly at the object, so the height read later is the
    // distance fallen.
    ps.shape = EmitterShape::Point;
    ps.gravityModifier = 1;
    // emit() needs no play(): the particle is added at once and still moves while the system isn't
    // playing.
    ps.emit(1);
    steps(ps, 50);  // one second of free fall
    // Stepwise integration misses the exact 4.905 a little. Updating speed before position gives
    // 9.81 × 0.02² × 50 × 51 / 2, about 5.00, which is why the tolerance is 0.15.
    EXPECT_NEAR(ps.particles()[0].position.y, -0.5f * 9.81f, 0.15f);

    ParticleSystem& capped = make();
    capped.maxParticles = 25;
    capped.emit(100);
    EXPECT_EQ(capped.particleCount(), 25);
    // Lowering the cap drops surplus particles at the next step, and a negative cap counts as
    // zero.
    capped.maxParticles = 10;
    steps(capped, 1);
    EXPECT_EQ(capped.particleCount(), 10);
    capped.maxParticles = -3;
    steps(capped, 1);
    EXPECT_EQ(capped.particleCount(), 0);
}

TEST_F(ParticleTest, BadStepsAreIgnored) {
    ParticleSystem& ps = make();
    ps.rateOverTime = 100;
    ps.play();
    // A step that is negative, zero or not finite must leave the system untouched. NaN let into
    // the cycle time would stay there through every later addition.
    for (float dt : {-1.0f, 0.0f, NAN, INFINITY}) ps.simulate(dt);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FLOAT_EQ(ps.cycleTime(), 0.0f);
}

TEST_F(ParticleTest, EngineDrivesScaledTimeAndPlayOnStart) {
    SceneObject& o = scene().createObject("Auto");
    // Added without make(), so playOnStart keeps its default and the engine itself must start the
    // system.
    ParticleSystem& ps = o.addComponent<ParticleSystem>();
    ps.rateOverTime = 10;
    ps.startLifetime = 100;
    frames(50);  // one second
    EXPECT_TRUE(ps.isPlaying());
    const int oneSecond = ps.particleCount();
    EXPECT_NEAR(oneSecond, 10, 1);
    engine().time().setTimeScale(0.0f);
    frames(50);
    EXPECT_EQ(ps.particleCount(), oneSecond);
    // 100 frames × 0.02 s × 0.5 is one scaled second, which adds another ten particles.
    engine().time().setTimeScale(0.5f);
    frames(100);  // one more scaled second
    EXPECT_NEAR(ps.particleCount(), oneSecond + 10, 1);
}

TEST_F(ParticleTest, WorldSpaceParticlesStayLocalOnesFollow) {
    SceneObject& camObj = scene().createObject("Cam");
    camObj.setPosition({0, 0, -10});
    camObj.addComponent<Camera>();
    ParticleSystem& world = make();
    ParticleSystem& local = make();
    local.simulateInWorldSpace = false;
    // Both systems emit while their objects are still at the origin. The objects move afterwards,
    // so a world-space particle stays at the origin and a local one is carried to x = -5.
    for (ParticleSystem* ps : {&world, &local}) {
        ps->shape = EmitterShape::Point;
        ps->emit(1);
    }
    world.object().setPosition({5, 0, 0});
    local.object().setPosition({-5, 0, 0});
    const RenderFrame& f = renderSystem().prepareFrame();
    ASSERT_EQ(f.particles.size(), 2u);
    // Two flags are used so that the test doesn't depend on which system comes first in the frame.
    bool sawOrigin = false, sawMoved = false;
    for (const ParticleInstance& p : f.particles) {
        if (Vec3::distance(p.position, {0, 0, 0}) < 1e-4f) sawOrigin = true;
        if (Vec3::distance(p.position, {-5, 0, 0}) < 1e-4f) sawMoved = true;
    }
    EXPECT_TRUE(sawOrigin);
    EXPECT_TRUE(sawMoved);
}

TEST_F(ParticleTest, ReportShowsState) {
    // Keeps the reported fields in order of arrival. get() returns a pointer into that list, or
    // null for an unknown name, so a test should check it before reading the value.
    struct Collect : FieldWriter {
        std::vector<std::pair<std::string, FieldValue>> fields;
        void write(std::string_view n, FieldValue v) override {
            fields.emplace_back(std::string(n), std::move(v));
        }
        const FieldValue* get(const std::string& n) const {
            for (const auto& f : fields)
                if (f.first == n) return &f.second;
            return nullptr;
        }
    };
    ParticleSystem& ps = make();
    ps.play();
    ps.pause();
    Collect out;
    ps.reportFields(out);
    ASSERT_TRUE(out.get("isPaused"));
    // std::get throws if the variant holds another type, so these lines check the field's type as
    // well as its value.
    EXPECT_TRUE(std::get<bool>(*out.get("isPaused")));
    EXPECT_FALSE(std::get<bool>(*out.get("isPlaying")));
    EXPECT_EQ(std::get<std::int64_t>(*out.get("particleCount")), 0);
}

}  // namespace
}  // namespace vl
