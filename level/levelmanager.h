// The controller of the level scene, in which every official and custom level is played.
//
// On creation it picks the level ("CustomLevel", "ChosenLevel"), copies its rules from the
// level's Level record, places the player for a custom level and plays the intro; 4 s later
// (delayed call "StartLevel2") LevelStart becomes true and, for exactly one frame,
// LevelStartOnce. The timer then counts scaled time until the level ends: at the finish
// volume, when the last robot of a combat level is gone (enemiesleft ≤ 0, tested every frame
// from the first), or by a loss. At the end the time scale drops to 0.3, the best time is
// kept when it is faster ("BestTime" + level name, or "BestTimeCustom" + holder name) and the
// end panel offers restart, the next level and the menu. In a test run from the editor
// ("LevelEditorTrial" 1) the level never ends: the finish sends the player back to the spawn.
//
// The scene object bears the tag "LevelManager", by which robots find it.
//
// How this game handles the open cases:
// - On the last official level the end panel hides its Next level button and NextLevel()
//   goes to the main menu; a custom level hides it too (NextLevel() does nothing there).
// - A "ChosenLevel" outside the official levels plays level 0 (and stores 0), with a warning.
// - A level that cannot be played (its file was bad, or a custom level without a level file
//   reader) shows the message panel with the reason and a way back; nothing starts.
// - Escape, or Start on a gamepad, presses the pause button while the level has not ended
//   (LevelPauseControl reads them).
// - A pause pauses: the engine's world stands still while the panel is shown (no game frames
//   for the level, the player or the robots, no physics, no timer; this manager waits too),
//   the panel and its controls keep running, and play resumes exactly where it stopped, with
//   nothing held through the pause acting on it (Engine::setWorldPaused). The time scale is
//   not touched, and the hide of the panel 1 s after the resume counts game time.
// - A pause still open when the level ends is closed, so that the end panel is in front.
// - Once the level has ended the engine's play input is muted until the scene is left: the
//   player is no longer driven behind the end panel, whose controls still work.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/animation/animation_controller.h"
#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/on_screen_views.h"
#include "engine/ui/ui_graphics.h"
#include "level/gotolvl_load.h"

namespace vl::game {

class Level;
class LevelFileReader;

class Levelmanager : public Component {
    VL_COMPONENT(Levelmanager)
  public:
    using Function = std::function<void()>;

    // --- Fields (the scene-set ones are wired by the scene builder) ---
    std::vector<Ref<OnScreenButtonView>> tbsa;    // every on-screen button, collected on creation
    std::vector<Ref<OnScreenJoystickView>> tjsa;  // every on-screen joystick, likewise
    std::vector<Ref<UiImage>> AllImage;           // scene-set: HUD images that follow the opacity
    Ref<SceneObject> PlayerMovement;              // scene-set: the player root
    Ref<GotolvlLoad> lvlload;                     // scene-set
    bool LevelStartOnce = false;
    bool LevelLost = false;
    bool Testing = false;  // scene-set development switch: no official level is started
    float UItransparency = 0.5f;
    std::vector<Ref<SceneObject>> OfficialLevels;  // scene-set, each with a Level, inactive
    Ref<AnimationController> PauseUI;              // scene-set, bool "Pause"
    bool IsPaused = false;
    Ref<SceneObject> NormalUI;  // scene-set
    Ref<SceneObject> TrialUI;   // scene-set
    bool RunMode = false;
    bool CombatMode = false;
    Ref<UiText> startingtext;
    Ref<AnimationController> levelstart;  // state "LevelStart"
    bool isCustomLevel = false;
    Ref<SceneObject> CustomLevel;                  // scene-set level holder, with a Level
    Ref<AnimationController> levelFinishAnimator;  // state "LevelFinish"
    Ref<UiText> FinishText;
    Ref<UiText> LevelfinishText;
    Ref<UiText> TimeTakenText;
    Ref<UiText> BestTimeTaken;
    Ref<UiText> LevelName;
    Ref<UiText> LevelCreatorName;
    float BestTime = 0.0f;
    bool LevelStart = false;
    bool LevelFinished = false;
    float enemiesleft = 0.0f;
    float TimeTaken = 0.0f;
    bool CanDash = false;
    bool CanStim = false;
    bool CanGrapple = false;
    bool CanShield = false;
    bool CanCrash = false;
    LevelFileReader* lvlrecorder = nullptr;  // found on creation; see lvlrecorderAlive()

    // --- This game's additions (scene-set) ---
    Ref<SceneObject> NextLevelButton;  // hidden where there is no next level
    Ref<SceneObject> MessagePanel;     // shown when the level cannot be played
    Ref<UiText> MessageText;

    Levelmanager();

    // --- Operations ---
    void UpdateTransparency();
    void StartLevel();
    void StartLevel2();
    void StartLevel3();
    void CheckEnemy();
    void LevelFinish();
    void LoseLevel();
    void LevelFinishAnimation();
    void PauseButton();
    void DisablePause();
    void Restart();
    void NextLevel();
    void MainMenu();
    void ReturnToEditor();

    // The preference key of this level's best time ("" when there is no level to name).
    std::string bestTimeKey() const;
    // Whether the official level after this one exists.
    bool hasNextLevel() const;
    // The reason shown when the level could not be played ("" when it plays).
    const std::string& problem() const { return problem_; }

    void onCreate() override;
    void onUpdate() override;
    void onLateUpdate() override;
    void onDestroy() override;
    void reportFields(FieldWriter& out) const override;

  private:
    bool testRun() const;
    void startOfficialLevel();
    void startCustomLevel();
    void copyRules(const Level& level);
    void showProblem(const std::string& message);
    void applyTimeScale(float scale);
    void playSound(const char* name);
    GotolvlLoad* loader();

    Ref<Component> lvlrecorderComponent_;  // the component behind lvlrecorder
    std::string problem_;
    CursorState cursorBeforePause_;
};

}  // namespace vl::game
