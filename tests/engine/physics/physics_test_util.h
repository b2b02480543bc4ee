// A small engine with a physics world for the physics tests, and a component that records
// the trigger and contact events it receives.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "tests/support/engine_fixture.h"

namespace vl::testing_physics {

class PhysicsFixture : public vl::test::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        world_ = &engine_->addSystem<PhysicsWorld>();
    }

    PhysicsWorld& world() { return *world_; }

    // Runs frames of exactly one fixed step each.
    void steps(int n, float dt = 0.02f) {
        engine_->time().setFixedDeltaTime(dt);
        for (int i = 0; i < n; ++i) engine_->runFrame(dt);
    }

    SceneObject& staticBox(const std::string& name, const Vec3& position, const Vec3& size,
                           bool trigger = false) {
        SceneObject& o = scene().createObject(name);
        o.setPosition(position);
        auto& box = o.addComponent<BoxCollider>();
        box.size = size;
        box.isTrigger = trigger;
        return o;
    }

    SceneObject& dynamicSphere(const std::string& name, const Vec3& position, float radius = 0.5f) {
        SceneObject& o = scene().createObject(name);
        o.setPosition(position);
        o.addComponent<SphereCollider>().radius = radius;
        auto& body = o.addComponent<PhysicsBody>();
        body.useGravity = false;
        return o;
    }

  private:
    PhysicsWorld* world_ = nullptr;
};

// Writes "<kind> <other object>" for every trigger and contact event it receives, with the
// physics step count, e.g. "3 triggerEnter Crate".
class EventLog : public Component {
    VL_COMPONENT(EventLog)
  public:
    std::vector<std::string> lines;
    int enters = 0, stays = 0, exits = 0;
    int contactEnters = 0, contactStays = 0, contactExits = 0;
    std::vector<Collider*> entered;
    std::vector<Contact> lastContacts;
    std::vector<ContactPoint> lastPoints;

    void onTriggerEnter(Collider& other) override {
        ++enters;
        entered.push_back(&other);
        note("triggerEnter", other);
    }
    void onTriggerStay(Collider& other) override {
        ++stays;
        note("triggerStay", other);
    }
    void onTriggerExit(Collider& other) override {
        ++exits;
        note("triggerExit", other);
    }
    void onContactEnter(const Contact& c) override {
        ++contactEnters;
        keep(c);
        note("contactEnter", *c.otherCollider);
    }
    void onContactStay(const Contact& c) override {
        ++contactStays;
        keep(c);
        note("contactStay", *c.otherCollider);
    }
    void onContactExit(const Contact& c) override {
        ++contactExits;
        note("contactExit", *c.otherCollider);
    }

    // The distinct kinds of event in order of first appearance, e.g. enter, stay, exit.
    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            std::string k = l.substr(l.find(' ') + 1);
            k = k.substr(0, k.find(' '));
            if (out.empty() || out.back() != k) out.push_back(k);
        }
        return out;
    }

  private:
    void note(const char* kind, Collider& other) {
        lines.push_back(std::to_string(engine().system<PhysicsWorld>()->stats().steps) + " " +
                        kind + " " + other.object().name());
    }
    void keep(const Contact& c) {
        lastContacts.clear();
        lastContacts.push_back(c);
        lastPoints.assign(c.points.begin(), c.points.end());
    }
};

}  // namespace vl::testing_physics
