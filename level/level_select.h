// The level selection of the main menu: a button per official level (LevelButton, its own
// text the level's name) and the chosen level's panel with its name, its best time and a
// start control. `Levels` entry i is official level i; its object name is the level's name
// in the best-time store ("BestTime" + name).
//
// This game's additions: `ListTimes` are the best-time texts beside the level buttons, filled
// whenever the selection is enabled; `chooseLevel` and `MoveCamera` are the menu page switch
// and the preview camera, set by the scene when it has them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/ui_graphics.h"

namespace vl::game {

class LevelSelect : public Component {
    VL_COMPONENT(LevelSelect)
  public:
    std::vector<Ref<SceneObject>> Levels;  // scene-set: official level i's preview, named after it
    Ref<UiText> LevelName;
    Ref<UiText> BestTime;
    std::function<void()> UIChange;  // switches the menu page to the chosen level
    int index = 0;                   // the chosen level

    std::vector<Ref<UiText>> ListTimes;   // beside the level buttons, in level order
    std::function<void(int)> MoveCamera;  // shows the level's preview

    LevelSelect();

    void SelectLevel(int _index, const std::string& levelname);
    // Plays the chosen level as an official level.
    void StartLevel();

    // The stored best time of level i in seconds; 0 when none (or i is not a level).
    float bestTime(int i) const;
    // "Best Time : " and the time, or empty when the level was never completed.
    std::string bestTimeLine(int i) const;
    void refreshListTimes();

    void onEnable() override;
    void reportFields(FieldWriter& out) const override;
};

// A level button: selects level `index` with the button's own text as the level's name.
class LevelButton : public Component {
    VL_COMPONENT(LevelButton)
  public:
    LevelButton();
    void SelectLevel(int index);
};

}  // namespace vl::game
