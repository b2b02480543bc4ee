// The animation controller component: plays a controller definition on its scene object.
//
// Game code picks states (play, crossFade) and sets parameters; the animation system then
// advances every controller once per frame, after the updates: the states move on, the
// transitions of the definition are tested, the keyframe tracks pose the child nodes, and the
// animation events crossed call named operations on the components of this object
// (SceneObject::sendOperation). A disabled controller, or one on an inactive object, keeps
// its state and parameters but does not advance, pose or fire events.
//
// States, times and parameters behave as in AnimationStateMachine (state_machine.h); in
// particular normalised time keeps growing past 1, also for non-looping states.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/state_machine.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace vl {

// While the engine's world is paused only controllers on objects that run while paused
// advance, and they take the unscaled frame time whatever their mode.
enum class AnimationUpdateMode {
    Normal,    // scaled frame time: slows down and stops with the game
    Unscaled,  // unscaled frame time: interface panels that animate while the game is slowed
};

class AnimationController final : public Component {
    VL_COMPONENT(AnimationController)

  public:
    // Plays the definition of that name from the animation system's library, looked up the
    // first time it is needed. Without an animation system it plays nothing (logged).
    explicit AnimationController(std::string definitionName);
    // Plays a definition held directly (finalised; null plays nothing).
    explicit AnimationController(std::shared_ptr<const ControllerDefinition> definition);

    const ControllerDefinition& definition() const { return machine().definition(); }
    // Switches definition; layers and parameters go back to their defaults.
    void setDefinition(std::shared_ptr<const ControllerDefinition> definition);
    void setDefinition(std::string definitionName);

    // --- Playback (layer -1: the first layer that has the state) ---
    // Jumps to state at normalizedTime (kKeepTime: keep the time if it plays, else 0).
    bool play(std::string_view state, int layer = -1, float normalizedTime = kKeepTime) {
        return machine().play(state, layer, normalizedTime);
    }
    // Cross-fades over normalizedDuration × the target state's length; the target starts at
    // normalizedTimeOffset (kKeepTime: 0), also when it is already the current state.
    bool crossFade(std::string_view state, float normalizedDuration, int layer = -1,
                   float normalizedTimeOffset = kKeepTime) {
        return machine().crossFade(state, normalizedDuration, layer, normalizedTimeOffset);
    }
    // Cross-fades over seconds of controller time.
    bool crossFadeInFixedTime(std::string_view state, float seconds, int layer = -1,
                              float normalizedTimeOffset = kKeepTime) {
        return machine().crossFadeInFixedTime(state, seconds, layer, normalizedTimeOffset);
    }

    // --- Queries ---
    StateInfo currentState(int layer = 0) const { return machine().currentState(layer); }
    StateInfo nextState(int layer = 0) const { return machine().nextState(layer); }
    bool isInTransition(int layer = 0) const { return machine().isInTransition(layer); }
    float transitionProgress(int layer = 0) const { return machine().transitionProgress(layer); }
    bool hasState(int layer, std::string_view name) const {
        return machine().hasState(layer, name);
    }
    int layerCount() const { return machine().layerCount(); }
    int layerIndex(std::string_view name) const { return machine().layerIndex(name); }
    float layerWeight(int layer) const { return machine().layerWeight(layer); }
    void setLayerWeight(int layer, float weight) { machine().setLayerWeight(layer, weight); }

    // --- Parameters (unknown names are logged once per name and ignored) ---
    void setBool(std::string_view name, bool value) { machine().setBool(name, value); }
    bool getBool(std::string_view name) const { return machine().getBool(name); }
    void setFloat(std::string_view name, float value) { machine().setFloat(name, value); }
    // Damped approach: call each frame with the frame time; dampTime in seconds.
    void setFloat(std::string_view name, float value, float dampTime, float deltaTime) {
        machine().setFloat(name, value, dampTime, deltaTime);
    }
    float getFloat(std::string_view name) const { return machine().getFloat(name); }
    void setInteger(std::string_view name, int value) { machine().setInteger(name, value); }
    int getInteger(std::string_view name) const { return machine().getInteger(name); }
    void setTrigger(std::string_view name) { machine().setTrigger(name); }
    void resetTrigger(std::string_view name) { machine().resetTrigger(name); }

    // --- Playback speed and clock ---
    // Multiplies all of this controller's time: states, cross-fades. 0 freezes it in its pose
    // (events included); negative plays backwards. Non-finite values are refused.
    float speed() const { return speed_; }
    void setSpeed(float speed);
    AnimationUpdateMode updateMode() const { return updateMode_; }
    void setUpdateMode(AnimationUpdateMode mode) { updateMode_ = mode; }

    // Finds the nodes of the keyframe tracks again on the next pose (their rest values are
    // read again too), after the child objects were replaced.
    void rebindNodes() { bound_ = false; }

    const AnimationStateMachine& stateMachine() const { return machine(); }

    void onCreate() override;
    void reportFields(FieldWriter& out) const override;

    // Driven by AnimationSystem once per frame with the scaled frame time.
    void advance(float scaledDeltaTime);
    // Order of construction, the order in which the system advances controllers.
    std::uint64_t creationIndex() const { return creationIndex_; }

  private:
    struct Channel {
        Ref<SceneObject> node;
        bool missing = false;
        bool driven = false;  // written by the last pose
        Vec3 rest, a, b, acc;
        Quat restQ, aQ, bQ, accQ;
        std::uint64_t aStamp = 0, bStamp = 0, doneStamp = 0, accStamp = 0;
    };

    // The state machine, with the named definition looked up on first use.
    AnimationStateMachine& machine() const;
    void bindNodes();
    void applyPose();
    void blendChannel(Channel& ch, TrackProperty property, std::uint64_t layerStamp,
                      std::uint64_t frameStamp, bool fading, float fade, float weight);

    std::string definitionName_;
    mutable bool resolved_ = false;
    mutable AnimationStateMachine machine_;
    float speed_ = 1.0f;
    AnimationUpdateMode updateMode_ = AnimationUpdateMode::Normal;
    std::uint64_t creationIndex_ = 0;
    bool registered_ = false;

    std::vector<const AnimationEventDef*> fired_;
    std::vector<std::string> silentEvents_;  // operations already reported as unreceived
    std::vector<Channel> channels_;
    bool bound_ = false;
    std::uint64_t stamp_ = 0;
};

}  // namespace vl
