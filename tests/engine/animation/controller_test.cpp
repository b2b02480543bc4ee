// The controller component in a running engine: events reaching components, the clocks,
// disabled controllers, keyframe tracks and their blending, reports and names.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/animation/animation_controller.h"
#include "engine/animation/animation_system.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "tests/engine/animation/animation_test_util.h"

namespace vl {
namespace {

// One frame at 60 per second. The tests pick frame counts by it: 15 frames are 0.25 s, 60 are 1 s.
constexpr float kDt = 1.0f / 60.0f;

// Records the animation events it receives, with their arguments.
class Receiver : public Component {
    VL_COMPONENT(Receiver)

  public:
    // The log belongs to the test and may be shared by several receivers, which makes the order of
    // events across objects visible.
    explicit Receiver(std::vector<std::string>& log) : log_(log) {
        // The lambda keeps only the pointer op, which stays valid because it points at a string
        // literal. "Missing" is not bound, so the event of that name in kEvents finds no taker.
        for (const char* op : {"Hit", "Step", "Say"})
            bindOperation(op, [this, op](const OperationArg& arg) { record(op, arg); });
    }
    std::vector<std::string>& log_;

  private:
    // Writes the operation's name, then a colon and the value if there is one: "Hit:1.50",
    // "Step:2", "Say:done". An event without an argument leaves the bare name.
    void record(const std::string& op, const OperationArg& arg) {
        std::string text = op;
        if (!std::holds_alternative<std::monostate>(arg)) text += ':';
        // std::to_string gives six decimals, so 1.5 becomes "1.500000" and is cut to "1.50". Two
        // decimals remain only for values from 0 to below 10.
        if (auto* f = std::get_if<float>(&arg)) text += std::to_string(*f).substr(0, 4);
        if (auto* i = std::get_if<int>(&arg)) text += std::to_string(*i);
        if (auto* s = std::get_if<std::string>(&arg)) text += *s;
        log_.push_back(text);
    }
};

// Keeps reported fields by name so that a test can look them up in any order; a second write under
// one name replaces the first.
class RecordingWriter : public FieldWriter {
  public:
    void write(std::string_view name, FieldValue value) override {
        fields[std::string(name)] = std::move(value);
    }
    std::map<std::string, FieldValue> fields;
};

class AnimationControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine_ = std::make_unique<Engine>(EngineOptions{folder_.path(), true});
        // Definitions asked for by name are read from this folder, so a test writes its JSON files
        // there before adding such a controller.
        system_ = &engine_->addSystem<AnimationSystem>(folder_.path());
    }
    // Takes the engine down while the folder still exists. The scene, its components and system_
    // go with it, so none of them may be used afterwards.
    void TearDown() override { engine_.reset(); }
    Scene& scene() { return engine_->scene(); }
    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) engine_->runFrame(dt);
    }

    test::TempFolder folder_;
    std::unique_ptr<Engine> engine_;
    AnimationSystem* system_ = nullptr;
};

// Event times are fractions of the state's length: the 0.5 in Loop, which lasts 0.5 s, comes at
// 0.25 s. Punch lasts 1 s, so its fractions equal seconds. Loop is listed first and is the state a
// controller starts in; no transition leaves either state.
const char* kEvents = R"({"parameters": [{"name": "Go", "type": "bool"}],
    "layers": [{"name": "Base", "states": [
        {"name": "Loop", "length": 0.5, "loop": true, "events": [
            {"time": 0.5, "operation": "Step", "int": 2}]},
        {"name": "Punch", "length": 1, "events": [
            {"time": 0.2, "operation": "Hit", "float": 1.5},
            {"time": 0.6, "operation": "Say", "string": "done"},
            {"time": 0.8, "operation": "Missing"}]}]}]})";

