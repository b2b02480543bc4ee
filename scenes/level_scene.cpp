#include "scenes/level_scene.h"

#include <cmath>
#include <string>
#include <vector>

#include "combat/player_attack.h"
#include "combat/player_health.h"
#include "combat/timemanager.h"
#include "engine/animation/animation_controller.h"
#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_body.h"
#include "engine/render/camera.h"
#include "engine/render/directional_light.h"
#include "engine/runtime/asset_paths.h"
#include "engine/ui/on_screen_views.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "combat/player_health.h"
#include "combat/player_health_bar.h"
#include "combat/powerup.h"
#include "combat/timemanager.h"
#include "enemies/bullet_pistol.h"
#include "enemies/pool_manager.h"
#include "level/gotolvl_load.h"
#include "level/level.h"
#include "level/level_builder.h"
#include "level/level_data.h"
#include "level/level_pause_control.h"
#include "level/level_timer_text.h"
#include "level/level_triggers.h"
#include "level/level_volumes.h"
#include "level/levelmanager.h"
#include "level/time_format.h"
#include "scenes/ui_building.h"
#include "settings/song_manager.h"
#include "settings/sound_library.h"
#include "settings/sound_manager.h"
#include "settings/ui_panel_animator.h"

namespace vl::game {

namespace {

using namespace ui;

// The player root sits at the centre of its 2 m capsule, 1 m above the start point.
constexpr float kPlayerStandHeight = 1.0f;

// Touch controls: dark discs with white icons; the HUD opacity option sets their alpha.
const Color kControl{0.1f, 0.12f, 0.16f, 0.6f};
const Color kControlPressed{0.22f, 0.5f, 0.95f, 0.85f};
// The low-health overlay's colour; the player's health sets its opacity.
const Color kLowHealthRed{0.75f, 0.02f, 0.02f, 0.0f};
// The hint line (canvas units of the 1280 x 720 reference, from the bottom centre): two
// lines of the longest hints fit, lighter than the panels so the floor shows through.
constexpr Vec2 kHintPosition{0, 176};
constexpr Vec2 kHintSize{620, 58};
constexpr Vec2 kHintTextInset{-28, -6};
constexpr float kHintFontSize = 19.0f;
const Color kHintPanel{0.08f, 0.09f, 0.12f, 0.62f};
// The health bar: bottom left, under the move stick's reach (canvas units).
constexpr Vec2 kHealthBarPosition{64, 26};
constexpr Vec2 kHealthBarSize{240, 14};
constexpr float kHealthIconSize = 30.0f;
// The crosshair: a small dot in a thin ring at the centre of the view.
constexpr float kCrosshairRing = 16.0f;
constexpr float kCrosshairDot = 4.0f;
const Color kCrosshair{1.0f, 1.0f, 1.0f, 0.55f};
// Below the HUD's canvas (sort order 0), above the 3D view.
constexpr int kSongBannerSortOrder = -10;

// A button that clicks and calls `operation` on target.
SceneObject& button(Scene& scene, SceneObject& parent, const std::string& name,
                    const std::string& text, Vec2 anchor, Vec2 position, Vec2 size,
                    Component& target, const std::string& operation) {
    UiButton& b = ui::button(scene, parent, name, text, anchor, position, size);
    b.onClick.addOperation(target, operation);
    return b.object();
}

// A panel whose fade and slide an animation controller drives (see UiPanelAnimator).
AnimationController& animatedPanel(SceneObject& panel, const char* controller, bool startHidden,
                                   AnimationUpdateMode mode = AnimationUpdateMode::Normal) {
    UiPanelAnimator& animator = UiPanelAnimator::addTo(panel);
    if (startHidden) {
        animator.driver->setLocalScale({0, 1, 1});
        animator.group->alpha = 0.0f;
        animator.group->interactable = false;
        animator.group->blocksInput = false;
    }
    AnimationController& a = panel.addComponent<AnimationController>(std::string(controller));
    a.setUpdateMode(mode);
    return a;
}

// --- Scene parts ---

SceneObject& buildPlayer(Scene& scene) {
    const Vec3 start{0.0f, kPlayerStandHeight, 0.0f};
    if (scene.engine().templates().has("Player"))
        if (SceneObject* p = scene.instantiate("Player", start, Quat::identity())) return *p;
    // Until the player template exists: a body with a capsule and a camera at eye height.
    SceneObject& player = scene.createObject("Player");
    player.setTag("Player");
    player.setPosition(start);
    auto& body = player.addComponent<PhysicsBody>();
    body.mass = 3.0f;
    body.constraints = BodyConstraints::FreezeRotation;
    auto& capsule = player.addComponent<CapsuleCollider>();
    capsule.radius = 0.5f;
    capsule.height = 2.0f;
    SceneObject& eye = scene.createObject("MainCamera", &player);
    eye.setTag("MainCamera");
    eye.setLocalPosition({0.0f, 0.6f, 0.0f});
    eye.addComponent<Camera>().fieldOfView = 70.0f;
    eye.addComponent<AudioListener>();
    return player;
}

std::vector<Ref<SceneObject>> buildOfficialLevels(Scene& scene,
                                                  const std::filesystem::path& folder) {
    SceneObject& holder = scene.createObject("OfficialLevels");
    std::vector<Ref<SceneObject>> roots;
    OfficialLevelList list = loadOfficialLevelList(folder);
    for (const std::string& e : list.errors) log::error("level scene: " + e);
    for (const std::filesystem::path& file : list.files) {
        LevelDataResult data = loadLevelFile(file);
        SceneObject* root = nullptr;
        if (data.ok()) {
            root = &buildLevel(scene, data.level, &holder);
        } else {
            std::string message;
            for (const std::string& e : data.errors) {
                log::error("level scene: " + e);
                if (message.size() < 400) message += e + "\n";
            }
            root = &buildUnloadableLevel(scene, file.stem().string(), message, &holder);
        }
        root->setActive(false);
        roots.emplace_back(root);
    }
    return roots;
}

Sound sound(const char* name, float volume = 0.75f) {
    Sound s;
    s.name = name;
    s.clip = gameClip(name);
    s.volume = volume;
    return s;
}

// One time manager per level scene: the time stop and the damage multiplier.
void buildTimeManager(Scene& scene) { scene.createObject("Timemanager").addComponent<Timemanager>(); }

// The robots' bullets and flashes, all made now: firing only takes them from their rings.
// Pool sizes cover the busiest fight: a bullet lives up to a few seconds, and a ring that runs
// round takes back its oldest bullet wherever it is.
constexpr int kPistolBullets = 40;
constexpr int kSmgBullets = 40;
constexpr int kShotgunBullets = 30;
constexpr int kMgBullets = 40;
constexpr int kSniperBullets = 10;
constexpr int kMuzzleFlashes = 20;
constexpr int kPlayerBullets = 20;
// Placed sources for bullets striking the level and whizzing past.
constexpr int kBulletSoundSources = 4;

void buildBullets(Scene& scene) {
    Engine& engine = scene.engine();
    AudioGroup* effects = gameAudioGroup(engine, "Effects");
    SceneObject& soundsObject = scene.createObject("BulletSounds");
    auto& sounds = soundsObject.addComponent<BulletSounds>();
    sounds.wallHit = gameClip("BulletHitWall");
    sounds.playerHit = gameClip("BulletHitPlayer");
    sounds.shieldHit = gameClip("ShieldHit");
    sounds.whizz = gameClip("BulletWhiz");
    auto& near = soundsObject.addComponent<AudioSource>();
    near.setGroup(effects);
    near.setVolume(0.9f);
    sounds.near = near;
    for (int i = 0; i < kBulletSoundSources; ++i) {
        auto& source = scene.createObject("Placed", &soundsObject).addComponent<AudioSource>();
        source.setGroup(effects);
        source.setVolume(0.8f);
        source.setSpatialBlend(1.0f);
        source.setDistances(2.0f, 40.0f);
        sounds.placed.emplace_back(source);
    }

    SceneObject& pools = scene.createObject("PoolManager");
    pools.addComponent<PoolManager>();
    auto& fill = pools.addComponent<PoolManagerTest>();
    fill.BulletPistol = "BulletPistol";
    fill.BulletSMG = "BulletSMG";
    fill.BulletShotgun = "BulletShotgun";
    fill.BulletMG = "BulletMG";
    fill.BulletSniper = "BulletSniper";
    fill.Muzzleflash = "Muzzleflash";
    fill.BulletPlayer = "BulletPlayer";
    fill.bulletpistolnumber = kPistolBullets;
    fill.bulletsmgnumber = kSmgBullets;
    fill.bulletshotgunnumber = kShotgunBullets;
    fill.bulletmgnumber = kMgBullets;
    fill.bulletsnipernumber = kSniperBullets;
    fill.muzzleflashnumber = kMuzzleFlashes;
    fill.Bulletplayernumber = kPlayerBullets;
}

void buildAudio(Scene& scene) {
    Engine& engine = scene.engine();
    AudioGroup* effects = gameAudioGroup(engine, "Effects");
    AudioGroup* music = gameAudioGroup(engine, "Music");

    SceneObject& sfx = scene.createObject("SoundManager");
    auto& sounds = sfx.addComponent<SoundManager>();
    sounds.mixerGroup = effects;
    for (const char* name : {"Crash", "Dash", "Shield", "Stim", "Jump", "Impact", "Pickup"})
        sounds.sounds.push_back(sound(name));

    // The interface's sounds and the music go on while the world is paused; the world's
    // sounds wait with it.
    SceneObject& ui = scene.createObject("AudioManager");
    ui.setRunsWhilePaused(true);
    auto& audio = ui.addComponent<AudioManager>();
    audio.mixerGroup = effects;
    audio.sounds.push_back(sound("UiClick", 0.6f));
    audio.sounds.push_back(sound("LevelComplete", 0.8f));
    audio.sounds.push_back(sound("LevelFailed", 0.8f));

    // The music survives scene loads, and so must its banner: it lives on its own canvas,
    // drawn under the HUD so that the pause, end and message panels cover it and their dim
    // darkens it with the rest of the view.
    SceneObject& songs = scene.createObject("SongManager");
    songs.setRunsWhilePaused(true);
    songs.addComponent<Canvas>().sortOrder = kSongBannerSortOrder;
    auto& source = songs.addComponent<AudioSource>();
    source.setGroup(music);
    source.setVolume(0.5f);
    SceneObject& banner = scene.createObject("SongBanner", &songs);
    rectOn(banner, {0, 1}, {20, -80}, {380, 44}, {0, 1});
    imageOn(banner, kPanel);
    AnimationController& bannerAnim = animatedPanel(banner, "ui_song_choose", true);
    SceneObject& title = stretched(scene, "SongName", &banner);
    UiText& titleText = textOn(title, "", 22.0f);
    auto& manager = songs.addComponent<SongManager>();
    manager.source = source;
    manager.songs = gameSongs();
    manager.SongName = titleText;
    manager.songchoose = bannerAnim;
}

OnScreenButtonView& touchButton(Scene& scene, SceneObject& parent, const char* name, Vec2 position,
                                float size, const char* icon) {
    SceneObject& o = scene.createObject(name, &parent);
    rectOn(o, {1, 0}, position, {size, size});
    auto& view = o.addComponent<OnScreenButtonView>();
    view.icon = icon;
    view.model.neutralColor = kControl;
    view.model.pressedColor = kControlPressed;
    return view;
}

// A bar on the HUD that shows a value and takes no presses, from the bottom left.
UiSlider& hudBar(Scene& scene, SceneObject& parent, const char* name, Vec2 position, Vec2 size) {
    SceneObject& holder = scene.createObject(name, &parent);
    rectOn(holder, {0, 0}, position, size, {0, 0});
    auto& slider = holder.addComponent<UiSlider>();
    slider.interactable = false;
    slider.showHandle = false;
    slider.backgroundColor = {0.05f, 0.06f, 0.08f, 0.7f};
    return slider;
}

void buildHealthBar(Scene& scene, SceneObject& hud, player_health* health) {
    UiSlider& slider = hudBar(scene, hud, "HealthBar", kHealthBarPosition, kHealthBarSize);
    SceneObject& holder = slider.object();
    slider.setValueWithoutNotify(1.0f);
    SceneObject& heart = scene.createObject("Heart", &holder);
    rectOn(heart, {0, 0.5f}, {-8, 0}, {kHealthIconSize, kHealthIconSize}, {1, 0.5f});
    UiImage& icon = imageOn(heart, kWhite, UiShape::Sprite);
    icon.sprite = "heart";
    icon.raycastTarget = false;
    auto& bar = holder.addComponent<PlayerHealthBar>();
    bar.health = health;
    bar.bar = slider;
    bar.icon = icon;
}

// The pickups: bottom left above the health bar, a disc with the offered pickup's icon, its
// name and the key that uses it; and the blue flash of a new offer over the whole view.
constexpr Vec2 kPickupPosition{24, 70};
constexpr Vec2 kPickupSize{250, 64};
const Color kSlowmoColor{0.45f, 0.8f, 1.0f, 1.0f};
const Color kDashColor{1.0f, 0.7f, 0.25f, 1.0f};
const Color kBlueFlash{0.2f, 0.45f, 1.0f, 0.0f};

void pickupIcon(Scene& scene, SceneObject& group, const char* name, const char* tag,
                const char* sprite, const char* label, Color color) {
    SceneObject& holder = stretched(scene, name, &group);
    holder.setTag(tag);
    SceneObject& disc = scene.createObject("Disc", &holder);
    rectOn(disc, {0, 0.5f}, {0, 0}, {kPickupSize.y, kPickupSize.y}, {0, 0.5f});
    imageOn(disc, kControl, UiShape::Circle).raycastTarget = false;
    SceneObject& icon = scene.createObject("Icon", &disc);
    rectOn(icon, {0.5f, 0.5f}, {0, 0}, {kPickupSize.y * 0.62f, kPickupSize.y * 0.62f});
    UiImage& image = imageOn(icon, color, UiShape::Sprite);
    image.sprite = sprite;
    image.raycastTarget = false;
    SceneObject& text = scene.createObject("Label", &holder);
    rectOn(text, {0, 0.5f}, {kPickupSize.y + 10, 0}, {kPickupSize.x - kPickupSize.y - 10, 44},
           {0, 0.5f});
    imageOn(text, kHintPanel);
    textOn(text, std::string(label) + "  [G]", 20.0f);
    holder.setActive(false);
}

void buildPickups(Scene& scene, SceneObject& hud) {
    SceneObject& flash = stretched(scene, "BlueScreen", &hud);
    flash.setTag("BlueScreen");
    UiImage& tint = imageOn(flash, kBlueFlash, UiShape::Rectangle);
    tint.raycastTarget = false;
    flash.addComponent<ScreenFlash>().image = tint;
    flash.setActive(false);

    SceneObject& group = scene.createObject("Powerups", &hud);
    group.setTag("Powerups");
    rectOn(group, {0, 0}, kPickupPosition, kPickupSize, {0, 0});
    pickupIcon(scene, group, "Slowmo", "Slowmo", "clock", "Slow motion", kSlowmoColor);
    pickupIcon(scene, group, "Dash", "Dash", "dash", "Dash", kDashColor);
    // Beside the group, not in it: the group is hidden during parkour moves.
    scene.createObject("Powerup", &hud).addComponent<Powerup>();
}

void buildCrosshair(Scene& scene, SceneObject& hud) {
    SceneObject& ring = scene.createObject("Crosshair", &hud);
    rectOn(ring, {0.5f, 0.5f}, {0, 0}, {kCrosshairRing, kCrosshairRing});
    imageOn(ring, kCrosshair, UiShape::Ring).raycastTarget = false;
    SceneObject& dot = scene.createObject("Dot", &ring);
    rectOn(dot, {0.5f, 0.5f}, {0, 0}, {kCrosshairDot, kCrosshairDot});
    imageOn(dot, kCrosshair, UiShape::Circle).raycastTarget = false;
}

void buildTouchControls(Scene& scene, SceneObject& hud) {
    SceneObject& touch = stretched(scene, "TouchControls", &hud);

    SceneObject& look = scene.createObject("LookArea", &touch);
    UiRect& lookRect = look.addComponent<UiRect>();
    lookRect.stretch();
    lookRect.anchorMin = {0.4f, 0.0f};
    auto& lookView = look.addComponent<OnScreenJoystickView>();
    lookView.model.lookArea = true;
    lookView.model.axisX = "Mouse X";
    lookView.model.axisY = "Mouse Y";

    SceneObject& stick = scene.createObject("JoystickMove", &touch);
    rectOn(stick, {0, 0}, {190, 190}, {240, 240});
    auto& stickView = stick.addComponent<OnScreenJoystickView>();
    stickView.model.axisX = "Horizontal";
    stickView.model.axisY = "Vertical";
    stickView.model.neutralColor = kControl;
    stickView.model.pressedColor = kControlPressed;

    touchButton(scene, touch, "Jump", {-150, 170}, 130, "jump").model.key = KeyCode::Space;
    touchButton(scene, touch, "Slide", {-310, 110}, 110, "crouch").model.key = KeyCode::C;
    touchButton(scene, touch, "Attack", {-150, 340}, 120, "attack").model.button = "Fire1";
    touchButton(scene, touch, "Pickup", {-280, 420}, 90, "plus").model.key = KeyCode::G;
}

// --- Abilities on the HUD ---
// The effect overlays sit behind every control: a cold tint over the whole view while time is
// stopped, a white rush at the edges for the dash, a warm pulse while the stim runs and a blue
// rim while the shield is up. The controller "ability_effects" fades each one (see
// UiPanelAnimator). "Abilities" holds the stamina bar and the ability's touch controls and is
// hidden in a level that allows no ability; the wheel opens in the middle of the view.
constexpr Vec2 kStaminaBarPosition{64, 52};
constexpr Vec2 kStaminaBarSize{240, 10};
constexpr float kWheelRadius = 130.0f;
constexpr float kSectorSize = 96.0f;
constexpr float kSectorIcon = 56.0f;
constexpr float kAbilityIconSize = 30.0f;
const Color kStamina{1.0f, 0.78f, 0.2f, 1.0f};
const Color kSectorPlain{0.08f, 0.09f, 0.12f, 0.75f};
const Color kSectorLit{0.22f, 0.5f, 0.95f, 0.95f};
constexpr const char* kAbilityIcons[kAbilityCount] = {"dash", "stim", "grapple", "shield", "crash"};
// The sector centres, degrees anticlockwise from straight up, in the ability order.
constexpr float kSectorAngles[kAbilityCount] = {0.0f, 288.0f, 216.0f, 144.0f, 72.0f};

void overlay(Scene& scene, SceneObject& parent, const char* name, Color color, UiShape shape,
             const char* sprite = "") {
    SceneObject& o = stretched(scene, name, &parent);
    UiImage& image = imageOn(o, color, shape);
    image.sprite = sprite;
    image.raycastTarget = false;
    UiPanelAnimator& animator = UiPanelAnimator::addTo(o);
    animator.driver->setLocalScale({0, 1, 1});
    animator.group->alpha = 0.0f;
    animator.group->blocksInput = false;
    animator.group->interactable = false;
}

AnimationController& buildAbilityEffects(Scene& scene, SceneObject& hud) {
    SceneObject& effects = stretched(scene, "AbilityEffects", &hud);
    overlay(scene, effects, "Crash", {0.25f, 0.4f, 0.85f, 0.4f}, UiShape::Rectangle);
    overlay(scene, effects, "Dash", {0.85f, 0.95f, 1.0f, 0.75f}, UiShape::Sprite, "vignette");
    overlay(scene, effects, "Stim", {1.0f, 0.55f, 0.1f, 0.55f}, UiShape::Sprite, "vignette");
    overlay(scene, effects, "Shield", {0.3f, 0.8f, 1.0f, 0.45f}, UiShape::Sprite, "vignette");
    return effects.addComponent<AnimationController>("ability_effects");
}

Vec2 onWheel(float degrees, float radius) {
    const float a = degrees * kDeg2Rad;
    return {-std::sin(a) * radius, std::cos(a) * radius};
}

void buildAbilityHud(Scene& scene, SceneObject& hud, PlayerAttack& attack) {
    SceneObject& abilities = stretched(scene, "Abilities", &hud);
    UiSlider& slider = hudBar(scene, abilities, "StaminaBar", kStaminaBarPosition, kStaminaBarSize);
    slider.fillColor = kStamina;
    slider.setMaxValue(kFullStamina);
    slider.setValueWithoutNotify(attack.currentStamina);
    attack.StaminaSlider.emplace_back(&slider);
    SceneObject& selected = scene.createObject("SelectedAbility", &slider.object());
    rectOn(selected, {1, 0.5f}, {10, 0}, {kAbilityIconSize, kAbilityIconSize}, {0, 0.5f});
    UiImage& selectedIcon = imageOn(selected, kStamina, UiShape::Sprite);
    selectedIcon.sprite = kAbilityIcons[0];
    selectedIcon.raycastTarget = false;
    attack.AbilityIcon = &selectedIcon;

    SceneObject& touch = stretched(scene, "AbilityTouch", &abilities);
    OnScreenButtonView& button = touchButton(scene, touch, "Ability", {-300, 280}, 100, "dash");
    button.model.key = KeyCode::E;
    touchButton(scene, touch, "Choose", {-420, 330}, 80, "star").model.key = KeyCode::Q;
    SceneObject& stick = scene.createObject("JoystickAbility", &touch);
    rectOn(stick, {1, 0}, {-470, 150}, {150, 150});
    auto& stickView = stick.addComponent<OnScreenJoystickView>();
    stickView.model.axisX = "Horizontal1";
    stickView.model.axisY = "Vertical1";
    stickView.model.neutralColor = kControl;
    stickView.model.pressedColor = kControlPressed;
    attack.AbilityButton = &abilities;
    attack.AbilitySprite = &button;

    SceneObject& wheel = scene.createObject("AbilityWheel", &hud);
    rectOn(wheel, {0.5f, 0.5f}, {0, 0}, {2 * kWheelRadius + kSectorSize, 2 * kWheelRadius + kSectorSize});
    for (int i = 0; i < kAbilityCount; ++i) {
        attack.AbilitySprites[i] = kAbilityIcons[i];
        SceneObject& sector = scene.createObject(kAbilityIcons[i], &wheel);
        rectOn(sector, {0.5f, 0.5f}, onWheel(kSectorAngles[i], kWheelRadius), {kSectorSize, kSectorSize});
        SceneObject& plain = stretched(scene, "NotSelected", &sector);
        imageOn(plain, kSectorPlain, UiShape::Circle).raycastTarget = false;
        SceneObject& lit = stretched(scene, "Selected", &sector);
        imageOn(lit, kSectorLit, UiShape::Circle).raycastTarget = false;
        lit.setActive(false);
        SceneObject& icon = scene.createObject("Icon", &sector);
        rectOn(icon, {0.5f, 0.5f}, {0, 0}, {kSectorIcon, kSectorIcon});
        UiImage& iconImage = imageOn(icon, kWhite, UiShape::Sprite);
        iconImage.sprite = kAbilityIcons[i];
        iconImage.raycastTarget = false;
        attack.AbilityNotSelectedUI[i] = &plain;
        attack.AbilitySelectedUI[i] = &lit;
        attack.AbilityIconSelectedUI[i] = &icon;
    }
    SceneObject& pivot = scene.createObject("ChooserPivot", &wheel);
    rectOn(pivot, {0.5f, 0.5f}, {0, 0}, {0, 0});
    SceneObject& needle = scene.createObject("Pointer", &pivot);
    rectOn(needle, {0.5f, 0.5f}, onWheel(0.0f, kWheelRadius * 0.45f), {22, 22});
    imageOn(needle, kWhite, UiShape::Circle).raycastTarget = false;
    attack.ChooserPivot = &pivot;
    attack.PointerNeedle = needle.getComponent<UiRect>();
    attack.PointerNeedleRadius = kWheelRadius * 0.45f;
    wheel.setActive(false);
    attack.AbilitywheelUI = &wheel;
}

}  // namespace

void buildLevelScene(Scene& scene) {
    buildLevelSceneFrom(scene, assetFolder() / "levels");
}

void buildLevelSceneFrom(Scene& scene, const std::filesystem::path& levelFolder) {
    Engine& engine = scene.engine();
    UiSystem::install(engine);

    SceneObject& sun = scene.createObject("Sun");
    sun.setEuler({50.0f, -30.0f, 0.0f});
    sun.addComponent<DirectionalLight>();

    std::vector<Ref<SceneObject>> official = buildOfficialLevels(scene, levelFolder);
    SceneObject& custom = scene.createObject("CustomLevel");
    custom.addComponent<Level>();
    custom.setActive(false);
    if (engine.templates().has("LevelRecorder")) scene.instantiate("LevelRecorder");

    SceneObject& player = buildPlayer(scene);
    buildAudio(scene);
    buildTimeManager(scene);
    // After the player: each bullet finds the player's health when it is made.
    buildBullets(scene);

    // The scene loader with its fade-out over everything.
    SceneObject& loaderRoot = scene.createObject("SceneLoader");
    loaderRoot.addComponent<Canvas>().sortOrder = 100;
    SceneObject& fade = stretched(scene, "Fade", &loaderRoot);
    imageOn(fade, {0, 0, 0, 1}, UiShape::Rectangle).raycastTarget = false;
    AnimationController& fadeAnim = animatedPanel(fade, "ui_scene_fade", false);
    auto& loader = loaderRoot.addComponent<GotolvlLoad>();
    loader.anim = fadeAnim;

    SceneObject& managerObject = scene.createObject("LevelManager");
    managerObject.setTag("LevelManager");
    auto& manager = managerObject.addComponent<Levelmanager>();
    manager.PlayerMovement = player;
    manager.lvlload = loader;
    manager.OfficialLevels = std::move(official);
    manager.CustomLevel = custom;
    scene.createObject("PauseControl").addComponent<LevelPauseControl>().manager = manager;

    // --- HUD ---
    SceneObject& hud = scene.createObject("HUD");
    hud.addComponent<Canvas>();
    // The red low-health overlay behind every control; transparent at full health.
    SceneObject& lowHealth = stretched(scene, "LowHealth", &hud);
    UiImage& lowHealthImage = imageOn(lowHealth, kLowHealthRed, UiShape::Sprite);
    lowHealthImage.sprite = "vignette";  // red at the edges, the middle of the view kept
    lowHealthImage.raycastTarget = false;
    // The death overlay blacks out the view; the controls, the buttons of a test run and the
    // end panel stay in front of it.
    SceneObject& die = stretched(scene, "Die", &hud);
    UiImage& dieImage = imageOn(die, {0, 0, 0, 0}, UiShape::Rectangle);
    dieImage.raycastTarget = false;
    if (auto* health = player.getComponent<player_health>()) {
        health->imageLowHealth = lowHealthImage;
        health->imageDie = dieImage;
        health->levelmanager = manager;
    }
    PlayerAttack* attack = player.getComponentInChildren<PlayerAttack>(true);
    AnimationController& abilityEffects = buildAbilityEffects(scene, hud);
    buildCrosshair(scene, hud);
    buildHealthBar(scene, hud, player.getComponent<player_health>());
    buildTouchControls(scene, hud);
    buildPickups(scene, hud);
    if (attack) {
        attack->AbilityEffects = abilityEffects;
        attack->Soundmanager = scene.findComponent<SoundManager>();
        buildAbilityHud(scene, hud, *attack);
    }

    SceneObject& timer = scene.createObject("Timer", &hud);
    rectOn(timer, {0.5f, 1}, {0, -16}, {260, 48}, {0.5f, 1});
    UiImage& timerBack = imageOn(timer, kPanel);
    textOn(timer, FormatTime(0.0f), 34.0f);
    timer.addComponent<LevelTimerText>().manager = manager;

    SceneObject& checkpoint = scene.createObject("CheckpointNotice", &hud);
    rectOn(checkpoint, {0.5f, 1}, {0, -76}, {220, 40}, {0.5f, 1});
    imageOn(checkpoint, kPanel);
    textOn(checkpoint, "Checkpoint", 22.0f);
    auto& checkpointGroup = checkpoint.addComponent<UiGroup>();
    checkpointGroup.alpha = 0.0f;
    checkpointGroup.blocksInput = false;
    checkpoint.addComponent<CheckpointNotice>().group = checkpointGroup;

    SceneObject& normal = stretched(scene, "NormalUI", &hud);
    SceneObject& pauseButton = scene.createObject("PauseButton", &normal);
    rectOn(pauseButton, {1, 1}, {-20, -16}, {72, 72}, {1, 1});
    UiImage& pauseIcon = imageOn(pauseButton, kWhite, UiShape::Sprite);
    pauseIcon.sprite = "pause";
    UiButton& pauseClick = pauseButton.addComponent<UiButton>();
    pauseClick.onClick.add(playClick);
    pauseClick.onClick.addOperation(manager, "PauseButton");

    SceneObject& trial = stretched(scene, "TrialUI", &hud);
    button(scene, trial, "ReturnToEditor", "Back to editor", {0, 1}, {140, -50}, {240, 60}, manager,
           "ReturnToEditor");
    button(scene, trial, "Restart", "Restart", {0, 1}, {360, -50}, {160, 60}, manager, "Restart");

    // The hint line sits low, in the lower third just above the hands, and fades: the track
    // ahead and the robots at the middle of the view stay in sight.
    SceneObject& hint = scene.createObject("Hint", &hud);
    rectOn(hint, {0.5f, 0}, kHintPosition, kHintSize, {0.5f, 0});
    imageOn(hint, kHintPanel);
    auto& hintGroup = hint.addComponent<UiGroup>();
    hintGroup.alpha = 0.0f;
    hintGroup.blocksInput = false;
    hintGroup.interactable = false;
    SceneObject& hintLine = stretched(scene, "HintText", &hint);
    hintLine.getComponent<UiRect>()->sizeDelta = kHintTextInset;
    UiText& hintText = textOn(hintLine, "", kHintFontSize);
    auto& levelHint = hint.addComponent<LevelHint>();
    levelHint.text = hintText;
    levelHint.group = hintGroup;

    SceneObject& intro = scene.createObject("IntroBanner", &hud);
    rectOn(intro, {0.5f, 0.5f}, {0, 170}, {720, 110});
    imageOn(intro, kPanel);
    manager.levelstart = animatedPanel(intro, "ui_level_start", true);
    SceneObject& introLine = stretched(scene, "StartingText", &intro);
    manager.startingtext = textOn(introLine, "", 48.0f);

    // --- End panel: dims the level and takes every press until the player chooses ---
    SceneObject& endRoot = stretched(scene, "EndPanel", &hud);
    imageOn(endRoot, kDim, UiShape::Rectangle);
    // The end runs at a time scale of 0.3: the panel animates in real time.
    manager.levelFinishAnimator =
        animatedPanel(endRoot, "ui_level_finish", true, AnimationUpdateMode::Unscaled);
    SceneObject& end = scene.createObject("Box", &endRoot);
    rectOn(end, {0.5f, 0.5f}, {0, 0}, {620, 500});
    imageOn(end, kBox);
    manager.FinishText = label(scene, end, "FinishText", {0.5f, 1}, {0, -50}, {560, 64}, 56.0f);
    manager.LevelfinishText =
        label(scene, end, "LevelfinishText", {0.5f, 1}, {0, -108}, {560, 40}, 30.0f);
    manager.LevelName = label(scene, end, "LevelName", {0.5f, 1}, {0, -160}, {560, 36}, 28.0f);
    manager.LevelCreatorName =
        label(scene, end, "LevelCreatorName", {0.5f, 1}, {0, -196}, {560, 30}, 22.0f);
    manager.TimeTakenText =
        label(scene, end, "TimeTakenText", {0.5f, 1}, {0, -260}, {560, 36}, 28.0f);
    manager.BestTimeTaken =
        label(scene, end, "BestTimeTaken", {0.5f, 1}, {0, -304}, {560, 36}, 28.0f);
    button(scene, end, "Restart", "Restart", {0.5f, 0}, {-200, 60}, {170, 64}, manager, "Restart");
    manager.NextLevelButton = button(scene, end, "NextLevel", "Next level", {0.5f, 0}, {0, 60},
                                     {170, 64}, manager, "NextLevel");
    button(scene, end, "Menu", "Menu", {0.5f, 0}, {200, 60}, {170, 64}, manager, "MainMenu");

    // --- Pause panel (inactive until the first pause) ---
    SceneObject& pause = stretched(scene, "PausePanel", &hud);
    pause.setRunsWhilePaused(true);  // it animates and takes presses while the world waits
    imageOn(pause, kDim, UiShape::Rectangle);
    manager.PauseUI = animatedPanel(pause, "ui_pause", true);
    SceneObject& pauseBox = scene.createObject("Box", &pause);
    rectOn(pauseBox, {0.5f, 0.5f}, {0, 0}, {420, 380});
    imageOn(pauseBox, kBox);
    label(scene, pauseBox, "Title", {0.5f, 1}, {0, -50}, {380, 60}, 48.0f, "Paused");
    button(scene, pauseBox, "Resume", "Resume", {0.5f, 0.5f}, {0, 30}, {260, 64}, manager,
           "PauseButton");
    button(scene, pauseBox, "Restart", "Restart", {0.5f, 0.5f}, {0, -50}, {260, 64}, manager,
           "Restart");
    button(scene, pauseBox, "Menu", "Menu", {0.5f, 0.5f}, {0, -130}, {260, 64}, manager,
           "MainMenu");
    pause.setActive(false);

    // --- Message panel, for a level that cannot be played ---
    SceneObject& message = stretched(scene, "MessagePanel", &hud);
    imageOn(message, kDim, UiShape::Rectangle);
    SceneObject& messageBox = scene.createObject("Box", &message);
    rectOn(messageBox, {0.5f, 0.5f}, {0, 0}, {760, 360});
    imageOn(messageBox, kBox);
    SceneObject& messageLine = scene.createObject("MessageText", &messageBox);
    rectOn(messageLine, {0.5f, 0.5f}, {0, 40}, {700, 220});
    manager.MessageText = textOn(messageLine, "", 24.0f, TextAlign::Top);
    manager.MessagePanel = message;
    button(scene, messageBox, "Menu", "Menu", {0.5f, 0}, {0, 60}, {220, 64}, manager, "MainMenu");
    message.setActive(false);

    manager.NormalUI = normal;
    manager.TrialUI = trial;
    manager.AllImage = {timerBack, pauseIcon};
}

}  // namespace vl::game
