// Fits the slide and the wall-run onto a player built by the player template: the Sliding
// and Wallrun components, their trigger volumes, and the links to the animation controllers.
#pragma once

namespace vl {
class SceneObject;
}

namespace vl::game {

// Adds to a player whose tree already holds, when this is called:
//   - on playerRoot: the RigidbodyFirstPersonController (with `cam` set and its two ground
//     sensors), the PhysicsBody and the CapsuleCollider (standing height 2, radius 0.4, the
//     body's centre 1 m above the feet);
//   - below playerRoot: the Player body component with its `PlayerAnim`, `arms` and `legs`
//     controllers set (player_body, player_arms, player_legs);
//   - lowerBody: the lower-body model node, with the legs controller on a child of it.
// It puts Sliding on lowerBody and Wallrun on playerRoot, and the sensors under playerRoot:
// "WallL", "WallR", "WallHighL", "WallHighR" (start), "WallPreL", "WallPreR" (pull), "WallStopL",
// "WallStopR" (still there), "WallrunFinish" (ahead), "SlideStop" (ahead at the knees),
// "SlopeDetect" (ahead at the feet) and "TopDetect" (head room above the crouched capsule). Call it
// inside the template's scene batch, after the parts above. The wall-run sensors go on
// wallSensorLayer (the slide's stay on the default layer).
void addSlideAndWallrun(SceneObject& playerRoot, SceneObject& lowerBody, int wallSensorLayer = 0);

}  // namespace vl::game
