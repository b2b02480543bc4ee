// The state machine behind an animation controller: which state each layer plays and how far
// it is, the cross-fades between states, the parameter values, and which animation events a
// step of time crosses. It knows nothing of scene objects, so it can be driven and tested on
// its own; AnimationController wraps it in a component.
//
// Time. Each layer's current state advances by dt × the state's speed (× its speed
// parameter). Normalised time is seconds / length and keeps growing: past 1 a looping state
// is in its next loop (the integer part counts loops) and a non-looping one holds its last
// pose while the number goes on rising. A cross-fade advances both states and ends after its
// duration of controller time (dt here, not scaled by either state's speed).
//
// One step, per layer: advance the current state (and the target of a cross-fade), collect
// the events both crossed, finish a cross-fade that has run its duration, then, unless a
// cross-fade is still running, test the transitions: those from "any" first, then those
// from the current state, each list in file order; the first that passes starts.
//
// Events. An event at normalised time e fires when a step moves the state's time across e
// (below e before the step, at or past e after it), once per crossing: on every loop of a looping
// state, several times in a step long enough to cover several loops, never when the time does not
// move. The first step after a state starts includes its start time, so an event at 0 fires when
// the state starts from 0. Times before 0 (a negative start offset) carry no events.
// Layer weights only blend poses: every layer advances and fires its events whatever its
// weight. While a cross-fade runs, the events of both its states fire.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/animation/controller_definition.h"

namespace vl {

// A step that covers more loops of a state than this (a tiny state and a huge step) fires the
// events of the last loops only.
inline constexpr double kMaxLoopsPerStep = 256.0;

// Passed as a normalised time: keep the state's time if it already plays, else start at 0.
inline constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

// What a layer plays: a state and how far into it. Empty (valid() false) when the layer does
// not exist, has no states, or is not in a transition (for nextState).
struct StateInfo {
    const StateDef* state = nullptr;
    float normalizedTime = 0.0f;

    bool valid() const { return state != nullptr; }
    std::string_view name() const {
        return state ? std::string_view(state->name) : std::string_view();
    }
    bool is(std::string_view stateName) const { return state && state->name == stateName; }
    // Seconds of one pass through the state at speed 1.
    float length() const { return state ? state->length : 0.0f; }
    bool loop() const { return state && state->loop; }
};

class AnimationStateMachine {
  public:
    // One playing state of a layer.
    struct Instance {
        int state = -1;     // index in the layer's states
        double time = 0.0;  // seconds since the state's start (normalised × length)
        bool fresh = true;  // the next step still includes the start time
        // Normalised time before and after the last step.
        double stepFrom = 0.0;
        double stepTo = 0.0;
        bool stepIncludedStart = false;
    };
    struct LayerState {
        Instance current;
        Instance next;  // the target of a cross-fade
        bool inTransition = false;
        double elapsed = 0.0;   // seconds of the cross-fade so far
        double duration = 0.0;  // seconds the cross-fade lasts
        float weight = 1.0f;
    };

    AnimationStateMachine();
    explicit AnimationStateMachine(std::shared_ptr<const ControllerDefinition> definition);

    // Plays another definition (null: an empty one). Every layer goes to its default state at
    // time 0 and every parameter to its default. The definition must be finalised.
    void setDefinition(std::shared_ptr<const ControllerDefinition> definition);
    const ControllerDefinition& definition() const { return *definition_; }
    const std::shared_ptr<const ControllerDefinition>& sharedDefinition() const {
        return definition_;
    }
    // Layers back to their default states, parameters to their defaults.
    void reset();
    // Where the controller sits ("Robot/Model"), for log lines.
    void setOwner(std::string owner) { owner_ = std::move(owner); }
    // How log lines name this controller: "animation controller 'robot' on 'Robot/Model'".
    std::string label() const;

    // --- Playback ---
    // Each returns false, logs once per name and changes nothing when the state is unknown,
    // the layer does not exist or lacks it, or a time is NaN. layer -1 means the first layer
    // that has a state of that name.

