// The player's five abilities and their stamina: the first steps of PlayerAttack's frame.
//
// Frame order: the stamina bars, the ability wheel and its pointer, stamina regeneration, the
// crash (and the developer key G), the dash, the shield, the stim and the grapple.
//
// The ability key E: hold it longer than 0.2 s to open the wheel, release it to use the
// selected ability. Releasing Q while the wheel is open takes the ability under the pointer.
// The pointer follows the ability stick ("Horizontal1"/"Vertical1": the on-screen ability
// stick, the pad's right stick, I/J/K/L) or, while the wheel is open, the mouse.
//
// How this game handles the open cases:
// - The grapple's spring pulls all the way to the anchor (no slack range): a minimum distance
//   at the rope's length with no maximum would make the joint push the player away.
// - A grapple cancel request (the out-of-bounds respawn) made while no grapple runs is
//   dropped, so it never ends a later grapple at its first pull.
// - The spring joint is switched off whenever nothing is pulled, so a joint without a
//   connected body never ties the player to a point in the world.
#include <cmath>

#include "combat/player_attack.h"
#include "combat/timemanager.h"
#include "engine/animation/animation_controller.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/input/key_code.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_world.h"
#include "engine/render/line_renderer.h"
#include "engine/ui/on_screen_views.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_rect.h"
#include "level/levelmanager.h"
#include "movement/grapple_jiggle.h"
#include "movement/rigidbody_first_person_controller.h"
#include "settings/sound_manager.h"

namespace vl::game {
namespace {

constexpr float kSectorWidth = 72.0f;
constexpr float kHalfSector = 36.0f;
constexpr float kPullForceScale = 1000.0f;
constexpr float kGrappleArmsFade = 0.2f;
// Mouse motion ("Mouse X"/"Mouse Y" units) that swings the wheel's pointer fully out.
constexpr float kMousePointerReach = 3.0f;

float wrap360(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a < 0.0f) a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
}

void setActive(const Ref<SceneObject>& o, bool active) {
    if (SceneObject* p = o.get(); p && p->activeSelf() != active) p->setActive(active);
}

bool layerIn(const AnimationController* a, int layer, std::string_view state) {
    return a && a->currentState(layer).is(state);
}

}  // namespace

Ability abilityAtAngle(float degrees) {
    const float a = wrap360(degrees);
    if (a < kHalfSector || a >= 360.0f - kHalfSector) return Ability::Dash;
    if (a < kHalfSector + kSectorWidth) return Ability::Crash;
    if (a < kHalfSector + 2 * kSectorWidth) return Ability::Shield;
    if (a < kHalfSector + 3 * kSectorWidth) return Ability::Grapple;
    return Ability::Stim;
}

float pointerAngle(float vertical, float horizontal) {
    // The heading of -(vertical, 0, horizontal), turned by a quarter: up 0, left 90.
    const float heading = std::atan2(-vertical, -horizontal) * kRad2Deg;
    return wrap360(heading + 90.0f);
}

bool PlayerAttack::allowed(Ability a) const {
    const Levelmanager* m = lvlmanager.get();
    if (!m) return false;
    switch (a) {
        case Ability::Dash: return m->CanDash;
        case Ability::Stim: return m->CanStim;
        case Ability::Grapple: return m->CanGrapple;
        case Ability::Shield: return m->CanShield;
        case Ability::Crash: return m->CanCrash;
    }
    return false;
}

bool& PlayerAttack::chosen(Ability a) {
    switch (a) {
        case Ability::Dash: return BlinkChosen;
        case Ability::Stim: return StimChosen;
        case Ability::Grapple: return GrappleChosen;
        case Ability::Shield: return ShieldChosen;
        case Ability::Crash: break;
    }
    return CrashChosen;
}

bool PlayerAttack::anyChosen() const {
    return BlinkChosen || StimChosen || GrappleChosen || ShieldChosen || CrashChosen;
}

