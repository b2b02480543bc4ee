// Animation controller definitions: the data an animation controller plays.
//
// A definition holds named parameters (bool, float, int, trigger), and layers of states with
// the transitions between them. A state has a length in seconds, a playback speed, animation
// events at normalised times (0 = start, 1 = end) that call named operations of the game's
// components, and keyframe tracks that move, turn or scale named child nodes of the object the
// controller sits on.
//
// Definitions come from JSON files (controller_loader.h) or are built in code; either way
// finalize() checks them and resolves every name to an index before a controller uses them.
// A finalised definition is immutable and shared between every controller that plays it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl {

enum class ParameterType { Bool, Float, Int, Trigger };

struct ParameterDef {
    std::string name;
    ParameterType type = ParameterType::Float;
    bool defaultBool = false;  // bool and trigger
    float defaultFloat = 0.0f;
    int defaultInt = 0;
};

// An animation event: at normalised time `time` of its state, every component of the
// controller's object that has the operation `operation` is called with `arg`.
struct AnimationEventDef {
    float time = 0.0f;  // 0..1
    std::string operation;
    OperationArg arg;
};

enum class TrackProperty { Position, Rotation, Scale };

struct Keyframe {
    float time = 0.0f;  // seconds from the start of the state
    Vec3 value;         // metres, Euler degrees or scale factors, by property
};

// Drives one local property of one node. The node is a path of child names below the
// controller's object ("Arm/Hand"); an empty path is the object itself. Values between keys
// are interpolated linearly (rotations on their Euler angles, so a key may turn past 180°).
struct TrackDef {
    std::string node;
    TrackProperty property = TrackProperty::Position;
    std::vector<Keyframe> keys;  // sorted by time by finalize()
    int channel = -1;            // set by finalize(): index into ControllerDefinition::channels
};

// Bounds finalize() holds every state to. A state shorter than a millisecond, or played faster
// than this, would loop thousands of times in one frame: nothing the game animates does that,
// so such a file is damaged.
inline constexpr float kMinStateLength = 0.001f;  // seconds
inline constexpr float kMaxStateSpeed = 100.0f;   // times normal speed, either way

struct StateDef {
    std::string name;
    float length = 1.0f;  // seconds, kMinStateLength or more
    bool loop = false;
    float speed = 1.0f;  // -kMaxStateSpeed .. kMaxStateSpeed
    // Optional float parameter the speed is multiplied by.
    std::string speedParameter;
    std::vector<AnimationEventDef> events;  // sorted by time by finalize()
    std::vector<TrackDef> tracks;
    int speedParameterIndex = -1;  // set by finalize()
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct ConditionDef {
    std::string parameter;
    ConditionMode mode = ConditionMode::If;
    double threshold = 0.0;   // greater, less, equals, notEqual
    int parameterIndex = -1;  // set by finalize()
};

constexpr std::string_view kAnyStateName = "any";

// A transition fires when all its conditions hold and, with hasExitTime, when the source
// state's normalised time reaches exitTime (each loop of a looping state). Triggers it tests
// are consumed when it fires.
struct TransitionDef {
    std::string from;  // a state of the same layer, or "any"
    std::string to;
    std::vector<ConditionDef> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;  // normalised time of the source state
    // Fraction of the target state's length, or seconds when fixedDuration is set.
    float duration = 0.0f;
    bool fixedDuration = false;
    float offset = 0.0f;  // normalised start time in the target
    // Only for "any": may restart the state that is already playing.
    bool toSelf = false;
    int fromIndex = -1;  // set by finalize(); -1 for "any"
    int toIndex = -1;
};

struct LayerDef {
    std::string name;
    float weight = 1.0f;       // 0..1
    std::string defaultState;  // empty: the first state
    std::vector<StateDef> states;
    std::vector<TransitionDef> transitions;
    int defaultStateIndex = 0;  // set by finalize()
    int findState(std::string_view name) const;
};

// A (node, property) pair some track drives; controllers bind one scene node per channel.
struct ChannelDef {
    std::string node;
    TrackProperty property = TrackProperty::Position;
};

struct ControllerDefinition {
    std::string name;
    std::vector<ParameterDef> parameters;
    std::vector<LayerDef> layers;
    std::vector<ChannelDef> channels;  // filled by finalize()

    int findParameter(std::string_view name) const;
    int findLayer(std::string_view name) const;

    // Checks the definition and resolves names to indices. Returns one message per problem
    // ("layers[0].transitions[2]: no state 'Jmup' in layer 'Base'"); empty when it is usable.
    std::vector<std::string> finalize();
};

// Value of a track at `seconds` into its state: the first key's value before it, the last
// key's after it, linear between.
Vec3 sampleTrack(const TrackDef& track, float seconds);

std::string_view toString(ParameterType type);
std::string_view toString(TrackProperty property);
std::string_view toString(ConditionMode mode);

}  // namespace vl
