// Obstacle sensors: trigger volumes that answer whether something solid is inside them.
//
// The player and the robots sense the world almost entirely through small volumes: one under
// the feet (grounded), some in front at knee, waist and head height, some at the sides, one
// above the head. Each carries a DetectObstruction that lists the scene objects whose solid
// colliders are inside (each object once, however many colliders it has) and answers
// `Obstruction`. The meaning of each sensor belongs to the component that reads it.
//
// DetectObsChild lets a second volume feed the answer of the nearest DetectObstruction above
// it; DetectObstructionOnce latches the first solid thing that stays in its volume.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace vl {
class Collider;
}

namespace vl::game {

// The robot health component's type name; sensors with the tag filter "enemy" track it.
inline constexpr std::string_view kRobotHealthTypeName = "NewBotDie";

class DetectObstruction : public Component {
    VL_COMPONENT(DetectObstruction)
  public:
    DetectObstruction();

    // Tag filter: empty counts any solid collider, otherwise only colliders whose scene object
    // has this tag.
    std::string ObjectTagName;
    // The answer, read by other components every frame.
    bool Obstruction = false;
    // Keeps the answer true for 0.5 s after the volume becomes empty.
    bool ObstructionDelay = false;
    // Set before the first frame when ObjectTagName is "enemy": the robots' health components
    // are tracked beside the objects, and robots whose health component is disabled (dead)
    // are dropped without a leave event.
    bool DetectEnemies = false;
    // Latch of the delayed clear.
    bool once = false;
    // What is inside, in order of entry, without duplicates. Element 0 is "the" object sensed.
    std::vector<Ref<SceneObject>> Object;
    // The robot health component of each entry of Object (same index; empty when the object
    // has none). Kept only while DetectEnemies is set.
    std::vector<Ref<Component>> ObjectNewBotDie;
    // Number of entries in Object.
    float count = 0.0f;

    void AddObject(SceneObject& g);
    void RemoveObject(SceneObject& g);
    // Clears Obstruction; the target of the delayed call "NoObstruction".
    void NoObstruction();

    // Whether a collider entering a volume filtered by tagName counts as an obstruction.
    static bool counts(const Collider& other, const std::string& tagName);

    void onStart() override;
    void onUpdate() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;
    void reportFields(FieldWriter& out) const override;

  private:
    int indexOf(const SceneObject& g) const;
    void removeAt(int index);
    // Entries whose object was destroyed or deactivated inside the volume never get a leave
    // event; they are dropped here so that the answer does not stick.
    void dropVanished();
};

// A second volume feeding the answer of the nearest DetectObstruction among its ancestors.
class DetectObsChild : public Component {
    VL_COMPONENT(DetectObsChild)
  public:
    // Found before the first frame.
    Ref<DetectObstruction> parent;

    void onStart() override;
    void onTriggerStay(Collider& other) override;
    void onTriggerExit(Collider& other) override;
    void reportFields(FieldWriter& out) const override;
};

// Latches: once something solid (of the tag, if one is set) stays in the volume, Obstruction
// stays true.
class DetectObstructionOnce : public Component {
    VL_COMPONENT(DetectObstructionOnce)
  public:
    std::string ObjectTagName;
    bool Obstruction = false;
    // The last collider that set it.
    Ref<Collider> ObjectCollider;

    void onTriggerStay(Collider& other) override;
    void reportFields(FieldWriter& out) const override;
};

// Whether a sensor that may be missing senses something solid.
inline bool senses(const Ref<DetectObstruction>& sensor) {
    const DetectObstruction* s = sensor.get();
    return s && s->Obstruction;
}

// The first object a sensor that may be missing lists, or null.
inline SceneObject* firstSensed(const Ref<DetectObstruction>& sensor) {
    const DetectObstruction* s = sensor.get();
    if (!s || s->Object.empty()) return nullptr;
    return s->Object.front().get();
}

}  // namespace vl::game
