// The player template "Player".
//
// Tuning, measured headless at 60 frames a second with the physics step of 0.02 s:
//   mass 10 kg: the wall-run resets the body to 10 kg off the wall every frame.
//   gravity -25 m/s^2 (kPlayerGravity): snappy jumps; a roll (landing faster than 15 m/s)
//     comes from a drop of about 5 m and an impact landing (10 m/s) from about 2 m, and the
//     15 m/s slide jump rises about 4 m instead of 11 m.
//   speednormal 78: the ground drive (frame time x 78 x sm x 0.5 x ForwardSpeed 8) against the
//     grounded drag 5 and the floor's friction (capsule 0, floor 0.6: 0.3 x 25 m/s^2) settles
//     at 10.6 to 11.2 m/s with the speed multiplier at 100 (14.7 m/s with the stim's 130).
//   accelerationSpeed 0.25: the multiplier closes 2.5 % of its gap to 100 each frame; from 30
//     at rest the run passes 10 m/s after about 1.5 s.
//   JumpForce 95: 9.5 m/s upwards, of which the grounded drag of the first steps leaves
//     about 7; the feet clear 1.0 m standing and 1.0 to 1.1 m running, 0.55 s in the air.
//   AirmovementSpeed 2000: about 4 m/s^2 of push in the air. A standing jump drifts 0.5 m
//     (1.8 m/s at most); at running speed the air drag (0.5 x v) outweighs it, so the air
//     steers a run but never speeds it up.
//   inAirSlowDown_Multiplier 1 (the controller's default 5): a jump costs about 30 points,
//     so a running jump lands at about 8.5 m/s and is back at full speed within a second; at
//     5 every jump would end the run.
//   rotateslowdown_Multiplier 1.5 (the controller's default 5): a quick quarter turn with the
//     mouse costs about 30 points (down to 8.4 m/s); at 5 any quarter turn dropped to 30.
//   DodgeSpeed 20 (the body component's default 30): a 3.2 m sidestep over 0.4 s.
//   speedmultiplier starts at 30, the value standing still settles at.
//   sensors: DetectGround 0.6 x 0.2 x 0.6 m at the feet, reaching 0.1 m below them (a short
//     grace after stepping off a ledge, and a 0.6 m footprint inside the 0.8 m capsule so that
//     walls never count as ground); DetectGroundSlide 0.6 x 1.0 x 0.6 m from 0.4 m below the
//     feet to 0.6 m above them, so it meets the ground first when landing and keeps touching
//     it while the capsule is shortened for a slide.
//
// The tree:
//   traversal sensors (local to the body's centre, forward +Z, the feet at -1; heights below
//     are above the feet): Mid 0.45..1.05 m with Checkmid 1.25..2.0 m clear is a waist-high
//     block (short vault from a run); Mid2 0.05..0.4 m with Mid and Checkmid2 1.1..1.8 m
//     clear is a block just below the feet of a jumping player (plain vault); Mid3 at the
//     same height 1.2..2.0 m ahead, with Mid and Mid2 clear, a block met further away in a
//     jump (jump vault). None reaches the floor the player stands on;
//     Top 1.5..2.3 m with TopAfter 2.4..3.2 m clear is a ledge at head height (climb). All
//     start 0.4 m ahead of the centre, at the front of the capsule.
//   paths: the short vault rises 1.1 m over 2.8 m (the feet clear a 1 m block), the climb
//     rises 2.1 m and ends 1.3 m ahead (standing on a 2 m ledge); travel times 0.5 to 0.9 s.
//   jump pad: the pad's objects carry the tag "JumpPad"; the launch is 18 m/s up and 10 m/s
//     forward, about 6.5 m high and 14 m far at gravity 25.
//
// The tree:
//   Player [tag Player]           controller, physics body (rotation frozen), capsule 2 m
//     DetectGround                 small trigger volume at the feet: grounded
//     DetectGroundSlide            deeper volume at the feet: landing and sliding
//     Top, TopAfter, Mid, ...      the traversal sensors
//     VaultSpline, ..., JumppadSpline   the traversal paths (detached while a move runs)
//     Model [tag Playeranim]       Player, ParkourPlayer, full-body controller (player_body)
//       Head                       eye height; the full body bobs it and leans it on a wall
//         CrouchRig                camera rig "camera_rig": 0.75 m lower while crouched
//           SecondaryLook          SimpleMouseRotator: the free look during techniques
//             CameraShake          camera-shake node, the camera's parent
//               Main Camera [tag MainCamera]   camera, listener; its local rotation is the pitch
//                 TopRotate [tag Toprotate]   TopRotate: turns the arms to a ladder or hook
//                   TopShake       takes a tenth of the shake back off the arms
//                     Arms         arms controller "arms" (player_arms): ArmL, ArmR; ArmReach
//                                  draws them back from a robot they would pass into
//       SpeedLines                 speed-lines effect
//       LowerBody
//         Legs                     legs controller "legs" (player_legs), Legs, footstep source;
//                                  thighs, knees, shins and shoes (scenes/player_legs.h)
//
// Combat (kept in buildCombat):
//   Model also carries PlayerAttack and the source of its swing sounds; Main Camera carries
//   RaycastTarget (the melee target). "Pointers", below the root, is a screen canvas with
//   five arrows (EnemyPointer) round the edge of the view that point at the robots within
//   12 m.
//   The hit volumes are inactive trigger boxes below the root, where the blows land (heights
//   from the body's centre, 1 m above the feet; a robot's chest is about 0.4 m above it):
//     Punch, Bash left and right   chest height, 0.4..1.6 m ahead
//     Kick, side kicks, ground kick  waist height, a little wider and deeper
//     SlideKick                    knee height, low along the floor
//   Detection volumes (always on): DetectForward1..5 rank the robots ahead (near and narrow
//   first, up to 7 m ahead; see buildLockOn), AirAttackDetect reaches 5 m under the feet,
//   DetectEnemies is the 24 m square around the player whose robots get arrows.
//
// Abilities (kept in buildAbilities): the grapple's spring joint on the root (off while
// nothing is pulled), five "HookAssist" aiming rays below Main Camera, and three objects of
// their own beside the player: "GrapplePoint", the anchor body (out of the world while no
// grapple runs), "GrappleRope", the rope from the right hand, and "GrappleHook", its head.
#include "scenes/player_template.h"

