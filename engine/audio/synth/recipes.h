// How each sound of the bank is made (internal to the bank). Every recipe returns finished
// samples: normalised, within [-1, 1], and (for loops and songs) circular.
#pragma once

#include <cstdint>

#include "engine/audio/synth/signal.h"

namespace vl::synth::recipes {

struct Context {
    int rate = 48000;
    std::uint64_t seed = 0;
    // A seed of its own for the k-th noise source or random choice of a recipe.
    std::uint64_t seedFor(std::uint64_t k) const;
};

// One-shot effects, mono. `variant` picks one of the numbered versions (0-based).
Samples footstep(const Context& c, int variant);
Samples punch(const Context& c, int variant);
Samples kick(const Context& c, int variant);
Samples impact(const Context& c);
Samples hurt(const Context& c, int variant);
Samples robotBlast(const Context& c);
Samples gunshot(const Context& c);
Samples bulletWhiz(const Context& c);
Samples bulletHitPlayer(const Context& c);
Samples bulletHitWall(const Context& c);
Samples shieldHit(const Context& c);
Samples robotHit(const Context& c, int variant);
Samples robotDeath(const Context& c);
Samples robotStrike(const Context& c);
Samples robotStep(const Context& c, int variant);
Samples robotWindUp(const Context& c);
Samples robotReload(const Context& c);
Samples robotWarn(const Context& c);
Samples dash(const Context& c);
Samples stim(const Context& c);
Samples shield(const Context& c);
Samples crash(const Context& c);
Samples pickup(const Context& c);
Samples uiClick(const Context& c);
Samples uiHover(const Context& c);
Samples levelComplete(const Context& c);
Samples levelFailed(const Context& c);
Samples jump(const Context& c);

// Seamless loops, mono.
Samples slideLoop(const Context& c);
Samples wallrunLoop(const Context& c);
Samples ziplineLoop(const Context& c);
Samples windLoop(const Context& c);

// Songs, interleaved stereo, seamless. which: 0 Neon Run, 1 Steel Pulse, 2 Night Circuit.
Samples song(const Context& c, int which);

}  // namespace vl::synth::recipes
