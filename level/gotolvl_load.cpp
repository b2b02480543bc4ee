/*
 * Moves the game from scene to scene: a request writes its choices to the preference store, then
 * beginLoad checks the target and starts the routine that waits and loads. The shared state is
 * pending_, which is -1 until a load is under way. Requests that write preferences along with a
 * load look at pending_ first, so one turned away for that reason writes nothing; they still call
 * beginLoad, which then just logs the refusal.
 */
#include "level/gotolvl_load.h"

#include <string>

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"

namespace vl::game {

namespace {

int operationInt(const OperationArg& arg) {
    if (const int* i = std::get_if<int>(&arg)) return *i;
    // Truncates toward zero, so 2.9 gives 2; an argument that is neither int nor float gives 0.
    if (const float* f = std::get_if<float>(&arg)) return static_cast<int>(*f);
    return 0;
}

}  // namespace

GotolvlLoad::GotolvlLoad() {
    bindOperation("LoadLevel", [this](const OperationArg& a) { LoadLevel(operationInt(a)); });
    bindOperation("StartOfficialLevel",
                  [this](const OperationArg& a) { StartOfficialLevel(operationInt(a)); });
    bindOperation("SetLevelIndex",
                  [this](const OperationArg& a) { SetLevelIndex(operationInt(a)); });
    bindOperation("SetCustomLevel", [this] { SetCustomLevel(); });
    bindOperation("LevelEditorTrial", [this] { LevelEditorTrial(); });
    bindOperation("LoadLevelEditorBypassPassword", [this] { LoadLevelEditorBypassPassword(); });
    bindOperation("CreateLevelEditor",
                  [this](const OperationArg& a) { CreateLevelEditor(operationInt(a)); });
}

void GotolvlLoad::onCreate() {
    if (!anim) anim = object().getComponent<AnimationController>();
    // Restart and Menu on the pause panel load while the world is paused.
    object().setRunsWhilePaused(true);
}

bool GotolvlLoad::beginLoad(int sceneindex) {
    if (pending_ >= 0) {
        log::info("scene loader: scene " + std::to_string(pending_) +
                  " is already being loaded; ignoring the request for scene " +
                  std::to_string(sceneindex));
        return false;
    }
    // Comes before the range check, so the level scene put in its place is checked as well: a
    // build whose single scene is not the menu ends in the error below.
    if (sceneindex == kMainMenuScene &&
        engine().sceneIndexOf(kMainMenuSceneName) != kMainMenuScene) {
        log::info(
            "scene loader: this build has no main menu at scene 0 yet; loading the level "
            "scene instead");
        sceneindex = kLevelScene;
    }
    if (sceneindex < 0 || sceneindex >= engine().sceneCount()) {
        log::error("scene loader: scene " + std::to_string(sceneindex) +
                   " is not in this build (scenes 0 to " +
                   std::to_string(engine().sceneCount() - 1) + "); staying here");
        return false;
    }
    if (!startRoutine(loadAfterDelay(sceneindex), "Load")) {
        log::error("scene loader: the loader is inactive; cannot load scene " +
                   std::to_string(sceneindex));
        return false;
    }
    // Set once the routine has started, so that a refused request leaves the screen without a
    // fade.
    if (AnimationController* a = anim.get()) a->setBool("Load", true);
    return true;
}

Routine GotolvlLoad::loadAfterDelay(int sceneindex) {
    // From here on beginLoad turns away further requests; nothing in this class puts -1 back.
    pending_ = sceneindex;
    // kSceneLoadDelay of game time, which stands still while the world is paused: a pause
    // that begins during the wait holds the load until it ends. A load asked for while the
    // world is paused (from the pause panel) waits real time instead.
    if (engine().time().worldPaused())
        co_await waitRealSeconds(kSceneLoadDelay);
    else
        co_await waitSeconds(kSceneLoadDelay);
    engine().loadScene(sceneindex);
}

void GotolvlLoad::LoadLevel(int sceneindex) {
    if (pending_ >= 0) {
        beginLoad(sceneindex);  // only logs
        return;
    }
    // Written ahead of the index check in beginLoad, so a refused index clears the flag too.
    engine().prefs().setInt("LevelEditorTrial", 0);
    beginLoad(sceneindex);
}

void GotolvlLoad::StartOfficialLevel(int index) {
    // Tested here as well as in LoadLevel, because SetLevelIndex would otherwise change
    // ChosenLevel under the load that waits.
    if (pending_ >= 0) {
        beginLoad(kLevelScene);
        return;
    }
    SetLevelIndex(index);
    LoadLevel(kLevelScene);
}

void GotolvlLoad::SetLevelIndex(int index) {
    engine().prefs().setInt("ChosenLevel", index);
    engine().prefs().setInt("CustomLevel", 0);
}

void GotolvlLoad::SetCustomLevel() {
    engine().prefs().setInt("CustomLevel", 1);
}

void GotolvlLoad::LevelEditorTrial() {
    if (pending_ >= 0) {
        beginLoad(kLevelScene);
        return;
    }
    engine().prefs().setInt("CustomLevel", 1);
    engine().prefs().setInt("LevelEditorTrial", 1);
    beginLoad(kLevelScene);
}

void GotolvlLoad::LoadLevelEditorBypassPassword() {
    if (pending_ >= 0) {
        beginLoad(kLevelEditorScene);
        return;
    }
    // beginLoad would refuse this too, but after LevelEditorTrial had been written; testing here
    // leaves the preference as it was.
    if (kLevelEditorScene >= engine().sceneCount()) {
        log::error("scene loader: this build has no level editor (scene 2); staying here");
        return;
    }
    engine().prefs().setInt("LevelEditorTrial", 1);
    beginLoad(kLevelEditorScene);
}

void GotolvlLoad::CreateLevelEditor(int index) {
    engine().prefs().setInt("LevelEditorStart", index);
}

void GotolvlLoad::reportFields(FieldWriter& out) const {
    out.field("pendingScene", pending_);
}

}  // namespace vl::game
