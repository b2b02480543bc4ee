// The traversal component's part of a zipline ride (zipline.h starts and leaves it): the
// player chases a point that runs along the line at ZiplineSpeed, with the ride's shake,
// animation and the obstacle check at the end of the frame.
#include <cmath>

#include "engine/animation/animation_controller.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_body.h"
#include "engine/services/bezier_spline.h"
#include "engine/services/camera_shaker.h"
#include "movement/detect_obstruction.h"
#include "movement/parkour_player.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game {

void ParkourPlayer::followZipline() {
    // A ride that ends this frame (a jump off, the ground) leaves the body as it was set.
    if (!Zipline || CancelParkour) return;
    const BezierSpline* path = currentspline.get();
    if (!path || !(ZiplineDistance > 0.0f)) {
        CancelParkour = true;
        return;
    }
    progress += engine().time().deltaTime() * ZiplineSpeed / ZiplineDistance;
    rbfps->IsZiplining = true;
    rb->setVelocity((path->point(progress) - parenttransform->position()) * 10.0f);
}

void ParkourPlayer::ziplineEnd() {
    const auto setZipline = [this](bool on) {
        for (const Ref<AnimationController>* c : {&anim, &arms, &leganim})
            if (AnimationController* a = c->get()) a->setBool("IsZipline", on);
    };
    if (!Zipline) {
        setZipline(false);
        return;
    }
    shakeCamera(scene(), 0.5f, 1.0f, 0.1f, 0.4f);
    setZipline(true);
    if (const DetectObstruction* ahead = ForwardDetect.get(); ahead && ahead->Obstruction)
        CancelParkour = true;
}

}  // namespace vl::game