TEST_F(AnimationControllerTest, EventsCallTheOperationsOfTheObjectsComponents) {
    std::vector<std::string> got;
    SceneObject& o = scene().createObject("Robot");
    o.addComponent<Receiver>(got);
    auto& anim = o.addComponent<AnimationController>(test::controllerFromJson(kEvents));
    anim.play("Punch", 0, 0.0f);
    log::Capture capture;
    // 2 s, twice the length of Punch. It does not loop, so its events fire once each and the spare
    // second adds nothing.
    frames(120);
    EXPECT_EQ(got, (std::vector<std::string>{"Hit:1.50", "Say:done"}));
    // Nobody has "Missing": one warning, however often it fires.
    EXPECT_TRUE(capture.contains(
        "animation controller 'test' on 'Robot': animation event 'Missing' reached no component"));
    anim.play("Punch", 0, 0.0f);
    capture.clear();
    frames(120);
    // The replay adds another Hit and Say, making 4. The capture was cleared before it, so a
    // repeated warning would show up here.
    EXPECT_EQ(got.size(), 4u);
    EXPECT_FALSE(capture.contains("Missing"));
}

TEST_F(AnimationControllerTest, LoopEventFiresEachLoopAtTheFrameRate) {
    std::vector<std::string> got;
    SceneObject& o = scene().createObject("Walker");
    o.addComponent<Receiver>(got);
    // There is no call to play: the controller enters Loop by itself.
    o.addComponent<AnimationController>(test::controllerFromJson(kEvents));
    frames(90);  // 1.5 s of a 0.5 s loop: the event at 0.25, 0.75, 1.25 s
    EXPECT_EQ(got, (std::vector<std::string>(3, "Step:2")));
}

