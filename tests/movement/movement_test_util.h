// A small engine for the movement tests: the engine's systems, the player template, a flat
// ground and the level manager.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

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
#include "tests/support/engine_fixture.h"

namespace vl::game::test {

using vl::test::TempFolder;

class MovementFixture : public vl::test::EngineFixture {
  protected:
    void SetUp() override {
        storage::setDataFolderOverride(folder_.path());
        EngineFixture::SetUp();
        installEngineSystems(*engine_);
        registerPlayerTemplate(*engine_);
    }
    void TearDown() override {
        EngineFixture::TearDown();
        storage::setDataFolderOverride({});
    }

    Input& input() { return engine_->input(); }

    void frames(int n) { EngineFixture::frames(n, frameTime); }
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
        if (p) beforeFirstFrame(*p);
        frames(3);
        return *p;
    }
    // A test changes the spawned player's scene-set fields here, before its first frame.
    virtual void beforeFirstFrame(SceneObject&) {}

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
    // Runs frames until pred holds (at most `limit` seconds); returns whether it did.
    template <class Pred>
    bool until(Pred pred, float limit) {
        for (int i = 0; i < static_cast<int>(limit / frameTime); ++i) {
            frames(1);
            if (pred()) return true;
        }
        return false;
    }
    float horizontalSpeed() {
        const Vec3 v = body().velocity();
        return std::sqrt(v.x * v.x + v.z * v.z);
    }

    // Seconds of one frame. 0.02 gives exactly one physics step a frame.
    float frameTime = 1.0f / 60.0f;
    SceneObject* player_ = nullptr;
};

}  // namespace vl::game::test
