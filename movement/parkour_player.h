// The traversal component: every move in which the player is carried along a path instead of
// running on physics (the short vault, the plain vault, the jump vault, the ledge climb, the
// jump pad, and later the side bars, zipline, ladder and monkey bars), and being held by a
// melee robot.
//
// It also runs the movement subsystem's per-frame preamble: the drag table, the copies of its
// own state into the controller's player state flags, and the technique camera's steering
// (technique_camera.h).
//
// A path is a BezierSpline below the player root with a fixed local placement. When a move
// starts the path is detached so that it stays put in the world, the body turns kinematic and
// is pulled towards the path's point while `progress` runs from 0 to 1 over the move's travel
// time; at the end the path goes back under the player at its default placement, physics
// resumes and the move's exit velocity is given. The sensors only decide whether a move may
// begin; the geometry of the move is the path's.
//
// Frame order of onUpdate: drag table, flag copies, after-parkour, top-rotation targets and
// view steering, bar and ladder detection, availability, starts, roll hold, path following,
// ladder, monkey bars, robot grab, end of move, zipline end.
#pragma once

#include <functional>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/vec.h"

namespace vl {
class AnimationController;
class BezierSpline;
class CapsuleCollider;
class PhysicsBody;
class MeshRenderer;
}  // namespace vl

namespace vl::game {

class DetectObstruction;
class RigidbodyFirstPersonController;
class SimpleMouseRotator;
class TopRotate;

class ParkourPlayer : public Component {
    VL_COMPONENT(ParkourPlayer)
  public:
    // The parameterless callback of the next-frame call.
    using Function = std::function<void()>;

    ParkourPlayer();

    // --- References found before the first frame ---
    Ref<RigidbodyFirstPersonController> rbfps;
    Ref<PhysicsBody> rb;
    Ref<SceneObject> parenttransform;
    Ref<CapsuleCollider> cc;
    Ref<AnimationController> anim;
    Ref<Component> slide;
    Ref<Component> wallrun;
    Ref<SceneObject> cam;
    Ref<SimpleMouseRotator> SecondaryCam;
    Ref<TopRotate> toprotate;

    // --- Editor-set references ---
    Ref<AnimationController> arms;
    Ref<AnimationController> leganim;
    // The legs' drawn meshes; hidden on ladders.
    Ref<SceneObject> legsrenderer;

    // --- Sensors ---
    Ref<DetectObstruction> Top;
    Ref<DetectObstruction> TopAfter;
    Ref<DetectObstruction> TopLadder;
    Ref<DetectObstruction> Mid;
    Ref<DetectObstruction> Checkmid;
    Ref<DetectObstruction> Mid2;
    Ref<DetectObstruction> Checkmid2;
    Ref<DetectObstruction> Mid3;
    Ref<DetectObstruction> Checkmid3;
    Ref<DetectObstruction> JumpPad;
    Ref<DetectObstruction> DetectBar;
    Ref<DetectObstruction> ForwardDetect;
    Ref<DetectObstruction> LadderDetect;
    Ref<DetectObstruction> MonkeyBarDetect;

    // --- Paths (children of the player root) and their default local positions ---
    Ref<BezierSpline> VaultSpline;
    Ref<BezierSpline> VaultSpline2;
    Ref<BezierSpline> VaultSpline3;
    Ref<BezierSpline> ClimbSpline;
    Ref<BezierSpline> JumppadSpline;
    Vec3 VaultSplineDefaultLoc;
    Vec3 Vault2SplineDefaultLoc;
    Vec3 Vault3SplineDefaultLoc;
    Vec3 ClimbSplineDefaultLoc;
    Vec3 JumpPadSplineDefaultLoc;

    // --- Move state ---
    Ref<BezierSpline> currentspline;
    Vec3 splinedefaultlocation;
    // Seconds the current time-driven move lasts.
    float currenttraveltime = 1.0f;
    // Path parameter of the current move, 0..1.
    float progress = 0.0f;
    // Body speed when the move began (m/s); sets the exit speed.
    float speed = 0.0f;
    bool isparkour = false;
    bool Vaulting = false;
    bool Climbing = false;
    bool Laddering = false;
    bool MonkeyBarring = false;
    bool Zipline = false;
    bool CancelParkour = false;
    bool Afterparkour = false;
    bool SplineIsPlayerParent = false;
    bool RotateWithSpline = false;
    bool TravelbySpeed = false;
    bool Cameradoesnotgoback = false;
    bool CanClimb = false;
    bool CanVault = false;
    bool CanVault2 = false;
    bool CanVault3 = false;
    bool CanJumpPad = false;
    bool CanLadder = false;
    bool CanMonkeyBar = false;
    bool CanLeftBar = false;
    bool CanRightBar = false;
    // Master switches for vaults and climbs.
    bool canvault = true;
    bool canclimb = true;
    // The secondary look has had the view and must be folded back into the controller's.
    bool once = false;
    // The view is held through a landing roll.
    bool rollhold = false;

