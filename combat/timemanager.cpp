/*
 * Turns the controller's movement state into the damage multiplier by polling it once per frame.
 * Bonuses are added and taken away as differences, and a flag per bonus remembers whether its
 * share is in the sum, so none is counted twice. StopTime and ContinueTime only set the stop flag
 * and call the melee robots; the multiplier follows in the next onUpdate.
 */
#include "combat/timemanager.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game {

Ref<Timemanager> Timemanager::_instance;

// Searches again when the cached manager belongs to another scene or its object is destroyed. A
// failed search leaves the cache empty, so the next call looks again.
Timemanager* Timemanager::instance(Scene& scene) {
    Timemanager* cached = _instance.get();
    if (cached && &cached->scene() == &scene && !cached->object().destroyed()) return cached;
    Timemanager* found = scene.findComponent<Timemanager>();
    _instance = found;
    return found;
}

void Timemanager::onCreate() {
    bindOperation("StopTime", [this] { StopTime(); });
    bindOperation("ContinueTime", [this] { ContinueTime(); });
    findController();
}

void Timemanager::findController() {
    if (SceneObject* player = scene().findWithTag("Player"))
        fpscontroller = player->getComponent<RigidbodyFirstPersonController>();
}

// The flag changes before the robots are called, so one that reads it while reacting sees the new
// state. A repeated call notifies them again.
void Timemanager::StopTime() {
    TimeIsStopped = true;
    notifyMeleeRobots(kMeleeTimeStopOperation);
}

void Timemanager::ContinueTime() {
    TimeIsStopped = false;
    notifyMeleeRobots(kMeleeAfterTimeStopOperation);
}

void Timemanager::notifyMeleeRobots(std::string_view operation) {
    // A robot may react by changing the scene; walk a copy of the list.
    std::vector<Ref<Component>> robots;
    for (SceneObject* o : scene().objects()) {
        if (!o->activeInHierarchy() || o->destroyed()) continue;
        for (const auto& c : o->components())
            if (c->typeName() == kMeleeRobotTypeName && c->isActiveAndEnabled())
                robots.emplace_back(c.get());
    }
    // An earlier robot's reaction may have removed a later one, so each reference is resolved just
    // before its call.
    for (const Ref<Component>& r : robots)
        if (Component* c = r.get()) c->callOperation(operation);
}

void Timemanager::onUpdate() {
    // Without a controller the movement bonuses keep their last state, while the time-stop bonus
    // and the keys still work.
    if (!fpscontroller) findController();
    if (const RigidbodyFirstPersonController* c = fpscontroller.get()) updateBonuses(*c);
    updateTimeStopBonus();
    readDeveloperKeys();
}

void Timemanager::updateBonuses(const RigidbodyFirstPersonController& c) {
    const bool grounded = c.m_IsGrounded;
    const bool attacking = c.IsAttack;

    // Airborne: a landing during an attack keeps the bonus until a grounded frame without one.
    if (!grounded) {
        if (!Jumpingmultiply) {
            Jumpingmultiply = true;
            Damage_Multiplier += 1.0f;
        }
    } else if (Jumpingmultiply && !attacking) {
        Jumpingmultiply = false;
        Damage_Multiplier -= 1.0f;
    }

    // Fast: forward speed in the player's own axes; backwards never counts.
    const float forward = c.relativeMovementUpdate.z;
    // Gain and loss both wait for the attack to end: 6 m/s reached mid-attack adds nothing yet,
    // and slowing to 3 mid-attack keeps a bonus already held. Exactly 5 m/s is not fast.
    if (forward > kFastSpeed && !Fastspeedmultiply && !attacking) {
        Fastspeedmultiply = true;
        Damage_Multiplier += 1.0f;
    }
    if (Fastspeedmultiply && !(forward > kFastSpeed) && !attacking) {
        Fastspeedmultiply = false;
        Damage_Multiplier -= 1.0f;
    }

    // Parkour: gained on any parkour move, kept until grounded after it without an attack.
    if (c.IsParkour || Parkourmultiply) {
        if (!Parkourmultiply) {
            Parkourmultiply = true;
            Damage_Multiplier += 1.0f;
        }
        if (!c.Afterparkour && grounded && !attacking) {
            Parkourmultiply = false;
            Damage_Multiplier -= 1.0f;
        }
    }

    // Wall run: likewise, until grounded off the wall without an attack.
    if (c.IsWallrunning || Wallrunmultiply) {
        if (!Wallrunmultiply) {
            Wallrunmultiply = true;
            Damage_Multiplier += 1.0f;
        }
        if (!c.IsWallrunning && grounded && !attacking) {
            Wallrunmultiply = false;
            Damage_Multiplier -= 1.0f;
        }
    }
}

void Timemanager::updateTimeStopBonus() {
    // Compares the wanted state with the applied one, so two stops in a row add 2 only once, and a
    // stop that ends before this runs adds nothing. Airborne with time stopped gives 1 + 1 + 2 =
    // 4.
    if (TimeIsStopped && !Timestopmultiply) {
        Timestopmultiply = true;
        Damage_Multiplier += 2.0f;
    } else if (!TimeIsStopped && Timestopmultiply) {
        Timestopmultiply = false;
        Damage_Multiplier -= 2.0f;
    }
}

void Timemanager::readDeveloperKeys() {
    const Input& in = engine().input();
    Time& time = engine().time();
    // The physics step shrinks with the time scale, 0.02 * 0.1 = 0.002, which keeps about 50 steps
    // per real second in slow motion. The setting outlasts the key press until the other key is
    // held; with both held, slow motion wins.
    if (in.getKey(kSlowMotionKey)) {
        time.setTimeScale(kSlowMotionScale);
        time.setFixedDeltaTime(kPhysicsStepAtScale1 * kSlowMotionScale);
        return;
    }
    if (in.getKey(kNormalSpeedKey)) {
        time.setTimeScale(1.0f);
        time.setFixedDeltaTime(kPhysicsStepAtScale1);
    }
}

void Timemanager::reportFields(FieldWriter& out) const {
    out.field("Damage_Multiplier", Damage_Multiplier);
    out.field("TimeIsStopped", TimeIsStopped);
    out.field("Jumpingmultiply", Jumpingmultiply);
    out.field("Parkourmultiply", Parkourmultiply);
    out.field("Fastspeedmultiply", Fastspeedmultiply);
    out.field("Wallrunmultiply", Wallrunmultiply);
    out.field("Timestopmultiply", Timestopmultiply);
}

}  // namespace vl::game
