/*
 * Keeps a scaled frame clock and a physics clock that follows it in equal steps. beginFrame moves
 * the first; beginFixedStep then moves the second while fixedStepDue reports a step, and
 * endFixedStep turns reads back to the frame's values. skipDueFixedSteps drops whole steps still
 * owed.
 */
#include "engine/core/time.h"

#include <cmath>
#include <string>

#include "engine/base/log.h"

namespace vl {

bool Time::setTimeScale(float scale) {
    if (!std::isfinite(scale) || scale < 0.0f) {
        log::warning("time scale " + std::to_string(scale) + " refused: it must be finite and >= 0");
        return false;
    }
    timeScale_ = scale;
    return true;
}

bool Time::setFixedDeltaTime(float step) {
    if (!std::isfinite(step) || step < 0.0001f) {
        log::warning("fixed step " + std::to_string(step) + " refused: it must be at least 0.0001 s");
        return false;
    }
    fixedDeltaTime_ = step;
    return true;
}

void Time::setMaximumDeltaTime(float seconds) {
    if (std::isfinite(seconds) && seconds > 0.0f) maximumDeltaTime_ = seconds;
}

void Time::setMaximumFixedSteps(int steps) {
    maximumFixedSteps_ = steps < 1 ? 1 : steps;
}

void Time::beginFrame(float unscaledDelta) {
    if (!std::isfinite(unscaledDelta) || unscaledDelta < 0.0f) unscaledDelta = 0.0f;
    unscaledDeltaTime_ = unscaledDelta;
    float scaled = worldPaused_ ? 0.0f : unscaledDelta * timeScale_;
    // Capped after scaling: 0.2 s at scale 4 is 0.8 s, cut to 1/3 s by default.
    if (scaled > maximumDeltaTime_) scaled = maximumDeltaTime_;
    deltaTime_ = scaled;
    unscaledTime_ += unscaledDelta;
    time_ += scaled;
    ++frameCount_;
}

void Time::beginFixedStep() {
    fixedTime_ += fixedDeltaTime_;
    inFixedStep_ = true;
}

void Time::endFixedStep() { inFixedStep_ = false; }

void Time::skipDueFixedSteps() {
    const double behind = time_ - fixedTime_;
    if (behind < fixedDeltaTime_) return;
    // 0.05 s behind with steps of 0.02 skips 2 and leaves 0.01 s owed; the small addend keeps
    // rounding from losing a step.
    const double steps = std::floor((behind + 1e-9) / fixedDeltaTime_);
    fixedTime_ += steps * fixedDeltaTime_;
    skippedFixedSteps_ += static_cast<std::uint64_t>(steps);
}

}  // namespace vl
