/*
 * Checks a controller definition and prepares it for playback. finalize walks parameters, layers,
 * states and transitions, collecting every problem with its path instead of stopping at the first,
 * and along the way turns names into indices and sorts events and keys by time. It must run before
 * sampleTrack, which relies on sorted keys, and again after an edit, since indices and channels
 * describe the lists as they were. The find and toString helpers serve its lookups and messages.
 */
#include "engine/animation/controller_definition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vl {

namespace {

// Builds the path shown in messages: base "layers[0].", key "states" and index 2 give
// "layers[0].states[2]".
std::string at(std::string_view base, std::string_view key, std::size_t index) {
    return std::string(base) + std::string(key) + "[" + std::to_string(index) + "]";
}

// NaN and infinity are spelled out by hand because printf may write them differently from one
// platform to another.
std::string number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Seven significant digits: "0.25", "1e-17", "3e+38", never a tiny value shown as 0.
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", v);
    return text;
}

// Equality is limited to integers, so a float parameter can only be compared with greater or less.
// Triggers are tested like bools. A mode outside the enum falls through to false and is reported
// as not fitting.
bool modeFits(ConditionMode mode, ParameterType type) {
    switch (mode) {
        case ConditionMode::If:
        case ConditionMode::IfNot:
            return type == ParameterType::Bool || type == ParameterType::Trigger;
        case ConditionMode::Greater:
        case ConditionMode::Less:
            return type == ParameterType::Float || type == ParameterType::Int;
        case ConditionMode::Equals:
        case ConditionMode::NotEqual:
            return type == ParameterType::Int;
    }
    return false;
}

}  // namespace

// Gives the first match, or -1. Names are unique once finalize reports no errors, so the order of
// the scan then makes no difference.
int LayerDef::findState(std::string_view stateName) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

int ControllerDefinition::findParameter(std::string_view parameterName) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == parameterName) return static_cast<int>(i);
    return -1;
}

