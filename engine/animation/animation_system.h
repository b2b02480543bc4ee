// The animation subsystem: the library of controller definitions and, once per frame after
// the updates, the step of every animation controller.
//
// Add it to the engine before building scenes, with the folder of the controller files:
//   engine.addSystem<AnimationSystem>(assetsFolder / "animation");
// Controllers register themselves when their object first becomes active, and are advanced
// in the order they were constructed. Those added during the pass (by an animation event, say)
// start moving the next frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/animation/animation_controller.h"
#include "engine/animation/animation_library.h"
#include "engine/core/engine.h"
#include "engine/core/ref.h"

namespace vl {

class AnimationSystem final : public EngineSystem {
  public:
    explicit AnimationSystem(std::filesystem::path controllerFolder = {});

    AnimationLibrary& library() { return library_; }

    // Advances every enabled controller on an active object by dt seconds of scaled time
    // (controllers in unscaled mode read the unscaled frame time instead).
    void afterUpdate(float dt) override;

    // Controllers registered and not destroyed.
    std::size_t controllerCount() const;

  private:
    friend class AnimationController;
    void add(AnimationController& controller);

    struct Entry {
        Ref<AnimationController> controller;
        std::uint64_t order = 0;
    };
    void insertSorted(const Entry& entry);

    AnimationLibrary library_;
    std::vector<Entry> controllers_;
    std::vector<Entry> added_;  // registered while the pass runs
    bool stepping_ = false;
};

}  // namespace vl
