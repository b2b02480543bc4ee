// The body every robot template shares: the robot's root, its health object (tag "enemy",
// NewBotDie, TimeBody, the physics body with its 2 m capsule, the hit-sound source, the
// player's hit detection and the outline), the animated model with a ragdoll of jointed
// primitive limbs, a stub gun and the health bar. The AI templates add their component,
// sensors and accents to the parts returned.
//
// The tree (the root stands at the robot's feet):
//   <name>                                   root, removed 3 s after death
//     Bot [tag enemy, layer Robot]           the health object; its centre is 1 m up
//       Model                                controller "robot_body", AnimationReference
//         Pelvis [tag RagdollColliders]      every limb: kinematic body, a trigger shape (a
//           Chest                              solid one after death), on the layer
//             Head                             "RagdollCollider", RagdollCollider, a cone
//             ArmL, ArmR                       joint to the limb above it
//               Gun (on ArmR)                stub weapon: falls free at death
//           LegL, LegR
//       HealthBar                            world-space canvas with the health slider
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/math/vec.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace vl {
class AnimationController;
class AudioSource;
class Engine;
class PhysicsBody;
class Scene;
class SceneObject;
}  // namespace vl

namespace vl::game {

class DetectObstruction;
class NewBotDie;
class NewRaycastDetect;

// The materials a robot is painted with. Templates keep one look each for the process.
struct RobotLook {
    MaterialHandle armour;
    MaterialHandle joints;
    MaterialHandle eye;
};

struct RobotBody {
    SceneObject* root = nullptr;
    SceneObject* bot = nullptr;  // the health object (its centre 1 m above the feet)
    NewBotDie* health = nullptr;
    PhysicsBody* body = nullptr;
    AudioSource* hitSource = nullptr;
    AnimationController* anim = nullptr;
    SceneObject* model = nullptr;
    SceneObject* chest = nullptr;
    SceneObject* head = nullptr;
    SceneObject* armL = nullptr;
    SceneObject* armR = nullptr;
    int robotLayer = 0;
    int sensorLayer = 0;  // "RobotSensor", for the AI's trigger volumes
};

// Parts under this many metres across (joints, lamps) get the coarsest spheres.
inline constexpr float kSmallPart = 0.15f;

// The meshes robots are drawn with: the primitive shapes, the round ones with fewer segments
// than the level's (a robot's parts are a few centimetres to a few decimetres across; a
// sphere `across` metres wide under kSmallPart fewer still), each with coarser levels for
// when it is small on screen.
MeshHandle robotMesh(PrimitiveShape kind, float across = 1.0f);

// A small part of a robot's look (a plate, a blade, a joint, a scope) on a new child of
// pivot: drawn with robotMesh(kind), casting no shadow. The limbs and the head cast the
// robot's shadow: a few boxes and a sphere.
SceneObject& robotDetail(Scene& scene, SceneObject& pivot, PrimitiveShape kind, const Vec3& local,
                         const Vec3& size, const MaterialHandle& material);

// A robot kind's paints: its body's look, the plating and glow of its accents and its gun's
// metal (null where it has none).
struct RobotPaints {
    RobotLook body;
    MaterialHandle plating;
    MaterialHandle glow;
    MaterialHandle metal;
};

// The paints of the kind `name` ("MeleeRobotLunge"): the given armour, the dummy's joints, an
// eye (strength 2.5) and a glow of glowStrength in the glow colour, and the plating.
RobotPaints robotPaints(const std::string& name, const MaterialHandle& armour, const Color& plating,
                        const Color& glow, float glowStrength);

// One set of paints per variant of a kind, made by make(variant) on first use and kept for
// the process: every robot of a variant shares its materials, so that its parts are drawn in
// the same batches as the other robots'. v is one of variants.
template <typename Variant, std::size_t N, typename Make>
const RobotPaints& variantPaints(const Variant (&variants)[N], const Variant& v, Make make) {
    static const std::array<RobotPaints, N> paints = [&] {
        std::array<RobotPaints, N> out;
        for (std::size_t i = 0; i < N; ++i) out[i] = make(variants[i]);
        return out;
    }();
    return paints[static_cast<std::size_t>(&v - variants)];
}

// The training dummy's grey look.
const RobotLook& dummyLook();

// Builds the body under a new root object of that name. Call inside a Scene::Batch.
RobotBody buildRobotBody(Scene& scene, const std::string& rootName, const RobotLook& look);

// What blocks a robot's sight: everything but limbs, traversal volumes, the player's
// bullet-hit collider and shield, and bullets in flight. The robot layer is in it; leave it out
// for the sight that robots do not block.
std::uint32_t robotSightMask(Engine& engine);

// A robot sensor: a trigger box (or sphere round the parent) on the layer with a
// DetectObstruction filtered by tag (empty: anything solid).
DetectObstruction& robotSensorBox(Scene& scene, SceneObject& parent, const char* name, int layer,
                                  const Vec3& centre, const Vec3& size, const char* tag);
DetectObstruction& robotSensorSphere(Scene& scene, SceneObject& parent, const char* name,
                                     int layer, float radius, const char* tag);

// The robot's sight "Eyes" at eye height on the health object: it sees halfAngle degrees to
// either side and `height` metres up or down; robots block only its field-of-view line.
NewRaycastDetect& robotSight(Scene& scene, SceneObject& bot, float halfAngle, float height);

// Places a robot of the template at a level volume (feet at the volume's bottom, facing its
// yaw), sets its health and hides the volume. False with `error` when the template is not
// registered.
bool placeRobotAt(SceneObject& volume, const char* templateName, float health,
                  std::string& error);

}  // namespace vl::game
