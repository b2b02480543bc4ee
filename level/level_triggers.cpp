/*
 * Reacts to the player touching a level's volumes. A checkpoint writes its number into the
 * CheckPointManager, which picks the matching respawn point, and an out-of-bounds volume later
 * moves the player there. Winning and losing are passed on to the scene's Levelmanager. The
 * player's turning and grapple are reached through one set of hooks shared by the whole process,
 * and a hook that is not installed is skipped.
 */
#include "level/level_triggers.h"

#include <algorithm>
#include <string>

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_body.h"
#include "level/levelmanager.h"
#include "settings/sound_manager.h"

namespace vl::game {

namespace {

PlayerControlHooks& hooks() {
    static PlayerControlHooks h;
    return h;
}

bool isPlayer(const Collider& c) {
    return c.object().compareTag("Player");
}

// The object that carries the player's body (the root), or the collider's own object.
SceneObject& playerRoot(const Collider& c) {
    // The touching collider may sit on a child of the player, and moving only that child would
    // leave the body behind.
    if (PhysicsBody* body = c.object().getComponentInParent<PhysicsBody>()) return body->object();
    return c.object();
}

}  // namespace

void setPlayerControlHooks(PlayerControlHooks h) {
    hooks() = std::move(h);
}

const PlayerControlHooks& playerControlHooks() {
    return hooks();
}

void LevelFinish::onTriggerEnter(Collider& other) {
    if (!isPlayer(other)) return;
    if (Levelmanager* m = scene().findComponent<Levelmanager>()) m->LevelFinish();
}

void CheckPointManager::onStart() {
    SelectCheckPoint();
}

// Child positions are compared with the float index, which is exact for whole numbers of this
// size: index 2 picks the third child. The holder's child order therefore must not change.
void CheckPointManager::SelectCheckPoint() {
    SceneObject* holder = CheckpointHolder.get();
    if (!holder) return;
    int counter = 0;
    for (SceneObject* child : holder->children()) {
        if (static_cast<float>(counter) == CheckPointIndex) currentCheckpoint = *child;
        ++counter;
    }
}

void CheckPointManager::reportFields(FieldWriter& out) const {
    out.field("CheckPointIndex", CheckPointIndex);
    out.field("currentCheckpoint", currentCheckpoint ? currentCheckpoint->name() : std::string());
}

void CheckPointCollider::onStart() {
    if (!manager)
        if (auto* m = object().getComponentInParent<CheckPointManager>()) manager = *m;
}

void CheckPointCollider::onTriggerEnter(Collider& other) {
    // A used volume does not react again, so running back through it does not move the respawn
    // point back.
    if (!isPlayer(other) || Triggered) return;
    Triggered = true;
    CheckPointManager* m = manager.get();
    if (!m) {
        log::warning("checkpoint " + object().path() + " has no checkpoint manager above it");
        return;
    }
    // The number has to be stored first, because SelectCheckPoint reads it.
    m->CheckPointIndex = CheckPointNumber;
    m->SelectCheckPoint();
    if (CheckpointNotice* notice = scene().findComponent<CheckpointNotice>()) notice->Show();
}

void CheckPointCollider::reportFields(FieldWriter& out) const {
    out.field("CheckPointNumber", CheckPointNumber);
    out.field("Triggered", Triggered);
}

OutOfBounds::OutOfBounds() {
    bindOperation("CanRotateTrue", [this] { CanRotateTrue(); });
}

void OutOfBounds::onStart() {
    if (!manager)
        if (auto* m = object().getComponentInParent<CheckPointManager>()) manager = *m;
}

void OutOfBounds::loseLevel() {
    if (Levelmanager* m = scene().findComponent<Levelmanager>()) m->LoseLevel();
}

void OutOfBounds::onTriggerEnter(Collider& other) {
    if (!isPlayer(other)) return;
    // Once the level has ended (won or lost) play is over: nothing brings the player back.
    if (const Levelmanager* m = scene().findComponent<Levelmanager>(); m && m->LevelFinished)
        return;
    if (NoRespawn) {
        loseLevel();
        return;
    }
    CheckPointManager* m = manager.get();
    SceneObject* point = m ? m->currentCheckpoint.get() : nullptr;
    if (!point) {
        log::warning("out-of-bounds volume " + object().path() +
                     " has no respawn point; the level is lost instead");
        loseLevel();
        return;
    }
    SceneObject& player = playerRoot(other);
    const PlayerControlHooks& h = hooks();
    if (h.cancelGrapple) h.cancelGrapple(player);
    // Kept for CanRotateTrue, which runs in the next frame, when the reference passed to this call
    // is no longer at hand.
    col2 = other;
    if (h.setCanRotate) h.setCanRotate(player, false);
    // Without this the player would keep the speed of the fall after being moved.
    if (PhysicsBody* body = player.getComponent<PhysicsBody>()) {
        body->setVelocity(Vec3{});
        body->setAngularVelocity(Vec3{});
    }
    player.setPosition(point->position());
    player.setRotation(point->rotation());
    // Turning stays blocked for the frame of the move and is given back in the next one.
    callNextFrame([this] { CanRotateTrue(); }, "CanRotateTrue");
}

void OutOfBounds::CanRotateTrue() {
    // If the collider can no longer be reached by then, there is nobody to give the turning back
    // to.
    Collider* c = col2.get();
    if (!c) return;
    if (const auto& set = hooks().setCanRotate) set(playerRoot(*c), true);
}

void OutOfBounds::reportFields(FieldWriter& out) const {
    out.field("NoRespawn", NoRespawn);
}

void RestartHitGround::onTriggerEnter(Collider& other) {
    if (!isPlayer(other)) return;
    Levelmanager* m = lvlmanager.get();
    // The manager found here is not stored, so an unset reference is looked up again at each
    // touch.
    if (!m) m = scene().findComponent<Levelmanager>();
    if (m) m->LoseLevel();
}

RestartUI::RestartUI() {
    bindOperation("Restart", [this] { Restart(); });
}

void RestartUI::Restart() {
    engine().loadScene(scene().name());
}

void TriggerText::onStart() {
    if (!anim)
        if (auto* a = object().getComponentInChildren<AnimationController>(true)) anim = *a;
}

void TriggerText::show(bool on) {
    if (AnimationController* a = anim.get()) a->setBool("On", on);
}

void TriggerText::onTriggerEnter(Collider& other) {
    if (!isPlayer(other)) return;
    // Only the step from 0 to 1 shows the sign and only the step from 1 to 0 hides it. With two
    // player colliders the count goes 1 (show), 2, 1, 0 (hide).
    if (inside_++ == 0) show(true);
}

void TriggerText::onTriggerExit(Collider& other) {
    // The zero test keeps an exit without a matching enter from making the count negative; at -1
    // the next enter would not show the sign.
    if (!isPlayer(other) || inside_ == 0) return;
    if (--inside_ == 0) show(false);
}

void TriggerText::reportFields(FieldWriter& out) const {
    out.field("On", inside_ > 0);
}

// --- CheckpointNotice ---

void CheckpointNotice::Show() {
    // Hold and fade share one countdown, 1.2 + 0.4 = 1.6 seconds by default. Calling this while
    // the notice is showing starts it afresh.
    left_ = holdSeconds + fadeSeconds;
    if (UiGroup* g = group.get()) g->alpha = 1.0f;
    if (SoundManager* sounds = scene().findComponent<SoundManager>()) sounds->Play("Pickup");
}

void CheckpointNotice::onUpdate() {
    // Once the countdown is over the group's alpha is no longer written.
    if (left_ <= 0.0f) return;
    // Clamping to 0 makes the last update write an alpha of exactly 0. The ratio stays capped at 1
    // until fadeSeconds are left; with the default 0.4, 0.2 seconds left give 0.5. A fade of zero
    // length avoids the division and switches straight from 1 to 0.
    left_ = std::max(0.0f, left_ - engine().time().unscaledDeltaTime());
    if (UiGroup* g = group.get())
        g->alpha =
            fadeSeconds > 0.0f ? std::min(1.0f, left_ / fadeSeconds) : (left_ > 0.0f ? 1.0f : 0.0f);
}

void CheckpointNotice::reportFields(FieldWriter& out) const {
    out.field("showing", showing());
}

}  // namespace vl::game