#include <iterator>
#include <string>

#include "combat/arm_reach.h"
#include "combat/enemy_pointer.h"
#include "combat/hit_volumes.h"
#include "combat/knockback.h"
#include "combat/player_attack.h"
#include "combat/player_health.h"
#include "combat/raycast_target.h"
#include "enemies/new_bot_die.h"
#include "engine/animation/animation_controller.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/post_process.h"
#include "engine/render/speed_lines.h"
#include "engine/services/bezier_spline.h"
#include "engine/services/camera_shaker.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "movement/detect_obstruction.h"
#include "movement/grapple_jiggle.h"
#include "movement/legs_view.h"
#include "movement/parkour_player.h"
#include "movement/player_body.h"
#include "movement/rigidbody_first_person_controller.h"
#include "movement/rolling.h"
#include "movement/sliding.h"
#include "movement/technique_camera.h"
#include "movement/technique_parts.h"
#include "scenes/game_layers.h"
#include "scenes/player_legs.h"
#include "scenes/scene_nodes.h"
#include "settings/sound_library.h"

namespace vl::game {
namespace {

// --- Body and capsule ---
constexpr float kMass = 10.0f;
constexpr float kCapsuleHeight = 2.0f;
constexpr float kCapsuleRadius = 0.4f;
constexpr float kEyeHeight = 0.7f;  // above the body's centre: 1.7 m above the feet

// --- Controller ---
constexpr float kSpeedNormal = 78.0f;
constexpr float kAccelerationSpeed = 0.25f;
constexpr float kAirmovementSpeed = 2000.0f;
constexpr float kSlideSideSpeed = 1500.0f;
constexpr float kInAirSlowDown = 1.0f;
constexpr float kRotateSlowDown = 1.5f;
constexpr float kStartSpeedMultiplier = 30.0f;
constexpr float kJumpForce = 95.0f;

// The hands' reach along the forearm, metres (the sphere's half length).
constexpr float kHandRadius = 0.065f;

// --- Body component ---
constexpr float kDodgeSpeed = 20.0f;
constexpr float kSpeedDivide = 10.0f;
constexpr float kSpeedDivideSideways = 8.0f;
constexpr float kFootstepPitchVariance = 0.1f;
constexpr float kFootstepVolume = 0.55f;

// --- Sensors (local to the body's centre; the feet are at -1) ---
constexpr Vec3 kGroundSensorCenter{0.0f, -1.0f, 0.0f};
constexpr Vec3 kGroundSensorSize{0.6f, 0.2f, 0.6f};
constexpr Vec3 kSlideSensorCenter{0.0f, -0.9f, 0.0f};
constexpr Vec3 kSlideSensorSize{0.6f, 1.0f, 0.6f};

// --- Traversal ---
// A sensor box spanning heights lo..hi above the feet and depths near..far ahead of the centre.
struct SensorBox {
    const char* name;
    float lo, hi, near, far;
    float halfWidth = 0.25f;
    const char* tag = "";
};
constexpr SensorBox kTraversalSensors[] = {
    {"Mid", 0.45f, 1.05f, 0.4f, 1.2f},
    {"Checkmid", 1.25f, 2.0f, 0.4f, 1.2f},
    {"Mid2", 0.05f, 0.4f, 0.4f, 1.2f},
    {"Checkmid2", 1.1f, 1.8f, 0.4f, 1.2f},
    {"Mid3", 0.05f, 0.4f, 1.2f, 2.0f},
    {"Checkmid3", 1.1f, 1.8f, 1.2f, 2.0f},
    {"Top", 1.5f, 2.3f, 0.4f, 1.0f},
    {"TopAfter", 2.4f, 3.2f, 0.4f, 1.0f},
    {"TopLadder", 1.8f, 2.4f, 0.3f, 0.9f},
    {"JumpPad", -0.15f, 0.15f, -0.25f, 0.25f, 0.25f, "JumpPad"},
    {"DetectBar", 0.6f, 1.4f, 0.0f, 1.2f, 1.0f, "Bar"},
    {"ForwardDetect", 0.8f, 1.6f, 0.4f, 1.2f},
    {"LadderDetect", 0.5f, 1.8f, 0.3f, 0.9f, 0.25f, "Ladder"},
    {"MonkeyBarDetect", 2.0f, 2.6f, -0.3f, 0.7f, 0.3f, "MonkeyBar"},
};
// Paths in the player root's space (the body's centre), each a single cubic.
struct PathShape {
    const char* name;
    Vec3 p0, p1, p2, p3;
};
constexpr PathShape kVaultPath{
    "VaultSpline", {0, 0, 0}, {0, 1.5f, 0.7f}, {0, 1.5f, 2.0f}, {0, 0.1f, 2.8f}};
constexpr PathShape kVault2Path{
    "VaultSpline2", {0, 0, 0}, {0, 0.6f, 0.8f}, {0, 0.6f, 2.0f}, {0, -0.2f, 2.8f}};
constexpr PathShape kVault3Path{
    "VaultSpline3", {0, 0, 0}, {0, 0.3f, 1.0f}, {0, 0.3f, 2.2f}, {0, -0.3f, 3.2f}};
constexpr PathShape kClimbPath{
    "ClimbSpline", {0, 0, 0}, {0, 1.6f, 0}, {0, 2.3f, 0.3f}, {0, 2.1f, 1.3f}};
constexpr PathShape kJumpPadPath{
    "JumppadSpline", {0, 0, 0}, {0, 0.6f, 0.1f}, {0, 1.2f, 0.3f}, {0, 1.8f, 0.6f}};
constexpr float kTravelTimeVault = 0.55f;
constexpr float kTravelTimeVault2 = 0.5f;
constexpr float kTravelTimeVault3 = 0.6f;
constexpr float kTravelTimeClimb = 0.9f;
constexpr float kTravelTimeClimbFromJump = 0.6f;
constexpr float kTravelTimeJumpPad = 0.35f;
constexpr float kJumpPadUp = 18.0f;
constexpr float kJumpPadForward = 10.0f;
constexpr float kGrabOffset = 1.2f;
constexpr float kTopRotationSpeed = 2.0f;
constexpr float kTopReturnSpeed = 5.0f;

// --- Combat ---
// A box volume below the root: centre and full size in the root's space.
struct VolumeBox {
    const char* name;
    Vec3 center, size;
};
// The hit volumes with their base damage (before the time manager's multiplier). A robot has
// 100 health: three punches, two kicks.
struct HitVolume {
    VolumeBox box;
    float damage;
};
constexpr HitVolume kPunchVolume{{"PunchVolume", {0, 0.4f, 1.0f}, {0.8f, 0.8f, 1.2f}}, 35.0f};
constexpr HitVolume kBashLeftVolume{{"BashLeftVolume", {0, 0.3f, 1.0f}, {1.4f, 1.0f, 1.2f}}, 40.0f};
constexpr HitVolume kBashRightVolume{{"BashRightVolume", {0, 0.3f, 1.0f}, {1.4f, 1.0f, 1.2f}},
                                     40.0f};
constexpr HitVolume kKickVolume{{"KickVolume", {0, 0.0f, 1.0f}, {0.9f, 1.4f, 1.3f}}, 50.0f};
constexpr HitVolume kKickLVolume{{"KickLVolume", {-0.6f, 0.0f, 0.7f}, {1.2f, 1.4f, 1.4f}}, 50.0f};
constexpr HitVolume kKickRVolume{{"KickRVolume", {0.6f, 0.0f, 0.7f}, {1.2f, 1.4f, 1.4f}}, 50.0f};
constexpr HitVolume kKickLTVolume{{"KickLTVolume", {0, -0.2f, 1.0f}, {1.6f, 1.4f, 1.4f}}, 50.0f};
constexpr HitVolume kKickRTVolume{{"KickRTVolume", {0, -0.2f, 1.0f}, {1.6f, 1.4f, 1.4f}}, 50.0f};
constexpr HitVolume kSlideKickVolume{{"SlideKickVolume", {0, -0.6f, 1.0f}, {1.0f, 0.8f, 1.6f}},
                                     60.0f};
constexpr HitVolume kGroundKickVolume{{"GroundKickVolume", {0, 0.0f, 1.0f}, {1.2f, 1.6f, 1.4f}},
                                      50.0f};
// The pickup dash's volume: wide and tall in front of the body, on for the dash's second; a
// robot run into is kicked, and a body that comes into it (a robot's bullet) goes back the
// way it came.
constexpr HitVolume kDashVolume{{"DashCollider", {0, 0.2f, 1.0f}, {1.6f, 2.0f, 1.8f}}, 60.0f};
constexpr VolumeBox kAirAttackDetect{"AirAttackDetect", {0, -3.5f, 0.5f}, {1.6f, 5.0f, 2.2f}};
constexpr VolumeBox kEnemiesAround{"DetectEnemies", {0, 0.5f, 0}, {24.0f, 6.0f, 24.0f}};
// The arrows: a screen canvas of the player's own, drawn under the level's HUD so that its
// panels cover them. They run round the view inside these insets (canvas units of the
// 1280 x 720 reference): clear of the timer and the checkpoint notice at the top.
constexpr int kPointerSortOrder = -5;
constexpr float kPointerInsetSides = 60.0f;
constexpr float kPointerInsetTop = 130.0f;
constexpr float kPointerInsetBottom = 60.0f;
constexpr float kSwingVolume = 0.8f;

const MaterialHandle& skinMaterial() {
    static const MaterialHandle m = makeMaterial({0.86f, 0.67f, 0.55f}, "PlayerSkin");
    return m;
}
const MaterialHandle& sleeveMaterial() {
    static const MaterialHandle m = makeMaterial({0.16f, 0.22f, 0.34f}, "PlayerSleeve");
    return m;
}

DetectObstruction& sensor(Scene& scene, SceneObject& root, const SensorBox& box) {
    const float feet = -kCapsuleHeight * 0.5f;
    DetectObstruction& d = boxSensor(scene, box.name, root,
                                     {0, feet + (box.lo + box.hi) * 0.5f, (box.near + box.far) * 0.5f},
                                     {box.halfWidth * 2.0f, box.hi - box.lo, box.far - box.near});
    d.ObjectTagName = box.tag;
    return d;
}

BezierSpline& path(Scene& scene, SceneObject& root, const PathShape& shape) {
    SceneObject& o = node(scene, shape.name, root, {});
    auto& spline = o.addComponent<BezierSpline>();
    spline.setControlPoints({shape.p0, shape.p1, shape.p2, shape.p3});
    return spline;
}

void buildTraversal(Scene& scene, SceneObject& root, ParkourPlayer& parkour) {
    Ref<DetectObstruction>* slots[] = {
        &parkour.Mid,          &parkour.Checkmid,       &parkour.Mid2,      &parkour.Checkmid2,
        &parkour.Mid3,         &parkour.Checkmid3,      &parkour.Top,       &parkour.TopAfter,
        &parkour.TopLadder,    &parkour.JumpPad,        &parkour.DetectBar, &parkour.ForwardDetect,
        &parkour.LadderDetect, &parkour.MonkeyBarDetect};
    static_assert(std::size(kTraversalSensors) == 14, "one slot per traversal sensor");
    // The move sensors see the level only (never a robot): see scenes/game_layers.h.
    const int traversal = gameLayer(scene.engine(), kTraversalLayerName);
    for (std::size_t i = 0; i < std::size(kTraversalSensors); ++i) {
        *slots[i] = &sensor(scene, root, kTraversalSensors[i]);
        (*slots[i])->object().setLayer(traversal);
    }
    // The ladder, monkey-bar and side-bar sensors are the only ones that see those fixtures.
    const int fixtures = gameLayer(scene.engine(), kFixtureSensorLayerName);
    for (Ref<DetectObstruction>* s : {&parkour.TopLadder, &parkour.DetectBar, &parkour.LadderDetect,
                                      &parkour.MonkeyBarDetect})
        (*s)->object().setLayer(fixtures);

    parkour.VaultSpline = &path(scene, root, kVaultPath);
    parkour.VaultSpline2 = &path(scene, root, kVault2Path);
    parkour.VaultSpline3 = &path(scene, root, kVault3Path);
    parkour.ClimbSpline = &path(scene, root, kClimbPath);
    parkour.JumppadSpline = &path(scene, root, kJumpPadPath);

    parkour.travelTimevault = kTravelTimeVault;
    parkour.travelTimevault2 = kTravelTimeVault2;
    parkour.travelTimevault3 = kTravelTimeVault3;
    parkour.travelTimeclimb = kTravelTimeClimb;
    parkour.travelTimeclimbfromJump = kTravelTimeClimbFromJump;
    parkour.travelTimeJumpPad = kTravelTimeJumpPad;
    parkour.JumpPadUpMultiplier = kJumpPadUp;
    parkour.JumpPadSpeedMultiplier = kJumpPadForward;
    parkour.offsetz = kGrabOffset;
}

SceneObject& buildArms(Scene& scene, SceneObject& camera) {
    SceneObject& arms = node(scene, "Arms", camera, {});
    arms.setTag("PlayerArms");
    for (int side = -1; side <= 1; side += 2) {
        SceneObject& arm = node(scene, side < 0 ? "ArmL" : "ArmR", arms,
                                {0.26f * static_cast<float>(side), -0.3f, 0.22f});
        // A forearm reaching from just below the view to the hand: rounded, so it reads as
        // an arm rather than a slab this close to the eye.
        SceneObject& sleeve = shape(scene, "Sleeve", arm, PrimitiveShape::Capsule,
                                    {0, 0, 0.18f}, {0.085f, 0.17f, 0.085f}, sleeveMaterial());
        sleeve.setLocalRotation(Quat::fromEuler(90.0f, 0.0f, 0.0f));
        // The pickups on the HUD show while this is drawn.
        if (side > 0) sleeve.setTag("ArmsMesh");
        shape(scene, "Hand", arm, PrimitiveShape::Sphere, {0, -0.01f, 0.4f},
              {0.1f, 0.09f, kHandRadius * 2.0f}, skinMaterial());
    }
    return arms;
}

BoxCollider& volume(Scene& scene, SceneObject& root, const VolumeBox& box) {
    SceneObject& o = node(scene, box.name, root, box.center);
    auto& b = o.addComponent<BoxCollider>();
    b.size = box.size;
    b.isTrigger = true;
    return b;
}

Ref<SceneObject> hitVolume(Scene& scene, SceneObject& root, const HitVolume& v) {
    SceneObject& o = volume(scene, root, v.box).object();
    o.addComponent<PunchCollider>().damage = v.damage;
    o.setActive(false);
    return &o;
}

AttackColliderDetect& detector(Scene& scene, SceneObject& root, const VolumeBox& box) {
    return volume(scene, root, box).object().addComponent<AttackColliderDetect>();
}

void buildPointers(Scene& scene, SceneObject& root, PlayerAttack& attack) {
    SceneObject& holder = node(scene, "Pointers", root, {});
    // A scene without an interface (a bare test rig) keeps the arrows but draws none.
    if (UiSystem::of(scene.engine())) holder.addComponent<Canvas>().sortOrder = kPointerSortOrder;
    for (std::size_t i = 0; i < kMaxPointers; ++i) {
        SceneObject& o = scene.createObject("Pointer", &holder);
        UiRect& rect = o.addComponent<UiRect>();
        rect.stretch();
        rect.sizeDelta = {-kPointerInsetSides * 2.0f, -(kPointerInsetTop + kPointerInsetBottom)};
        rect.anchoredPosition = {0.0f, (kPointerInsetBottom - kPointerInsetTop) * 0.5f};
        o.addComponent<EnemyPointer>();
        o.setActive(false);
        attack.pointers.emplace_back(o);
    }
}

// --- Lock-on (kept in buildLockOn) ---
// RaycastTarget and the post-processing stack on Main Camera, the forward ranks on the root.
// The ranks run from a blow's reach (near and narrow first) out to 7 m ahead, the distance
// the approach covers in one glide. Glides are short: a punch lands 0.15 s into its state
// (its hit volume is on from then to 0.33 s), so the punch glide takes 0.2 s and the glide
// is all but complete when the volume comes on. Striking points: 1.2 m in front of the
// robot's centre for hands (inside the punch volume's 0.4..1.6 m, clear of the two 0.4 m
// capsules), a little further for kicks; the body's centre and the robot's are both 1 m above
// the feet, so ground attacks glide level. The camera aims 20 degrees above the robot's
// centre, at its chest and head. Walls, floors and blocks stop the sight and the glide;
// robots and their limbs do not.
constexpr VolumeBox kForwardDetect[] = {
    {"DetectForward1", {0, 0.2f, 1.3f}, {1.0f, 2.6f, 1.8f}},
    {"DetectForward2", {0, 0.2f, 1.5f}, {1.8f, 2.6f, 2.2f}},
    {"DetectForward3", {0, 0.2f, 1.7f}, {3.0f, 3.0f, 2.6f}},
    {"DetectForward4", {0, 0.3f, 3.0f}, {2.4f, 3.4f, 4.0f}},
    {"DetectForward5", {0, 0.3f, 4.0f}, {4.0f, 3.6f, 6.0f}},
};
constexpr float kLockOnPitchOffset = -20.0f;

void tuneGlides(RaycastTarget& t) {
    t.lookatoffset = {kLockOnPitchOffset, 0.0f, 0.0f};
    t.traveltimepunch = 0.2f;
    t.backoffsetpunch = 1.2f;
    t.upoffsetpunch = 0.0f;
    t.traveltimebashL = t.traveltimebashR = 0.25f;
    t.backoffsetbashL = t.backoffsetbashR = 1.2f;
    t.upoffsetbashL = t.upoffsetbashR = 0.0f;
    t.traveltimekick = 0.3f;
    t.backoffsetkick = 1.3f;
    t.upoffsetkick = 0.3f;
    t.traveltimekickL = t.traveltimekickR = 0.3f;
    t.backoffsetkickL = t.backoffsetkickR = 1.3f;
    t.upoffsetkickL = t.upoffsetkickR = 0.3f;
    t.traveltimeslide = 0.3f;
    t.backoffsetslide = 1.4f;
    t.upoffsetslide = 0.0f;
    t.traveltimeAirAttack = 0.25f;
    t.backoffsetAirAttack = 1.0f;
    t.upoffsetAirAttack = 0.5f;
    t.traveltimeGroundKick = 0.2f;
    t.backoffsetGroundKick = 1.2f;
    t.upoffsetGroundKick = 0.0f;
}

RaycastTarget& buildLockOn(Scene& scene, SceneObject& root, SceneObject& camera,
                           PlayerAttack& attack) {
    Engine& engine = scene.engine();
    camera.addComponent<PostProcessStack>();
    auto& target = camera.addComponent<RaycastTarget>();
    tuneGlides(target);
    target.PunchCol = attack.punchcollider;
    target.KickCol = attack.kickcollider;
    target.KickLTCol = attack.kickLcolliderT;
    target.KickRTCol = attack.kickRcolliderT;
    target.layer_mask = kAllLayers & ~(1u << gameLayer(engine, kRobotLayerName)) &
                        ~(1u << gameLayer(engine, kRagdollLayerName));

    auto& forward = root.addComponent<AttackColliderPriority>();
    Ref<AttackColliderDetect>* ranks[] = {&forward.priority1, &forward.priority2,
                                          &forward.priority3, &forward.priority4,
                                          &forward.priority5};
    static_assert(std::size(kForwardDetect) == std::size(ranks), "one rank per volume");
    for (std::size_t i = 0; i < std::size(kForwardDetect); ++i)
        *ranks[i] = &detector(scene, root, kForwardDetect[i]);
    target.DetectEnemyForward = &forward;
    target.AirAttackDetect = &detector(scene, root, kAirAttackDetect);
    return target;
}
// --- End of lock-on ---

// --- Abilities (kept in buildAbilities) ---
// The grapple: five aiming rays from the camera (a little down, left, right and up, then
// straight ahead; the last that hits wins, so straight ahead first, a floor last), an anchor body "GrapplePoint" outside the player
// that the spring joint on the root pulls towards, the rope from the right hand and the hook
// head. The dash, stim, shield and crash need only the HUD the level scene wires.
constexpr float kGrappleReach = 40.0f;
constexpr float kAssistAngle = 4.0f;
constexpr float kRopeWidth = 0.04f;
constexpr float kHookSize = 0.12f;

void buildAbilities(Scene& scene, SceneObject& root, SceneObject& camera, SceneObject& arms,
                    PlayerAttack& attack) {
    auto& joint = root.addComponent<SpringJoint>();
    joint.spring = 0.0f;
    joint.damper = 0.0f;
    joint.autoConfigureConnectedAnchor = false;
    joint.setEnabled(false);
    attack.HookJoint = &joint;

    SceneObject& anchor = scene.createObject("GrapplePoint");
    auto& anchorBody = anchor.addComponent<PhysicsBody>();
    anchorBody.isKinematic = true;
    anchorBody.useGravity = false;
    attack.GrapplePoint = &anchorBody;
    anchor.setActive(false);  // in the world only while a grapple runs
    attack.GrappleLayer = 1u;  // the level's geometry
    attack.GrappleDistance = kGrappleReach;

    // The last ray that hits wins: down (mostly the floor), left, right, up, then straight.
    const Vec3 aims[] = {{kAssistAngle, 0, 0}, {0, -kAssistAngle, 0}, {0, kAssistAngle, 0},
                         {-kAssistAngle, 0, 0}, {0, 0, 0}};
    for (const Vec3& euler : aims) {
        SceneObject& ray = node(scene, "HookAssist", camera, {});
        ray.setLocalRotation(Quat::fromEuler(euler.x, euler.y, euler.z));
        attack.HookAssists.emplace_back(&ray);
    }

    // The rope starts at a point of its own in the right hand: the wobble turns that point
    // along the rope, which must not turn the hand.
    SceneObject* hand = arms.findChild("ArmR/Hand");
    SceneObject& ropeStart = scene.createObject("RopeStart", hand ? hand : &camera);
    attack.HookStartPoint = &ropeStart;
    SceneObject& rope = scene.createObject("GrappleRope");
    auto& line = rope.addComponent<LineRenderer>();
    line.useWorldSpace = true;
    line.startWidth = line.endWidth = kRopeWidth;
    line.startColor = line.endColor = {0.16f, 0.13f, 0.1f, 1.0f};
    line.setEnabled(false);
    attack.HookRenderer = &line;
    SceneObject& hook = scene.createObject("GrappleHook");
    hook.setLocalScale({kHookSize, kHookSize, kHookSize});
    static const MaterialHandle steel = makeEmissiveMaterial({0.7f, 0.7f, 0.75f}, 0.2f, "GrappleHook");
    hook.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Sphere), steel).castsShadows =
        false;
    hook.setActive(false);
    attack.Hook = &hook;
    auto& wobble = rope.addComponent<GrappleJiggle>();
    wobble.Hookstart = &ropeStart;
    wobble.Hook = &hook;
    wobble.rend = &line;
}
// --- End of abilities ---