TEST_F(AnimationControllerTest, DisabledOrInactiveControllersDoNotAdvanceOrFire) {
    std::vector<std::string> got;
    SceneObject& o = scene().createObject("Robot");
    o.addComponent<Receiver>(got);
    auto& anim = o.addComponent<AnimationController>(test::controllerFromJson(kEvents));
    anim.play("Punch", 0, 0.0f);
    // 0.1 s, which stops short of the Hit at 0.2, so the log must stay empty until the controller
    // runs freely again.
    frames(6);
    const float before = anim.currentState(0).normalizedTime;
    anim.setEnabled(false);
    frames(60);
    EXPECT_FLOAT_EQ(anim.currentState(0).normalizedTime, before);
    EXPECT_TRUE(got.empty());
    // The controller is enabled again but its object is switched off, so this second wait tests
    // the object's state alone.
    anim.setEnabled(true);
    o.setActive(false);
    frames(60);
    EXPECT_FLOAT_EQ(anim.currentState(0).normalizedTime, before);
    EXPECT_TRUE(got.empty());
    o.setActive(true);
    // Goes on from 0.1 to 1.1, past both Hit and Say. Had the two idle seconds counted, the state
    // would have ended already.
    frames(60);
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(AnimationControllerTest, EventThatDisablesTheControllerStopsTheRestOfTheStep) {
    std::vector<std::string> got;
    SceneObject& o = scene().createObject("Player");
    auto& r = o.addComponent<Receiver>(got);
    auto& anim = o.addComponent<AnimationController>(test::controllerFromJson(kEvents));
    // Replaces the recording handler of "Hit", so Hit itself leaves nothing in the log. An empty
    // log then means that Say, due later in the same step, was dropped.
    r.bindOperation("Hit", [&] { anim.setEnabled(false); });
    anim.play("Punch", 0, 0.0f);
    anim.setSpeed(3.0f);
    frames(1, 1.0f / 3.0f);  // the whole state in one frame: Hit, then Say
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(anim.enabled());
}

TEST_F(AnimationControllerTest, SpeedAndClocks) {
    // The four controllers share one definition but keep their own state, speed and clock, so
    // differences in their times come from these settings.
    auto def = test::controllerFromJson(kEvents);
    SceneObject& o = scene().createObject("Panels");
    auto& normal = o.addComponent<AnimationController>(def);
    auto& fast = o.addComponent<AnimationController>(def);
    auto& frozen = o.addComponent<AnimationController>(def);
    auto& panel = o.addComponent<AnimationController>(def);
    for (auto* a : {&normal, &fast, &frozen, &panel}) a->play("Punch", 0, 0.0f);
    fast.setSpeed(2.0f);
    frozen.setSpeed(0.0f);
    panel.setUpdateMode(AnimationUpdateMode::Unscaled);
    frames(15);  // 0.25 s
    // After 0.25 s of a 1 s state, normal stands at 0.25, fast at twice that, and frozen has not
    // moved.
    EXPECT_NEAR(normal.currentState().normalizedTime, 0.25f, 1e-4f);
    EXPECT_NEAR(fast.currentState().normalizedTime, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(frozen.currentState().normalizedTime, 0.0f);

    // Game slowed to a tenth: the panel keeps the real-time pace.
    ASSERT_TRUE(engine_->time().setTimeScale(0.1f));
    // Another 0.25 s of real time is only 0.025 s of game time: normal goes from 0.25 to 0.275,
    // while panel goes from 0.25 to 0.5.
    frames(15);
    EXPECT_NEAR(normal.currentState().normalizedTime, 0.275f, 1e-4f);
    EXPECT_NEAR(panel.currentState().normalizedTime, 0.5f, 1e-4f);

    log::Capture capture;
    // NaN is refused with a message in the log, and the earlier speed of 2 stays in force.
    fast.setSpeed(NAN);
    EXPECT_FLOAT_EQ(fast.speed(), 2.0f);
    EXPECT_TRUE(capture.contains("speed"));
}

TEST_F(AnimationControllerTest, TheWorldPauseHoldsTheWorldsControllersAndPlaysThePanels) {
    auto def = test::controllerFromJson(kEvents);
    std::vector<std::string> got;
    SceneObject& robot = scene().createObject("Robot");
    robot.addComponent<Receiver>(got);
    auto& world = robot.addComponent<AnimationController>(def);
    auto& worldUnscaled = robot.addComponent<AnimationController>(def);
    // Being on the unscaled clock does not exempt a controller from the world pause; that depends
    // on its object, as the panel below shows.
    worldUnscaled.setUpdateMode(AnimationUpdateMode::Unscaled);
    SceneObject& panelObject = scene().createObject("PausePanel");
    // Set on the object, while its controller stays in the default update mode. This flag alone
    // lets the panel play through the pause: 0.1 s before it and 0.5 s during it give 0.6.
    panelObject.setRunsWhilePaused(true);
    auto& panel = panelObject.addComponent<AnimationController>(def);  // game time mode
    for (auto* a : {&world, &worldUnscaled, &panel}) a->play("Punch", 0, 0.0f);
    frames(6);  // 0.1 s: before the hit at 0.2
    engine_->setWorldPaused(true);
    frames(30);  // 0.5 s of real time
    EXPECT_NEAR(world.currentState().normalizedTime, 0.1f, 1e-4f) << "held";
    EXPECT_NEAR(worldUnscaled.currentState().normalizedTime, 0.1f, 1e-4f)
        << "the world's interface clocks wait too";
    EXPECT_TRUE(got.empty()) << "no event of the world fires";
    EXPECT_NEAR(panel.currentState().normalizedTime, 0.6f, 1e-4f)
        << "the panel plays on real time while the game's clock stands still";
    engine_->setWorldPaused(false);
    // Seven frames take both held controllers from 0.1 to about 0.217, just past the Hit at 0.2.
    frames(7);
    EXPECT_NEAR(world.currentState().normalizedTime, 0.1f + 7 * kDt, 1e-4f)
        << "and goes on from there";
    // Two entries because both controllers sit on the robot and each sends its own Hit to the one
    // receiver.
    EXPECT_EQ(got, (std::vector<std::string>{"Hit:1.50", "Hit:1.50"}));
}

TEST_F(AnimationControllerTest, ControllerSpeedAlsoShortensCrossFades) {
    SceneObject& o = scene().createObject("Robot");
    auto& anim = o.addComponent<AnimationController>(test::controllerFromJson(kEvents));
    anim.setSpeed(2.0f);
    anim.crossFade("Punch", 0.2f, 0);  // 0.2 s of controller time, 0.1 s of game time
    // Five frames are 0.083 s of game time and 0.167 s at double speed, short of 0.2; the sixth
    // frame reaches 0.2 and ends the fade.
    frames(5);
    EXPECT_TRUE(anim.isInTransition(0));
    frames(1);
    EXPECT_FALSE(anim.isInTransition(0));
    EXPECT_TRUE(anim.currentState(0).is("Punch"));
}

TEST_F(AnimationControllerTest, AdvancesControllersInCreationOrder) {
    std::vector<std::string> got;
    // Builds a definition whose only event fires at time 0, so the first frame logs the given
    // letter and the log shows which controller advanced first.
    auto sayAtStart = [](const char* who) {
        std::string json = R"({"layers": [{"name": "L", "states": [{"name": "S", "length": 1,
            "events": [{"time": 0, "operation": "Say", "string": ")";
        json += who;
        json += R"("}]}]}]})";
        return test::controllerFromJson(json);
    };
    auto defA = sayAtStart("A");
    auto defB = sayAtStart("B");
    // The first controller is built on an inactive object, so it registers last.
    SceneObject& first = scene().createObject("First");
    first.setActive(false);
    first.addComponent<Receiver>(got);
    first.addComponent<AnimationController>(defA);
    SceneObject& second = scene().createObject("Second");
    second.addComponent<Receiver>(got);
    second.addComponent<AnimationController>(defB);
    first.setActive(true);
    frames(1);
    // Going by registration would give B before A; the expected order follows creation instead.
    EXPECT_EQ(got, (std::vector<std::string>{"Say:A", "Say:B"}));
    EXPECT_EQ(system_->controllerCount(), 2u);
    scene().destroy(first);
    // Frames run before the count is read, so that the destroyed object has gone and its
    // controller has left the system.
    frames(2);
    EXPECT_EQ(system_->controllerCount(), 1u);
}