Ability PlayerAttack::chosenAbility() const {
    if (StimChosen) return Ability::Stim;
    if (GrappleChosen) return Ability::Grapple;
    if (ShieldChosen) return Ability::Shield;
    if (CrashChosen) return Ability::Crash;
    return Ability::Dash;
}

float PlayerAttack::pointerNow() const { return pointer_; }

void PlayerAttack::setPointer(float degrees) {
    pointer_ = wrap360(degrees);
    if (SceneObject* pivot = ChooserPivot.get())
        pivot->setLocalRotation(Quat::fromEuler(0.0f, 0.0f, pointer_));
    if (UiRect* needle = PointerNeedle.get()) {
        const float a = pointer_ * kDeg2Rad;
        needle->anchoredPosition = {-std::sin(a) * PointerNeedleRadius,
                                    std::cos(a) * PointerNeedleRadius};
    }
}

SceneObject* PlayerAttack::GetClosest(const Vec3& startPosition,
                                      const std::vector<Ref<SceneObject>>& objects) {
    SceneObject* best = nullptr;
    float bestDistance = 0.0f;
    for (const Ref<SceneObject>& o : objects) {
        SceneObject* p = o.get();
        if (!p) continue;
        const float d = (p->position() - startPosition).lengthSquared();
        if (!best || d < bestDistance) {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

// --- Selection ---

void PlayerAttack::ChooseButton() {
    bool any = false;
    for (int i = 0; i < kAbilityCount; ++i) any = any || allowed(static_cast<Ability>(i));
    if (!any) {
        setActive(AbilityButton, false);
        return;
    }
    z = pointerNow();
    SetButton();
}

void PlayerAttack::SetButton() {
    // The sectors in the order dash, crash, shield, grapple, stim, each tested against z as
    // it is at that moment; a forbidden sector walks on to the next one.
    for (Ability a : {Ability::Dash, Ability::Crash, Ability::Shield, Ability::Grapple,
                      Ability::Stim}) {
        if (abilityAtAngle(z) != a) continue;
        if (allowed(a)) {
            chosen(a) = true;
            showSelection(a);
        } else {
            ChooseNearestAbility();
        }
    }
}

void PlayerAttack::ChooseNearestAbility() {
    z += kSectorWidth;
    if (z >= 360.0f) z -= 360.0f;
    SetButton();
}

void PlayerAttack::showSelection(Ability a) {
    OnScreenButtonView* b = AbilitySprite.get();
    const std::string& sprite = AbilitySprites[static_cast<int>(a)];
    if (sprite.empty()) return;
    if (b) b->icon = sprite;
    if (UiImage* icon = AbilityIcon.get()) icon->sprite = sprite;
}

void PlayerAttack::DisableAbilties() {
    for (int i = 0; i < kAbilityCount; ++i)
        if (!allowed(static_cast<Ability>(i))) setActive(AbilityIconSelectedUI[i], false);
}

void PlayerAttack::StopChoosingAbility() { isChoosingAbility = false; }

// --- Each frame ---

void PlayerAttack::abilitySteps() {
    const Input& input = engine().input();
    const float dt = engine().time().deltaTime();
    if (const OnScreenButtonView* b = AbilitySprite.get(); b && b->model.pressed)
        if (RigidbodyFirstPersonController* c = rbfps.get()) c->OnMobile = true;
    const bool eReleased = input.getKeyUp(KeyCode::E);

    staminaDisplay();
    abilityWheel(eReleased);
    regenerateStamina(dt);
    crashStep(eReleased);
    dashStep(eReleased);
    shieldStep(eReleased, dt);
    stimStep(eReleased, dt);
    grappleStep(eReleased, dt);

    // The shield's dome is up exactly while the shield is on.
    if (SceneObject* dome = Shield.get())
        if (const RigidbodyFirstPersonController* c = rbfps.get(); c && dome->activeSelf() != c->IsShield)
            dome->setActive(c->IsShield);
}

void PlayerAttack::staminaDisplay() {
    for (const Ref<UiSlider>& s : StaminaSlider)
        if (UiSlider* slider = s.get()) slider->setValueWithoutNotify(currentStamina);
}

void PlayerAttack::abilityWheel(bool eReleased) {
    const Input& input = engine().input();
    const RigidbodyFirstPersonController* c = rbfps.get();
    const bool qReleased = input.getKeyUp(KeyCode::Q);

    if (qReleased && Etimer > kWheelHoldSeconds) {
        BlinkChosen = StimChosen = GrappleChosen = ShieldChosen = CrashChosen = false;
        ChooseButton();
    }
    if (Etimer > kWheelHoldSeconds) {
        for (int i = 0; i < kAbilityCount; ++i) {
            setActive(AbilitySelectedUI[i], false);
            setActive(AbilityNotSelectedUI[i], true);
        }
        const Ability under = abilityAtAngle(pointerNow());
        if (allowed(under)) {
            setActive(AbilitySelectedUI[static_cast<int>(under)], true);
            setActive(AbilityNotSelectedUI[static_cast<int>(under)], false);
        }
        if (!chooseonce) {
            isChoosingAbility = true;
            chooseonce = true;
            mousePointer_ = {};
            setActive(AbilitywheelUI, true);
        }
    } else if (chooseonce) {
        chooseonce = false;
        invoke("StopChoosingAbility", kStopChoosingSeconds, [this] { StopChoosingAbility(); });
        setActive(AbilitywheelUI, false);
    }

    if (input.getKey(KeyCode::E)) Etimer += engine().time().deltaTime();
    if (qReleased) Etimer = 0.0f;
    // A key that is up counts as released too: a release made while the game was paused
    // reaches no frame, and the wheel would stay open until the next press.
    if (c && !c->OnMobile && (eReleased || !input.getKey(KeyCode::E))) Etimer = 0.0f;

    // The stick points the wheel; while the wheel is open the mouse does too (the view holds
    // still then), its motion gathered into a stick of its own.
    const float v = input.getAxisRaw("Vertical1");
    const float h = input.getAxisRaw("Horizontal1");
    if (v != 0.0f || h != 0.0f) {
        setPointer(pointerAngle(v, h));
    } else if (chooseonce) {
        mousePointer_.x += input.getAxisRaw("Mouse X");
        mousePointer_.y += input.getAxisRaw("Mouse Y");
        const float length = mousePointer_.length();
        if (length > kMousePointerReach) mousePointer_ *= kMousePointerReach / length;
        if (length > kMousePointerReach * 0.5f)
            setPointer(pointerAngle(mousePointer_.y, mousePointer_.x));
    }
}

void PlayerAttack::regenerateStamina(float dt) {
    const RigidbodyFirstPersonController* c = rbfps.get();
    if (!c || currentStamina > kFullStamina) return;
    if (c->IsBlink || c->IsStim || c->IsGrapple || c->IsShield) return;
    if (layerIn(AbilityEffects.get(), 0, "CrashEffect")) return;
    currentStamina += StaminaIncreaseRate * dt;
}

void PlayerAttack::crashStep(bool eReleased) {
    Timemanager* time = Timemanager::instance(scene());
    const bool stopped = time && time->TimeIsStopped;
    if (eReleased && time && !stopped && CrashChosen && !isChoosingAbility &&
        currentStamina >= kCrashCost) {
        if (AnimationController* fx = AbilityEffects.get()) fx->play("CrashEffect", 0, 0.0f);
        invoke("StartCrash", kCrashStartSeconds, [this] { StartCrash(); });
        invoke("StopCrash", kCrashStopSeconds, [this] { StopCrash(); });
        currentStamina -= kCrashCost;
    }
    if (stopped && engine().input().getKeyDown(KeyCode::G)) time->TimeIsStopped = false;
}

void PlayerAttack::StartCrash() {
    if (SoundManager* s = Soundmanager.get()) s->Play("Crash");
    if (Timemanager* time = Timemanager::instance(scene())) time->StopTime();
    if (RigidbodyFirstPersonController* c = rbfps.get()) c->IsCrash = true;
}

void PlayerAttack::StopCrash() {
    if (Timemanager* time = Timemanager::instance(scene())) time->ContinueTime();
    if (RigidbodyFirstPersonController* c = rbfps.get()) c->IsCrash = false;
}

void PlayerAttack::dashStep(bool eReleased) {
    RigidbodyFirstPersonController* c = rbfps.get();
    if (!c || !eReleased || isChoosingAbility || c->IsBlink || c->IsParkour || c->IsAttack ||
        c->IsWallrunning || currentStamina < kDashGate || !BlinkChosen)
        return;
    const SceneObject* camera = cam.get();
    if (PhysicsBody* body = rb.get())
        body->setVelocity((camera ? camera->forward() : object().forward()) * BlinkBoost);
    if (SoundManager* s = Soundmanager.get()) s->Play("Dash");
    c->IsBlink = true;
    invoke("FinishBlink", kBlinkSeconds, [this] { FinishBlink(); });
    if (AnimationController* fx = AbilityEffects.get()) fx->play("DashEffect", 1, 0.0f);
    currentStamina -= kDashCost;
}

void PlayerAttack::FinishBlink() {
    if (RigidbodyFirstPersonController* c = rbfps.get()) c->IsBlink = false;
}

void PlayerAttack::shieldStep(bool eReleased, float dt) {
    RigidbodyFirstPersonController* c = rbfps.get();
    if (!c) return;
    if (c->IsShield) {
        if (eReleased && ShieldChosen) c->IsShield = false;
    } else if (eReleased && !c->IsBlink && !c->IsParkour && !isChoosingAbility && !c->IsAttack &&
               !c->IsWallrunning && ShieldChosen && currentStamina > kShieldGate) {
        if (SoundManager* s = Soundmanager.get()) s->Play("Shield");
        c->IsShield = true;
    }
    if (AnimationController* fx = AbilityEffects.get()) {
        const bool open = layerIn(fx, 3, "ShieldOpen");
        if (c->IsShield && !open) fx->play("ShieldOpen", 3, 0.0f);
        if (!c->IsShield && open) fx->play("ShieldClose", 3, 0.0f);
    }
    if (c->IsShield) currentStamina -= kShieldDrain * dt;
    if (currentStamina <= 0.0f) c->IsShield = false;
}

void PlayerAttack::stimStep(bool eReleased, float dt) {
    RigidbodyFirstPersonController* c = rbfps.get();
    if (!c) return;
    if (c->IsStim) {
        if (eReleased && StimChosen) c->IsStim = false;
    } else if (eReleased && !c->IsBlink && !c->IsParkour && !isChoosingAbility && !c->IsAttack &&
               !c->IsWallrunning && currentStamina >= kStimGate && StimChosen) {
        c->IsStim = true;
        if (SoundManager* s = Soundmanager.get()) s->Play("Stim");
    }
    if (c->IsStim) currentStamina -= kStimDrain * dt;
    if (AnimationController* fx = AbilityEffects.get()) fx->setBool("IsStim", c->IsStim);
    if (currentStamina <= 0.0f) c->IsStim = false;
}

// --- Grapple ---

void PlayerAttack::grappleStep(bool eReleased, float dt) {
    RigidbodyFirstPersonController* c = rbfps.get();
    if (!c) return;
    if (IsGrappling) {
        const bool cancel = engine().input().getKeyDown(KeyCode::Space) || c->IsAction ||
                            (eReleased && GrappleChosen) || GrappleCancel ||
                            currentStamina <= 0.0f;
        if (IsPulling && cancel) releaseGrapple();
    } else {
        GrappleCancel = false;
        if (eReleased && !c->IsAction && GrappleChosen && !isChoosingAbility &&
            currentStamina > 0.0f)
            launchGrapple();
    }

    if (IsGrappling) currentStamina -= kGrappleDrain * dt;
    AnimationController* a = arms.get();
    if (IsPulling) {
        if (PhysicsBody* body = rb.get(); body && GrapplePoint) {
            const float anchorY = GrapplePoint->object().position().y;
            const float y = object().position().y;
            if (y < anchorY) body->addForce({0.0f, Upforce * dt * kPullForceScale, 0.0f});
            else if (y > anchorY) body->addForce({0.0f, -DownForce * dt * kPullForceScale, 0.0f});
        }
        t = mathf::clamp01(t + HookSpeed * dt);
        if (a) a->setBool("IsPull", true);
        if (AnimationController* l = legs.get()) l->play("LegFlying", -1);
    } else {
        t = mathf::clamp01(t - HookSpeed * dt);
        if (a) a->setBool("IsPull", false);
    }
    placeHook();
}

void PlayerAttack::launchGrapple() {
    PhysicsWorld* world = engine().system<PhysicsWorld>();
    if (!world) return;
    Vec3 point{};
    col.reset();
    for (const Ref<SceneObject>& ray : HookAssists) {
        const SceneObject* o = ray.get();
        if (!o) continue;
        if (auto hit = world->raycast(o->position(), o->forward(), GrappleDistance, GrappleLayer)) {
            col = hit->collider;
            point = hit->point;
        }
    }
    if (!col) return;
    RigidbodyFirstPersonController& c = *rbfps;
    if (AnimationController* a = arms.get()) a->crossFade("PlayerGrapple", kGrappleArmsFade, 0, 0.0f);
    if (PhysicsBody* anchor = GrapplePoint.get()) {
        anchor->object().setPosition(point);
        anchor->object().setActive(true);
    }
    c.GrapplePoint = point;
    // The rope wobbles from the launch and settles as it pulls.
    if (LineRenderer* rope = HookRenderer.get())
        if (auto* wobble = rope->object().getComponent<GrappleJiggle>()) wobble->HookLaunch();
    IsGrappling = true;
    c.IsGrapple = true;
    c.IsGrappleRotate = true;
    invoke("Pull", kPullDelaySeconds, [this] { Pull(); });
}

void PlayerAttack::Pull() {
    RigidbodyFirstPersonController* c = rbfps.get();
    if (!c) return;
    c->IsGrappleRotate = false;
    if (c->IsAction) {
        c->IsGrapple = false;
        IsGrappling = false;
        if (PhysicsBody* anchor = GrapplePoint.get()) anchor->object().setActive(false);
        return;
    }
    IsPulling = true;
    if (SpringJoint* joint = HookJoint.get()) {
        joint->autoConfigureConnectedAnchor = false;
        joint->connectedAnchor = {};
        joint->connectedBody = GrapplePoint;
        joint->minDistance = 0.0f;
        joint->maxDistance = 0.0f;
        joint->spring = Spring;
        joint->damper = Damper;
        joint->setEnabled(true);
    }
}

void PlayerAttack::releaseGrapple() {
    GrappleCancel = false;
    if (RigidbodyFirstPersonController* c = rbfps.get()) c->IsGrapple = false;
    if (SpringJoint* joint = HookJoint.get()) {
        joint->connectedBody.reset();
        joint->spring = 0.0f;
        joint->damper = 0.0f;
        joint->setEnabled(false);
    }
    IsGrappling = false;
    IsPulling = false;
    if (PhysicsBody* anchor = GrapplePoint.get()) anchor->object().setActive(false);
}

void PlayerAttack::placeHook() {
    const SceneObject* start = HookStartPoint.get();
    const RigidbodyFirstPersonController* c = rbfps.get();
    if (!start || !c) return;
    const Vec3 from = start->position();
    const Vec3 head = from + (c->GrapplePoint - from) * t;
    if (SceneObject* hook = Hook.get()) {
        hook->setPosition(head);
        setActive(Hook, t > 0.0f);
    }
    if (LineRenderer* rope = HookRenderer.get()) {
        const bool drawn = t > 0.0f;
        if (rope->enabled() != drawn) rope->setEnabled(drawn);
        if (drawn) {
            rope->setPositionCount(2);
            rope->setPosition(0, from);
            rope->setPosition(1, head);
        }
    }
}

}  // namespace vl::game
