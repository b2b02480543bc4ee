// The legs the player sees of their own body: thighs, knees, shins and shoes made of lofted
// meshes, jointed at the hips, knees and ankles so that the legs' animations bend them.
//
// The tree, below the lower body (its origin is the body's centre, 1 m above the feet):
//   Legs                     the legs' controller and footsteps go here
//     LegL, LegR             hip pivots 0.9 m above the feet ("LegL"/"LegR" tracks)
//       Thigh                trousers, hip to knee
//       KneeL, KneeR         knee pivots 0.43 m lower ("LegL/KneeL" tracks: + bends)
//         Knee, Shin         the knee cap and the shin
//         AnkleL, AnkleR     ankle pivots 0.39 m lower, 8 cm above the floor
//           Shoe, Sole       a trainer: rounded toe, raised heel collar, a pale sole
#pragma once

namespace vl {
class Scene;
class SceneObject;
}  // namespace vl

namespace vl::game {

// Hip above the feet, and the lengths from the hip to the knee and from the knee to the ankle.
inline constexpr float kHipHeight = 0.9f;
inline constexpr float kThighLength = 0.43f;
inline constexpr float kShinLength = 0.39f;
// The hips' height in the lower body's space, whose origin is 1 m above the feet.
inline constexpr float kHipLocalHeight = kHipHeight - 1.0f;

// Builds "Legs" and everything below it under lowerBody; returns "Legs".
SceneObject& buildPlayerLegs(Scene& scene, SceneObject& lowerBody);

}  // namespace vl::game
