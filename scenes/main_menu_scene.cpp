/*
 * Builds the main menu as a tree of scene objects and wires its buttons, then leaves the running
 * to the components it attached. The official levels are read once from a folder, and that one
 * ordered list yields the previews, the rows and the best-time labels, so an index means the same
 * level in all three. Clicks reach the level selection and the message dialog through operations
 * named by string or through small handlers. The dialog and the page fader are animated by
 * controllers parsed from the JSON text held here. Separately, the level-flow registration
 * installs process-wide hooks that act on whichever player object they are handed.
 */
#include "scenes/main_menu_scene.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "combat/player_attack.h"
#include "engine/animation/animation_controller.h"
#include "engine/animation/controller_loader.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/runtime/asset_paths.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "level/error_script.h"
#include "level/gotolvl_load.h"
#include "level/level_data.h"
#include "level/level_select.h"
#include "level/level_trigger_kinds.h"
#include "level/level_triggers.h"
#include "level/scene_navigation.h"
#include "level/time_format.h"
#include "movement/rigidbody_first_person_controller.h"
#include "scenes/ui_building.h"
#include "settings/ui_panel_animator.h"

namespace vl::game {

namespace {

using namespace ui;

// Fully opaque, so nothing the menu camera renders shows through the menu.
const Color kBackdrop{0.05f, 0.06f, 0.09f, 1.0f};

// The message dialog grows in on "Error" and fades out on "RemoveError".
constexpr const char* kDialogController = R"({
  "layers": [{"name": "Base", "defaultState": "Hidden", "states": [
    {"name": "Hidden", "length": 1, "loop": true, "tracks": [
      {"node": "Drive", "property": "scale", "keys": [{"time": 0, "value": [0, 1, 1]}]}]},
    {"name": "Error", "length": 0.2, "tracks": [
      {"node": "Drive", "property": "scale", "keys": [{"time": 0, "value": [0, 1, 1]},
                                                      {"time": 0.2, "value": [1, 1, 1]}]},
      {"node": "Drive", "property": "position", "keys": [{"time": 0, "value": [0, -24, 0]},
                                                         {"time": 0.2, "value": [0, 0, 0]}]}]},
    {"name": "RemoveError", "length": 0.2, "tracks": [
      {"node": "Drive", "property": "scale", "keys": [{"time": 0, "value": [1, 1, 1]},
                                                      {"time": 0.2, "value": [0, 1, 1]}]}]}
  ]}]})";

// The black fade between menu pages: in for half a second, out for the other half.
constexpr const char* kFaderController = R"({
  "layers": [{"name": "Base", "defaultState": "Clear", "states": [
    {"name": "Clear", "length": 1, "loop": true, "tracks": [
      {"node": "Drive", "property": "scale", "keys": [{"time": 0, "value": [0, 1, 1]}]}]},
    {"name": "FadeBlack", "length": 1, "tracks": [
      {"node": "Drive", "property": "scale", "keys": [{"time": 0, "value": [0, 1, 1]},
                                                      {"time": 0.5, "value": [1, 1, 1]},
                                                      {"time": 1, "value": [0, 1, 1]}]}]}
  ]}]})";

// Parses one of the JSON texts above, using the name for both of the parser's name arguments.
// Errors are only logged: the definition is returned even then, so the menu still gets built with
// whatever the parser produced.
std::shared_ptr<const ControllerDefinition> controller(const char* text, const char* name) {
    ControllerLoadResult r = parseControllerDefinition(std::string_view(text), name, name);
    for (const std::string& e : r.errors) log::error("main menu: " + e);
    return r.definition;
}

// One row of the level list. Its position in the vector matters as much as its content, because
// that position is the index later handed to SelectLevel.
struct OfficialEntry {
    std::string name;
};

