// The single surviving instance of a manager that lives across scene loads (the audio manager,
// the song manager): the first one claims the slot and survives; a copy made by a later scene
// destroys its own object.
#pragma once

#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace vl::game {

// Returns whether `self` is the survivor.
template <class T>
bool claimSurvivingInstance(Ref<T>& slot, T& self) {
    T* existing = slot.get();
    // An instance left by another engine (an earlier session in the same process) is not ours.
    if (existing && &existing->engine() != &self.engine()) existing = nullptr;
    if (existing && existing != &self) {
        self.scene().destroy(self.object());
        return false;
    }
    slot = &self;
    self.scene().keepAcrossLoads(self.object());
    return true;
}

}  // namespace vl::game