int ControllerDefinition::findLayer(std::string_view layerName) const {
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].name == layerName) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> ControllerDefinition::finalize() {
    std::vector<std::string> errors;
    auto fail = [&errors](std::string where, std::string what) {
        errors.push_back(std::move(where) + ": " + std::move(what));
    };

    // --- Parameters ---
    for (std::size_t p = 0; p < parameters.size(); ++p) {
        const ParameterDef& def = parameters[p];
        std::string where = at("", "parameters", p);
        if (def.name.empty()) fail(where, "the name is empty");
        // Only earlier entries are compared, so a pair of equal names is reported once, at the
        // later one. Empty names are left out because they already have their own error.
        for (std::size_t q = 0; q < p; ++q)
            if (parameters[q].name == def.name && !def.name.empty())
                fail(where, "a second parameter named '" + def.name + "'");
        if (!std::isfinite(def.defaultFloat))
            fail(where, "the default must be a finite number, got " + number(def.defaultFloat));
    }

    // Rebuilt from nothing on each run; otherwise a second finalize would keep channels whose
    // tracks are gone.
    channels.clear();
    for (std::size_t l = 0; l < layers.size(); ++l) {
        LayerDef& layer = layers[l];
        std::string lw = at("", "layers", l);
        if (layer.name.empty()) fail(lw, "the name is empty");
        for (std::size_t k = 0; k < l; ++k)
            if (layers[k].name == layer.name && !layer.name.empty())
                fail(lw, "a second layer named '" + layer.name + "'");
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!(layer.weight >= 0.0f && layer.weight <= 1.0f))
            fail(lw, "the weight must be between 0 and 1, got " + number(layer.weight));

        // --- States ---
        for (std::size_t s = 0; s < layer.states.size(); ++s) {
            StateDef& state = layer.states[s];
            std::string sw = at(lw + ".", "states", s);
            if (state.name.empty()) fail(sw, "the name is empty");
            if (state.name == kAnyStateName)
                fail(sw, "'any' is reserved for transitions from any state");
            for (std::size_t k = 0; k < s; ++k)
                if (layer.states[k].name == state.name && !state.name.empty())
                    fail(sw,
                         "a second state named '" + state.name + "' in layer '" + layer.name + "'");
            // The finite check is needed besides the minimum, because infinity would pass the
            // comparison.
            if (!(std::isfinite(state.length) && state.length >= kMinStateLength))
                fail(sw, "the length must be a number of seconds of at least " +
                             number(kMinStateLength) + ", got " + number(state.length));
            if (!(std::fabs(state.speed) <= kMaxStateSpeed))
                fail(sw, "the speed must be a number from -" + number(kMaxStateSpeed) + " to " +
                             number(kMaxStateSpeed) + ", got " + number(state.speed));
            // Reset first, so that an index from an earlier run does not survive when the
            // parameter was removed or is now of the wrong type.
            state.speedParameterIndex = -1;
            if (!state.speedParameter.empty()) {
                int p = findParameter(state.speedParameter);
                if (p < 0)
                    fail(sw, "no parameter '" + state.speedParameter + "' for the speed");
                else if (parameters[p].type != ParameterType::Float)
                    fail(sw, "the speed parameter '" + state.speedParameter +
                                 "' must be a float, it is a " +
                                 std::string(toString(parameters[p].type)));
                else
                    state.speedParameterIndex = p;
            }
            for (std::size_t e = 0; e < state.events.size(); ++e) {
                const AnimationEventDef& ev = state.events[e];
                std::string ew = at(sw + ".", "events", e);
                if (!(ev.time >= 0.0f && ev.time <= 1.0f))
                    fail(ew, "the time must be a normalised time between 0 and 1, got " +
                                 number(ev.time));
                if (ev.operation.empty()) fail(ew, "the operation name is empty");
                if (const float* f = std::get_if<float>(&ev.arg); f && !std::isfinite(*f))
                    fail(ew, "the float argument must be finite, got " + number(*f));
            }
            // Sorted only after the checks, so that the indices in the messages match the order in
            // which the events were given. The sort is stable: events A at 0.5, B at 0.2 and C at
            // 0.5 become B, A, C.
            std::stable_sort(state.events.begin(), state.events.end(),
                             [](const AnimationEventDef& a, const AnimationEventDef& b) {
                                 return a.time < b.time;
                             });
            for (std::size_t t = 0; t < state.tracks.size(); ++t) {
                TrackDef& track = state.tracks[t];
                std::string tw = at(sw + ".", "tracks", t);
                if (track.keys.empty()) fail(tw, "a track needs at least one key");
                for (std::size_t k = 0; k < track.keys.size(); ++k) {
                    const Keyframe& key = track.keys[k];
                    if (!(std::isfinite(key.time) && key.time >= 0.0f))
                        fail(at(tw + ".", "keys", k),
                             "the time must be a non-negative number of seconds, got " +
                                 number(key.time));
                    if (!key.value.isFinite())
                        fail(at(tw + ".", "keys", k), "the value must be three finite numbers");
                }
                // Keys with equal times keep their given order, which lets two of them form a
                // sudden step in sampleTrack.
                std::stable_sort(
                    track.keys.begin(), track.keys.end(),
                    [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
                for (std::size_t k = 0; k < t; ++k)
                    if (state.tracks[k].node == track.node &&
                        state.tracks[k].property == track.property)
                        fail(tw, "a second " + std::string(toString(track.property)) +
                                     " track for node '" + track.node + "'");
                // Tracks with the same node and property share one channel across all states and
                // layers of the controller. If two states both move "arm" and one also rotates it,
                // the position tracks get channel 0 and the rotation track channel 1, when the
                // position is met first.
                track.channel = -1;
                for (std::size_t c = 0; c < channels.size(); ++c)
                    if (channels[c].node == track.node && channels[c].property == track.property)
                        track.channel = static_cast<int>(c);
                if (track.channel < 0) {
                    track.channel = static_cast<int>(channels.size());
                    channels.push_back({track.node, track.property});
                }
            }
        }

        // Without a named default the first state is used, and -1 marks a layer that has no
        // states.
        layer.defaultStateIndex = layer.states.empty() ? -1 : 0;
        if (!layer.defaultState.empty()) {
            int s = layer.findState(layer.defaultState);
            if (s < 0)
                fail(lw, "the default state '" + layer.defaultState + "' is not a state of it");
            else
                layer.defaultStateIndex = s;
        }

        // --- Transitions ---
        for (std::size_t t = 0; t < layer.transitions.size(); ++t) {
            TransitionDef& tr = layer.transitions[t];
            std::string tw = at(lw + ".", "transitions", t);
            // -1 stands for "from any state". An unknown source name also leaves -1, but then an
            // error is reported, so the two cannot be confused in a definition without errors.
            tr.fromIndex = -1;
            if (tr.from != kAnyStateName) {
                tr.fromIndex = layer.findState(tr.from);
                if (tr.fromIndex < 0)
                    fail(tw,
                         "no state '" + tr.from + "' in layer '" + layer.name + "' to start from");
            }
            tr.toIndex = layer.findState(tr.to);
            if (tr.toIndex < 0)
                fail(tw, "no state '" + tr.to + "' in layer '" + layer.name + "' to go to");
            // With neither a condition nor an exit time, nothing would say when the transition is
            // due.
            if (!tr.hasExitTime && tr.conditions.empty())
                fail(tw, "a transition without conditions needs an exit time");
            if (!(std::isfinite(tr.exitTime) && tr.exitTime >= 0.0f))
                fail(tw, "the exit time must be a non-negative normalised time, got " +
                             number(tr.exitTime));
            if (!(std::isfinite(tr.duration) && tr.duration >= 0.0f))
                fail(tw, "the duration must be a non-negative number, got " + number(tr.duration));
            // Unlike the exit time and duration, the offset may be negative.
            if (!std::isfinite(tr.offset))
                fail(tw, "the offset must be a finite normalised time, got " + number(tr.offset));
            for (std::size_t c = 0; c < tr.conditions.size(); ++c) {
                ConditionDef& cond = tr.conditions[c];
                std::string cw = at(tw + ".", "conditions", c);
                cond.parameterIndex = findParameter(cond.parameter);
                if (cond.parameterIndex < 0) {
                    fail(cw, "no parameter '" + cond.parameter + "'");
                    // The checks below read the parameter's type, and an index of -1 would reach
                    // outside the list.
                    continue;
                }
                ParameterType type = parameters[cond.parameterIndex].type;
                if (!modeFits(cond.mode, type))
                    fail(cw, std::string(toString(cond.mode)).insert(0, 1, '\'') +
                                 "' does not apply to the " + std::string(toString(type)) +
                                 " parameter '" + cond.parameter + "'");
                if (!std::isfinite(cond.threshold))
                    fail(cw,
                         "the threshold must be a finite number, got " + number(cond.threshold));
            }
        }
    }
    // An empty list means the definition is usable. After errors it may be only partly resolved,
    // with some indices left at -1, and should not be played.
    return errors;
}

// Interpolates linearly between the two keys around the given time and holds the first or last
// value outside their range. A track without keys gives a default Vec3.
Vec3 sampleTrack(const TrackDef& track, float seconds) {
    const auto& keys = track.keys;
    if (keys.empty()) return {};
    if (seconds <= keys.front().time) return keys.front().value;
    if (seconds >= keys.back().time) return keys.back().value;
    // The first key later than the given time; the early returns above guarantee that it exists
    // and has a key before it. With keys at 0, 1, 1 and 2 seconds, time 1 finds the key at 2 and
    // starts from the second key at 1, so the value jumps there.
    auto hi = std::upper_bound(keys.begin(), keys.end(), seconds,
                               [](float t, const Keyframe& k) { return t < k.time; });
    auto lo = hi - 1;
    float span = hi->time - lo->time;
    // Keys at 1 and 3 seconds sampled at 1.5 give 0.5 / 2 = 0.25, a quarter of the way. In sorted
    // keys the span here is above zero, so the other branch only guards the division.
    float f = span > 0.0f ? (seconds - lo->time) / span : 1.0f;
    return Vec3::lerpUnclamped(lo->value, hi->value, f);
}

// The views point at string literals, so callers may keep them. A value outside the enum gives
// "?".
std::string_view toString(ParameterType type) {
    switch (type) {
        case ParameterType::Bool:
            return "bool";
        case ParameterType::Float:
            return "float";
        case ParameterType::Int:
            return "int";
        case ParameterType::Trigger:
            return "trigger";
    }
    return "?";
}

std::string_view toString(TrackProperty property) {
    switch (property) {
        case TrackProperty::Position:
            return "position";
        case TrackProperty::Rotation:
            return "rotation";
        case TrackProperty::Scale:
            return "scale";
    }
    return "?";
}

// finalize quotes these words when a condition does not suit the type of its parameter.
std::string_view toString(ConditionMode mode) {
    switch (mode) {
        case ConditionMode::If:
            return "if";
        case ConditionMode::IfNot:
            return "ifNot";
        case ConditionMode::Greater:
            return "greater";
        case ConditionMode::Less:
            return "less";
        case ConditionMode::Equals:
            return "equals";
        case ConditionMode::NotEqual:
            return "notEqual";
    }
    return "?";
}

}  // namespace vl