// Loads each listed level file in full just to learn its display name, keeping the order of the
// list. Problems with the folder are logged rather than thrown, and an empty result gives a menu
// without rows.
std::vector<OfficialEntry> officialLevels(const std::filesystem::path& folder) {
    std::vector<OfficialEntry> out;
    OfficialLevelList list = loadOfficialLevelList(folder);
    for (const std::string& e : list.errors) log::error("main menu: " + e);
    for (const std::filesystem::path& file : list.files) {
        LevelDataResult data = loadLevelFile(file);
        // A level that cannot be read keeps its place under its file name; the level scene
        // shows the reason when it is started.
        out.push_back({data.ok() ? data.level.name : file.stem().string()});
    }
    return out;
}

// Builds the hidden message dialog under the canvas and returns its script, which the menu buttons
// call to show text. The script needs its animation controller, text label and both button groups
// assigned here before it is used.
ErrorScript& buildDialog(Scene& scene, SceneObject& canvas) {
    SceneObject& root = stretched(scene, "MessageDialog", &canvas);
    imageOn(root, kDim, UiShape::Rectangle);
    UiPanelAnimator& animator = UiPanelAnimator::addTo(root);
    // This equals the key of the Hidden state, and the group below is set to match, so the dialog
    // starts invisible and the full-size dimmed image does not swallow clicks meant for the menu.
    animator.driver->setLocalScale({0, 1, 1});
    animator.group->alpha = 0.0f;
    animator.group->interactable = false;
    animator.group->blocksInput = false;
    auto& anim = root.addComponent<AnimationController>(controller(kDialogController, "dialog"));
    auto& dialog = root.addComponent<ErrorScript>();
    dialog.anim = anim;

    SceneObject& box = scene.createObject("Box", &root);
    rectOn(box, {0.5f, 0.5f}, {0, 0}, {640, 300});
    imageOn(box, kBox);
    dialog.ErrorText = label(scene, box, "ErrorText", {0.5f, 1}, {0, -100}, {580, 150}, 26.0f);

    SceneObject& ok = stretched(scene, "ConfirmationUI", &box);
    // Operations are bound by name, so renaming one in ErrorScript needs the same change in these
    // strings; the compiler will not catch a mismatch.
    button(scene, ok, "OK", "OK", {0.5f, 0}, {0, 56}, {200, 64})
        .onClick.addOperation(dialog, "Confirm");
    SceneObject& yesNo = stretched(scene, "YesNoUI", &box);
    button(scene, yesNo, "Yes", "Yes", {0.5f, 0}, {-120, 56}, {200, 64})
        .onClick.addOperation(dialog, "ChooseYes");
    button(scene, yesNo, "No", "No", {0.5f, 0}, {120, 56}, {200, 64}, kQuiet)
        .onClick.addOperation(dialog, "ChooseNo");
    // The two groups share the same strip of the box: OK spans x -100 to 100 and Yes spans -220 to
    // -20. Only one group may be active at a time, and OK is the one at the start.
    yesNo.setActive(false);
    dialog.ConfirmationUI = ok;
    dialog.YesNoUI = yesNo;
    return dialog;
}

}  // namespace

void buildMainMenuScene(Scene& scene) {
    buildMainMenuSceneFrom(scene, assetFolder() / "levels");
}

