// The player template on a flat ground in the headless game, driven by scripted input: frozen
// through the level's intro, then how the run builds up, how high a jump goes, how much the air
// steers, and that a replay of the same script ends in the same state.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/runtime/headless_session.h"
#include "level/level.h"
#include "level/levelmanager.h"
#include "movement/rigidbody_first_person_controller.h"
#include "scenes/player_template.h"
#include "tests/movement/movement_test_util.h"

namespace vl::game::test {
namespace {

// A level scene reduced to what the player needs: a floor, the level manager with one run
// level (its intro lasts 4 s) and the player at the origin, feet on the floor.
void buildGround(Scene& scene) {
    SceneObject& floor = scene.createObject("Ground");
    floor.setPosition({0, -0.5f, 0});
    // One unit thick and centred at -0.5, so its top lies at height 0. It reaches 200 units each
    // way, which leaves room for the longest run.
    floor.addComponent<BoxCollider>().size = {400, 1, 400};

    SceneObject& level = scene.createObject("Flat level");
    level.addComponent<Level>().RunLevel = true;
    level.setActive(false);
    SceneObject& manager = scene.createObject("LevelManager");
    manager.setTag("LevelManager");
    manager.addComponent<Levelmanager>().OfficialLevels.emplace_back(level);

    scene.instantiate("Player", {0, 1, 0}, Quat::identity());
}

GameHooks hooks() {
    GameHooks h;
    h.registerContent = [](Engine& engine) {
        // buildGround instantiates "Player" by name, so the template has to be registered before
        // that scene is built.
        registerPlayerTemplate(engine);
        engine.addScene("MovementGround", buildGround);
    };
    return h;
}

// Script times count from the start of the session, so the tests add this to reach the moment the
// player can move.
constexpr float kIntro = 4.0f;

// Each test hands the session a timed input script, advances it by whole frames and reads the
// player in between. Time is counted in frames and not by the clock, so the checks don't depend on
// how fast the machine is.
class PlayerScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        RunOptions o;
        o.headless = true;
        o.dataDir = folder_.path().string();
        // Called a second time within a test, this builds the new session first and destroys the
        // old one on assignment.
        session_ = std::make_unique<HeadlessSession>(o, hooks());
        ASSERT_TRUE(session_->ok()) << session_->error();
    }
    void TearDown() override {
        // Closes the session while folder_, its data directory, still exists.
        session_.reset();
    }

    void script(const std::string& text) {
        ASSERT_TRUE(session_->setScriptText(text)) << session_->error();
    }
    // The scripted time of the session so far.
    float now() const { return session_->framesRun() * session_->frameTime(); }
    void runUntil(float t) {
        // Runs the frames still missing up to t. Rounding matters: a quotient such as 199.9999
        // would lose a frame if it were cut off. t must not lie before now().
        session_->runFrames(
            static_cast<std::int64_t>(std::lround((t - now()) / session_->frameTime())));
    }
    // Looked up on every call, so it stays right after SetUp has replaced the session.
    SceneObject& player() { return *session_->engine().scene().findWithTag("Player"); }
    RigidbodyFirstPersonController& controller() {
        return *player().getComponent<RigidbodyFirstPersonController>();
    }
    float horizontalSpeed() {
        // Leaves out the vertical part, so jumping and falling don't count as running speed.
        const Vec3 v = controller().Velocity();
        return std::sqrt(v.x * v.x + v.z * v.z);
    }
    // The player's fields as the headless report shows them.
    nlohmann::json reportedPlayer() {
        const nlohmann::json report = session_->report();
        for (const auto& o : report["objects"])
            if (o["path"] == "Player")
                for (const auto& c : o["components"])
                    if (c["type"] == "RigidbodyFirstPersonController") {
                        // A copy, because the report is const and the object's position is added
                        // to the component's fields.
                        nlohmann::json fields = c["fields"];
                        fields["position"] = o["position"];
                        return fields;
                    }
        // Records the failure but doesn't stop the test; the caller then gets a null value, and
        // reading a number from it throws.
        ADD_FAILURE() << "no player in the report";
        return {};
    }

    TempFolder folder_{"movement-scenario"};
    std::unique_ptr<HeadlessSession> session_;
};

TEST_F(PlayerScenario, FrozenThroughTheIntroThenItRuns) {
    // The forward push is held from the first frame and never released, so the same script first
    // tests the freeze and then the run. The look input ends at 1 s, well within the intro.
    script("0.0 axis Vertical 1\n0.5 axis Mouse X 2\n1.0 axis Mouse X 0\n");
    runUntil(kIntro - 0.1f);
    nlohmann::json p = reportedPlayer();
    EXPECT_NEAR(p["position"][2].get<double>(), 0.0, 1e-6) << "no step forward during the intro";
    EXPECT_FALSE(p["canrotate"].get<bool>());
    EXPECT_NEAR(player().euler().y, 0.0f, 1e-3f) << "no turn during the intro";

    runUntil(kIntro + 4.0f);
    p = reportedPlayer();
    EXPECT_TRUE(p["canrotate"].get<bool>());
    EXPECT_TRUE(p["Grounded"].get<bool>());
    // More than 20 units within the 4 s since the intro, so an average above 5 per second
    // including the build-up.
    EXPECT_GT(p["position"][2].get<double>(), 20.0) << "it ran forward once released";
    EXPECT_GT(p["speedmultiplier"].get<double>(), 95.0);
}

