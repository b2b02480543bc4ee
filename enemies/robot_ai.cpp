/*
 * Puts a robot's outlines and sight into their starting state, matches the first outline to what
 * the sight sees, and tests the robot's animation state and footing for its AI.
 */
#include "enemies/robot_ai.h"

#include "combat/outline_effect.h"
#include "enemies/new_raycast_detect.h"
#include "engine/animation/animation_controller.h"
#include "engine/core/scene_object.h"
#include "movement/detect_obstruction.h"

namespace vl::game {

void setUpRobotSight(SceneObject& robot, std::vector<Ref<OutlineEffect>>& outlines,
                     Ref<NewRaycastDetect>& sight) {
    for (OutlineEffect* o : robot.getComponentsInChildren<OutlineEffect>(true)) {
        o->setColor(kOutlineOtherColor);
        o->setEnabled(true);
        outlines.emplace_back(o);
    }
    sight = robot.getComponentInChildren<NewRaycastDetect>(true);
    if (NewRaycastDetect* s = sight.get()) s->FirstFrameSeePlayer();
    // The loop has switched every outline on, so this comes last, after the first look, and turns
    // the first one off unless the player is seen.
    showSightOutline(outlines, sight.get());
}

void showSightOutline(const std::vector<Ref<OutlineEffect>>& outlines,
                      const NewRaycastDetect* sight) {
    if (outlines.empty()) return;
    if (OutlineEffect* o = outlines.front().get())
        o->setEnabled(sight && sight->seeplayer_excludebot);
}

bool robotInState(const AnimationController* anim, std::string_view state) {
    return anim && anim->currentState(0).is(state);
}

bool robotLostGround(const DetectObstruction* under, const AnimationController* anim) {
    // Without a sensor the robot counts as standing; a null controller is in no state, so then the
    // sensor alone decides.
    return under && !under->Obstruction && !robotInState(anim, "AirAttacked") &&
           !robotInState(anim, "Falling");
}

}  // namespace vl::game