    // --- Travel settings (seconds; speeds in m/s) ---
    float travelTimevault = 1.0f;
    float travelTimevault2 = 1.0f;
    float travelTimevault3 = 1.0f;
    float travelTimeclimb = 1.0f;
    float travelTimeclimbfromJump = 1.0f;
    float traveltimeBar = 0.3f;
    float travelTimeJumpPad = 1.0f;
    float ZiplineSpeed = 30.0f;
    // Jump-pad launch: forward and upward speed (m/s).
    float JumpPadSpeedMultiplier = 0.0f;
    float JumpPadUpMultiplier = 0.0f;

    // --- Robot grab ---
    Ref<SceneObject> enemytoface;
    // Metres in front of the robot at which the player is held.
    float offsetz = 1.0f;
    bool IsGrabbedByEnemy = false;
    float t_grabbed = 0.0f;

    // --- Ladders (ladders_and_bars.cpp) ---
    // The ladder anchor: the player takes its x and z and faces its heading.
    Ref<SceneObject> LadderLocRot;
    // The player's height when the ladder was taken, and the metres climbed since (whole rungs).
    float LadderStartYLocation = 0.0f;
    float Ypositionadd = 0.0f;
    // Blend of the position towards the current rung or monkey-bar anchor, 0..1.
    float t = 0.0f;
    // No new ladder while this is positive, seconds.
    float CanLadderTimer = 0.0f;

    // --- Monkey bars ---
    // The active anchor, carried through the swing by its own animation controller.
    Ref<SceneObject> MonkeyBarLocRot;
    // The sensor's state when last looked at, and the edge it saw.
    bool MonkeyBarDetectCheckit = false;
    bool MonkeyBarDetected = false;
    // Letting go is allowed while this is <= 0, seconds.
    float MonkeybarJumpTimer = 0.0f;

    // --- Side bars ---
    // Travelling the bar's path backwards (from its end) or forwards.
    bool isleftbar = false;
    bool isrightbar = false;
    // The height held through the swing.
    float ypos_sidebar = 0.0f;
    // No new side bar until 0.5 s after the last one.
    bool IsAfterBar = false;
    // Running forwards at 2 m/s or more with no move in progress.
    bool IsFast = false;

    // --- Zipline ---
    float ZiplineDistance = 0.0f;

    // --- Interface ---
    // A melee robot's grab connects; refused while any move is in progress.
    void EnemyGrabPlayer(SceneObject& enemy);
    // The robot lets go or strikes: the hold ends at once.
    void StopGrab();
    // Target of the delayed call "Boost": the jump pad's launch velocity.
    void Boost();
    // Target of the delayed call "AfterBar": side bars may be taken again.
    void AfterBar();
    // Target of the delayed call "BoostMonkeyBar": the throw off the monkey bars, up 10 m/s and
    // forward 5 m/s.
    void BoostMonkeyBar();
    // Target of the delayed call "MonkeyBarTimer": opens the let-go window for 0.6 s and
    // starts the next 2 s cycle.
    void MonkeyBarTimer();
    // Target of the delayed call "CannotBar": closes the let-go window.
    void CannotBar();
    // Next-frame callback of the fold-in: gives the look back to the controller unless a move
    // is in progress, and shows the legs.
    void canrotate();
    // Calls the callback after one frame; logs "Trying to invoke <text> but it doesnt seem to
    // exist" when the timed routine cannot start.
    void InvokeNextFrame(Function callback, std::string_view text);

    // The jump key (Space) pressed this frame.
    bool jumpPressed() const;
    // Whether the capsule is at full standing height.
    bool fullHeight() const;

    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    // --- Steps of the frame (technique_camera.cpp holds the view steps) ---
    void copyFlags();
    void topRotationTargets();
    void steerView();
    void foldIn();
    void ziplineView();
    void wallrunView();
    void slideView();
    void ladderView();
    void rollHold();
    void ladderPosition();
    void detectBarsAndLadders();
    void updateAvailability();
    void startMoves();
    void startLadderAndMonkeyBars();
    void startSideBars();
    void followPath();
    void followZiplineAndSideBar();
    // The zipline ride (parkour_zipline.cpp).
    void followZipline();
    void climbLadder();
    void swingMonkeyBar();
    void holdGrab();
    void endMove();
    void ziplineEnd();

    void followSideBar();
    void bindBarOperations();
    void endSideBar(const std::function<void(const Vec3&)>& setExitVelocity);
    bool leftBarDone() const { return isleftbar && progress < 0.0f; }

    Routine exitVelocityAfterStep(Vec3 velocity);
    void startPathMove(BezierSpline* path, const Vec3& defaultLoc, float travelTime);
    void showLegs(bool shown);
    // Fields of the slide and wall-run components (false while they are missing).
    bool slideCovered() const;
    // The wall the wall-run is on: -1 left, +1 right, 0 none (also in the frame after a run
    // ends, while the controller's IsWallrunning still shows it).
    int wallSide() const;
    bool rolling() const;
    bool sliding() const;
    bool crouched() const;
};

}  // namespace vl::game