void buildCombat(Scene& scene, SceneObject& root, SceneObject& model, SceneObject& camera,
                 Player& player, SceneObject& legs) {
    Engine& engine = scene.engine();
    auto& swings = model.addComponent<AudioSource>();
    swings.setVolume(kSwingVolume);
    swings.setGroup(gameAudioGroup(engine, "Effects"));

    auto& attack = model.addComponent<PlayerAttack>();
    attack.audiosource = &swings;
    attack.Punch1 = gameClip("Punch1");
    attack.Punch2 = gameClip("Punch2");
    attack.Kick1 = gameClip("Kick1");
    attack.Kick2 = gameClip("Kick2");
    attack.cam = &camera;
    attack.arms = player.arms;
    attack.PlayerAnim = player.PlayerAnim;
    attack.legs = player.legs;
    attack.legstransform = &legs;
    // The arms-up pose and the wall boost stay off (no wall sensor). The arms have no pose
    // state for it, so it could never count as an attack and block a jump; but the boost's
    // upward kick at any wall the player jumps at climbs every wall of the courses without
    // the taught climb, and its brake changes every shipped run.

    attack.punchcollider = hitVolume(scene, root, kPunchVolume);
    attack.BashLeftCollider = hitVolume(scene, root, kBashLeftVolume);
    attack.BashRightCollider = hitVolume(scene, root, kBashRightVolume);
    attack.kickcollider = hitVolume(scene, root, kKickVolume);
    attack.kickLcollider = hitVolume(scene, root, kKickLVolume);
    attack.kickRcollider = hitVolume(scene, root, kKickRVolume);
    attack.kickLcolliderT = hitVolume(scene, root, kKickLTVolume);
    attack.kickRcolliderT = hitVolume(scene, root, kKickRTVolume);
    attack.Slidekickcollider = hitVolume(scene, root, kSlideKickVolume);
    attack.GroundKickCollider = hitVolume(scene, root, kGroundKickVolume);

    SceneObject& dash = *hitVolume(scene, root, kDashVolume);
    dash.setTag("DashCollider");
    dash.getComponent<PunchCollider>()->NoAnim = true;
    dash.addComponent<AddForceAwayFromPoint>();

    attack.RT = &buildLockOn(scene, root, camera, attack);
    attack.DetectEnemies = &detector(scene, root, kEnemiesAround);
    buildPointers(scene, root, attack);
}

