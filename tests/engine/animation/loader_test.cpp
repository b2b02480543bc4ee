// Reading controller definitions: the example file, every kind of malformed file, and the
// library's cache and refusals.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

#include "engine/animation/animation_library.h"
#include "engine/animation/controller_loader.h"
#include "engine/base/log.h"
#include "tests/engine/animation/animation_test_util.h"

namespace vl {
namespace {

// Puts each error on its own line, so a failed assertion prints the whole list and one search over
// the text finds a message wherever it sits. No errors give an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// States, parameters and track targets are written as names in the file and arrive as indices, so
// the expectations compare the stored index with what findState or findParameter returns.
TEST(AnimationLoader, ExampleFileLoadsAndResolvesNames) {
    ControllerLoadResult r =
        loadControllerFile(std::filesystem::path(VL_ANIMATION_ASSETS) / "example.json");
    // Ends the test on failure, because the lines below index into layers and states that a failed
    // load does not have.
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    const ControllerDefinition& d = *r.definition;
    EXPECT_EQ(d.name, "example");
    ASSERT_EQ(d.parameters.size(), 4u);
    EXPECT_EQ(d.parameters[3].type, ParameterType::Trigger);
    ASSERT_EQ(d.layers.size(), 2u);
    EXPECT_FLOAT_EQ(d.layers[1].weight, 0.5f);

    const LayerDef& base = d.layers[0];
    EXPECT_EQ(base.states[base.defaultStateIndex].name, "Idle");
    const StateDef& walk = base.states[base.findState("Walk")];
    EXPECT_EQ(walk.speedParameterIndex, d.findParameter("Speed"));
    ASSERT_EQ(walk.events.size(), 2u);
    EXPECT_EQ(std::get<int>(walk.events[1].arg), 1);
    const StateDef& punch = base.states[base.findState("Punch")];
    EXPECT_EQ(std::get<std::string>(punch.events[1].arg), "right");
    // An event with no argument in the file carries std::monostate, which keeps "no argument"
    // apart from an int 0 or an empty string.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(punch.events[0].arg));

    EXPECT_EQ(base.transitions[0].fromIndex, -1);  // "any"
    EXPECT_EQ(base.transitions[0].toIndex, base.findState("Hurt"));
    // Arm position (Base) and Head rotation (Head layer).
    ASSERT_EQ(d.channels.size(), 2u);
    // A track's channel is an index into the controller-wide d.channels, not into a list per
    // layer: the first track of layer 1 therefore gets 1, after channel 0 of the base layer.
    EXPECT_EQ(punch.tracks[0].channel, 0);
    EXPECT_EQ(d.layers[1].states[0].tracks[0].channel, 1);
}

// The events are written as 0.9 then 0.1 and the keys as 1 then 0, so the test fails if the loader
// keeps the file's order.
TEST(AnimationLoader, SortsEventsAndKeysByTime) {
    auto d = test::controllerFromJson(R"({"layers": [{"name": "L", "states": [
        {"name": "S", "length": 1,
         "events": [{"time": 0.9, "operation": "B"}, {"time": 0.1, "operation": "A"}],
         "tracks": [{"node": "", "property": "scale",
                     "keys": [{"time": 1, "value": [2, 2, 2]}, {"time": 0, "value": [1, 1, 1]}]}]}
    ]}]})");
    const StateDef& s = d->layers[0].states[0];
    EXPECT_EQ(s.events[0].operation, "A");
    // Halfway between the keys at 0 (value 1) and 1 (value 2): 1 + 0.5 × (2 - 1) = 1.5. Outside
    // the keys the track holds the nearest one, so -1 gives 1 and 7 gives 2, with no
    // extrapolation.
    EXPECT_FLOAT_EQ(sampleTrack(s.tracks[0], 0.5f).x, 1.5f);
    EXPECT_FLOAT_EQ(sampleTrack(s.tracks[0], -1.0f).x, 1.0f);
    EXPECT_FLOAT_EQ(sampleTrack(s.tracks[0], 7.0f).x, 2.0f);
}

struct MalformedCase {
    // Printed on failure and turned into the gtest name below, so two cases must still differ
    // after spaces and punctuation have become underscores.
    const char* name;
    const char* text;
    const char* expected;  // part of the message
};

