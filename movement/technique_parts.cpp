// The slide and wall-run parts of the player.
//
// Placement, in the body's frame (centre 1 m above the feet, capsule radius 0.4, facing +z):
//   WallL/R      0.3..0.9 m out from the centre, 0.4..1.0 m above the feet (knees to hips),
//   WallHighL/R  the same but 2.1..2.5 m above the feet (just over the head): a wall the
//                shoulder nearly touches starts a run when both sense it, so the wall's face
//                spans at least the 1.1 m from the hips to over the head. A floor 1 m thick,
//                whose side face a player passes when running off its edge, never does.
//   WallPreL/R   0.8..1.4 m out: a wall a step away draws the player in.
//   WallStopL/R  0.3..1.1 m out and taller: the run holds while the wall is within reach.
//   WallrunFinish 0.5 m wide, 0.6..1.2 m ahead at chest height: a wall across the path.
//   SlideStop    0.6..1.0 m ahead, 0.2..0.6 m above the feet: something to crash into.
//   SlopeDetect  0.7..1.1 m ahead, 0.05..0.25 m above the feet: a rise in the floor ahead.
//   TopDetect    above the crouched capsule up to just over the standing head.
#include "movement/technique_parts.h"

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/math/vec.h"
#include "engine/physics/collider.h"
#include "movement/detect_obstruction.h"
#include "movement/player_body.h"
#include "movement/rigidbody_first_person_controller.h"
#include "movement/sliding.h"
#include "movement/wallrun.h"

namespace vl::game {
namespace {

constexpr float kCrouchHeight = 1.2f;
// Upwards part of the wall jump, m/s: with the player's gravity of 25 m/s^2 the jump off a
// wall rises about 2 m, a little higher than a jump from the ground.
constexpr float kWallJumpUp = 10.0f;
constexpr float kWallJumpForward = 10.0f;
// The lower body sinks and moves back into the slide: the hips come down near the floor.
constexpr Vec3 kSlidePose{0.0f, -0.6f, -0.3f};

DetectObstruction& sensor(SceneObject& root, const char* name, const Vec3& center, const Vec3& size,
                          int layer = 0) {
    SceneObject& o = root.scene().createObject(name, &root);
    o.setLayer(layer);
    o.setLocalPosition(center);
    auto& volume = o.addComponent<BoxCollider>();
    volume.size = size;
    volume.isTrigger = true;
    return o.addComponent<DetectObstruction>();
}

}  // namespace

void addSlideAndWallrun(SceneObject& playerRoot, SceneObject& lowerBody, int wallSensorLayer) {
    auto* controller = playerRoot.getComponent<RigidbodyFirstPersonController>();
    Player* model = playerRoot.getComponentInChildren<Player>(true);

    auto& wallrun = playerRoot.addComponent<Wallrun>();
    wallrun.LeftObs =
        &sensor(playerRoot, "WallL", {-0.6f, -0.3f, 0.0f}, {0.6f, 0.6f, 0.8f}, wallSensorLayer);
    wallrun.RightObs =
        &sensor(playerRoot, "WallR", {0.6f, -0.3f, 0.0f}, {0.6f, 0.6f, 0.8f}, wallSensorLayer);
    wallrun.LeftObsHigh =
        &sensor(playerRoot, "WallHighL", {-0.6f, 1.3f, 0.0f}, {0.6f, 0.4f, 0.8f}, wallSensorLayer);
    wallrun.RightObsHigh =
        &sensor(playerRoot, "WallHighR", {0.6f, 1.3f, 0.0f}, {0.6f, 0.4f, 0.8f}, wallSensorLayer);
    wallrun.LeftObsPre =
        &sensor(playerRoot, "WallPreL", {-1.1f, 0.1f, 0.0f}, {0.6f, 1.4f, 0.8f}, wallSensorLayer);
    wallrun.RightObsPre =
        &sensor(playerRoot, "WallPreR", {1.1f, 0.1f, 0.0f}, {0.6f, 1.4f, 0.8f}, wallSensorLayer);
    wallrun.LeftObsStop =
        &sensor(playerRoot, "WallStopL", {-0.7f, 0.0f, 0.0f}, {0.8f, 1.8f, 1.2f}, wallSensorLayer);
    wallrun.RightObsStop =
        &sensor(playerRoot, "WallStopR", {0.7f, 0.0f, 0.0f}, {0.8f, 1.8f, 1.2f}, wallSensorLayer);
    wallrun.WallrunFinish = &sensor(playerRoot, "WallrunFinish", {0.0f, 0.3f, 0.9f},
                                    {0.5f, 0.8f, 0.6f}, wallSensorLayer);
    wallrun.Walljumpupforce = kWallJumpUp;
    wallrun.walljumpforwardforce = kWallJumpForward;

    auto& sliding = lowerBody.addComponent<Sliding>();
    sliding.crouchHeight = kCrouchHeight;
    sliding.newpos = kSlidePose;
    sliding.stopslide = &sensor(playerRoot, "SlideStop", {0.0f, -0.6f, 0.8f}, {0.5f, 0.4f, 0.4f});
    sliding.slopedetect =
        &sensor(playerRoot, "SlopeDetect", {0.0f, -0.85f, 0.9f}, {0.4f, 0.2f, 0.4f});
    // From 0.1 m over the crouched head to 0.05 m over the standing one.
    const float low = -1.0f + kCrouchHeight + 0.1f;
    const float high = 1.05f;
    sliding.TopDetect = &sensor(playerRoot, "TopDetect", {0.0f, 0.5f * (low + high), 0.0f},
                                {0.6f, high - low, 0.6f});

    if (model) {
        wallrun.arms = model->arms;
        wallrun.Player = model->PlayerAnim;
        sliding.anim = model->PlayerAnim;
    }
    if (controller) wallrun.cam = controller->cam;
}

}  // namespace vl::game