// --- Health (kept in buildHealth) ---
// player_health on the root; the hurt sounds play on "HitAudio" below the root, the electric
// burst "ElectricityParticleEffect" crackles in front of the camera (in the camera's space, so
// it stays in view), and "ObjectUnder" is a thin column reaching 80 m below the feet on the
// traversal layer (level geometry only): a long fall with nothing inside it loses the level.
// The level scene wires the two screen overlays and the level manager.
constexpr float kObjectUnderReach = 80.0f;
constexpr float kObjectUnderWidth = 1.0f;
constexpr Vec3 kBurstAt{0.0f, -0.28f, 0.6f};
constexpr float kHitVolume = 0.9f;

void buildElectricBurst(ParticleSystem& p) {
    p.playOnStart = false;
    p.looping = false;
    p.duration = 0.2f;
    p.rateOverTime = 0.0f;
    p.bursts = {{0.0f, 36}, {0.08f, 18}};
    p.shape = EmitterShape::Sphere;
    p.shapeRadius = 0.1f;
    p.maxParticles = 64;
    p.startLifetime = 0.22f;
    p.startSpeed = 0.9f;
    p.startSize = 0.022f;
    p.startSizeMin = 0.008f;
    p.startColor = {0.7f, 0.9f, 1.0f, 1.0f};
    p.endColor = {0.3f, 0.45f, 1.0f, 0.0f};
    p.endSizeFactor = 0.4f;
    p.drag = 4.0f;
    p.simulateInWorldSpace = false;
    p.blend = ParticleBlend::Additive;
    p.emissiveBoost = 2.5f;
}