    // Jumps to state at normalizedTime, ending any cross-fade on the layer. With kKeepTime a
    // state that already plays keeps its time (a cross-fade towards it completes at once)
    // and any other starts at 0.
    bool play(std::string_view state, int layer = -1, float normalizedTime = kKeepTime);
    // Cross-fades to state over normalizedDuration × the target's length (0: at once), the
    // target starting at normalizedTimeOffset (kKeepTime: 0). Also when the target is the
    // current state: a second copy of it starts from the offset and the fade runs from the
    // old copy to the new. A call towards the state the layer is already fading to changes
    // nothing. A fade that interrupts another starts from whichever of its two states weighs
    // more.
    bool crossFade(std::string_view state, float normalizedDuration, int layer = -1,
                   float normalizedTimeOffset = kKeepTime);
    // The same with the duration in seconds of controller time.
    bool crossFadeInFixedTime(std::string_view state, float seconds, int layer = -1,
                              float normalizedTimeOffset = kKeepTime);

    // --- Queries ---
    int layerCount() const { return static_cast<int>(layers_.size()); }
    // -1 when there is no layer of that name.
    int layerIndex(std::string_view name) const;
    // During a cross-fade the current state is the one faded from.
    StateInfo currentState(int layer = 0) const;
    StateInfo nextState(int layer = 0) const;
    bool isInTransition(int layer = 0) const;
    // 0..1 through the cross-fade; 0 when there is none.
    float transitionProgress(int layer = 0) const;
    // layer -1: any layer.
    bool hasState(int layer, std::string_view name) const;
    float layerWeight(int layer) const;
    // Clamped to 0..1; NaN is refused. Weights blend the layers' keyframe tracks over the
    // layers below (layer 0 over the nodes' rest values).
    void setLayerWeight(int layer, float weight);

    // --- Parameters ---
    // Unknown names and names of another type are logged once per name and ignored
    // (getters then give false or 0). Bool accessors also accept triggers.
    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name) const;
    void setFloat(std::string_view name, float value);
    // Moves the float towards value as a critically damped spring that takes about dampTime
    // seconds to arrive, by one step of deltaTime seconds (usually the frame time). Call it
    // every frame. dampTime <= 0 sets the value at once.
    void setFloat(std::string_view name, float value, float dampTime, float deltaTime);
    float getFloat(std::string_view name) const;
    void setInteger(std::string_view name, int value);
    int getInteger(std::string_view name) const;
    // A trigger stays set until a transition that tests it fires, or resetTrigger().
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    // Index in definition().parameters, or -1 (no log).
    int parameterIndex(std::string_view name) const { return definition_->findParameter(name); }

    // --- Time ---
    // Advances every layer by dt seconds of controller time and appends the events crossed,
    // in the order they happen within each layer, layer by layer. Does not allocate once
    // `fired` has grown to its working size.
    void step(float dt, std::vector<const AnimationEventDef*>& fired);

    const LayerState& layerState(int layer) const { return layers_[layer]; }
    // Where an instance is within its keyframes, in seconds: wrapped for looping states,
    // held between 0 and the length for the others.
    float clipTime(int layer, const Instance& instance) const;

  private:
    struct ParameterValue {
        bool b = false;
        float f = 0.0f;
        int i = 0;
        float velocity = 0.0f;  // of the damped float approach
    };

    // Layer and state index of a name, or false (logged).
    bool resolve(std::string_view state, int layer, const char* action, int& li, int& si) const;
    bool validLayer(int layer) const;
    // Index of a parameter of the wanted type, or -1 (logged).
    int parameterFor(std::string_view name, ParameterType type, bool triggerCounts) const;
    void startTransition(int li, int si, double offset, double seconds);
    void advance(int li, Instance& inst, double dt, std::vector<const AnimationEventDef*>& fired);
    void evaluateTransitions(int li);
    bool exitReached(const TransitionDef& t, const StateDef& state, const Instance& inst) const;
    bool conditionsHold(const TransitionDef& t) const;
    double stateSpeed(const StateDef& state) const;
    const StateDef& stateDef(int li, int si) const { return definition_->layers[li].states[si]; }
    // True the first time this (kind, name) comes up, so that a message is written once.
    bool firstTime(char kind, std::string_view name) const;
    void warn(char kind, std::string_view name, const std::string& message) const;

    std::shared_ptr<const ControllerDefinition> definition_;
    std::vector<LayerState> layers_;
    std::vector<ParameterValue> values_;
    std::string owner_;
    mutable std::vector<std::pair<char, std::string>> warned_;
};

}  // namespace vl