// Wraps one state (or one transition) into an otherwise valid controller.
#define ONE_STATE(state) R"({"layers": [{"name": "L", "states": [)" state R"(]}]})"
#define WITH_TRANSITION(tr)                                                             \
    R"({"parameters": [{"name": "B", "type": "bool"}, {"name": "I", "type": "int"}], )" \
    R"("layers": [{"name": "L", "states": [{"name": "A", "length": 1}, )"               \
    R"({"name": "C", "length": 1}], "transitions": [)" tr R"(]}]})"

// A row breaks one rule and keeps the rest valid, so the expected message comes from that rule.
// Some sit just past a limit: -101 is one beyond the speed range. 1e300 is valid JSON but more
// than a float can hold, and an event time of 1.5 is out of range because event times are
// fractions of the length.
const MalformedCase kMalformed[] = {
    {"not json", R"({"layers": [)", "is not valid JSON"},
    {"top level is a list", R"([1, 2])", "must hold one object"},
    {"no layers", R"({"parameters": []})", "'layers' is missing"},
    {"empty layer list", R"({"layers": []})", "at least one layer"},
    {"misspelt key", ONE_STATE(R"({"name": "S", "lenght": 1})"), "unknown key 'lenght'"},
    {"negative length", ONE_STATE(R"({"name": "S", "length": -1})"),
     "layers[0].states[0]: the length must be a number of seconds of at least 0.001, got -1"},
    // A tiny length or a huge speed loops the state so often per frame that events never end.
    {"tiny length", ONE_STATE(R"({"name": "S", "length": 1e-17})"),
     "the length must be a number of seconds of at least 0.001, got 1e-17"},
    {"huge speed", ONE_STATE(R"({"name": "S", "length": 1, "speed": 1e30})"),
     "the speed must be a number from -100 to 100, got 1e+30"},
    {"huge reverse speed", ONE_STATE(R"({"name": "S", "length": 1, "speed": -101})"),
     "the speed must be a number from -100 to 100, got -101"},
    {"length as text", ONE_STATE(R"({"name": "S", "length": "long"})"),
     "layers[0].states[0].length: must be a number"},
    {"huge length", ONE_STATE(R"({"name": "S", "length": 1e300})"), "is too large"},
    {"event past the end", ONE_STATE(R"({"name": "S", "length": 1,
        "events": [{"time": 1.5, "operation": "X"}]})"),
     "between 0 and 1, got 1.5"},
    {"event with two arguments", ONE_STATE(R"({"name": "S", "length": 1,
        "events": [{"time": 0.5, "operation": "X", "int": 1, "string": "a"}]})"),
     "at most one of"},
    {"event without operation", ONE_STATE(R"({"name": "S", "length": 1,
        "events": [{"time": 0.5}]})"),
     "'operation' is missing"},
    {"unknown parameter type",
     R"({"parameters": [{"name": "P", "type": "double"}], "layers": [{"name": "L", "states": []}]})",
     "must be bool, float, int or trigger"},
    {"fractional int default",
     R"({"parameters": [{"name": "P", "type": "int", "default": 1.5}],
         "layers": [{"name": "L", "states": []}]})",
     "must be a whole number"},
    {"duplicate parameter",
     R"({"parameters": [{"name": "P", "type": "int"}, {"name": "P", "type": "bool"}],
         "layers": [{"name": "L", "states": []}]})",
     "a second parameter named 'P'"},
    {"duplicate state", ONE_STATE(R"({"name": "S", "length": 1}, {"name": "S", "length": 2})"),
     "a second state named 'S'"},
    {"state called any", ONE_STATE(R"({"name": "any", "length": 1})"), "reserved"},
    {"unknown default state",
     R"({"layers": [{"name": "L", "defaultState": "Nope", "states": [{"name": "S", "length": 1}]}]})",
     "the default state 'Nope'"},
    {"layer weight above 1", R"({"layers": [{"name": "L", "weight": 2, "states": []}]})",
     "between 0 and 1, got 2"},
    {"speed parameter not a float",
     R"({"parameters": [{"name": "B", "type": "bool"}],
         "layers": [{"name": "L", "states": [{"name": "S", "length": 1, "speedParameter": "B"}]}]})",
     "must be a float, it is a bool"},
    {"track value not a vector", ONE_STATE(R"({"name": "S", "length": 1, "tracks": [
        {"node": "N", "property": "position", "keys": [{"time": 0, "value": [1, 2]}]}]})"),
     "three numbers"},
    {"track property unknown", ONE_STATE(R"({"name": "S", "length": 1, "tracks": [
        {"node": "N", "property": "colour", "keys": [{"time": 0, "value": [1, 2, 3]}]}]})"),
     "must be position, rotation or scale"},
    {"track without keys", ONE_STATE(R"({"name": "S", "length": 1, "tracks": [
        {"node": "N", "property": "scale", "keys": []}]})"),
     "at least one key"},
    {"transition to unknown state",
     WITH_TRANSITION(R"({"from": "A", "to": "Jmup", "hasExitTime": true})"),
     "no state 'Jmup' in layer 'L'"},
    {"transition from unknown state",
     WITH_TRANSITION(R"({"from": "X", "to": "C", "hasExitTime": true})"), "no state 'X'"},
    {"transition that always fires", WITH_TRANSITION(R"({"from": "A", "to": "C"})"),
     "needs an exit time"},
    {"mode that does not fit the type", WITH_TRANSITION(R"({"from": "A", "to": "C",
        "conditions": [{"parameter": "B", "mode": "greater", "threshold": 1}]})"),
     "'greater' does not apply to the bool parameter 'B'"},
    {"equals on a bool", WITH_TRANSITION(R"({"from": "A", "to": "C",
        "conditions": [{"parameter": "B", "mode": "equals", "threshold": 1}]})"),
     "'equals' does not apply"},
    {"condition on unknown parameter", WITH_TRANSITION(R"({"from": "A", "to": "C",
        "conditions": [{"parameter": "Q", "mode": "if"}]})"),
     "no parameter 'Q'"},
    {"comparison without threshold", WITH_TRANSITION(R"({"from": "A", "to": "C",
        "conditions": [{"parameter": "I", "mode": "less"}]})"),
     "'threshold' is missing"},
    {"unknown mode", WITH_TRANSITION(R"({"from": "A", "to": "C",
        "conditions": [{"parameter": "I", "mode": "above", "threshold": 1}]})"),
     "must be if, ifNot, greater, less, equals or notEqual"},
    {"negative duration",
     WITH_TRANSITION(R"({"from": "A", "to": "C", "hasExitTime": true, "duration": -0.5})"),
     "the duration must be a non-negative number"},
    {"toSelf on a plain transition",
     WITH_TRANSITION(R"({"from": "A", "to": "C", "hasExitTime": true, "toSelf": true})"),
     "only applies to transitions from \"any\""},
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// the struct. Without it a failure would show the struct as raw bytes.
void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class AnimationLoaderMalformed : public ::testing::TestWithParam<MalformedCase> {};

