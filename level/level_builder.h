// Builds official level roots from level data (level_data.h): the root carries the Level
// record and is named after the level; its children "Blocks" and "Volumes" hold the solid
// shapes and the trigger volumes. Blocks of one colour share one material, so a level draws
// in a few instanced batches.
//
// Volume kinds other than "finish" and "hint" come from a small registry of level
// components, so that components of other game folders (the jump boost of movement) can be
// placed by name without this folder depending on them. An unregistered kind leaves an inert
// trigger box and a warning; the level still plays.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/scene.h"
#include "engine/render/material.h"
#include "level/level_data.h"

namespace vl::game {

// Adds the component of a volume kind to the volume's object (which has its trigger box) and
// sets its fields from the file's "fields". Returns false with `error` set when a field is
// wrong; the volume is then left inert.
using LevelComponentFactory =
    std::function<bool(SceneObject& volume, const nlohmann::json& fields, std::string& error)>;
// Reads the factories' fields. A field that is absent leaves `out` as it is and passes; one
// that is present must be a number within ±limit (a point: three of them), else `error` names
// the field and false is returned. The limit keeps values such as 1e300 from turning into an
// infinite float.
bool readFieldNumber(const nlohmann::json& fields, const char* name, float& out, std::string& error,
                     float limit = kMaxLevelCoordinate);
bool readFieldPoint(const nlohmann::json& fields, const char* name, Vec3& out, std::string& error,
                    float limit = kMaxLevelCoordinate);
// The same for true or false.
bool readFieldBool(const nlohmann::json& fields, const char* name, bool& out, std::string& error);
// Passes when fields is an object whose every member is one of `known`; else `error` names the
// first unknown member.
bool checkFields(const nlohmann::json& fields, std::initializer_list<const char*> known,
                 std::string& error);
// How a volume of that kind looks in play. Most are unseen (checkpoints, out-of-bounds sheets,
// hint and spawn volumes); a kind the player must find, such as a jump pad, glows.
enum class VolumeLook { Hidden, Glow };
// Registration lasts for the process; registering a kind again replaces its factory.
void registerLevelComponent(std::string kind, LevelComponentFactory factory,
                            VolumeLook look = VolumeLook::Hidden);
bool hasLevelComponent(std::string_view kind);

// Marks a level root whose file could not be read; the level manager shows the message
// instead of playing it.
class LevelLoadProblem : public Component {
    VL_COMPONENT(LevelLoadProblem)
  public:
    std::string message;
    void reportFields(FieldWriter& out) const override { out.field("message", message); }
};

// Builds the level under parent (null: top level). The root is active; callers deactivate
// the roots that are not played.
SceneObject& buildLevel(Scene& scene, const LevelData& level, SceneObject* parent = nullptr);
// One block or one volume of level data under parent, as buildLevel builds them: for level
// pieces placed one by one (the level editor's catalogue). `where` names the piece in the
// warning an unbuildable volume gives. Blocks of one colour share one material.
SceneObject& buildLevelBlock(Scene& scene, SceneObject& parent, const LevelBlock& block);
SceneObject& buildLevelVolume(Scene& scene, SceneObject& parent, const LevelVolume& volume,
                              const std::string& where);
// The material of level blocks of that colour (a metre grid in a darker shade when opaque).
MaterialHandle levelBlockMaterial(const Color& color);

// An empty root named `name` with a Level record and a LevelLoadProblem holding `message`.
SceneObject& buildUnloadableLevel(Scene& scene, const std::string& name, const std::string& message,
                                  SceneObject* parent = nullptr);

}  // namespace vl::game