TEST_F(PlayerScenario, TheRunBuildsUpToItsTopSpeedInOneToTwoSeconds) {
    const float go = kIntro + 0.5f;
    script(std::to_string(go) + " axis Vertical 1\n");
    runUntil(go);
    float reached10 = -1.0f;
    while (now() < go + 6.0f) {
        session_->runFrames(1);
        // Stores only the first frame at 10 or more. If that never comes the value stays -1 and
        // the lower bound below fails.
        if (reached10 < 0 && horizontalSpeed() >= 10.0f) reached10 = now() - go;
    }
    // The speed at the end of the six seconds, not the highest one seen, so it also shows that the
    // run holds its speed.
    const float top = horizontalSpeed();
    EXPECT_GE(top, 10.0f);
    EXPECT_LE(top, 13.0f);
    EXPECT_GE(reached10, 1.0f) << "momentum takes a moment";
    EXPECT_LE(reached10, 2.0f);
}

TEST_F(PlayerScenario, AJumpClearsAboutOneMetreStandingOrRunning) {
    const float stand = kIntro + 1.0f;
    const float run = stand + 3.0f;
    const float jump = run + 4.0f;
    // With the intro at 4 s this gives a standing jump at 5 s, the run from 8 s and a running jump
    // at 12 s, after four seconds of build-up.
    script(std::to_string(stand) + " key space down\n" + std::to_string(stand + 0.1f) +
           " key space up\n" + std::to_string(run) + " axis Vertical 1\n" + std::to_string(jump) +
           " key space down\n" + std::to_string(jump + 0.1f) + " key space up\n");
    for (float at : {stand, jump}) {
        SCOPED_TRACE(at == stand ? "standing" : "running");
        // Stops just before the key goes down, so the floor height is taken while the player still
        // stands or runs on it.
        runUntil(at - 0.05f);
        const float floor = player().position().y;
        float peak = floor;
        while (now() < at + 1.2f) {
            session_->runFrames(1);
            // Sampled every frame, since the peak falls somewhere between take-off and landing.
            peak = std::max(peak, player().position().y);
        }
        EXPECT_GT(peak - floor, 0.9f);
        EXPECT_LT(peak - floor, 1.4f);
        EXPECT_TRUE(controller().Grounded()) << "back down within the second";
    }
}

TEST_F(PlayerScenario, AirControlSteersButDoesNotFly) {
    // A standing jump, pushing forward as soon as the feet leave the ground.
    const float jump = kIntro + 1.0f;
    script(std::to_string(jump) + " key space down\n" + std::to_string(jump + 0.05f) +
           " axis Vertical 1\n" + std::to_string(jump + 0.1f) + " key space up\n");
    runUntil(jump);
    float fastest = 0.0f;
    float airborne = 0.0f;
    const float start = player().position().z;
    while (now() < jump + 1.0f) {
        session_->runFrames(1);
        if (controller().Grounded()) {
            // Grounded frames before take-off are skipped; the first one after some time in the
            // air is the landing and ends the measurement, so running on the ground can't raise
            // the top speed.
            if (airborne > 0.0f) break;
            continue;
        }
        airborne += session_->frameTime();
        fastest = std::max(fastest, horizontalSpeed());
    }
    EXPECT_GT(airborne, 0.4f);
    EXPECT_GT(fastest, 1.0f) << "the push steers";
    // The full run reaches at least 10, so this bound keeps air control well below it.
    EXPECT_LT(fastest, 4.0f) << "but a standing jump does not become a run";
    EXPECT_GT(player().position().z - start, 0.3f);
}

TEST_F(PlayerScenario, TheSameScriptEndsInTheSameState) {
    // Mixes running, turning, jumping and a sideways push, so a difference in any of them between
    // the two runs can show up in the final state.
    const std::string text =
        "4.5 axis Vertical 1\n5.0 axis Mouse X 1.5\n5.4 axis Mouse X 0\n"
        "6.0 key space down\n6.1 key space up\n6.5 axis Horizontal 1\n"
        "6.6 key space down\n6.7 key space up\n";
    script(text);
    runUntil(8.0f);
    // Copied into a string, because the session it comes from is replaced on the next line.
    const std::string first = session_->report()["stateHash"];
    SetUp();
    // The new session knows nothing of the first script, so it is loaded again and run for the
    // same length of time.
    script(text);
    runUntil(8.0f);
    EXPECT_EQ(session_->report()["stateHash"], first);
}

}  // namespace
}  // namespace vl::game::test