// --- Keyframe tracks ---

const char* kPoses = R"({"layers": [
    {"name": "Base", "states": [
        {"name": "Rest", "length": 1, "loop": true},
        {"name": "Left", "length": 1, "loop": true, "tracks": [
            {"node": "Arm", "property": "position", "keys": [{"time": 0, "value": [-1, 0, 0]}]},
            {"node": "Arm/Hand", "property": "rotation", "keys": [{"time": 0, "value": [0, 0, 0]}]}]},
        {"name": "Right", "length": 1, "loop": true, "tracks": [
            {"node": "Arm", "property": "position", "keys": [{"time": 0, "value": [3, 0, 0]}]},
            {"node": "Arm/Hand", "property": "rotation", "keys": [{"time": 0, "value": [0, 90, 0]}]}]},
        {"name": "Swing", "length": 2, "tracks": [
            {"node": "Arm", "property": "position", "keys": [
                {"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 2, 0]}]},
            {"node": "", "property": "scale", "keys": [
                {"time": 0, "value": [1, 1, 1]}, {"time": 2, "value": [3, 1, 1]}]}]}]},
    {"name": "Overlay", "weight": 0.5, "states": [
        {"name": "Idle", "length": 1, "loop": true},
        {"name": "Lift", "length": 1, "loop": true, "tracks": [
            {"node": "Arm", "property": "position", "keys": [{"time": 0, "value": [0, 4, 0]}]}]}]}]})";

// Adds a Body with an Arm and a Hand below it, matching the node paths in kPoses. Paths start from
// the object that carries the controller, and an empty path means that object itself.
class AnimationPoseTest : public AnimationControllerTest {
  protected:
    void SetUp() override {
        AnimationControllerTest::SetUp();
        root_ = &scene().createObject("Body");
        arm_ = &scene().createObject("Arm", root_);
        hand_ = &scene().createObject("Hand", arm_);
        // Placed before the controller is added, so this is where the arm stands when its tracks
        // are bound. It becomes the rest position that the fade to "Rest" returns to.
        arm_->setLocalPosition({0, 0, 5});
        anim_ = &root_->addComponent<AnimationController>(test::controllerFromJson(kPoses));
    }
    SceneObject* root_ = nullptr;
    SceneObject* arm_ = nullptr;
    SceneObject* hand_ = nullptr;
    AnimationController* anim_ = nullptr;
};