void buildHealth(Scene& scene, SceneObject& root, SceneObject& camera, Player& player) {
    Engine& engine = scene.engine();
    auto& health = root.addComponent<player_health>();
    health.anim = player.PlayerAnim;
    health.arms = player.arms;

    SceneObject& hitAudio = node(scene, "HitAudio", root, {});
    auto& source = hitAudio.addComponent<AudioSource>();
    source.setVolume(kHitVolume);
    source.setGroup(gameAudioGroup(engine, "Effects"));
    health.hitAudio = &source;
    for (const char* name : {"Hurt1", "Hurt2"})
        if (AudioClipPtr clip = gameClip(name)) health.gethitsounds.push_back(std::move(clip));

    SceneObject& burst = node(scene, "ElectricityParticleEffect", camera, kBurstAt);
    auto& particles = burst.addComponent<ParticleSystem>();
    buildElectricBurst(particles);
    health.ElectricityParticleEffect = &particles;

    const float feet = -kCapsuleHeight * 0.5f;
    DetectObstruction& under =
        boxSensor(scene, "ObjectUnder", root, {0, feet - kObjectUnderReach * 0.5f, 0},
                  {kObjectUnderWidth, kObjectUnderReach, kObjectUnderWidth});
    under.object().setLayer(gameLayer(engine, kTraversalLayerName));
    health.ObjectUnder = &under;
}
// --- End of health ---

