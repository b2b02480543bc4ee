// What the melee and the ranged robot's AI share: the outlines and the sight they set up on
// creation, the outline that shows while the robot sees the player, the ground check and the
// state test of the robot's animation controller.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/ref.h"

namespace vl {
class AnimationController;
class SceneObject;
}  // namespace vl

namespace vl::game {

class DetectObstruction;
class NewRaycastDetect;
class OutlineEffect;

// Every outline among the robot's children gets the other-object colour and is switched on
// (into outlines); sight := the sight among the children, which looks at once.
void setUpRobotSight(SceneObject& robot, std::vector<Ref<OutlineEffect>>& outlines,
                     Ref<NewRaycastDetect>& sight);

// The first outline is on exactly while the sight sees the player (robots aside).
void showSightOutline(const std::vector<Ref<OutlineEffect>>& outlines,
                      const NewRaycastDetect* sight);

// Whether layer 0 of the controller is in that state.
bool robotInState(const AnimationController* anim, std::string_view state);

// No ground under the robot (sensor `under`) while it is neither thrown nor falling: the
// robot has gone over an edge and dies.
bool robotLostGround(const DetectObstruction* under, const AnimationController* anim);

}  // namespace vl::game
