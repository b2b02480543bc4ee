/*
 * Advances the opened mixer by frame time; without one, does nothing.
 */
#include "engine/audio/audio_backend.h"

#include "engine/audio/mixer.h"

namespace vl {

void SilentAudioBackend::endFrame(float unscaledDeltaTime) {
    if (mixer_) mixer_->advance(unscaledDeltaTime);
}

}  // namespace vl