// --- Bullet colliders (kept in buildBulletColliders) ---
// "BulletCollision" is the body robot bullets hurt: a capsule a little larger than the
// player's own, so a bullet meets it first; "Shield" is a slab in front of the view, below the
// camera, off until the shield is up. Each is a kinematic body of its own on the layer
// "PlayerHitbox", which only bullets meet: the player's sensors, hit volumes and body never
// see them.
constexpr float kHitboxRadius = 0.48f;
constexpr float kHitboxHeight = 2.1f;
constexpr Vec3 kShieldAt{0.0f, -0.15f, 0.9f};
constexpr Vec3 kShieldSize{1.6f, 2.0f, 0.2f};

SceneObject& kinematicCollider(Scene& scene, const char* name, SceneObject& parent,
                               const Vec3& local) {
    SceneObject& o = node(scene, name, parent, local);
    o.setTag(name);
    o.setLayer(gameLayer(scene.engine(), kPlayerHitboxLayerName));
    auto& body = o.addComponent<PhysicsBody>();
    body.isKinematic = true;
    body.useGravity = false;
    return o;
}

void buildBulletColliders(Scene& scene, SceneObject& root, SceneObject& camera,
                          PlayerAttack& attack) {
    SceneObject& hitbox = kinematicCollider(scene, "BulletCollision", root, {});
    auto& capsule = hitbox.addComponent<CapsuleCollider>();
    capsule.radius = kHitboxRadius;
    capsule.height = kHitboxHeight;

    SceneObject& shield = kinematicCollider(scene, "Shield", camera, kShieldAt);
    shield.addComponent<BoxCollider>().size = kShieldSize;
    static const MaterialHandle glass = [] {
        MaterialHandle m = makeEmissiveMaterial({0.06f, 0.16f, 0.3f}, 0.25f, "ShieldDome");
        m->additive = true;
        m->unlit = true;
        m->doubleSided = true;
        return m;
    }();
    SceneObject& dome = node(scene, "Dome", shield, {});
    dome.setLocalScale({kShieldSize.x, kShieldSize.y, 0.04f});
    auto& look = dome.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Sphere), glass);
    look.castsShadows = false;
    shield.setActive(false);
    attack.Shield = &shield;
    attack.ShieldHitParticle = "ShieldHitParticle";
}
// --- End of bullet colliders ---

