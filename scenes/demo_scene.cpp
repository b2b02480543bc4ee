/*
 * Builds a ground slab, a trigger box and a crate that starts above them, then logs what the
 * engine calls on the last two. Callbacks that would repeat pass through a filter that keeps their
 * first occurrence, while enter, exit and contact events are logged each time. The collected lines
 * leave through the component's field report.
 */
#include "scenes/demo_scene.h"

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace vl::game {
namespace {

// Records the first time each per-frame callback runs and every trigger and contact event.
class CallbackProbe : public Component {
    VL_COMPONENT(CallbackProbe)
public:
    void onCreate() override { first("onCreate"); }
    void onEnable() override { first("onEnable"); }
    void onStart() override {
        first("onStart");
        if (scheduleAnnouncement) {
            invoke("Announce", 1.0f, [this] { note("delayed call Announce"); });
            startRoutine(afterHalfSecond());
        }
    }
    void onFixedStep() override { first("onFixedStep"); }
    void onUpdate() override { first("onUpdate"); }
    void onLateUpdate() override { first("onLateUpdate"); }
    void onTriggerEnter(Collider& other) override { note("onTriggerEnter " + other.object().name()); }
    void onTriggerExit(Collider& other) override { note("onTriggerExit " + other.object().name()); }
    // The other object's name is part of the key, so each distinct name gets one line; two objects
    // sharing a name count as one.
    void onTriggerStay(Collider& other) override { first("onTriggerStay " + other.object().name()); }
    void onContactEnter(const Contact& c) override {
        note("onContactEnter " + c.otherObject->name());
    }

    void reportFields(FieldWriter& out) const override { out.field("events", events_); }

    // Set on the component after addComponent returns, so it has to be in place before onStart
    // reads it.
    bool scheduleAnnouncement = false;

private:
    Routine afterHalfSecond() {
        co_await waitSeconds(0.5f);
        note("timed routine after 0.5 s");
    }
    void note(const std::string& what) {
        events_.push_back("frame " + std::to_string(engine().time().frameCount()) + ": " + what);
    }
    // Compares the bare text, before note() adds the frame number; with the number included, every
    // frame would look new.
    void first(const std::string& what) {
        for (const auto& s : seen_)
            if (s == what) return;
        seen_.push_back(what);
        note(what);
    }
    std::vector<std::string> events_;
    std::vector<std::string> seen_;
};

}  // namespace

void buildDemoScene(Scene& scene) {
    auto& ground = scene.createObject("Ground");
    ground.setPosition({0, -0.5f, 0});
    ground.addComponent<BoxCollider>().size = {20, 1, 20};

    auto& goal = scene.createObject("Goal");
    goal.setPosition({0, 1, 0});
    auto& volume = goal.addComponent<BoxCollider>();
    // Centred at y = 1 and 2 high, the volume spans y 0 to 2, resting on the ground's top at -0.5
    // + 0.5 = 0.
    volume.size = {3, 2, 3};
    volume.isTrigger = true;
    goal.addComponent<CallbackProbe>();

    auto& crate = scene.createObject("Crate");
    crate.setPosition({0, 6, 0});
    crate.addComponent<BoxCollider>();
    crate.addComponent<PhysicsBody>();
    crate.addComponent<CallbackProbe>().scheduleAnnouncement = true;
}

}  // namespace vl::game
