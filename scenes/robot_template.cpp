// The training dummy "Robot": the shared robot body (scenes/robot_body.h) with no AI, and the
// level-file kind "Robot" that places one.
//
// While a robot lives its limbs are posed by the animation controller, their shapes are
// triggers and only the main capsule collides. At death the controller stops, the capsule and
// the limb triggers go off, the limbs' solid shapes come on and their bodies fall as a ragdoll
// held together by the joints.
#include "scenes/robot_template.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "level/level_builder.h"
#include "scenes/game_layers.h"
#include "scenes/robot_body.h"

namespace vl::game {
namespace {

SceneObject& buildRobot(Scene& scene) {
    Scene::Batch batch(scene);
    return *buildRobotBody(scene, "Robot", dummyLook()).root;
}

bool placeRobot(SceneObject& volume, const nlohmann::json& fields, std::string& error) {
    float health = kRobotHealth;
    if (!readRobotHealth(fields, health, error)) return false;
    if (!checkFields(fields, {"Robot_health"}, error)) return false;
    return placeRobotAt(volume, "Robot", health, error);
}

}  // namespace

bool readRobotHealth(const nlohmann::json& fields, float& health, std::string& error) {
    if (!readFieldNumber(fields, "Robot_health", health, error, kMaxRobotHealth)) return false;
    if (!(health > 0.0f)) {
        error = "field 'Robot_health' must be a positive number";
        return false;
    }
    return true;
}

void registerRobotTemplates(Engine& engine) {
    setUpGameLayers(engine);
    engine.templates().add("Robot", buildRobot);
    registerLevelComponent("Robot", placeRobot);
    registerMeleeRobotTemplates(engine);
    registerRangedRobotTemplates(engine);
}

}  // namespace vl::game