void buildMainMenuSceneFrom(Scene& scene, const std::filesystem::path& levelFolder) {
    UiSystem::install(scene.engine());

    SceneObject& cameraObject = scene.createObject("MenuCamera");
    cameraObject.setTag("MainCamera");
    cameraObject.setPosition({0.0f, 2.0f, -6.0f});
    cameraObject.addComponent<Camera>().fieldOfView = 60.0f;

    // Read before any row is built, since the number of levels decides the row spacing.
    const std::vector<OfficialEntry> levels = officialLevels(levelFolder);
    // The previews of the official levels, named after them (the best-time store's names).
    SceneObject& previews = scene.createObject("LevelPreviews");
    std::vector<Ref<SceneObject>> previewRefs;
    for (const OfficialEntry& e : levels)
        previewRefs.emplace_back(scene.createObject(e.name, &previews));

    SceneObject& canvas = scene.createObject("Menu");
    canvas.addComponent<Canvas>();
    SceneObject& back = stretched(scene, "Backdrop", &canvas);
    imageOn(back, kBackdrop, UiShape::Rectangle).raycastTarget = false;
    label(scene, canvas, "Title", {0.5f, 1}, {0, -80}, {900, 110}, 84.0f, "VAULTLINE");
    label(scene, canvas, "Subtitle", {0.5f, 1}, {0, -150}, {900, 40}, 24.0f, "Run. Vault. Fight.");

    // --- Level selection: the list on the left, the chosen level on the right ---
    SceneObject& selectObject = stretched(scene, "LevelSelect", &canvas);
    auto& select = selectObject.addComponent<LevelSelect>();
    select.Levels = previewRefs;

    SceneObject& list = scene.createObject("LevelList", &selectObject);
    rectOn(list, {0.5f, 0.5f}, {-230, -40}, {460, 420});
    imageOn(list, kPanel);
    label(scene, list, "Heading", {0.5f, 1}, {0, -30}, {420, 40}, 28.0f, "Levels");
    // The rows share the panel below the heading, 64 px apart at most.
    const float rowsTop = 66.0f, rowsHeight = 340.0f;
    // With 5 levels 340 / 5 = 68 is capped to 64; with 10 the pitch drops to 34 so that all of
    // them fit. The lower bound of 1 keeps an empty list from dividing by zero.
    const float pitch =
        std::min(64.0f, rowsHeight / static_cast<float>(std::max<std::size_t>(levels.size(), 1)));
    // Leaves at least 6 px between rows: a pitch of 64 gives the full 54, a pitch of 34 gives 28.
    const float rowHeight = std::min(54.0f, pitch - 6.0f);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Measured down from the panel's top edge; the half step puts the row's centre in the
        // middle of its slot. At a pitch of 64 the first row sits at -66 - 32 = -98 and the second
        // at -162.
        const float y = -rowsTop - pitch * (static_cast<float>(i) + 0.5f);
        SceneObject& row = scene.createObject("Level" + std::to_string(i), &list);
        rectOn(row, {0.5f, 1}, {-60, y}, {300, rowHeight});
        imageOn(row, kButton);
        auto& levelButton = row.addComponent<LevelButton>();
        Ref<LevelButton> ref(levelButton);
        const int index = static_cast<int>(i);
        // The index is captured by value because the loop counter moves on. The reference is
        // looked up at click time, so a row that no longer exists is ignored.
        row.addComponent<UiButton>().onClick.add([ref, index] {
            if (LevelButton* b = ref.get()) b->SelectLevel(index);
        });
        SceneObject& name = stretched(scene, "Label", &row);
        textOn(name, levels[i].name, 24.0f);
        // Appended once per row, which keeps ListTimes parallel to Levels. The label is a child of
        // the list, not of the row, and covers x 95 to 225, just right of the button's -210 to 90.
        select.ListTimes.emplace_back(label(scene, list, "Time" + std::to_string(i), {0.5f, 1},
                                            {160, y}, {130, rowHeight}, 22.0f, kNoTime));
    }

    SceneObject& chosen = scene.createObject("ChosenLevel", &selectObject);
    rectOn(chosen, {0.5f, 0.5f}, {250, -40}, {440, 420});
    imageOn(chosen, kPanel);
    select.LevelName = label(scene, chosen, "LevelName", {0.5f, 1}, {0, -60}, {400, 56}, 40.0f);
    select.BestTime = label(scene, chosen, "BestTime", {0.5f, 1}, {0, -120}, {400, 40}, 26.0f);
    button(scene, chosen, "Play", "Play", {0.5f, 0}, {0, 70}, {240, 70})
        .onClick.addOperation(select, "StartLevel");
    // Hidden until UIChange runs, so the Play button cannot be clicked before then. Nothing in
    // this builder hides the panel again.
    chosen.setActive(false);
    Ref<SceneObject> chosenRef(chosen);
    select.UIChange = [chosenRef] {
        if (SceneObject* c = chosenRef.get()) c->setActive(true);
    };

    // --- The other menu entries ---
    SceneObject& entries = scene.createObject("Entries", &canvas);
    rectOn(entries, {0.5f, 0}, {0, 70}, {900, 70});
    UiButton& options =
        button(scene, entries, "Options", "Options", {0.5f, 0.5f}, {-300, 0}, {260, 64}, kQuiet);
    UiButton& editor = button(scene, entries, "LevelEditor", "Level editor", {0.5f, 0.5f}, {0, 0},
                              {260, 64}, kQuiet);
    UiButton& quit =
        button(scene, entries, "Quit", "Quit", {0.5f, 0.5f}, {300, 0}, {260, 64}, kQuiet);

    // Has to exist before the Options and Level editor handlers below, which capture a reference
    // to it.
    ErrorScript& dialog = buildDialog(scene, canvas);
    Ref<ErrorScript> dialogRef(dialog);
    options.onClick.add([dialogRef] {
        if (ErrorScript* d = dialogRef.get())
            d->ConfirmationMessage("The options are not built yet.");
    });
    editor.onClick.add([dialogRef] {
        if (ErrorScript* d = dialogRef.get())
            d->ConfirmationMessage("The level editor is not built yet.");
    });
    // Captured as a plain pointer with no check at click time, so the engine must outlive this
    // handler.
    Engine* engine = &scene.engine();
    quit.onClick.add([engine] { engine->requestQuit(); });

    // --- The page fader and the scene loader's fade-out, over everything ---
    SceneObject& fadeCanvas = scene.createObject("PageFader");
    fadeCanvas.addComponent<Canvas>().sortOrder = 90;
    SceneObject& fade = stretched(scene, "Fade", &fadeCanvas);
    imageOn(fade, {0, 0, 0, 1}, UiShape::Rectangle).raycastTarget = false;
    UiPanelAnimator& fadeAnimator = UiPanelAnimator::addTo(fade);
    // Matches the Clear state: the black image covers the whole screen but starts transparent, and
    // with input blocking off it never stands between the pointer and the menu.
    fadeAnimator.driver->setLocalScale({0, 1, 1});
    fadeAnimator.group->alpha = 0.0f;
    fadeAnimator.group->blocksInput = false;
    fade.addComponent<AnimationController>(controller(kFaderController, "fader"));
    fade.addComponent<Fader>();

    SceneObject& loaderRoot = scene.createObject("SceneLoader");
    // Sorted above the page fader's 90, so the fade into another scene also covers a page fade
    // still in progress.
    loaderRoot.addComponent<Canvas>().sortOrder = 100;
    SceneObject& loadFade = stretched(scene, "Fade", &loaderRoot);
    imageOn(loadFade, {0, 0, 0, 1}, UiShape::Rectangle).raycastTarget = false;
    UiPanelAnimator::addTo(loadFade);
    // This controller is looked up by name instead of being parsed from text here. No starting
    // scale or alpha is set for this fade, unlike the page fader.
    auto& loadAnim = loadFade.addComponent<AnimationController>(std::string("ui_scene_fade"));
    loaderRoot.addComponent<GotolvlLoad>().anim = loadAnim;
}

void registerLevelFlow() {
    registerLevelTriggerKinds();
    PlayerControlHooks hooks;
    // Both hooks look the component up on every call, so they hold no player pointer that could go
    // stale, and they do nothing if the component is absent. This one expects the controller on
    // the player object itself, while the grapple hook also searches its children.
    hooks.setCanRotate = [](SceneObject& player, bool canrotate) {
        if (auto* c = player.getComponent<RigidbodyFirstPersonController>())
            c->canrotate = canrotate;
    };
    // A respawn ends a grapple that is pulling the player.
    hooks.cancelGrapple = [](SceneObject& player) {
        if (auto* attack = player.getComponentInChildren<PlayerAttack>(true))
            attack->GrappleCancel = true;
    };
    // Installed as one set after both members are filled; the local copy is moved from and must
    // not be used afterwards.
    setPlayerControlHooks(std::move(hooks));
}

}  // namespace vl::game
