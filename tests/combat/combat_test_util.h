// A small engine for the combat tests: the engine's systems, a time manager and a stand-in
// player whose controller flags the tests set by hand (the controller is disabled, so it
// never overwrites them).
#pragma once

#include <gtest/gtest.h>

#include "combat/timemanager.h"
#include "engine/core/engine.h"
#include "engine/runtime/runner.h"
#include "movement/rigidbody_first_person_controller.h"
#include "tests/support/engine_fixture.h"

namespace vl::game::test {

class CombatFixture : public vl::test::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        installEngineSystems(*engine_);
        Scene::Batch batch(scene());
        SceneObject& player = scene().createObject("Player");
        player.setTag("Player");
        controller = &player.addComponent<RigidbodyFirstPersonController>();
        controller->setEnabled(false);
        controller->m_IsGrounded = true;
        manager = &scene().createObject("Timemanager").addComponent<Timemanager>();
    }
    void frames(int n) { EngineFixture::frames(n, kFrame); }
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }

    static constexpr float kFrame = 1.0f / 60.0f;
    RigidbodyFirstPersonController* controller = nullptr;
    Timemanager* manager = nullptr;
};

}  // namespace vl::game::test