// Fixes the contract for a failed parse: errors that name the file, and a definition that is
// non-null, keeps the given name and has neither layers nor parameters, so callers can use it
// without a null check.
TEST_P(AnimationLoaderMalformed, ReportsFileAndProblemAndGivesAnEmptyController) {
    const MalformedCase& c = GetParam();
    ControllerLoadResult r = parseControllerDefinition(std::string_view(c.text), "broken",
                                                       "assets/animation/broken.json");
    ASSERT_FALSE(r.ok()) << c.name;
    ASSERT_NE(r.definition, nullptr);
    EXPECT_EQ(r.definition->name, "broken");
    EXPECT_TRUE(r.definition->layers.empty());
    // Matters for the transition cases, whose two parameters are valid: a partly read controller
    // must not get through.
    EXPECT_TRUE(r.definition->parameters.empty());
    std::string all = joined(r.errors);
    EXPECT_NE(all.find("broken.json"), std::string::npos) << all;
    EXPECT_NE(all.find(c.expected), std::string::npos) << "expected '" << c.expected << "' in:\n"
                                                       << all;
}

INSTANTIATE_TEST_SUITE_P(Cases, AnimationLoaderMalformed, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) {
                             // gtest accepts letters, digits and underscores in a parameter name:
                             // "no layers" becomes "no_layers".
                             std::string n = info.param.name;
                             // std::isalnum is undefined for negative values other than EOF, and
                             // char may be signed, hence the cast to unsigned char.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// The state has three separate mistakes: a length that is text, a loop that is a number and an
// unknown key. Parsing goes on after each, so the count is 3 and not 1.
TEST(AnimationLoader, ReportsEveryProblemOfAFileAtOnce) {
    ControllerLoadResult r = parseControllerDefinition(
        std::string_view(ONE_STATE(R"({"name": "S", "length": "x", "loop": 3, "colour": 1})")),
        "multi", "multi.json");
    EXPECT_EQ(r.errors.size(), 3u) << joined(r.errors);
}

// --- Library ---

TEST(AnimationLibrary, CachesDefinitionsByName) {
    AnimationLibrary lib(VL_ANIMATION_ASSETS);
    auto first = lib.get("example");
    EXPECT_FALSE(first->layers.empty());
    // Compares the pointers, not the contents: a second load of the file would give an equal
    // controller at another address.
    EXPECT_EQ(lib.get("example"), first);
    EXPECT_TRUE(lib.errors("example").empty());
}

// The empty controller of a failed load is remembered too, so code that asks for it again and
// again does not fill the log.
TEST(AnimationLibrary, MissingAndMalformedFilesAreLoggedOnceAndGiveEmptyControllers) {
    test::TempFolder folder;
    folder.write("bad.json", R"({"layers": [{"name": "L", "states": [{"name": "S"}]}]})");
    AnimationLibrary lib(folder.path());
    log::Capture capture;

    auto bad = lib.get("bad");
    EXPECT_TRUE(bad->layers.empty());
    EXPECT_TRUE(capture.contains("bad.json"));
    EXPECT_TRUE(capture.contains("layers[0].states[0]: 'length' is missing"));

    auto missing = lib.get("nothere");
    EXPECT_TRUE(missing->layers.empty());
    EXPECT_TRUE(capture.contains("nothere.json: no such controller file"));

    // Drops the first round's messages, so the empty text expected below shows that the second
    // round logged nothing.
    capture.clear();
    lib.get("bad");
    lib.get("nothere");
    EXPECT_EQ(capture.text(), "");
}

// The list holds an empty name and names with a separator or a parent step, which would point
// outside the library's folder or below it. They are turned down with an empty controller and a
// log message.
TEST(AnimationLibrary, RefusesNamesThatAreNotPlainFileNames) {
    test::TempFolder folder;
    AnimationLibrary lib(folder.path());
    for (const char* name : {"", "../example", "sub/file", "a\\b", ".."}) {
        log::Capture capture;
        EXPECT_TRUE(lib.get(name)->layers.empty()) << name;
        EXPECT_TRUE(capture.contains("is not a controller name")) << name;
    }
}

TEST(AnimationLibrary, ClearReadsChangedFilesAgain) {
    test::TempFolder folder;
    folder.write("c.json",
                 R"({"layers": [{"name": "L", "states": [{"name": "A", "length": 1}]}]})");
    AnimationLibrary lib(folder.path());
    EXPECT_EQ(lib.get("c")->layers[0].states[0].name, "A");
    folder.write("c.json",
                 R"({"layers": [{"name": "L", "states": [{"name": "B", "length": 1}]}]})");
    EXPECT_EQ(lib.get("c")->layers[0].states[0].name, "A");
    // Forgets the cached controller, so the next get opens the file again and finds B.
    lib.clear();
    EXPECT_EQ(lib.get("c")->layers[0].states[0].name, "B");
}

// Definitions built in code have their names resolved and their values checked as files do. The
// default state is given as the name "B" and comes back from add as index 1.
TEST(AnimationLibrary, AddedDefinitionsAreFinalisedOrReplacedByEmptyOnes) {
    AnimationLibrary lib;
    ControllerDefinition good;
    good.name = "code";
    good.layers.resize(1);
    good.layers[0].name = "L";
    good.layers[0].states.resize(2);
    good.layers[0].states[0].name = "A";
    good.layers[0].states[1].name = "B";
    good.layers[0].defaultState = "B";
    EXPECT_EQ(lib.add(good)->layers[0].defaultStateIndex, 1);
    // add files the controller under its own name, so get finds it although this library was made
    // without a folder.
    EXPECT_EQ(lib.get("code")->layers.size(), 1u);

    ControllerDefinition bad = good;
    // 0 lies under the minimum length of 0.001 s, the same limit that files have.
    bad.layers[0].states[0].length = 0.0f;
    log::Capture capture;
    EXPECT_TRUE(lib.add(bad)->layers.empty());
    EXPECT_TRUE(capture.contains("controller 'code': layers[0].states[0]: the length must be"));
}

}  // namespace
}  // namespace vl
