// The headless runtime playing the demo scene: callbacks in frame order, the crate landing in
// the trigger volume and on the ground, scripted preferences, and a reproducible state hash.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "engine/core/engine.h"
#include "engine/runtime/headless_session.h"
#include "scenes/demo_scene.h"

namespace vl {
namespace {

// The random number in the name keeps test runs from sharing preferences. create_directories also
// accepts a folder that already exists, so a repeated number does not fail here.
std::filesystem::path tempFolder() {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() / ("vl-demo-" + std::to_string(rd()));
    std::filesystem::create_directories(p);
    return p;
}

// Registers one scene, "Demo", through the content hook alone; the refusal test counts on scene 9
// not being among the registered ones.
GameHooks hooks() {
    GameHooks h;
    h.registerContent = [](Engine& e) { e.addScene("Demo", game::buildDemoScene); };
    return h;
}

// Frame number of the event that starts with `what` in a probe's list, or -1.
int frameOf(const nlohmann::json& events, const std::string& what) {
    for (const auto& e : events) {
        std::string s = e.get<std::string>();
        auto colon = s.find(": ");
        // An entry is six characters of prefix, the frame number, ": " and the event. With the
        // colon at index 8, substr(6, 2) yields "31". Only the start of the event is compared, and
        // the first match wins, so a repeated callback such as onUpdate gives its earliest frame.
        if (s.compare(colon + 2, what.size(), what) == 0) return std::stoi(s.substr(6, colon - 6));
    }
    return -1;
}

// Matches the object's full path. A missing object or probe gives an empty array, which frameOf
// turns into -1 instead of an exception.
nlohmann::json probeEvents(const nlohmann::json& report, const std::string& object) {
    for (const auto& o : report["objects"])
        if (o["path"] == object)
            for (const auto& c : o["components"])
                if (c["type"] == "CallbackProbe") return c["fields"]["events"];
    return nlohmann::json::array();
}

// GoogleTest builds a new fixture for each test, so each gets its own folder. The sessions are
// locals of the test bodies and are gone before TearDown deletes the folder they use.
class DemoScene : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(folder_); }
    RunOptions options() {
        RunOptions o;
        o.headless = true;
        o.dataDir = folder_.string();
        return o;
    }
    std::filesystem::path folder_ = tempFolder();
};

TEST_F(DemoScene, CallbacksRunInFrameOrderAndTheCrateLandsInTheVolume) {
    HeadlessSession session(options(), hooks());
    ASSERT_TRUE(session.ok()) << session.error();
    session.runFrames(600);
    auto report = session.report();
    auto crate = probeEvents(report, "Crate");
    ASSERT_FALSE(crate.empty());

    int created = frameOf(crate, "onCreate"), started = frameOf(crate, "onStart");
    int fixed = frameOf(crate, "onFixedStep"), update = frameOf(crate, "onUpdate");
    EXPECT_EQ(created, 0) << "created while the scene was built";
    EXPECT_EQ(started, 1);
    EXPECT_EQ(update, 1);
    EXPECT_GE(fixed, 1);
    // Times count from onStart in frame 1 at 60 frames a second: 0.5 s is 30 frames, so 1 + 30 =
    // 31, and 1 s gives 1 + 60 = 61.
    EXPECT_EQ(frameOf(crate, "timed routine after 0.5 s"), 31);
    EXPECT_EQ(frameOf(crate, "delayed call Announce"), 61) << "1 s after onStart in frame 1";

    int entered = frameOf(crate, "onTriggerEnter Goal");
    int landed = frameOf(crate, "onContactEnter Ground");
    // The lower bound also rejects -1, the result for an event that never happened.
    EXPECT_GT(entered, 30) << "it falls from 6 m";
    EXPECT_GT(landed, entered) << "through the volume, then onto the ground";
    EXPECT_EQ(frameOf(probeEvents(report, "Goal"), "onTriggerEnter Crate"), entered)
        << "both objects hear the same enter";
    for (const auto& o : report["objects"]) {
        if (o["path"] == "Crate") {
            EXPECT_NEAR(o["position"][1].get<double>(), 0.5, 0.02);
        }
    }
}

TEST_F(DemoScene, SameRunSameHashAndPreferencesFromTheCommandLine) {
    RunOptions o = options();
    o.prefs = {{"ChosenLevel", "2"}, {"SensX", "1.5"}, {"Name", "Crew"}};
    std::string hash;
    // Both sessions use the same options and data folder; the first run's hash is the reference
    // for the second.
    for (int run = 0; run < 2; ++run) {
        HeadlessSession session(o, hooks());
        ASSERT_TRUE(session.ok());
        session.runFrames(240);
        auto report = session.report();
        EXPECT_EQ(report["preferences"]["ChosenLevel"]["type"], "int");
        EXPECT_EQ(report["preferences"]["SensX"]["type"], "float");
        EXPECT_EQ(report["preferences"]["Name"]["value"], "Crew");
        if (run == 0) {
            hash = report["stateHash"];
        } else {
            EXPECT_EQ(report["stateHash"], hash);
        }
    }
}

TEST_F(DemoScene, BadScriptOrSceneIsRefusedWithAReason) {
    RunOptions o = options();
    o.scene = 9;
    HeadlessSession bad(o, hooks());
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("scene 9 does not exist"), std::string::npos);

    HeadlessSession session(options(), hooks());
    ASSERT_TRUE(session.ok());
    EXPECT_FALSE(session.setScriptText("0.5 key space down\nsoon key 32 up\n"));
    EXPECT_NE(session.error().find("line 2"), std::string::npos) << session.error();
}

}  // namespace
}  // namespace vl
