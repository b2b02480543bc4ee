/*
 * Runs the level choice of the menu: a LevelButton passes its index and label up to the
 * LevelSelect above it, which fills the panel and remembers the index until StartLevel hands it to
 * the scene's GotolvlLoad. Best times are read from the preferences whenever they are shown, not
 * kept here. Levels and ListTimes share one index order.
 */
#include "level/level_select.h"

#include <cmath>

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "level/gotolvl_load.h"
#include "level/time_format.h"

namespace vl::game {

namespace {

// A float is cut toward zero, so 2.9 selects 2. An argument of another kind counts as 0, the first
// level.
int operationInt(const OperationArg& arg) {
    if (const int* i = std::get_if<int>(&arg)) return *i;
    if (const float* f = std::get_if<float>(&arg)) return static_cast<int>(*f);
    return 0;
}

}  // namespace

LevelSelect::LevelSelect() {
    bindOperation("StartLevel", [this] { StartLevel(); });
}

float LevelSelect::bestTime(int i) const {
    if (i < 0 || i >= static_cast<int>(Levels.size())) return 0.0f;
    const SceneObject* level = Levels[static_cast<std::size_t>(i)].get();
    if (!level) return 0.0f;
    const float s = engine().prefs().getFloat("BestTime" + level->name(), 0.0f);
    // A stored value that is negative, infinite or not a number counts as no time, so callers need
    // to test only for 0.
    return std::isfinite(s) && s > 0.0f ? s : 0.0f;
}

std::string LevelSelect::bestTimeLine(int i) const {
    const float s = bestTime(i);
    return s != 0.0f ? "Best Time : " + FormatTime(s) : std::string();
}

void LevelSelect::refreshListTimes() {
    for (std::size_t i = 0; i < ListTimes.size(); ++i) {
        UiText* t = ListTimes[i].get();
        if (!t) continue;
        const float s = bestTime(static_cast<int>(i));
        // Rows beyond the end of Levels also show kNoTime, because bestTime returns 0 for them.
        t->text = s != 0.0f ? FormatTime(s) : std::string(kNoTime);
    }
}

void LevelSelect::onEnable() {
    refreshListTimes();
}

// The page switch runs before the texts are filled, and each hook or text may be unset. The index
// is stored unchecked: bestTimeLine gives an empty line for one out of range, and StartLevel
// refuses it.
void LevelSelect::SelectLevel(int _index, const std::string& levelname) {
    if (UIChange) UIChange();
    index = _index;
    if (UiText* t = LevelName.get()) t->text = levelname;
    if (MoveCamera) MoveCamera(index);
    if (UiText* t = BestTime.get()) t->text = bestTimeLine(index);
}

void LevelSelect::StartLevel() {
    if (index < 0 || index >= static_cast<int>(Levels.size())) {
        log::error("level selection: level " + std::to_string(index) +
                   " is not an official level; nothing started");
        return;
    }
    GotolvlLoad* loader = scene().findComponent<GotolvlLoad>();
    if (!loader) {
        log::error("level selection: this scene has no scene loader; nothing started");
        return;
    }
    // The index is set before LoadLevel, so that the loader knows the chosen level when the scene
    // change begins.
    loader->SetLevelIndex(index);
    loader->LoadLevel(kLevelScene);
}

void LevelSelect::reportFields(FieldWriter& out) const {
    out.field("index", index);
    out.field("LevelName", LevelName ? LevelName->text : std::string());
    out.field("BestTime", BestTime ? BestTime->text : std::string());
}

LevelButton::LevelButton() {
    bindOperation("SelectLevel", [this](const OperationArg& a) { SelectLevel(operationInt(a)); });
}

void LevelButton::SelectLevel(int index) {
    LevelSelect* select = object().getComponentInParent<LevelSelect>();
    if (!select) {
        log::warning("level button " + object().path() + " has no level selection above it");
        return;
    }
    // A button without a text still selects its level, with an empty name.
    const UiText* label = object().getComponentInChildren<UiText>(true);
    select->SelectLevel(index, label ? label->text : std::string());
}

}  // namespace vl::game
