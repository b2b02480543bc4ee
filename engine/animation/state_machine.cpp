/*
 * Plays a finalised controller definition. Each layer keeps a current state, possibly a cross-fade
 * to a next one, and a weight, while parameter values are shared between layers. Game calls set
 * parameters or start states directly; step() then moves time, gathers the animation events it
 * passed, ends fades and lets the definition's transitions start new ones. State time is held in
 * seconds and not wrapped at loops, so the range covered by a step tells which events and exit
 * times were met. Unknown names and unusable numbers are logged once and ignored.
 */
#include "engine/animation/state_machine.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/math/mathf.h"

namespace vl {

namespace {

// Cross-fades end when less than this many seconds are left, so that a fade of 0.2 s ends
// after 12 frames of 1/60 s whatever the rounding.
constexpr double kFadeEndSlack = 1e-6;

// One empty definition is shared by the machines that have none of their own, so definition_ can
// be used without a null check. It has no layers, so step() does nothing with it.
const std::shared_ptr<const ControllerDefinition>& emptyDefinition() {
    static const auto empty = std::make_shared<const ControllerDefinition>();
    return empty;
}

// Appends the events of `state` whose normalised times lie between from and to, in the order
// a step from `from` to `to` meets them. Returns false when the step covered so many loops
// that the earliest were skipped.
bool collectEvents(const StateDef& state, double from, double to, bool includeStart,
                   std::vector<const AnimationEventDef*>& fired) {
    const auto& events = state.events;
    // Without movement nothing new is met, except on the first step of a state: with includeStart
    // set, even a step of length zero must still deliver an event that lies exactly at the start.
    if (events.empty() || (from == to && !includeStart)) return true;
    const bool forward = to >= from;
    // The range leaves out its start and includes its end, so that steps which join up do not
    // deliver an event twice. A step from 0.4 to 0.5 fires an event at 0.5, and the next step,
    // from 0.5 to 0.6, does not.
    auto inside = [&](double t) {
        if (forward) return (includeStart ? t >= from : t > from) && t <= to;
        return (includeStart ? t <= from : t < from) && t >= to;
    };
    auto scan = [&](double k) {
        if (forward) {
            for (const AnimationEventDef& e : events)
                if (inside(e.time + k)) fired.push_back(&e);
        } else {
            // Events are sorted by rising time, so a backward step has to walk them from the end
            // to meet them in playing order.
            for (auto it = events.rbegin(); it != events.rend(); ++it)
                if (inside(it->time + k)) fired.push_back(&*it);
        }
    };
    // The time of a state that does not loop runs on past 1, but only the one set of events
    // exists, so later steps find nothing more.
    if (!state.loop) {
        scan(0.0);
        return true;
    }
    // Loop k holds the event times e + k; times below 0 carry no events.
    const double lo = std::min(from, to), hi = std::max(from, to);
    // An infinite or NaN time has no loop number to count from. Returning false reports the step
    // as one with skipped events.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return false;
    // For a step from 0.8 to 2.3, kLo is 0 and kHi is 2, so loops 0, 1 and 2 are scanned. An event
    // at 0.5 then lies at 0.5, 1.5 and 2.5, and only 1.5 is inside the range.
    const double kLo = std::max(0.0, std::floor(lo));
    const double kHi = std::floor(hi);
    if (kHi < kLo) return true;
    // Counted in whole loops, never by adding 1 to k: past 2^53 that addition changes nothing.
    const double span = kHi - kLo;
    const bool complete = span <= kMaxLoopsPerStep;
    // The span is limited before the cast, so the int cannot overflow however far the step went.
    // The 1 is added because both end loops count: a span of 2 means three loops.
    const int loops = static_cast<int>(std::min(span, kMaxLoopsPerStep)) + 1;
    for (int i = 0; i < loops; ++i) {
        // When loops were skipped, the last ones in the step's direction are the ones kept.
        const int fromEnd = loops - 1 - i;
        // fromEnd counts down to 0, so the scan ends on the loop where the step ends: kHi when
        // going forward, kLo when going backward. With three loops that is 0, 1, 2 forward and 2,
        // 1, 0 backward.
        scan(forward ? kHi - fromEnd : kLo + fromEnd);
    }
    return complete;
}

}  // namespace

AnimationStateMachine::AnimationStateMachine() : AnimationStateMachine(nullptr) {}

AnimationStateMachine::AnimationStateMachine(
    std::shared_ptr<const ControllerDefinition> definition) {
    setDefinition(std::move(definition));
}

// A null definition is replaced by the empty one. reset() must follow, because the layer states
// and parameter values are indexed by the definition and would not match the new one.
void AnimationStateMachine::setDefinition(std::shared_ptr<const ControllerDefinition> definition) {
    definition_ = definition ? std::move(definition) : emptyDefinition();
    reset();
}

std::string AnimationStateMachine::label() const {
    std::string text = "animation controller '";
    text += definition_->name;
    text += '\'';
    if (!owner_.empty()) {
        text += " on '";
        text += owner_;
        text += '\'';
    }
    return text;
}

// Puts the layers back to their default states and weights and the parameters back to their
// defaults, which also drops running fades and pending triggers. The list of warnings already
// given is not touched.
void AnimationStateMachine::reset() {
    const ControllerDefinition& def = *definition_;
    layers_.assign(def.layers.size(), LayerState{});
    for (std::size_t l = 0; l < def.layers.size(); ++l) {
        layers_[l].current.state = def.layers[l].defaultStateIndex;
        layers_[l].weight = def.layers[l].weight;
    }
    values_.assign(def.parameters.size(), ParameterValue{});
    for (std::size_t p = 0; p < def.parameters.size(); ++p) {
        values_[p].b = def.parameters[p].defaultBool;
        values_[p].f = def.parameters[p].defaultFloat;
        values_[p].i = def.parameters[p].defaultInt;
    }
}

// --- Logging ---

bool AnimationStateMachine::firstTime(char kind, std::string_view name) const {
    for (const auto& [k, n] : warned_)
        if (k == kind && n == name) return false;
    warned_.emplace_back(kind, std::string(name));
    return true;
}

void AnimationStateMachine::warn(char kind, std::string_view name,
                                 const std::string& message) const {
    if (firstTime(kind, name)) log::warning(label() + ": " + message);
}

// --- Playback ---

bool AnimationStateMachine::validLayer(int layer) const {
    if (layer >= 0 && layer < layerCount()) return true;
    warn('l', std::to_string(layer),
         "has no layer " + std::to_string(layer) + " (it has " + std::to_string(layerCount()) +
             "); ignored");
    return false;
}

// Turns a state name into layer and state indices. With layer -1 the layers are searched in order
// and the first one that has the name wins. On failure li and si are not usable, and the warning
// has been logged already.
bool AnimationStateMachine::resolve(std::string_view state, int layer, const char* action, int& li,
                                    int& si) const {
    const auto& layers = definition_->layers;
    if (layer == -1) {
        for (std::size_t l = 0; l < layers.size(); ++l)
            if (int s = layers[l].findState(state); s >= 0) {
                li = static_cast<int>(l);
                si = s;
                return true;
            }
        warn('s', state,
             std::string("cannot ") + action + " state '" + std::string(state) +
                 "': no layer has it; ignored");
        return false;
    }
    if (!validLayer(layer)) return false;
    si = layers[layer].findState(state);
    if (si < 0) {
        warn('s', state,
             std::string("cannot ") + action + " state '" + std::string(state) + "': layer " +
                 std::to_string(layer) + " ('" + layers[layer].name +
                 "') has no such state; ignored");
        return false;
    }
    li = layer;
    return true;
}

bool AnimationStateMachine::play(std::string_view state, int layer, float normalizedTime) {
    int li = 0, si = 0;
    if (!resolve(state, layer, "play", li, si)) return false;
    // kKeepTime is a marker and not a time, so it is let through before the test for finite
    // numbers.
    if (normalizedTime != kKeepTime && !std::isfinite(normalizedTime)) {
        warn('v', state,
             "cannot play state '" + std::string(state) +
                 "' from a normalised time that is not a finite number; ignored");
        return false;
    }
    LayerState& L = layers_[li];
    // Asking for a state without a time must not restart it. If it is the current state it plays
    // on and a running fade is dropped; if it is the target of a fade it takes over at once with
    // the time it has reached. Otherwise it starts from 0.
    if (normalizedTime == kKeepTime) {
        if (L.current.state == si) {
            L.inTransition = false;
            return true;
        }
        if (L.inTransition && L.next.state == si) {
            L.current = L.next;
            L.inTransition = false;
            return true;
        }
        normalizedTime = 0.0f;
    }
    L.current = Instance{};
    L.current.state = si;
    // Normalised time becomes seconds here: 0.5 in a state of 1.5 s is stored as 0.75.
    L.current.time = static_cast<double>(normalizedTime) * stateDef(li, si).length;
    L.inTransition = false;
    return true;
}

bool AnimationStateMachine::crossFade(std::string_view state, float normalizedDuration, int layer,
                                      float normalizedTimeOffset) {
    int li = 0, si = 0;
    if (!resolve(state, layer, "cross-fade to", li, si)) return false;
    if (!std::isfinite(normalizedDuration)) {
        warn('v', state,
             "cannot cross-fade to state '" + std::string(state) +
                 "' over a duration that is not a finite number; ignored");
        return false;
    }
    // The duration is a fraction of the target's length: 0.25 of a 1.5 s state gives a fade of
    // 0.375 s. The resolved li is passed on instead of layer, so the state is looked up in that
    // layer only.
    return crossFadeInFixedTime(state, std::max(0.0f, normalizedDuration) * stateDef(li, si).length,
                                li, normalizedTimeOffset);
}

bool AnimationStateMachine::crossFadeInFixedTime(std::string_view state, float seconds, int layer,
                                                 float normalizedTimeOffset) {
    int li = 0, si = 0;
    if (!resolve(state, layer, "cross-fade to", li, si)) return false;
    if (!std::isfinite(seconds) ||
        (normalizedTimeOffset != kKeepTime && !std::isfinite(normalizedTimeOffset))) {
        warn('v', state,
             "cannot cross-fade to state '" + std::string(state) +
                 "' with a duration or offset that is not a finite number; ignored");
        return false;
    }
    if (normalizedTimeOffset == kKeepTime) normalizedTimeOffset = 0.0f;
    LayerState& L = layers_[li];
    // A fade to this state is already running, so it is left alone. Code that asks for the same
    // fade every frame would otherwise set it back to the beginning each time and never finish it.
    if (L.inTransition && L.next.state == si) return true;
    startTransition(li, si, normalizedTimeOffset, std::max(0.0f, seconds));
    return true;
}

// Common end of the cross-fade calls and the definition's transitions. The indices must be valid,
// as they are not checked here.
void AnimationStateMachine::startTransition(int li, int si, double offset, double seconds) {
    LayerState& L = layers_[li];
    Instance target;
    target.state = si;
    target.time = offset * stateDef(li, si).length;
    // Without a duration this is a plain cut. It also keeps L.duration above zero during a fade,
    // which transitionProgress() relies on when it divides by it.
    if (seconds <= 0.0) {
        L.current = target;
        L.inTransition = false;
        return;
    }
    // Only two states can be blended, so a fade that interrupts another must give one up, and the
    // one with the larger share stays as the source. At 0.3 s of a 0.4 s fade, progress is 0.75
    // and the old target becomes current. This has to happen before next is overwritten.
    if (L.inTransition && transitionProgress(li) >= 0.5f) L.current = L.next;
    L.next = target;
    L.inTransition = true;
    L.elapsed = 0.0;
    L.duration = seconds;
}

// --- Queries ---

int AnimationStateMachine::layerIndex(std::string_view name) const {
    return definition_->findLayer(name);
}

StateInfo AnimationStateMachine::currentState(int layer) const {
    if (!validLayer(layer)) return {};
    const Instance& inst = layers_[layer].current;
    if (inst.state < 0) return {};
    const StateDef& s = stateDef(layer, inst.state);
    // The normalised time keeps counting through loops: 3.0 s in a state of 1.5 s gives 2.0. Use
    // clipTime() for the position inside the loop.
    return {&s, static_cast<float>(inst.time / s.length)};
}

StateInfo AnimationStateMachine::nextState(int layer) const {
    // Outside a fade, next may still hold the target of an earlier one, so it must not be read
    // then.
    if (!validLayer(layer) || !layers_[layer].inTransition) return {};
    const Instance& inst = layers_[layer].next;
    const StateDef& s = stateDef(layer, inst.state);
    return {&s, static_cast<float>(inst.time / s.length)};
}

bool AnimationStateMachine::isInTransition(int layer) const {
    return validLayer(layer) && layers_[layer].inTransition;
}

float AnimationStateMachine::transitionProgress(int layer) const {
    if (!validLayer(layer) || !layers_[layer].inTransition) return 0.0f;
    const LayerState& L = layers_[layer];
    return static_cast<float>(std::clamp(L.elapsed / L.duration, 0.0, 1.0));
}

// A plain question about the definition, so unlike the playing calls it gives no warning for an
// unknown layer or state.
bool AnimationStateMachine::hasState(int layer, std::string_view name) const {
    if (layer == -1) {
        for (const LayerDef& l : definition_->layers)
            if (l.findState(name) >= 0) return true;
        return false;
    }
    return layer >= 0 && layer < layerCount() && definition_->layers[layer].findState(name) >= 0;
}

float AnimationStateMachine::layerWeight(int layer) const {
    return validLayer(layer) ? layers_[layer].weight : 0.0f;
}

void AnimationStateMachine::setLayerWeight(int layer, float weight) {
    if (!validLayer(layer)) return;
    // NaN needs its own test because std::clamp would return it unchanged. Infinite weights are
    // fine, as they end up at 0 or 1.
    if (std::isnan(weight)) {
        warn('v', "layer weight", "a layer weight that is not a number was refused");
        return;
    }
    layers_[layer].weight = std::clamp(weight, 0.0f, 1.0f);
}

// --- Parameters ---

int AnimationStateMachine::parameterFor(std::string_view name, ParameterType type,
                                        bool triggerCounts) const {
    int p = definition_->findParameter(name);
    if (p < 0) {
        warn('p', name, "has no parameter '" + std::string(name) + "'; ignored");
        return -1;
    }
    ParameterType actual = definition_->parameters[p].type;
    if (actual == type || (triggerCounts && actual == ParameterType::Trigger)) return p;
    warn('p', name,
         "parameter '" + std::string(name) + "' is of type " + std::string(toString(actual)) +
             ", not " + std::string(toString(type)) + "; ignored");
    return -1;
}

void AnimationStateMachine::setBool(std::string_view name, bool value) {
    if (int p = parameterFor(name, ParameterType::Bool, true); p >= 0) values_[p].b = value;
}

bool AnimationStateMachine::getBool(std::string_view name) const {
    int p = parameterFor(name, ParameterType::Bool, true);
    return p >= 0 && values_[p].b;
}

void AnimationStateMachine::setFloat(std::string_view name, float value) {
    int p = parameterFor(name, ParameterType::Float, false);
    if (p < 0) return;
    if (!std::isfinite(value)) {
        warn('v', name,
             "float parameter '" + std::string(name) +
                 "' was given a value that is not a finite number; ignored");
        return;
    }
    values_[p].f = value;
    // A direct set is a jump, so the speed left from earlier damped calls is cleared; the next
    // damped call then starts from rest.
    values_[p].velocity = 0.0f;
}

void AnimationStateMachine::setFloat(std::string_view name, float value, float dampTime,
                                     float deltaTime) {
    int p = parameterFor(name, ParameterType::Float, false);
    if (p < 0) return;
    if (!std::isfinite(value) || std::isnan(dampTime) || !std::isfinite(deltaTime)) {
        warn('v', name,
             "float parameter '" + std::string(name) +
                 "' was given a value, damping or step that is not a number; ignored");
        return;
    }
    // Moves the value part of the way towards the target on each call. The velocity is kept with
    // the parameter between calls, so the caller has to repeat the call with each frame's
    // deltaTime until the target is reached.
    ParameterValue& v = values_[p];
    if (dampTime <= 0.0f) {
        v.f = value;
        v.velocity = 0.0f;
        return;
    }
    // No time has passed, so value and velocity stay as they are.
    if (deltaTime <= 0.0f) return;
    v.f = mathf::smoothDamp(v.f, value, v.velocity, dampTime, deltaTime);
}

float AnimationStateMachine::getFloat(std::string_view name) const {
    int p = parameterFor(name, ParameterType::Float, false);
    return p >= 0 ? values_[p].f : 0.0f;
}

void AnimationStateMachine::setInteger(std::string_view name, int value) {
    if (int p = parameterFor(name, ParameterType::Int, false); p >= 0) values_[p].i = value;
}

int AnimationStateMachine::getInteger(std::string_view name) const {
    int p = parameterFor(name, ParameterType::Int, false);
    return p >= 0 ? values_[p].i : 0;
}

void AnimationStateMachine::setTrigger(std::string_view name) {
    if (int p = parameterFor(name, ParameterType::Trigger, false); p >= 0) values_[p].b = true;
}

void AnimationStateMachine::resetTrigger(std::string_view name) {
    if (int p = parameterFor(name, ParameterType::Trigger, false); p >= 0) values_[p].b = false;
}

// --- Time ---

double AnimationStateMachine::stateSpeed(const StateDef& state) const {
    double speed = state.speed;
    if (state.speedParameterIndex >= 0) speed *= values_[state.speedParameterIndex].f;
    return speed;
}

// Moves one state instance by dt and records the normalised range it covered. The events and the
// exit times are both tested against that range. With a length of 1.5 s, time 0.6, dt 0.3 and
// speed 1 it runs from 0.4 to 0.6, so an event at 0.5 is added to fired.
void AnimationStateMachine::advance(int li, Instance& inst, double dt,
                                    std::vector<const AnimationEventDef*>& fired) {
    const StateDef& s = stateDef(li, inst.state);
    inst.stepFrom = inst.time / s.length;
    inst.time += dt * stateSpeed(s);
    inst.stepTo = inst.time / s.length;
    // fresh has to be copied before it is cleared: only the first step of an instance counts its
    // own starting point as met.
    inst.stepIncludedStart = inst.fresh;
    inst.fresh = false;
    if (!collectEvents(s, inst.stepFrom, inst.stepTo, inst.stepIncludedStart, fired))
        warn('w', s.name,
             "state '" + s.name + "' looped more than " +
                 std::to_string(static_cast<int>(kMaxLoopsPerStep)) +
                 " times in one step; the events of the earliest loops were skipped");
}

bool AnimationStateMachine::exitReached(const TransitionDef& t, const StateDef& state,
                                        const Instance& inst) const {
    const double e = t.exitTime;
    // A state that does not loop stays past its exit time once it has got there, so the transition
    // can still fire later, when its conditions come true.
    if (!state.loop) return inst.stepTo >= e;
    // A looping state reaches its exit time once per loop: at e, e + 1, e + 2 ...
    const double lo = std::min(inst.stepFrom, inst.stepTo);
    const double hi = std::max(inst.stepFrom, inst.stepTo);
    // k is the first loop whose exit point is not below lo. With an exit time of 0.9, a step from
    // 0.5 to 0.95 gives k = 0 and 0.9 is reached; a step from 0.95 to 1.3 gives k = 1, and 1.9 is
    // not.
    double k = std::max(0.0, std::ceil(lo - e));
    // A step that begins exactly on the exit point does not count it again, as the previous step
    // ended there and did.
    if (e + k == lo && !inst.stepIncludedStart) k += 1.0;
    return e + k <= hi;
}

// All conditions must hold, so a transition without conditions passes at once and depends on its
// exit time alone, if it has one. The parameter indices come from finalize().
bool AnimationStateMachine::conditionsHold(const TransitionDef& t) const {
    for (const ConditionDef& c : t.conditions) {
        const ParameterValue& v = values_[c.parameterIndex];
        const bool isFloat = definition_->parameters[c.parameterIndex].type == ParameterType::Float;
        const double number = isFloat ? static_cast<double>(v.f) : static_cast<double>(v.i);
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::If:
                ok = v.b;
                break;
            case ConditionMode::IfNot:
                ok = !v.b;
                break;
            case ConditionMode::Greater:
                ok = number > c.threshold;
                break;
            case ConditionMode::Less:
                ok = number < c.threshold;
                break;
            case ConditionMode::Equals:
                ok = v.i == c.threshold;
                break;
            case ConditionMode::NotEqual:
                ok = v.i != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

void AnimationStateMachine::evaluateTransitions(int li) {
    LayerState& L = layers_[li];
    const LayerDef& layer = definition_->layers[li];
    const int current = L.current.state;
    const StateDef& state = layer.states[current];
    // The first pass takes only the transitions from "any" and the second only those from the
    // current state, so "any" has priority wherever it stands in the list. Within a pass the order
    // of the definition decides, and the first that fits ends the search.
    for (int pass = 0; pass < 2; ++pass) {
        for (const TransitionDef& t : layer.transitions) {
            const bool fromAny = t.fromIndex < 0;
            if (pass == 0 ? !fromAny : t.fromIndex != current) continue;
            // Without this a transition from "any" whose condition stays true would restart its
            // own target on each evaluation.
            if (fromAny && t.toIndex == current && !t.toSelf) continue;
            if (t.hasExitTime && !exitReached(t, state, L.current)) continue;
            if (!conditionsHold(t)) continue;
            // Triggers are cleared only once the transition is certain to fire, so one that failed
            // another test leaves them set for later. The values are shared between layers, so a
            // trigger used up here is already down when the next layer is evaluated.
            for (const ConditionDef& c : t.conditions)
                if (definition_->parameters[c.parameterIndex].type == ParameterType::Trigger)
                    values_[c.parameterIndex].b = false;
            // A duration of 0.1 means 0.1 s when fixed, and otherwise 0.15 s for a target of 1.5
            // s.
            const double seconds =
                t.fixedDuration ? t.duration : t.duration * layer.states[t.toIndex].length;
            startTransition(li, t.toIndex, t.offset, seconds);
            return;
        }
    }
}

void AnimationStateMachine::step(float dt, std::vector<const AnimationEventDef*>& fired) {
    // One infinite or NaN step would stay in the stored times for good, so it is refused before
    // any layer is touched.
    if (!std::isfinite(dt)) {
        warn('v', "step", "a time step that is not a finite number was ignored");
        return;
    }
    for (int li = 0; li < layerCount(); ++li) {
        LayerState& L = layers_[li];
        if (L.current.state < 0) continue;
        advance(li, L.current, dt, fired);
        if (L.inTransition) {
            // Both sides of a fade keep running and deliver their events, those of the current
            // state first.
            advance(li, L.next, dt, fired);
            // The fade uses the size of dt, so it also comes to an end when time is stepped
            // backwards.
            L.elapsed += std::fabs(dt);
            if (L.elapsed >= L.duration - kFadeEndSlack) {
                L.current = L.next;
                L.inTransition = false;
            }
        }
        // Transitions wait until a fade is over, and triggers set meanwhile stay pending. When the
        // fade ended in this very step, the new current state is evaluated right away, using the
        // range advance() has just recorded for it.
        if (!L.inTransition) evaluateTransitions(li);
    }
}

float AnimationStateMachine::clipTime(int layer, const Instance& instance) const {
    const StateDef& s = stateDef(layer, instance.state);
    const double length = s.length;
    double t = instance.time;
    if (s.loop) {
        // floor() also wraps negative times the right way: in a loop of 1.5 s, 3.2 becomes 0.2 and
        // -0.5 becomes 1.0.
        t -= std::floor(t / length) * length;
        // For a tiny negative time the sum can round up to the full length, which is the same
        // point as the start of the loop.
        if (t >= length) t = 0.0;
    } else {
        // Before its start or after its end, a state that does not loop holds its first or last
        // pose.
        t = std::clamp(t, 0.0, length);
    }
    return static_cast<float>(t);
}

}  // namespace vl