void expectVec(const Vec3& got, const Vec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST_F(AnimationPoseTest, TracksInterpolateBetweenKeys) {
    anim_->play("Swing", 0, 0.0f);
    frames(30);  // 0.5 s
    // Key times are in seconds, unlike event times. At 0.5 s the position is halfway to its key at
    // 1 s, so y is 1; the scale is a quarter of the way to its key at 2 s, so x is 1 + 2 * 0.25 =
    // 1.5.
    expectVec(arm_->localPosition(), {0, 1, 0});
    expectVec(root_->localScale(), {1.5f, 1, 1});
    frames(60);  // 1.5 s: the position track has ended, scale goes on
    // Past its last key a track holds that key's value, while the scale has reached 1 + 2 * 0.75 =
    // 2.5.
    expectVec(arm_->localPosition(), {0, 2, 0});
    expectVec(root_->localScale(), {2.5f, 1, 1});
}

TEST_F(AnimationPoseTest, CrossFadeBlendsTheTwoStatesTracks) {
    anim_->play("Left", 0, 0.0f);
    frames(1);
    expectVec(arm_->localPosition(), {-1, 0, 0});
    anim_->crossFadeInFixedTime("Right", 1.0f, 0);
    frames(15);  // a quarter of the way
    EXPECT_NEAR(anim_->transitionProgress(0), 0.25f, 1e-4f);
    // A quarter of the way from x = -1 to x = 3 is -1 + 0.25 * 4 = 0. The hand turns by a quarter
    // of 90 degrees, which is 22.5.
    expectVec(arm_->localPosition(), {0, 0, 0});
    // Compares the angle between the rotations rather than their components, since a quaternion
    // and its negative are the same rotation.
    EXPECT_NEAR(Quat::angle(hand_->localRotation(), Quat::fromEuler(0, 22.5f, 0)), 0.0f, 0.05f);
    frames(45);
    expectVec(arm_->localPosition(), {3, 0, 0});
}

TEST_F(AnimationPoseTest, FadeToAStateWithoutTheTrackBlendsTowardsTheRestPose) {
    anim_->play("Left", 0, 0.0f);
    frames(1);
    anim_->crossFadeInFixedTime("Rest", 1.0f, 0);
    // Three quarters of Left's (-1, 0, 0) plus one quarter of the rest position (0, 0, 5) gives
    // (-0.75, 0, 1.25).
    frames(15);
    // The arm's rest position is where it stood when the tracks were bound: (0, 0, 5).
    expectVec(arm_->localPosition(), {-0.75f, 0, 1.25f});
    frames(45);
    expectVec(arm_->localPosition(), {0, 0, 5});
    // Once no state drives the arm, game code may place it.
    arm_->setLocalPosition({7, 7, 7});
    // Several frames pass so that a controller still writing the rest position would overwrite the
    // new place.
    frames(3);
    expectVec(arm_->localPosition(), {7, 7, 7});
}

TEST_F(AnimationPoseTest, LayerWeightBlendsOverTheLayersBelow) {
    anim_->play("Left", 0, 0.0f);
    // Both layers now drive the arm: Left below at (-1, 0, 0), Lift above at (0, 4, 0). At weight
    // 0.5 the result is the midpoint.
    anim_->play("Lift", 1, 0.0f);
    frames(1);
    expectVec(arm_->localPosition(), {-0.5f, 2, 0});  // the file's 0.5 weight
    anim_->setLayerWeight(1, 0.25f);
    frames(1);
    expectVec(arm_->localPosition(), {-0.75f, 1, 0});  // a quarter from (-1, 0, 0) to (0, 4, 0)
    anim_->setLayerWeight(1, 0.0f);
    frames(1);
    expectVec(arm_->localPosition(), {-1, 0, 0});
    anim_->setLayerWeight(1, 7.0f);  // clamped to 1
    EXPECT_FLOAT_EQ(anim_->layerWeight(1), 1.0f);
    frames(1);
    // At full weight the upper layer replaces the lower one instead of adding to it: x is 0, not
    // -1.
    expectVec(arm_->localPosition(), {0, 4, 0});
}

TEST_F(AnimationPoseTest, MissingNodesAreReportedOnce) {
    SceneObject& lone = scene().createObject("Lone");
    log::Capture capture;
    auto& a = lone.addComponent<AnimationController>(test::controllerFromJson(kPoses));
    a.play("Left", 0, 0.0f);
    // The missing node matters again in each frame, so five frames would show a message that
    // repeats.
    frames(5);
    const std::string& text = capture.text();
    auto first = text.find("no node 'Arm' below 'Lone'");
    ASSERT_NE(first, std::string::npos) << text;
    // The search resumes one character after the first match, so it finds only a second report.
    EXPECT_EQ(text.find("no node 'Arm' below 'Lone'", first + 1), std::string::npos);
}

// --- Definitions by name, reports ---

TEST_F(AnimationControllerTest, LoadsDefinitionsByNameAndSurvivesBadOnes) {
    folder_.write("door.json", R"({"parameters": [{"name": "Open", "type": "bool"}],
        "layers": [{"name": "Base", "states": [{"name": "Shut", "length": 1},
                                               {"name": "Opening", "length": 2}],
        "transitions": [{"from": "Shut", "to": "Opening",
                         "conditions": [{"parameter": "Open", "mode": "if"}]}]}]})");
    folder_.write("broken.json", R"({"layers": [{"name": "Base", "states": [{"name": "S"}]}]})");
    log::Capture capture;
    SceneObject& o = scene().createObject("Door");
    auto& door = o.addComponent<AnimationController>("door");
    auto& other = o.addComponent<AnimationController>("door");
    // The same address shows that loading a name twice yields one shared definition.
    EXPECT_EQ(&door.definition(), &other.definition());
    // Parameters belong to the controller, not to the shared definition: only door takes the
    // transition, and other stays in Shut.
    door.setBool("Open", true);
    frames(1);
    EXPECT_TRUE(door.currentState(0).is("Opening"));
    EXPECT_TRUE(other.currentState(0).is("Shut"));

    // The file's state has no length, so loading fails. The component is still created, but it has
    // no states: play returns false and the current state stays invalid, even after frames have
    // run.
    auto& broken = o.addComponent<AnimationController>("broken");
    EXPECT_TRUE(capture.contains("broken.json"));
    EXPECT_TRUE(capture.contains("'length' is missing"));
    EXPECT_FALSE(broken.play("S"));
    frames(2);
    EXPECT_FALSE(broken.currentState(0).valid());
}

