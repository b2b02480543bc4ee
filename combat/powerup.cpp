/*
 * Offers the player one pickup at a time, a slow motion or a dash, and carries out its effect on a
 * key press. The active icon is itself the record of what is on offer: Offer switches one on and
 * the other off, onUpdate reads them, and using a pickup hides its icon and schedules
 * RandomPowerup for the next. Slow motion is counted down by hand in onUpdate, while the dash ends
 * through a delayed StopDash. A PickupVolume replaces the offer early when the player enters it,
 * and ScreenFlash fades an image each time it is enabled.
 */
#include "combat/powerup.h"

#include "engine/animation/animation_controller.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_body.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/ui_graphics.h"
#include "level/levelmanager.h"
#include "movement/parkour_player.h"

namespace vl::game {

namespace {

constexpr const char* kDashState = "Dash";

// The first object with that tag, active or not: the icons and the dash's volume start out
// switched off.
SceneObject* tagged(Scene& scene, const char* tag) {
    for (SceneObject* o : scene.objects())
        if (!o->destroyed() && o->compareTag(tag)) return o;
    return nullptr;
}

template <typename T>
T* componentOnTagged(Scene& scene, const char* tag) {
    // Only the first object with the tag is looked at; if it lacks the component the result is
    // null, even when a later one has it.
    SceneObject* o = tagged(scene, tag);
    return o ? o->getComponent<T>() : nullptr;
}

void setActive(const Ref<SceneObject>& o, bool active) {
    if (SceneObject* s = o.get()) s->setActive(active);
}

bool activeInScene(const Ref<SceneObject>& o) {
    const SceneObject* s = o.get();
    return s && s->activeInHierarchy();
}

}  // namespace

// Matches exact, case-sensitive names; on false, out keeps its old value.
bool pickupKindFromName(std::string_view name, PickupKind& out) {
    if (name == "Slowmo") {
        out = PickupKind::Slowmo;
        return true;
    }
    if (name == "Dash") {
        out = PickupKind::Dash;
        return true;
    }
    return false;
}

// --- Powerup ---

void Powerup::onCreate() {
    bindOperation("StopDash", [this] { StopDash(); });
    bindOperation("RandomPowerup", [this] { RandomPowerup(); });
    findObjects();
}

void Powerup::findObjects() {
    Scene& s = scene();
    Timepowerup = tagged(s, "Slowmo");
    DashPowerUp = tagged(s, "Dash");
    Dashcollider = tagged(s, "DashCollider");
    player = componentOnTagged<PhysicsBody>(s, "Player");
    armsanim = componentOnTagged<AnimationController>(s, "PlayerArms");
    arms = componentOnTagged<MeshRenderer>(s, "ArmsMesh");
    powerups = tagged(s, "Powerups");
    // The parkour component is looked up from the arms through their parents, so arms must be
    // found first.
    if (MeshRenderer* a = arms.get())
        parkourplayer = a->object().getComponentInParent<ParkourPlayer>();
    Bluescreen = tagged(s, "BlueScreen");
    levelmanager = componentOnTagged<Levelmanager>(s, "LevelManager");
}

void Powerup::onStart() {
    // These can be switched off only after findObjects has stored them. The first offer then goes
    // through offerRandom, without the flash that RandomPowerup adds.
    setActive(Dashcollider, false);
    setActive(Timepowerup, false);
    setActive(DashPowerUp, false);
    offerRandom();
}

bool Powerup::armsDrawn() const {
    const MeshRenderer* a = arms.get();
    return a && a->visible && a->isActiveAndEnabled();
}

void Powerup::onUpdate() {
    const ParkourPlayer* parkour = parkourplayer.get();
    // Missing arms count as not drawn and hide the pickups. An icon parented under this object
    // then reads as inactive too, so the key below does nothing for it.
    setActive(powerups, armsDrawn() && !(parkour && parkour->isparkour));

    if (engine().input().getKeyDown(kPickupKey) && inPlay()) {
        if (activeInScene(Timepowerup))
            useSlowMotion();
        else if (activeInScene(DashPowerUp))
            useDash();
    }
    updateSlowMotion();
}

bool Powerup::inPlay() const {
    const Levelmanager* m = levelmanager.get();
    // Without a level manager the level counts as in play.
    return !m || (m->LevelStart && !m->LevelFinished && !m->LevelLost);
}

void Powerup::useSlowMotion() {
    Time& time = engine().time();
    // A second slow motion while one runs keeps the scale from before the first.
    if (!slowMotionRunning()) scaleBefore_ = time.timeScale();
    time.setTimeScale(kPickupSlowMotionScale);
    // The time is set, not added: a second use with 1 s left starts the full duration again.
    slowLeft_ = kPickupSlowMotionSeconds;
    setActive(Timepowerup, false);
    ++used_;
    // Cancelling first leaves a single replacement pending, timed from the latest use.
    cancelInvoke("RandomPowerup");
    invoke("RandomPowerup", kPickupReplaceSeconds, [this] { RandomPowerup(); });
}

void Powerup::updateSlowMotion() {
    if (!slowMotionRunning()) return;
    Time& time = engine().time();
    if (time.worldPaused()) return;
    // Unscaled time keeps the slowed clock from stretching its own duration; frames with the world
    // paused are not counted, thanks to the return above.
    slowLeft_ -= time.unscaledDeltaTime();
    if (slowMotionRunning()) return;
    slowLeft_ = 0.0f;
    // The level's end, a developer key or a new level may have set the scale meanwhile.
    if (time.timeScale() == kPickupSlowMotionScale) time.setTimeScale(scaleBefore_);
}

void Powerup::useDash() {
    // This replaces the velocity, so any earlier fall or sideways speed is gone when the dash
    // starts.
    if (PhysicsBody* body = player.get())
        body->setVelocity(body->object().forward() * kPickupDashSpeed);
    setActive(Dashcollider, true);
    setActive(DashPowerUp, false);
    if (AnimationController* a = armsanim.get())
        for (int layer = 0; layer < a->layerCount(); ++layer)
            if (a->hasState(layer, kDashState)) {
                // The lowest layer that has the state plays it; if none has, the dash still
                // happens, without the arm animation.
                a->play(kDashState, layer, 0.0f);
                break;
            }
    ++used_;
    cancelInvoke("StopDash");
    invoke("StopDash", kPickupDashSeconds, [this] { StopDash(); });
    cancelInvoke("RandomPowerup");
    invoke("RandomPowerup", kPickupReplaceSeconds, [this] { RandomPowerup(); });
}

// Ends only the collider's part of the dash; the velocity is left as it is.
void Powerup::StopDash() {
    setActive(Dashcollider, false);
}

void Powerup::RandomPowerup() {
    Flash();
    offerRandom();
}

void Powerup::Flash() {
    // Off and on again restarts the flash.
    setActive(Bluescreen, false);
    // A ScreenFlash on this object refills its time in onEnable, which is why it has to go through
    // inactive.
    setActive(Bluescreen, true);
}

void Powerup::offerRandom() {
    // Each draw ignores the previous one, so the same kind can come twice in a row.
    Offer(random_.rangeInt(0, 2) == 0 ? PickupKind::Slowmo : PickupKind::Dash);
}

void Powerup::Offer(PickupKind kind) {
    // Drops a replacement still pending from an earlier use, which would otherwise overwrite this
    // offer. A slow motion or dash already running is not affected.
    cancelInvoke("RandomPowerup");
    setActive(Timepowerup, kind == PickupKind::Slowmo);
    setActive(DashPowerUp, kind == PickupKind::Dash);
}

void Powerup::reportFields(FieldWriter& out) const {
    out.field("slowmo", activeInScene(Timepowerup));
    out.field("dash", activeInScene(DashPowerUp));
    out.field("slowMotionLeft", slowLeft_);
    out.field("used", used_);
}

// --- ScreenFlash ---

void ScreenFlash::onEnable() {
    left_ = seconds;
    show();
}

void ScreenFlash::onUpdate() {
    if (left_ <= 0.0f) return;
    left_ -= engine().time().unscaledDeltaTime();
    // Clamped before show, so the last write sets the opacity to exactly 0; later frames return
    // early.
    if (left_ < 0.0f) left_ = 0.0f;
    show();
}

void ScreenFlash::show() {
    // With peakAlpha 0.5 and 0.1 s left of 0.4 s the opacity is 0.125. A duration of 0 or less
    // gives 0 and avoids the division.
    if (UiImage* i = image.get()) i->color.a = seconds > 0.0f ? peakAlpha * left_ / seconds : 0.0f;
}

// --- PickupVolume ---

void PickupVolume::onTriggerEnter(Collider& other) {
    // Trigger colliders on the player do not collect, only a solid one does.
    if (!other.object().compareTag("Player") || other.isTrigger) return;
    Powerup* p = scene().findComponent<Powerup>();
    if (!p) return;
    if (random) {
        p->RandomPowerup();
    } else {
        p->Flash();
        p->Offer(kind);
    }
    // Reached only when a Powerup was found; otherwise the volume stays active and can be entered
    // again.
    object().setActive(false);
}

void PickupVolume::reportFields(FieldWriter& out) const {
    out.field("random", random);
    out.field("kind", kind == PickupKind::Slowmo ? "Slowmo" : "Dash");
}

}  // namespace vl::game
