// The player template with its health, the time manager and a level manager that never starts
// by itself (the fixture starts it), the two screen overlays and the end panel's title.
#pragma once

#include "combat/player_health.h"
#include "combat/timemanager.h"
#include "engine/animation/animation_controller.h"
#include "engine/render/particle_system.h"
#include "engine/services/camera_shaker.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "tests/movement/movement_test_util.h"

namespace vl::game::test {

class HealthFixture : public MovementFixture {
  protected:
    void SetUp() override {
        MovementFixture::SetUp();
        UiSystem::install(*engine_);
        manager = &levelManager(true);
        scene().createObject("Timemanager").addComponent<Timemanager>();
        SceneObject& hud = scene().createObject("HUD");
        hud.addComponent<Canvas>();
        lowHealth = &scene().createObject("LowHealth", &hud).addComponent<UiImage>();
        lowHealth->color = {0.75f, 0.02f, 0.02f, 0.0f};
        die = &scene().createObject("Die", &hud).addComponent<UiImage>();
        die->color = {0, 0, 0, 0};
        manager->FinishText = &scene().createObject("FinishText", &hud).addComponent<UiText>();
    }

    // The player standing on a floor at the origin (or in the air where asked), the level
    // started.
    void start(const Vec3& at = {0, 1.0f, 0}, bool floor = true) {
        if (floor) ground({400, 1, 400});
        spawnPlayer(at);
        health().imageLowHealth = lowHealth;
        health().imageDie = die;
        manager->StartLevel2();
        frames(2);
    }

    player_health& health() { return *player_->getComponent<player_health>(); }
    ParticleSystem& burst() { return *health().ElectricityParticleEffect; }
    AnimationController& bodyAnim() { return *health().anim; }
    AnimationController& armsAnim() { return *health().arms; }
    // The state the controller is in or fading into.
    static std::string stateOf(const AnimationController& a) {
        const StateInfo next = a.nextState(0);
        return std::string(next.valid() ? next.name() : a.currentState(0).name());
    }
    CameraShaker& shaker() { return *CameraShaker::instance(scene()); }

    Levelmanager* manager = nullptr;
    UiImage* lowHealth = nullptr;
    UiImage* die = nullptr;
};

}  // namespace vl::game::test
