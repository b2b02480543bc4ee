// An arrow at the edge of the view that points towards a robot near the player.
//
// The attack controller turns each of its arrows about the z axis by the robot's heading
// relative to the camera's (PlayerAttack, the arrow step); EnemyPointer draws that turn on
// the screen. The arrow sits on the ellipse inscribed in its rectangle (stretched over the
// screen, inset from its edges) in the direction it points: a robot ahead puts it at the top
// of the view pointing up, one behind at the bottom pointing down, one to the right at the
// right edge. The arrow of a robot roughly ahead, which the player can see anyway, fades out.
//
// The arrow reads its turn from its object's rotation when it draws, so turning it each
// frame costs no layout and no allocation; it catches no pointer presses.
#pragma once

#include "engine/math/vec.h"
#include "engine/ui/ui_element.h"

namespace vl::game {

class EnemyPointer : public UiElement {
    VL_COMPONENT(EnemyPointer)
  public:
    // The z rotation (degrees) of an arrow whose robot is straight ahead: the attack
    // controller copies its pointerrotoffset here before its first frame.
    float aheadRotation = 0.0f;
    // Length and width of the arrow, canvas units.
    float length = 36.0f;
    float width = 30.0f;
    Color color{1.0f, 0.36f, 0.16f, 1.0f};
    Color outline{0.04f, 0.04f, 0.06f, 0.7f};
    // A robot within this many degrees of straight ahead is in view: its arrow is drawn at
    // inViewAlpha (hidden: the robot itself shows), reaching full strength another
    // fadeDegrees further out.
    float inViewDegrees = 40.0f;
    float fadeDegrees = 20.0f;
    float inViewAlpha = 0.0f;

    // Degrees from straight ahead to the robot, -180..180, positive to the left (the turn
    // about z counts anticlockwise on the screen).
    float relativeAngle() const;
    // Unit direction the arrow points on the screen (x right, y up).
    Vec2 screenDirection() const;
    // Centre of the arrow in screen pixels, from the last layout.
    Vec2 screenPosition() const;
    // Opacity the arrow is drawn with before the groups' (in-view fading).
    float strength() const;

    void draw(UiDrawContext& ctx) const override;
    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