TEST_F(AnimationControllerTest, ReportsStatesTimesAndParameters) {
    SceneObject& o = scene().createObject("Robot");
    auto& anim = o.addComponent<AnimationController>(test::controllerFromJson(kEvents));
    anim.setBool("Go", true);
    anim.play("Punch", 0, 0.25f);
    // No frame runs after this call, so the fade has only begun: Punch is still the current state
    // at 0.25 and Loop is reported as the next.
    anim.crossFade("Loop", 0.5f, 0);
    RecordingWriter w;
    anim.reportFields(w);
    // "test" is the name controllerFromJson uses by default. State fields are prefixed with the
    // layer's name and parameters with "param.".
    EXPECT_EQ(std::get<std::string>(w.fields.at("definition")), "test");
    EXPECT_EQ(std::get<std::string>(w.fields.at("Base.state")), "Punch");
    // Exact comparison works because 0.25 has the same value as a float and as a double.
    EXPECT_DOUBLE_EQ(std::get<double>(w.fields.at("Base.normalizedTime")), 0.25);
    EXPECT_EQ(std::get<std::string>(w.fields.at("Base.nextState")), "Loop");
    EXPECT_TRUE(std::get<bool>(w.fields.at("param.Go")));
}

}  // namespace
}  // namespace vl
