// The scene loader: records in the preference store what the next scene must do, starts the
// fade-out (bool "Load" on its animation controller) and loads the scene 0.5 s of game time
// later. At the end of a level the time scale is 0.3, so the wait lasts about 1.7 s there.
// The loader and its fade run while the world is paused (a choice on the pause panel): the
// wait then counts real time, as the game's clock stands still.
//
// Scenes by build index: 0 the main menu, 1 the level scene, 2 the level editor. While the
// build has no main menu at index 0 (no scene named "MainMenu" there), a load of scene 0
// goes to the level scene instead, with a log line.
//
// Only the first load asked for is carried out: a second request while one waits (a double
// tap on Restart and then Menu) is ignored with a log line.
#pragma once

#include "engine/animation/animation_controller.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace vl::game {

inline constexpr int kMainMenuScene = 0;
inline constexpr int kLevelScene = 1;
inline constexpr int kLevelEditorScene = 2;
inline constexpr const char* kMainMenuSceneName = "MainMenu";
inline constexpr float kSceneLoadDelay = 0.5f;

class GotolvlLoad : public Component {
    VL_COMPONENT(GotolvlLoad)
  public:
    // Fade-out controller with the bool "Load"; taken from the loader's own object when unset.
    Ref<AnimationController> anim;

    GotolvlLoad();

    // "LevelEditorTrial" := 0, fade out, load sceneindex 0.5 s later.
    void LoadLevel(int sceneindex);
    // SetLevelIndex(index), then LoadLevel(1).
    void StartOfficialLevel(int index);
    // "ChosenLevel" := index; "CustomLevel" := 0.
    void SetLevelIndex(int index);
    // "CustomLevel" := 1.
    void SetCustomLevel();
    // The editor's test run: "CustomLevel" := 1, "LevelEditorTrial" := 1, load scene 1.
    void LevelEditorTrial();
    // Back to the editor from a test run: "LevelEditorTrial" := 1, load scene 2.
    void LoadLevelEditorBypassPassword();
    // "LevelEditorStart" := index; loads nothing.
    void CreateLevelEditor(int index);

    // The scene a load waits for, or -1.
    int pendingScene() const { return pending_; }

    void onCreate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    // Starts the fade and the timed load; false when a load already waits or the index is
    // not in the build.
    bool beginLoad(int sceneindex);
    Routine loadAfterDelay(int sceneindex);
    int pending_ = -1;
};

}  // namespace vl::game
