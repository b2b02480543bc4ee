// The drag table: the body's linear drag for the player's state, which sets the top speed the
// controller's forces reach (a constant force F on mass m settles at F / (m * drag)).
//
// The rows are tested in order and a later matching row overrides an earlier one:
//   grounded 5, not grounded 0.5, wall-running 0.3, grappling in the air 0, blinking 5,
//   blinking on a wall 3, crouched in the air outside the after-jump window 0.3, sliding 0.7.
//
// The traversal component applies it at the start of its per-frame step; until the player has
// one, the first-person controller applies it itself (see RigidbodyFirstPersonController).
#pragma once

namespace vl {
class PhysicsBody;
}

namespace vl::game {

class RigidbodyFirstPersonController;

// The drag the table gives for the controller's current flags.
float dragFor(const RigidbodyFirstPersonController& controller);
// Sets the body's drag from the table.
void applyDragTable(const RigidbodyFirstPersonController& controller, PhysicsBody& body);

}  // namespace vl::game
