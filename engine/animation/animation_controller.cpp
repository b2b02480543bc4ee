/*
 * Plays a controller definition on a scene object: each advance steps the state machine, blends
 * the sampled tracks of its layers into node transforms, then sends the animation events that came
 * due. The definition is loaded by name on first use or handed over ready. Replacing it drops the
 * node bindings and the event buffer, which are rebuilt when next needed. Layers blend in index
 * order through one accumulator per channel, and rising stamps tell whether a stored value belongs
 * to the current frame or layer, so the accumulators need no clearing.
 */
#include "engine/animation/animation_controller.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/animation/animation_system.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"

namespace vl {

namespace {

// Atomic, so controllers created on different threads still get distinct indices.
std::atomic<std::uint64_t> nextCreationIndex{1};

}  // namespace

AnimationController::AnimationController(std::string definitionName)
    : definitionName_(std::move(definitionName)), creationIndex_(nextCreationIndex++) {}

AnimationController::AnimationController(std::shared_ptr<const ControllerDefinition> definition)
    : resolved_(true), machine_(std::move(definition)), creationIndex_(nextCreationIndex++) {}

AnimationStateMachine& AnimationController::machine() const {
    if (!resolved_) {
        // Set before the lookup, so a failed load is reported once and not tried again on every
        // call.
        resolved_ = true;
        if (AnimationSystem* system = engine().system<AnimationSystem>())
            machine_.setDefinition(system->library().get(definitionName_));
        else
            log::error("animation controller '" + definitionName_ + "' on '" + object().path() +
                       "' found no animation system to load it from; it plays nothing");
        machine_.setOwner(object().path());
    }
    return machine_;
}

void AnimationController::setDefinition(std::shared_ptr<const ControllerDefinition> definition) {
    definitionName_.clear();
    resolved_ = true;
    machine_.setDefinition(std::move(definition));
    bound_ = false;
    // Swapping with an empty vector also gives up the capacity; advance takes a capacity of zero
    // as the sign to size the buffer for the new definition.
    std::vector<const AnimationEventDef*>().swap(fired_);
}

void AnimationController::setDefinition(std::string definitionName) {
    definitionName_ = std::move(definitionName);
    // The load waits for the next machine() call; until then the state machine holds no
    // definition.
    resolved_ = false;
    bound_ = false;
    machine_.setDefinition(nullptr);
    std::vector<const AnimationEventDef*>().swap(fired_);
}

void AnimationController::setSpeed(float speed) {
    // A NaN or infinity would be multiplied into every later step. Zero and negative speeds are
    // accepted.
    if (!std::isfinite(speed)) {
        log::warning(machine().label() +
                     ": a playback speed that is not a finite number was refused");
        return;
    }
    speed_ = speed;
}

void AnimationController::onCreate() {
    // machine() names the owner only when it loads by name, so a controller built with a ready
    // definition gets its owner here.
    machine_.setOwner(object().path());
    machine();
    if (registered_) return;
    if (AnimationSystem* system = engine().system<AnimationSystem>()) {
        system->add(*this);
        registered_ = true;
    } else {
        log::warning(machine_.label() + ": the engine has no animation system; it will not play");
    }
}

void AnimationController::advance(float scaledDeltaTime) {
    if (!isActiveAndEnabled()) return;
    const Time& time = engine().time();
    // The world pause stops the world's controllers; those that run through it (the pause
    // panel's) play on unscaled time, as the scaled clock stands still.
    if (!scene().runsThisFrame(*this)) return;
    AnimationStateMachine& m = machine();
    const float dt = updateMode_ == AnimationUpdateMode::Unscaled || time.worldPaused()
                         ? time.unscaledDeltaTime()
                         : scaledDeltaTime;
    // The events point into the definition; an event handler may switch definitions.
    std::shared_ptr<const ControllerDefinition> keep = m.sharedDefinition();
    // Each layer adds twice the event count of its busiest state: two layers whose busiest states
    // have 3 and 1 events give 4 + 6 + 2 = 12 places.
    if (fired_.capacity() == 0) {
        // Room for each layer fading between its two busiest states, before the first frame
        // that needs it.
        std::size_t room = 4;
        for (const LayerDef& layer : keep->layers) {
            std::size_t most = 0;
            for (const StateDef& s : layer.states) most = std::max(most, s.events.size());
            room += 2 * most;
        }
        fired_.reserve(room);
    }
    fired_.clear();
    m.step(dt * speed_, fired_);
    // The pose is written before any event goes out, so handlers find the nodes as this frame
    // leaves them.
    applyPose();
    // The size is read again on each pass because a handler that replaces the definition empties
    // fired_, which ends the loop; iterators would be left dangling.
    for (std::size_t i = 0; i < fired_.size(); ++i) {
        // An earlier event may have switched this controller off or made its object inactive.
        if (!isActiveAndEnabled()) break;
        const AnimationEventDef& e = *fired_[i];
        if (object().sendOperation(e.operation, e.arg) > 0) continue;
        // Each unanswered operation name is warned about once per controller; the list is kept
        // even when the definition changes.
        bool known = false;
        for (const std::string& s : silentEvents_) known = known || s == e.operation;
        if (known) continue;
        silentEvents_.push_back(e.operation);
        log::warning(m.label() + ": animation event '" + e.operation +
                     "' reached no component (none on the object has that operation)");
    }
}

// --- Pose ---

void AnimationController::bindNodes() {
    const ControllerDefinition& def = machine_.definition();
    // channels_ runs parallel to def.channels, so a track's channel number indexes both.
    channels_.assign(def.channels.size(), Channel{});
    for (std::size_t c = 0; c < def.channels.size(); ++c) {
        const ChannelDef& cd = def.channels[c];
        Channel& ch = channels_[c];
        SceneObject* node = cd.node.empty() ? &object() : object().findChild(cd.node);
        if (!node) {
            // A missing channel keeps its place so that the numbering holds; blendChannel skips
            // it, so it never becomes driven.
            ch.missing = true;
            log::warning(machine_.label() + ": no node '" + cd.node + "' below '" +
                         object().path() + "'; its " + std::string(toString(cd.property)) +
                         " tracks do nothing");
            continue;
        }
        ch.node = node;
        // The rest pose is what the node holds at binding, which is why applyPose binds before it
        // writes anything. It is the base of the lowest layer and the value a channel returns to.
        ch.rest = cd.property == TrackProperty::Scale ? node->localScale() : node->localPosition();
        ch.restQ = node->localRotation();
    }
    bound_ = true;
}

void AnimationController::blendChannel(Channel& ch, TrackProperty property,
                                       std::uint64_t layerStamp, std::uint64_t frameStamp,
                                       bool fading, float fade, float weight) {
    // A channel with tracks in both fading states comes up twice per layer, and only the first
    // call may count. At weight 0.5, going from 0 towards 8 gives 4; a second pass would give 6.
    if (ch.missing || ch.doneStamp == layerStamp) return;
    ch.doneStamp = layerStamp;
    // The first layer to reach the channel this frame starts from the rest pose; higher layers
    // build on what it left.
    if (ch.accStamp != frameStamp) {
        ch.acc = ch.rest;
        ch.accQ = ch.restQ;
        ch.accStamp = frameStamp;
    }
    // A state without a track for this channel contributes what the layers below give.
    if (property == TrackProperty::Rotation) {
        Quat v = ch.aStamp == layerStamp ? ch.aQ : ch.accQ;
        if (fading) v = Quat::slerp(v, ch.bStamp == layerStamp ? ch.bQ : ch.accQ, fade);
        ch.accQ = weight >= 1.0f ? v : Quat::slerp(ch.accQ, v, weight);
    } else {
        // For example, with acc 0, a track value of 2 in the state being left, no track in the
        // next one and fade 0.25, v is 1.5; a weight of 0.5 then leaves acc at 0.75.
        Vec3 v = ch.aStamp == layerStamp ? ch.a : ch.acc;
        if (fading) v = Vec3::lerp(v, ch.bStamp == layerStamp ? ch.b : ch.acc, fade);
        ch.acc = weight >= 1.0f ? v : Vec3::lerp(ch.acc, v, weight);
    }
}

void AnimationController::applyPose() {
    const ControllerDefinition& def = machine_.definition();
    if (def.channels.empty()) return;
    if (!bound_ || channels_.size() != def.channels.size()) bindNodes();
    // Frame and layer stamps come from the same rising counter, so a stamp left by an earlier
    // layer or frame can't match a current one.
    const std::uint64_t frameStamp = ++stamp_;
    auto sample = [&](const TrackDef& track, float seconds, bool intoB, std::uint64_t stamp) {
        Channel& ch = channels_[track.channel];
        Vec3 v = sampleTrack(track, seconds);
        // Slot a holds the state being left, or the only one playing, and slot b the state being
        // entered. Both must be filled before blendChannel runs, as it reads the two together.
        if (intoB) {
            ch.b = v;
            // Rotation tracks are keyed in Euler angles and turned into quaternions here, so that
            // blending can use slerp.
            if (track.property == TrackProperty::Rotation) ch.bQ = Quat::fromEuler(v);
            ch.bStamp = stamp;
        } else {
            ch.a = v;
            if (track.property == TrackProperty::Rotation) ch.aQ = Quat::fromEuler(v);
            ch.aStamp = stamp;
        }
    };
    for (int li = 0; li < machine_.layerCount(); ++li) {
        const AnimationStateMachine::LayerState& L = machine_.layerState(li);
        // A layer without a state or with no weight touches no accumulator, so the layers below
        // show through unchanged.
        if (L.current.state < 0 || L.weight <= 0.0f) continue;
        const LayerDef& layer = def.layers[li];
        const StateDef& from = layer.states[L.current.state];
        const StateDef* to = L.inTransition ? &layer.states[L.next.state] : nullptr;
        if (from.tracks.empty() && (!to || to->tracks.empty())) continue;
        const std::uint64_t layerStamp = ++stamp_;
        const float fromTime = machine_.clipTime(li, L.current);
        for (const TrackDef& t : from.tracks) sample(t, fromTime, false, layerStamp);
        if (to) {
            const float toTime = machine_.clipTime(li, L.next);
            for (const TrackDef& t : to->tracks) sample(t, toTime, true, layerStamp);
        }
        const float fade = machine_.transitionProgress(li);
        for (const TrackDef& t : from.tracks)
            blendChannel(channels_[t.channel], t.property, layerStamp, frameStamp, to, fade,
                         L.weight);
        // This pass matters for channels that only the entered state drives; those shared with the
        // state being left are already done.
        if (to)
            for (const TrackDef& t : to->tracks)
                blendChannel(channels_[t.channel], t.property, layerStamp, frameStamp, true, fade,
                             L.weight);
    }
    // Write only what changed, so that still nodes keep their pose version. A channel that
    // no state drives any more goes back to its rest value once and is then left alone.
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        Channel& ch = channels_[c];
        if (ch.accStamp != frameStamp) {
            // Not driven means the rest value was already written, or the channel was never
            // animated, so other code may move the node freely.
            if (!ch.driven) continue;
            ch.driven = false;
            ch.acc = ch.rest;
            ch.accQ = ch.restQ;
        } else {
            ch.driven = true;
        }
        SceneObject* node = ch.node.get();
        if (!node) continue;
        switch (def.channels[c].property) {
            case TrackProperty::Position:
                if (node->localPosition() != ch.acc) node->setLocalPosition(ch.acc);
                break;
            case TrackProperty::Rotation: {
                const Quat& q = node->localRotation();
                // Compared by component, so a quaternion and its negative count as different
                // though they are the same rotation; that costs only an extra write.
                if (q.x != ch.accQ.x || q.y != ch.accQ.y || q.z != ch.accQ.z || q.w != ch.accQ.w)
                    node->setLocalRotation(ch.accQ);
                break;
            }
            case TrackProperty::Scale:
                if (node->localScale() != ch.acc) node->setLocalScale(ch.acc);
                break;
        }
    }
}

// --- Report ---

void AnimationController::reportFields(FieldWriter& out) const {
    // Reporting can itself trigger the load by name if nothing has asked for the state machine
    // yet.
    const AnimationStateMachine& m = machine();
    const ControllerDefinition& def = m.definition();
    out.field("definition", def.name);
    out.field("speed", speed_);
    for (int li = 0; li < m.layerCount(); ++li) {
        const std::string& layer = def.layers[li].name;
        StateInfo current = m.currentState(li);
        out.field(layer + ".state", current.name());
        out.field(layer + ".normalizedTime", current.normalizedTime);
        if (m.isInTransition(li)) out.field(layer + ".nextState", m.nextState(li).name());
    }
    for (const ParameterDef& p : def.parameters) {
        const std::string key = "param." + p.name;
        switch (p.type) {
            // Triggers are reported through getBool, as set or not set.
            case ParameterType::Bool:
            case ParameterType::Trigger:
                out.field(key, m.getBool(p.name));
                break;
            case ParameterType::Float:
                out.field(key, m.getFloat(p.name));
                break;
            case ParameterType::Int:
                out.field(key, m.getInteger(p.name));
                break;
        }
    }
}

}  // namespace vl
