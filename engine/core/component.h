// Components: the game's behaviour, attached to scene objects.
//
// The engine calls a component at fixed moments of the frame:
//   onCreate     once, when its object is first active in the hierarchy (even if disabled)
//   onEnable     each time it becomes enabled on an active object; onDisable the reverse
//   onStart      once, before its first per-frame callback, and only while enabled
//   onFixedStep  each physics step, before the physics step
//   onUpdate     each frame
//   onLateUpdate each frame, after every onUpdate, delayed call and timed routine
//   onDestroy    when it is destroyed (at the end of the frame)
// Trigger and contact callbacks follow each physics step; they reach disabled components
// too (a component may enable itself in response), but never inactive objects.
//
// Delayed calls are keyed by name: scheduling, cancelling and asking by name is how the
// game's timers work. They count scaled time and keep running while the component is
// disabled or its object inactive; destroying the component cancels them. Timed routines
// stop when the object becomes inactive or the component is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"

namespace vl {

class Engine;
class Scene;
class SceneObject;
class Collider;
struct Contact;

// The argument an animation event or a named call may carry.
using OperationArg = std::variant<std::monostate, float, int, std::string>;

class Component {
public:
    Component();
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // The name of the concrete type, as written in reports ("DetectObstruction").
    virtual std::string_view typeName() const = 0;

    SceneObject& object() const { return *object_; }
    Scene& scene() const;
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;
    bool destroyed() const { return destroyed_; }

    // Lifecycle and frame callbacks.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onStart() {}
    // A class that leaves one of these three out costs nothing per frame for it: this version
    // tells the scene, which stops calling it (an override must not call it).
    virtual void onFixedStep() { idleCallbacks_ |= kIdleFixedStep; }
    virtual void onUpdate() { idleCallbacks_ |= kIdleUpdate; }
    virtual void onLateUpdate() { idleCallbacks_ |= kIdleLateUpdate; }
    virtual void onDestroy() {}
    // The same for the trigger and contact callbacks: the physics world stops calling a
    // version left out (an override must not call these).
    virtual void onTriggerEnter(Collider& other) { idleEvents_ |= kIdleTriggerEnter; }
    virtual void onTriggerStay(Collider& other) { idleEvents_ |= kIdleTriggerStay; }
    virtual void onTriggerExit(Collider& other) { idleEvents_ |= kIdleTriggerExit; }
    virtual void onContactEnter(const Contact& contact) { idleEvents_ |= kIdleContactEnter; }
    virtual void onContactStay(const Contact& contact) { idleEvents_ |= kIdleContactStay; }
    virtual void onContactExit(const Contact& contact) { idleEvents_ |= kIdleContactExit; }
    static constexpr std::uint8_t kIdleTriggerEnter = 1, kIdleTriggerStay = 2,
                                  kIdleTriggerExit = 4, kIdleContactEnter = 8,
                                  kIdleContactStay = 16, kIdleContactExit = 32;
    // Whether the callback of that bit is known to do nothing for this component.
    bool idleEvent(std::uint8_t bit) const { return (idleEvents_ & bit) != 0; }

    // Writes the fields this component shows in reports. Default: none.
    virtual void reportFields(FieldWriter& out) const {}

    // --- Delayed calls (scaled time) ---
    // Scheduling, cancelling and rescheduling a name seen before allocates nothing: names are
    // interned by the scene, callbacks kept in place (see Callback) and spent entries reused.
    // Calls fn after delay seconds under the given name.
    void invoke(std::string_view name, float delay, Callback fn);
    // Calls the bound operation of that name after delay seconds.
    void invoke(std::string_view name, float delay);
    // Calls fn after firstDelay seconds and then every rate seconds (rate <= 0: once).
    void invokeRepeating(std::string_view name, float firstDelay, float rate, Callback fn);
    void invokeRepeating(std::string_view name, float firstDelay, float rate);
    // Cancels every pending call of that name on this component.
    void cancelInvoke(std::string_view name);
    // Cancels every pending call on this component.
    void cancelInvoke();
    bool isInvoking(std::string_view name) const;
    bool isInvoking() const;

    // --- Timed routines ---
    // Starts a routine; it runs at once up to its first wait. Fails (returns an empty id and
    // destroys the routine) when the object is inactive or the component destroyed.
    RoutineId startRoutine(Routine routine, std::string_view name = {});
    void stopRoutine(RoutineId id);
    // Stops every routine started under that name.
    void stopRoutine(std::string_view name);
    // Calls fn once after one rendered frame through a timed routine. When the routine cannot
    // be started, writes "Trying to invoke <text> but it doesnt seem to exist" and returns false.
    bool callNextFrame(Callback fn, std::string_view text);

    // --- Named operations (animation events, delayed calls by name) ---
    void bindOperation(std::string name, std::function<void()> fn);
    void bindOperation(std::string name, std::function<void(const OperationArg&)> fn);
    // Calls the operation if this component has it; returns whether it did.
    bool callOperation(std::string_view name, const OperationArg& arg = {});

    // Weak reference support.
    const std::shared_ptr<LifeRecord>& lifeRecord() const { return life_; }

    // Kind bits a subsystem gives its own base classes in their constructors, so that it picks
    // its components out of an object's list without a type test of every component each frame.
    // The interface takes the low byte (engine/ui/ui_types.h), physics the next four bits
    // (engine/physics/physics_types.h).
    std::uint16_t kindBits() const { return kindBits_; }

protected:
    void addKindBits(std::uint16_t bits) { kindBits_ |= bits; }

private:
    friend class SceneObject;
    friend class Scene;

    struct Operation {
        std::string name;
        std::function<void(const OperationArg&)> fn;
    };

    static constexpr std::uint8_t kIdleFixedStep = 1, kIdleUpdate = 2, kIdleLateUpdate = 4;

    SceneObject* object_ = nullptr;
    std::shared_ptr<LifeRecord> life_;
    std::uint8_t idleCallbacks_ = 0;
    std::uint8_t idleEvents_ = 0;
    std::uint16_t kindBits_ = 0;
    std::vector<Operation> operations_;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool enabledCalled_ = false;  // onEnable delivered and not yet matched by onDisable
    bool destroyed_ = false;
    bool destroyQueued_ = false;
};

// Declares the type name of a component class.
#define VL_COMPONENT(Type)                                         \
public:                                                            \
    static constexpr std::string_view staticTypeName() { return #Type; } \
    std::string_view typeName() const override { return #Type; }

}  // namespace vl
