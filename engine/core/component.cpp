/*
 * Connects a component to the scene that runs it: switching on and off, named delayed calls, timed
 * routines and operations callable by name. The component holds its own flags and operation list,
 * while pending calls and routines sit in scene-wide lists, tagged with their owner and an
 * interned name. Cancelling or asking therefore scans those lists for live entries of this
 * component. Scheduling needs an attached object and is refused once destruction is queued.
 */
#include "engine/core/component.h"

#include <cassert>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace vl {

Component::Component() : life_(std::make_shared<LifeRecord>()) { life_->target = this; }

// The record is shared and can outlive the component, so clearing the target is how remaining
// holders learn that it is gone.
Component::~Component() { life_->target = nullptr; }

// Requires an attached object; the methods below test object_ before they come here.
Scene& Component::scene() const { return object_->scene(); }

Engine& Component::engine() const { return object_->scene().engine(); }

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled || destroyed_) return;
    enabled_ = enabled;
    // On an inactive object or during a scene batch only the flag changes, and no enable or
    // disable step runs from here.
    if (!object_ || !object_->activeInHierarchy() || object_->scene().batchDepth_ > 0) return;
    if (enabled) {
        object_->scene().enableComponent(*this);
    } else {
        object_->scene().disableComponent(*this);
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::invoke(std::string_view name, float delay, Callback fn) {
    if (destroyed_ || destroyQueued_ || !object_) return;
    scene().scheduleCall(*this, name, delay, 0.0f, std::move(fn), false);
}

void Component::invoke(std::string_view name, float delay) {
    if (destroyed_ || destroyQueued_ || !object_) return;
    scene().scheduleCall(*this, name, delay, 0.0f, {}, true);
}

void Component::invokeRepeating(std::string_view name, float firstDelay, float rate, Callback fn) {
    if (destroyed_ || destroyQueued_ || !object_) return;
    scene().scheduleCall(*this, name, firstDelay, rate, std::move(fn), false);
}

void Component::invokeRepeating(std::string_view name, float firstDelay, float rate) {
    if (destroyed_ || destroyQueued_ || !object_) return;
    scene().scheduleCall(*this, name, firstDelay, rate, {}, true);
}

void Component::cancelInvoke(std::string_view name) {
    if (!object_) return;
    Scene& s = scene();
    const NameTable::Id id = s.names_.find(name);
    // find does not intern, so a name the scene has never seen ends here: no entry can carry it.
    if (id == NameTable::kUnknown) return;
    // Every match is cancelled, since one name may have several calls pending. cancelCall must not
    // add or remove list entries while this loop walks them.
    for (auto& c : s.delayedCalls_)
        if (c.owner == this && !c.cancelled && c.name == id) s.cancelCall(c);
}

void Component::cancelInvoke() {
    if (!object_) return;
    scene().cancelCallsOf(*this);
}

bool Component::isInvoking(std::string_view name) const {
    if (!object_) return false;
    const Scene& s = scene();
    const NameTable::Id id = s.names_.find(name);
    if (id == NameTable::kUnknown) return false;
    for (const auto& c : s.delayedCalls_)
        if (c.owner == this && !c.cancelled && c.name == id) return true;
    return false;
}

bool Component::isInvoking() const {
    if (!object_) return false;
    // Cancelled entries can still be in the list, so finding one of this owner is not enough.
    for (const auto& c : scene().delayedCalls_)
        if (c.owner == this && !c.cancelled) return true;
    return false;
}

// An invalid routine yields an empty id silently, whereas an inactive or destroyed owner is also
// logged.
RoutineId Component::startRoutine(Routine routine, std::string_view name) {
    if (!routine.valid()) return {};
    if (destroyed_ || destroyQueued_ || !object_ || !object_->activeInHierarchy()) {
        log::warning("routine not started: " + std::string(typeName()) + " on '" +
                     (object_ ? object_->name() : std::string("?")) +
                     "' is inactive or destroyed");
        return {};  // the Routine's destructor frees the coroutine
    }
    Scene& s = scene();
    RoutineId id{s.nextRoutineId_++};
    // release() hands the coroutine to the scene, so the local Routine no longer frees it. The id
    // is used up even if scheduling fails.
    if (!s.scheduleRoutine(*this, routine.release(), id, s.names_.intern(name))) return {};
    return id;
}

void Component::stopRoutine(RoutineId id) {
    if (!object_ || !id) return;
    Scene& s = scene();
    for (auto& r : s.routines_)
        if (r.owner == this && !r.cancelled && r.id == id) s.cancelRoutine(r);
}

void Component::stopRoutine(std::string_view name) {
    if (!object_) return;
    Scene& s = scene();
    const NameTable::Id id = s.names_.find(name);
    if (id == NameTable::kUnknown) return;
    for (auto& r : s.routines_)
        if (r.owner == this && !r.cancelled && r.name == id) s.cancelRoutine(r);
}

namespace {
// The callback is taken by value so that it lives in the coroutine's own frame; a reference would
// dangle once the caller returned during the wait.
Routine nextFrameRoutine(Callback fn) {
    co_await nextFrame();
    fn();
}
}  // namespace

bool Component::callNextFrame(Callback fn, std::string_view text) {
    // An empty callback counts as a failure too and ends in the log line below.
    if (fn && !destroyed_ && !destroyQueued_ && object_ && object_->activeInHierarchy()) {
        if (startRoutine(nextFrameRoutine(std::move(fn)))) return true;
    }
    log::info("Trying to invoke " + std::string(text) + " but it doesnt seem to exist");
    return false;
}

void Component::bindOperation(std::string name, std::function<void()> fn) {
    // The wrapper drops the argument, so both kinds of operation share one list and one call path.
    bindOperation(std::move(name),
                  std::function<void(const OperationArg&)>(
                      [f = std::move(fn)](const OperationArg&) { f(); }));
}

void Component::bindOperation(std::string name, std::function<void(const OperationArg&)> fn) {
    for (auto& op : operations_)
        if (op.name == name) {
            // Rebinding replaces the function in place, which keeps each name in the list at most
            // once.
            op.fn = std::move(fn);
            return;
        }
    operations_.push_back({std::move(name), std::move(fn)});
}

bool Component::callOperation(std::string_view name, const OperationArg& arg) {
    for (auto& op : operations_)
        if (op.name == name) {
            op.fn(arg);
            return true;
        }
    return false;
}

}  // namespace vl
