/*
 * Runs one level from choice to end panel. onCreate collects the on-screen controls, then starts
 * the official or the custom level; both paths check everything first, copy the rules and only
 * then call StartLevel, while a failed check ends in showProblem. Wins and losses meet in
 * LevelFinish, which records the time and sets LevelFinished, the flag that stops the timer and
 * keeps the pointer free. The chosen level lives in the preferences, not in a field, so Restart
 * and NextLevel work by reloading a scene and letting onCreate read it again.
 */
#include "level/levelmanager.h"

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/render/mesh_renderer.h"
#include "level/level.h"
#include "level/level_builder.h"
#include "level/level_file_reader.h"
#include "level/level_trigger_kinds.h"
#include "level/time_format.h"
#include "settings/save_game.h"
#include "settings/sound_manager.h"

namespace vl::game {

namespace {

// The reader's reason on a line of its own, when it gives one.
std::string problemLine(const LevelFileReader& reader) {
    const std::string why = reader.problem();
    return why.empty() ? std::string() : "\n" + why;
}

constexpr float kIntroSeconds = 4.0f;
constexpr float kPauseCloseSeconds = 1.0f;
constexpr float kEndTimeScale = 0.3f;
constexpr float kBaseFixedStep = 0.02f;

void setText(const Ref<UiText>& text, std::string value) {
    // A text that is not wired is skipped, so callers need no check of their own.
    if (UiText* t = text.get()) t->text = std::move(value);
}

}  // namespace

Levelmanager::Levelmanager() {
    bindOperation("UpdateTransparency", [this] { UpdateTransparency(); });
    bindOperation("StartLevel", [this] { StartLevel(); });
    bindOperation("StartLevel2", [this] { StartLevel2(); });
    bindOperation("StartLevel3", [this] { StartLevel3(); });
    bindOperation("CheckEnemy", [this] { CheckEnemy(); });
    bindOperation("LevelFinish", [this] { LevelFinish(); });
    bindOperation("LoseLevel", [this] { LoseLevel(); });
    bindOperation("LevelFinishAnimation", [this] { LevelFinishAnimation(); });
    bindOperation("PauseButton", [this] { PauseButton(); });
    bindOperation("DisablePause", [this] { DisablePause(); });
    bindOperation("Restart", [this] { Restart(); });
    bindOperation("NextLevel", [this] { NextLevel(); });
    bindOperation("MainMenu", [this] { MainMenu(); });
    bindOperation("ReturnToEditor", [this] { ReturnToEditor(); });
}

// --- Creation ---

void Levelmanager::onCreate() {
    Engine& e = engine();
    SaveGame::noteScreenSize(e.input().screenWidth(), e.input().screenHeight());
    UItransparency = SaveGame::Instance().Transparency;
    // Both lists are emptied before they are filled, so running this again would not leave
    // duplicates.
    tbsa.clear();
    for (OnScreenButtonView* b : scene().findComponents<OnScreenButtonView>(true))
        tbsa.emplace_back(b);
    tjsa.clear();
    for (OnScreenJoystickView* j : scene().findComponents<OnScreenJoystickView>(true))
        tjsa.emplace_back(j);
    UpdateTransparency();

    lvlrecorder = nullptr;
    // LevelFileReader is looked for by dynamic_cast over the components of each object, and the
    // first live match wins. The inner break leaves only the component loop, hence the second test
    // below.
    for (SceneObject* o : scene().objects()) {
        for (const auto& c : o->components())
            if (auto* reader = dynamic_cast<LevelFileReader*>(c.get()); reader && !c->destroyed()) {
                lvlrecorder = reader;
                // Kept beside the raw pointer, which cannot tell whether its component still
                // exists; startCustomLevel tests this reference before it uses the reader.
                lvlrecorderComponent_ = c.get();
                break;
            }
        if (lvlrecorder) break;
    }

    const int c = e.prefs().getInt("CustomLevel", 0);
    isCustomLevel = c == 1;
    // A "CustomLevel" of 1 starts the custom level even with Testing set. With any other value the
    // official level starts, unless Testing is set, in which case nothing starts.
    if (!Testing && c != 1)
        startOfficialLevel();
    else if (isCustomLevel)
        startCustomLevel();

    const bool trial = testRun();
    if (SceneObject* n = NormalUI.get()) n->setActive(!trial);
    if (SceneObject* t = TrialUI.get()) t->setActive(trial);
}

// Each check returns before the level is switched on, so after a failure RunMode and CombatMode
// keep their values and StartLevel never runs.
void Levelmanager::startOfficialLevel() {
    if (OfficialLevels.empty()) {
        showProblem("No official level could be loaded.");
        return;
    }
    storage::PreferenceStore& prefs = engine().prefs();
    int i = prefs.getInt("ChosenLevel", 0);
    // With 8 levels the valid range is 0 to 7, so a stored 8 becomes 0. The corrected value is
    // stored because bestTimeKey, hasNextLevel and the end panel read the preference again.
    if (i < 0 || i >= static_cast<int>(OfficialLevels.size())) {
        log::warning("level manager: ChosenLevel " + std::to_string(i) + " is not one of the " +
                     std::to_string(OfficialLevels.size()) + " official levels; playing level 0");
        i = 0;
        prefs.setInt("ChosenLevel", 0);
    }
    SceneObject* root = OfficialLevels[i].get();
    if (!root) {
        showProblem("This level is missing from the scene.");
        return;
    }
    // Tested before the Level record, so that the reason the load failed is shown rather than the
    // general message about missing rules.
    if (const LevelLoadProblem* p = root->getComponent<LevelLoadProblem>()) {
        showProblem("This level could not be loaded.\n" + p->message);
        return;
    }
    const Level* level = root->getComponent<Level>();
    if (!level) {
        showProblem("This level has no rules (no Level record on " + root->name() + ").");
        return;
    }
    root->setActive(true);
    copyRules(*level);
    StartLevel();
}

// The order matters: the reader needs the holder before it builds into it, and the Level record is
// read only after the build has succeeded. Every failure returns before StartLevel.
void Levelmanager::startCustomLevel() {
    SceneObject* holder = CustomLevel.get();
    if (!holder) {
        showProblem("This scene has no holder for custom levels.");
        return;
    }
    if (!lvlrecorderComponent_ || !lvlrecorder) {
        lvlrecorder = nullptr;
        showProblem(
            "Custom levels cannot be played in this build yet: the level file reader "
            "is missing.");
        return;
    }
    const std::string path = engine().prefs().getString("LevelPath");
    lvlrecorder->setLevelholder(*holder);
    if (!lvlrecorder->readTextFile(path)) {
        showProblem("The level file could not be opened:\n" + path + problemLine(*lvlrecorder));
        return;
    }
    if (!lvlrecorder->LoadSavedLevel()) {
        showProblem("The level could not be built from:\n" + path + problemLine(*lvlrecorder));
        return;
    }
    holder->setActive(true);
    const Level* level = holder->getComponent<Level>();
    if (!level) {
        showProblem("The custom level has no rules (no Level record on its holder).");
        return;
    }
    copyRules(*level);
    SceneObject* spawn = scene().findWithTag("Spawn");
    wireCustomCheckpoints(*holder, spawn);
    // The preview viewpoint is a marker for level makers; players do not see it.
    for (SceneObject* marker : scene().findAllWithTag("PreviewCamera"))
        marker->forEachComponentInChildren<MeshRenderer>(
            [](MeshRenderer& r) { r.setEnabled(false); });
    // Without a spawn the player stays where the scene put it. A spawn turned by (10, 90, 5)
    // degrees gives the player (0, 90, 0).
    if (SceneObject* player = PlayerMovement.get(); spawn && player) {
        // A pure turn about the vertical axis: the spawn's pitch and roll are dropped.
        player->setRotation(Quat::fromEuler({0.0f, spawn->euler().y, 0.0f}));
        player->setPosition(spawn->position());
    }
    StartLevel();
}

// RunMode and CombatMode are set as opposites, so exactly one holds afterwards. StartLevel picks
// its goal text by them, and CheckEnemy acts only in combat mode.
void Levelmanager::copyRules(const Level& level) {
    RunMode = level.RunLevel;
    CombatMode = !level.RunLevel;
    CanDash = level.CanDash;
    CanStim = level.CanStim;
    CanGrapple = level.CanGrapple;
    CanShield = level.CanShield;
    CanCrash = level.CanCrash;
}

// Besides filling the panel, a non-empty problem_ makes onLateUpdate release the pointer every
// frame, so the player can reach the panel's controls.
void Levelmanager::showProblem(const std::string& message) {
    problem_ = message;
    log::error("level manager: " + message);
    if (SceneObject* panel = MessagePanel.get()) panel->setActive(true);
    setText(MessageText, message);
}

// --- Start sequence ---

void Levelmanager::UpdateTransparency() {
    for (const Ref<OnScreenButtonView>& b : tbsa)
        if (OnScreenButtonView* v = b.get()) v->model.setAlpha(UItransparency);
    for (const Ref<OnScreenJoystickView>& j : tjsa)
        if (OnScreenJoystickView* v = j.get()) v->model.setAlpha(UItransparency);
    for (const Ref<UiImage>& image : AllImage)
        if (UiImage* i = image.get()) i->color = i->color.withAlpha(UItransparency);
}

// The physics step shrinks with the time scale, so the number of steps per real second stays the
// same. At 0.3 the step is 0.006 s of game time, which still passes every 0.02 s of real time, and
// slow motion stays smooth.
void Levelmanager::applyTimeScale(float scale) {
    Time& t = engine().time();
    t.setTimeScale(scale);
    t.setFixedDeltaTime(scale * kBaseFixedStep);
}

void Levelmanager::StartLevel() {
    // LevelFinish lowers the time scale and onDestroy does not restore it, so each start sets it
    // back to full speed.
    applyTimeScale(1.0f);
    if (AnimationController* a = levelstart.get()) a->play("LevelStart", 0, 0.01f);
    invoke("StartLevel2", kIntroSeconds, [this] { StartLevel2(); });
    if (RunMode) setText(startingtext, "Reach the Goal");
    if (CombatMode) setText(startingtext, "Defeat all Enemies");
}

void Levelmanager::StartLevel2() {
    LevelStartOnce = true;
    LevelStart = true;
    // Clearing the flag through a next-frame call, rather than here, gives other components a
    // chance to see it set.
    callNextFrame([this] { StartLevel3(); }, "StartLevel3");
}

void Levelmanager::StartLevel3() {
    LevelStartOnce = false;
}

// --- Each frame ---

void Levelmanager::onUpdate() {
    // The enemy check comes before the timer, so the frame that ends a combat level adds nothing
    // to TimeTaken and the stored time equals the one shown.
    CheckEnemy();
    if (LevelStart && !LevelFinished) TimeTaken += engine().time().deltaTime();
}

void Levelmanager::onLateUpdate() {
    // The player needs the pointer for the panels (the controller locks it while playing),
    // and a pad player the highlight.
    const bool panel = IsPaused || LevelFinished || !problem_.empty();
    engine().cursor().menu = panel;
    // Lock and visibility are forced only while a panel is up; otherwise they are left as they
    // are, for the player's controller to set.
    if (panel) {
        engine().cursor().locked = false;
        engine().cursor().visible = true;
    }
}

void Levelmanager::onDestroy() {
    // Whatever comes next (the main menu) is a menu until it says otherwise, and takes input.
    engine().cursor().menu = true;
    engine().input().setMuted(false);
}

void Levelmanager::CheckEnemy() {
    if (CombatMode && enemiesleft <= 0.0f && !LevelFinished) LevelFinish();
}

// --- The end ---

bool Levelmanager::testRun() const {
    return engine().prefs().getInt("LevelEditorTrial", 0) == 1;
}

// The key is built from the object's name, not its index: a root named "Canyon" gives
// "BestTimeCanyon". Reordering the levels keeps their times, while renaming one starts a new
// record.
std::string Levelmanager::bestTimeKey() const {
    if (isCustomLevel) {
        const SceneObject* holder = CustomLevel.get();
        return holder ? "BestTimeCustom" + holder->name() : std::string();
    }
    const int i = engine().prefs().getInt("ChosenLevel", 0);
    if (i < 0 || i >= static_cast<int>(OfficialLevels.size())) return {};
    const SceneObject* root = OfficialLevels[i].get();
    return root ? "BestTime" + root->name() : std::string();
}

bool Levelmanager::hasNextLevel() const {
    if (isCustomLevel) return false;
    const int i = engine().prefs().getInt("ChosenLevel", 0);
    // With 8 levels, index 6 has a next level and index 7 has none.
    return i >= 0 && i + 1 < static_cast<int>(OfficialLevels.size());
}

void Levelmanager::LoseLevel() {
    if (LevelLost || LevelFinished) return;
    // Must be set before LevelFinish, which reads it to skip the best time and to choose the texts
    // and the sound. The guard above keeps a finished level from turning into a loss.
    LevelLost = true;
    LevelFinish();
}

void Levelmanager::LevelFinish() {
    if (testRun()) {
        if (RunMode) {
            SceneObject* spawn = scene().findWithTag("Spawn");
            if (SceneObject* player = PlayerMovement.get(); spawn && player)
                player->setPosition(spawn->position());
        }
        return;
    }
    storage::PreferenceStore& prefs = engine().prefs();
    if (const std::string key = bestTimeKey(); !key.empty()) {
        if (!LevelLost) {
            const float s = prefs.getFloat(key, 0.0f);
            // A stored 0 means no time yet. With 42.5 stored, a run of 40 replaces it and a run of
            // 45 does not.
            if (s == 0.0f || s > TimeTaken) prefs.setFloat(key, TimeTaken);
        }
        BestTime = prefs.getFloat(key, 0.0f);
    } else {
        log::warning("level manager: this level has no name to keep a best time under");
    }
    // Everything below happens once per level. The part above may run again on a repeated finish,
    // but TimeTaken has stopped by then, so the record stays the same.
    if (LevelFinished) return;
    applyTimeScale(kEndTimeScale);
    LevelFinished = true;
    // Play is over: behind the end panel nothing drives the player any more (the panel's
    // controls go through the interface, which input muting does not touch).
    engine().input().setMuted(true);
    // PauseButton is a toggle, so it is called only when a pause is open. It puts back the cursor
    // from before the pause, and onLateUpdate then releases it again because LevelFinished is
    // already set.
    if (IsPaused) PauseButton();
    LevelFinishAnimation();
    playSound(LevelLost ? "LevelFailed" : "LevelComplete");
}

void Levelmanager::LevelFinishAnimation() {
    if (AnimationController* a = levelFinishAnimator.get()) a->play("LevelFinish");
    if (LevelLost) {
        setText(FinishText, "Fail");
        setText(LevelfinishText, "Level Failed");
        setText(TimeTakenText, "Time Taken : XXXXX");
    } else {
        setText(FinishText, "Finish");
        setText(LevelfinishText, "Level Complete");
        setText(TimeTakenText, "Time Taken : " + FormatTime(TimeTaken));
    }
    // A level without a record shows "00:00:000"; a best time of 75.25 s shows "01:15:250".
    setText(BestTimeTaken, "Best Time : " + FormatTime(BestTime));
    if (isCustomLevel) {
        const Level* level = CustomLevel ? CustomLevel->getComponent<Level>() : nullptr;
        setText(LevelName, level ? level->LevelName : std::string());
        setText(LevelCreatorName, "By " + (level ? level->CreatorName : std::string()));
    } else {
        const int i = engine().prefs().getInt("ChosenLevel", 0);
        const SceneObject* root = i >= 0 && i < static_cast<int>(OfficialLevels.size())
                                      ? OfficialLevels[i].get()
                                      : nullptr;
        setText(LevelName, root ? root->name() : std::string());
        setText(LevelCreatorName, "");
    }
    if (SceneObject* next = NextLevelButton.get()) next->setActive(hasNextLevel());
}

void Levelmanager::playSound(const char* name) {
    if (AudioManager* audio = AudioManager::instance()) audio->Play(name);
}

// --- Pause ---

void Levelmanager::PauseButton() {
    CursorState& cursor = engine().cursor();
    if (!IsPaused) {
        IsPaused = true;
        // Drops a hide still pending from a resume less than a second ago, which could otherwise
        // switch off the panel now being opened.
        cancelInvoke("DisablePause");
        if (AnimationController* p = PauseUI.get()) {
            p->object().setActive(true);
            p->setBool("Pause", true);
        }
        // The world stands still behind the panel from the next frame on, this manager with
        // it, so the panel gets the pointer and the pad now.
        engine().setWorldPaused(true);
        // The cursor is saved before the lines below overwrite it; the resume branch depends on
        // this copy.
        cursorBeforePause_ = cursor;
        cursor.menu = true;
        cursor.locked = false;
        cursor.visible = true;
    } else {
        IsPaused = false;
        cancelInvoke("DisablePause");
        // The panel object stays active for this second so that its closing animation can play
        // before DisablePause switches it off.
        invoke("DisablePause", kPauseCloseSeconds, [this] { DisablePause(); });
        if (AnimationController* p = PauseUI.get()) p->setBool("Pause", false);
        engine().setWorldPaused(false);
        // Play goes on as it stopped, the look's hold on the cursor included.
        cursor.locked = cursorBeforePause_.locked;
        // The menu flag is not put back here, since onLateUpdate sets it anew each frame from
        // IsPaused and the other panel states.
        cursor.visible = cursorBeforePause_.visible;
    }
}

void Levelmanager::DisablePause() {
    if (AnimationController* p = PauseUI.get()) p->object().setActive(false);
}

// --- Leaving ---

GotolvlLoad* Levelmanager::loader() {
    GotolvlLoad* l = lvlload.get();
    if (!l) log::error("level manager: no scene loader is wired; staying in this scene");
    return l;
}

void Levelmanager::Restart() {
    if (GotolvlLoad* l = loader()) l->LoadLevel(scene().buildIndex());
}

void Levelmanager::MainMenu() {
    if (GotolvlLoad* l = loader()) l->LoadLevel(kMainMenuScene);
}

void Levelmanager::NextLevel() {
    if (isCustomLevel) return;
    if (!hasNextLevel()) {
        MainMenu();
        return;
    }
    GotolvlLoad* l = loader();
    // The loader is checked before the preference is raised, so a failed move leaves "ChosenLevel"
    // on the current level.
    if (!l) return;
    storage::PreferenceStore& prefs = engine().prefs();
    prefs.setInt("ChosenLevel", prefs.getInt("ChosenLevel", 0) + 1);
    l->LoadLevel(kLevelScene);
}

void Levelmanager::ReturnToEditor() {
    if (GotolvlLoad* l = loader()) l->LoadLevelEditorBypassPassword();
}

// --- Report ---

void Levelmanager::reportFields(FieldWriter& out) const {
    out.field("LevelStartOnce", LevelStartOnce);
    out.field("LevelLost", LevelLost);
    out.field("Testing", Testing);
    out.field("UItransparency", UItransparency);
    out.field("IsPaused", IsPaused);
    out.field("RunMode", RunMode);
    out.field("CombatMode", CombatMode);
    out.field("startingtext", startingtext ? startingtext->text : std::string());
    out.field("isCustomLevel", isCustomLevel);
    out.field("BestTime", BestTime);
    out.field("LevelStart", LevelStart);
    out.field("LevelFinished", LevelFinished);
    out.field("enemiesleft", enemiesleft);
    out.field("TimeTaken", TimeTaken);
    out.field("CanDash", CanDash);
    out.field("CanStim", CanStim);
    out.field("CanGrapple", CanGrapple);
    out.field("CanShield", CanShield);
    out.field("CanCrash", CanCrash);
    out.field("officialLevels", static_cast<int>(OfficialLevels.size()));
    // Asks the reference, because lvlrecorder itself keeps its old value when the component goes.
    out.field("hasLevelFileReader", lvlrecorderComponent_.alive());
    out.field("problem", problem_);
}

}  // namespace vl::game