SceneObject& buildPlayer(Scene& scene) {
    Engine& engine = scene.engine();
    if (auto* world = engine.system<PhysicsWorld>()) world->setGravity(kPlayerGravity);
    setUpGameLayers(engine);

    Scene::Batch batch(scene);
    SceneObject& root = scene.createObject("Player");
    root.setTag("Player");

    auto& body = root.addComponent<PhysicsBody>();
    body.mass = kMass;
    body.drag = 5.0f;
    body.constraints = BodyConstraints::FreezeRotation;
    body.continuousCollision = true;
    auto& capsule = root.addComponent<CapsuleCollider>();
    capsule.height = kCapsuleHeight;
    capsule.radius = kCapsuleRadius;
    // Walls and floors brake through the drag table, not by rubbing on the capsule.
    capsule.friction = 0.0f;

    auto& controller = root.addComponent<RigidbodyFirstPersonController>();
    controller.speednormal = kSpeedNormal;
    controller.accelerationSpeed = kAccelerationSpeed;
    controller.AirmovementSpeed = kAirmovementSpeed;
    controller.SlideSideSpeed = kSlideSideSpeed;
    controller.inAirSlowDown_Multiplier = kInAirSlowDown;
    controller.rotateslowdown_Multiplier = kRotateSlowDown;
    controller.speedmultiplier = kStartSpeedMultiplier;
    controller.movementSettings.JumpForce = kJumpForce;
    controller.DetectGround =
        &boxSensor(scene, "DetectGround", root, kGroundSensorCenter, kGroundSensorSize);
    controller.DetectGroundSlide =
        &boxSensor(scene, "DetectGroundSlide", root, kSlideSensorCenter, kSlideSensorSize);

    SceneObject& model = node(scene, "Model", root, {});
    model.setTag("Playeranim");
    auto& player = model.addComponent<Player>();
    player.DodgeSpeed = kDodgeSpeed;
    player.SpeedDivide = kSpeedDivide;
    player.SpeedDivideSideways = kSpeedDivideSideways;
    player.PlayerAnim = &model.addComponent<AnimationController>("player_body");
    auto& parkour = model.addComponent<ParkourPlayer>();
    buildTraversal(scene, root, parkour);

    SceneObject& head = node(scene, "Head", model, {0, kEyeHeight, 0});
    // The camera rig lowers the view while crouched or sliding (bool "IsCrouch").
    SceneObject& crouchRig = node(scene, "CrouchRig", head, {});
    auto& cameraRig = crouchRig.addComponent<AnimationController>("camera_rig");
    SceneObject& secondary = node(scene, "SecondaryLook", crouchRig, {});
    secondary.addComponent<SimpleMouseRotator>();
    SceneObject& shake = node(scene, "CameraShake", secondary, {});
    shake.addComponent<CameraShaker>();
    SceneObject& cameraObject = node(scene, "Main Camera", shake, {});
    cameraObject.setTag("MainCamera");
    auto& camera = cameraObject.addComponent<Camera>();
    camera.fieldOfView = 75.0f;
    camera.nearClip = 0.05f;
    cameraObject.addComponent<AudioListener>();
    controller.cam = &cameraObject;

    SceneObject& top = node(scene, "TopRotate", cameraObject, {});
    top.setTag("Toprotate");
    auto& topRotate = top.addComponent<TopRotate>();
    topRotate.RotationSpeed = kTopRotationSpeed;
    topRotate.ReturnSpeed = kTopReturnSpeed;
    SceneObject& topShake = node(scene, "TopShake", top, {});
    topRotate.TopShake = &topShake;

    SceneObject& arms = buildArms(scene, topShake);
    player.arms = &arms.addComponent<AnimationController>("player_arms");
    // A punch at a robot close by stops at its surface instead of passing into it.
    auto& reach = arms.addComponent<ArmReach>();
    reach.eye = &cameraObject;
    reach.hands = {arms.findChild("ArmL/Hand"), arms.findChild("ArmR/Hand")};
    reach.handRadius = kHandRadius;
    reach.layer_mask = 1u << gameLayer(engine, kRagdollLayerName);
    parkour.arms = player.arms.get();

    SceneObject& lines = node(scene, "SpeedLines", model, {});
    lines.addComponent<SpeedLines>().setEnabled(false);

    SceneObject& lowerBody = node(scene, "LowerBody", model, {});
    SceneObject& legsObject = buildPlayerLegs(scene, lowerBody);
    player.legs = &legsObject.addComponent<AnimationController>("player_legs");
    parkour.leganim = player.legs.get();
    parkour.legsrenderer = &legsObject;
    // The legs keep back from the eye and below it, so they never fill the view.
    auto& legsView = legsObject.addComponent<LegsView>();
    legsView.eye = &cameraObject;
    legsView.hipHeight = kHipLocalHeight;
    auto& footsteps = legsObject.addComponent<AudioSource>();
    footsteps.setVolume(kFootstepVolume);
    footsteps.setGroup(gameAudioGroup(engine, "Effects"));
    auto& legs = legsObject.addComponent<Legs>();
    legs._AudioSourceFootstep = &footsteps;
    legs.pitchvariance = kFootstepPitchVariance;
    for (const char* name : {"Footstep1", "Footstep2", "Footstep3", "Footstep4"})
        if (AudioClipPtr clip = gameClip(name)) legs.footstep.push_back(std::move(clip));

    addSlideAndWallrun(root, lowerBody, gameLayer(engine, kTraversalLayerName));
    auto& rolling = root.addComponent<Rolling>();
    rolling.anim = player.PlayerAnim;
    rolling.arms = player.arms;
    rolling.legs = player.legs;
    if (auto* sliding = lowerBody.getComponent<Sliding>()) sliding->camAnims = &cameraRig;
    buildCombat(scene, root, model, cameraObject, player, legsObject);
    buildHealth(scene, root, cameraObject, player);
    if (auto* attack = model.getComponent<PlayerAttack>()) {
        buildBulletColliders(scene, root, cameraObject, *attack);
        buildAbilities(scene, root, cameraObject, arms, *attack);
    }

    return root;
}

}  // namespace

void registerPlayerTemplate(Engine& engine) {
    engine.templates().add("Player", buildPlayer);
}

}  // namespace vl::game
