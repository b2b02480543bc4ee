/*
 * Keeps the registered controllers sorted by creation index and advances them once per frame.
 * While that pass runs, add parks newcomers in a second list, so the vector being walked neither
 * grows nor reallocates; they are merged in afterwards. Destroyed controllers are skipped during
 * the pass and erased after it.
 */
#include "engine/animation/animation_system.h"

#include <algorithm>

namespace vl {

AnimationSystem::AnimationSystem(std::filesystem::path controllerFolder)
    : library_(std::move(controllerFolder)) {}

void AnimationSystem::add(AnimationController& controller) {
    Entry entry{Ref<AnimationController>(controller), controller.creationIndex()};
    if (stepping_)
        added_.push_back(std::move(entry));
    else
        insertSorted(entry);
}

// Registration can come later than construction: with orders 1, 4 and 7 present, a late 5 goes in
// before the 7.
void AnimationSystem::insertSorted(const Entry& entry) {
    auto at = std::upper_bound(controllers_.begin(), controllers_.end(), entry.order,
                               [](std::uint64_t order, const Entry& e) { return order < e.order; });
    controllers_.insert(at, entry);
}

void AnimationSystem::afterUpdate(float dt) {
    stepping_ = true;
    bool anyGone = false;
    // Index loop: the vector does not change during the pass, but stay safe if it did.
    for (std::size_t i = 0; i < controllers_.size(); ++i) {
        AnimationController* c = controllers_[i].controller.get();
        if (!c || c->destroyed()) {
            anyGone = true;
            continue;
        }
        c->advance(dt);
    }
    stepping_ = false;
    // Erasing waits until here so that the indices of the loop above stay valid.
    if (anyGone)
        std::erase_if(controllers_,
                      [](const Entry& e) { return !e.controller || e.controller->destroyed(); });
    for (const Entry& e : added_) insertSorted(e);
    added_.clear();
}

std::size_t AnimationSystem::controllerCount() const {
    std::size_t n = 0;
    for (const Entry& e : controllers_)
        if (e.controller && !e.controller->destroyed()) ++n;
    return n + added_.size();
}

}  // namespace vl
