// The trigger volumes a level places: the finish line, checkpoints with the respawn at the
// last one when the player falls out of the level, volumes that lose the level, text signs,
// and the menu control that reloads the current scene. Each reacts only to colliders whose
// scene object bears the tag "Player".
//
// Checkpoint and out-of-bounds volumes sit below the object of their CheckPointManager; the
// respawn points are the direct children of its CheckpointHolder, numbered from 0 in order.
//
// This folder cannot see the player's components, so the two player flags a respawn touches
// (the controller's `canrotate`, the attack controller's `GrappleCancel`) are reached through
// PlayerControlHooks, which the game's content installs once.
//
// How this game handles the open cases:
// - Once the level has ended, out-of-bounds volumes respawn nobody: a player who lost by a
//   fall falls on behind the end panel instead of running on from a checkpoint.
// - An out-of-bounds volume with no respawn point to send the player to (no manager, or an
//   empty holder) loses the level instead of letting the player fall for ever.
// - A restart-on-ground volume without `lvlmanager` uses the scene's level manager.
// - A text sign counts the player's colliders inside, so that a body with several colliders
//   shows the sign until the last of them has left.
#pragma once

#include <functional>

#include "engine/animation/animation_controller.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/ui/ui_rect.h"

namespace vl::game {

class Levelmanager;

// Reaches the player's own components from the player's root object. Unset entries do nothing.
struct PlayerControlHooks {
    std::function<void(SceneObject& player, bool canrotate)> setCanRotate;
    std::function<void(SceneObject& player)> cancelGrapple;
};
// Lasts for the process; installing again replaces the hooks.
void setPlayerControlHooks(PlayerControlHooks hooks);
const PlayerControlHooks& playerControlHooks();

// The finish line: the player entering ends the level as won, whatever the kind of level.
class LevelFinish : public Component {
    VL_COMPONENT(LevelFinish)
  public:
    void onTriggerEnter(Collider& other) override;
};

class CheckPointManager : public Component {
    VL_COMPONENT(CheckPointManager)
  public:
    float CheckPointIndex = 0.0f;        // number of the current checkpoint
    Ref<SceneObject> currentCheckpoint;  // the respawn point in use
    Ref<SceneObject> CheckpointHolder;   // scene-set: its children are the respawn points

    // Makes the holder's child at position CheckPointIndex the current respawn point; when no
    // child matches, the current one stays.
    void SelectCheckPoint();

    void onStart() override;
    void reportFields(FieldWriter& out) const override;
};

class CheckPointCollider : public Component {
    VL_COMPONENT(CheckPointCollider)
  public:
    float CheckPointNumber = 0.0f;   // scene-set
    Ref<CheckPointManager> manager;  // found among the ancestors before the first frame
    bool Triggered = false;

    void onStart() override;
    void onTriggerEnter(Collider& other) override;
    void reportFields(FieldWriter& out) const override;
};

class OutOfBounds : public Component {
    VL_COMPONENT(OutOfBounds)
  public:
    bool NoRespawn = false;          // scene-set: entering loses the level
    Ref<CheckPointManager> manager;  // found among the ancestors before the first frame
    Ref<Collider> col2;              // the player collider, for the next-frame call

    OutOfBounds();
    // Gives the player back the right to turn.
    void CanRotateTrue();

    void onStart() override;
    void onTriggerEnter(Collider& other) override;
    void reportFields(FieldWriter& out) const override;

  private:
    void loseLevel();
};

class RestartHitGround : public Component {
    VL_COMPONENT(RestartHitGround)
  public:
    Ref<Levelmanager> lvlmanager;  // scene-set; the scene's manager when unset

    void onTriggerEnter(Collider& other) override;
};

// Reloads the current scene at once by its name: no fade, no wait, preferences untouched.
class RestartUI : public Component {
    VL_COMPONENT(RestartUI)
  public:
    RestartUI();
    void Restart();
};

// Sets bool "On" on the sign's animation controller while the player stands inside.
class TriggerText : public Component {
    VL_COMPONENT(TriggerText)
  public:
    Ref<AnimationController> anim;  // found among the children before the first frame

    void onStart() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;
    void reportFields(FieldWriter& out) const override;

  private:
    void show(bool on);
    int inside_ = 0;
};

// The HUD line that says a checkpoint was reached: shown at full strength for a moment,
// then faded out (on real time, so a slowed or stopped world does not hold it up), with the
// scene's "Pickup" sound.
class CheckpointNotice : public Component {
    VL_COMPONENT(CheckpointNotice)
  public:
    Ref<UiGroup> group;
    float holdSeconds = 1.2f;
    float fadeSeconds = 0.4f;

    void Show();
    bool showing() const { return left_ > 0.0f; }

    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    float left_ = 0.0f;  // seconds until it is gone
};

}  // namespace vl::game
