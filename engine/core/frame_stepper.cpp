#include "engine/core/frame_stepper.h"

#include <algorithm>
#include <cmath>

namespace vl {
namespace {

// Drawn frames of 1/120 s make a game frame in two steps, whatever the rounding of their sum.
constexpr double kSlack = 1e-7;

}  // namespace

int gameFramesToPlayAll(double drawnSeconds) {
    return static_cast<int>(std::ceil(drawnSeconds / kGameFrameSeconds)) + 1;
}

FrameStepper::FrameStepper(int maxGameFrames) : maxGameFrames_(std::max(1, maxGameFrames)) {}

void FrameStepper::setMaxGameFrames(int frames) {
    maxGameFrames_ = std::max(1, frames);
}

int FrameStepper::advance(double realSeconds) {
    if (!std::isfinite(realSeconds) || realSeconds < 0.0) realSeconds = 0.0;
    accumulator_ += realSeconds;
    int due = 0;
    while (accumulator_ + kSlack >= kGameFrameSeconds && due < maxGameFrames_) {
        accumulator_ = std::max(0.0, accumulator_ - kGameFrameSeconds);
        ++due;
    }
    lastDropped_ = 0.0;
    if (accumulator_ + kSlack >= kGameFrameSeconds) {
        // Behind by more than the cap: keep the fraction of a frame (for a smooth blend) and
        // let the whole frames go.
        const double kept = std::fmod(accumulator_, kGameFrameSeconds);
        lastDropped_ = accumulator_ - kept;
        dropped_ += lastDropped_;
        accumulator_ = kept;
    }
    gameFrames_ += due;
    return due;
}

float FrameStepper::alpha() const {
    const double a = accumulator_ / kGameFrameSeconds;
    return static_cast<float>(std::clamp(a, 0.0, 0.999999));
}

}  // namespace vl
