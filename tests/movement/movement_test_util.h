// A small engine for the movement tests: the engine's systems, the player template, a flat
// ground and the level manager.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/runtime/runner.h"
#include "engine/storage/files.h"
#include "level/level.h"
#include "level/levelmanager.h"
#include "movement/detect_obstruction.h"
#include "movement/player_body.h"
#include "movement/rigidbody_first_person_controller.h"
#include "scenes/player_template.h"

namespace vl::game::test {

inline std::filesystem::path makeTempFolder(const std::string& tag) {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() /
             ("vl-movement-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(p);
    return p;
}

class MovementFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = makeTempFolder("unit");
        storage::setDataFolderOverride(folder_);
        engine_ = std::make_unique<Engine>(EngineOptions{folder_, true});
        installEngineSystems(*engine_);
        registerPlayerTemplate(*engine_);
    }
    void TearDown() override {
        engine_.reset();
        storage::setDataFolderOverride({});
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    Engine& engine() { return *engine_; }
    Scene& scene() { return engine_->scene(); }
    Input& input() { return engine_->input(); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->runFrame(frameTime);
    }
    void seconds(float s) { frames(static_cast<int>(s / frameTime + 0.5f)); }

    SceneObject& ground(const Vec3& size = {200, 1, 200}) {
        SceneObject& g = scene().createObject("Ground");
        g.setPosition({0, -0.5f, 0});
        g.addComponent<BoxCollider>().size = size;
        return g;
    }
    // The level manager of a level scene with one official run level: it plays the intro and
    // starts the level 4 s later. With `testing` it never starts by itself (StartLevel2()
    // starts it).
    Levelmanager& levelManager(bool testing = false) {
        Scene::Batch batch(scene());
        SceneObject& level = scene().createObject("Test level");
        level.addComponent<Level>().RunLevel = true;
        level.setActive(false);
        SceneObject& o = scene().createObject("LevelManager");
        o.setTag("LevelManager");
        auto& m = o.addComponent<Levelmanager>();
        m.Testing = testing;
        m.OfficialLevels.emplace_back(level);
        return m;
    }
    // The player standing on the ground at the origin (feet at y = 0), settled for a few
    // frames so that its ground sensor has found the floor.
    SceneObject& spawnPlayer(const Vec3& at = {0, 1.0f, 0}) {
        SceneObject* p = scene().instantiate("Player", at, Quat::identity());
        EXPECT_NE(p, nullptr) << "the template \"Player\" is registered";
        player_ = p;
        frames(3);
        return *p;
    }

    RigidbodyFirstPersonController& controller() {
        return *player_->getComponent<RigidbodyFirstPersonController>();
    }
    PhysicsBody& body() { return *player_->getComponent<PhysicsBody>(); }
    Player& playerBody() { return *player_->getComponentInChildren<Player>(); }
    Legs& legs() { return *player_->getComponentInChildren<Legs>(); }
    SceneObject& camera() { return *controller().cam; }

    void axis(const char* name, float value) { input().setAxisOverride(name, value); }
    // Presses the key for one frame (down this frame, up the next).
    void tapKey(int code) {
        input().onKey(code, true, InputSource::Script);
        frames(1);
        input().onKey(code, false, InputSource::Script);
    }
    float horizontalSpeed() {
        const Vec3 v = body().velocity();
        return std::sqrt(v.x * v.x + v.z * v.z);
    }

    // Seconds of one frame. 0.02 gives exactly one physics step a frame.
    float frameTime = 1.0f / 60.0f;
    std::filesystem::path folder_;
    std::unique_ptr<Engine> engine_;
    SceneObject* player_ = nullptr;
};

}  // namespace vl::game::test
