// The game clock: scaled and unscaled time, the fixed physics step and the frame count.
//
// Gameplay reads deltaTime (scaled). During the fixed-step callbacks deltaTime is the fixed
// step, so code that runs in both places reads the right clock. Setting the time scale does
// not change the fixed step: callers that want physics to follow set both.
//
// While the world is paused (Engine::setWorldPaused) frames still come, but the scaled clock
// stands still: deltaTime is 0, time() does not move, no fixed step is due and nothing that
// waits for scaled time comes due. The unscaled clock and the frame count go on.
#pragma once

#include <cstdint>

namespace vl {

class Time {
public:
    // Scaled seconds of the current frame (the fixed step inside fixed-step callbacks).
    float deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    // Scaled seconds since the engine started.
    double time() const { return inFixedStep_ ? fixedTime_ : time_; }
    double unscaledTime() const { return unscaledTime_; }
    // Scaled seconds at the start of this frame, also inside fixed steps.
    double frameTime() const { return time_; }
    double fixedTime() const { return fixedTime_; }
    // Seconds of the fixed physics step, in scaled time (0.02 by default).
    float fixedDeltaTime() const { return fixedDeltaTime_; }
    float timeScale() const { return timeScale_; }
    std::uint64_t frameCount() const { return frameCount_; }
    bool inFixedStep() const { return inFixedStep_; }
    // Largest scaled frame time the simulation catches up on in one frame (default 1/3 s).
    float maximumDeltaTime() const { return maximumDeltaTime_; }
    // Most fixed steps one frame runs (default 8); a physics clock further behind skips the
    // rest, so that a slow step cannot make every later frame slower still.
    int maximumFixedSteps() const { return maximumFixedSteps_; }
    // Fixed steps skipped by that cap since the start.
    std::uint64_t skippedFixedSteps() const { return skippedFixedSteps_; }
    // The world stands still this frame.
    bool worldPaused() const { return worldPaused_; }

    // Negative, NaN or infinite scales are refused (the old value stays); returns success.
    bool setTimeScale(float scale);
    // Steps below 0.0001 s or non-finite are refused; returns success.
    bool setFixedDeltaTime(float step);
    void setMaximumDeltaTime(float seconds);
    // 1 and up; smaller values are taken as 1.
    void setMaximumFixedSteps(int steps);

    // Driven by the engine's frame loop.
    void setWorldPaused(bool paused) { worldPaused_ = paused; }
    void beginFrame(float unscaledDelta);
    void beginFixedStep();
    void endFixedStep();
    // True while another fixed step is due to catch the physics clock up with this frame.
    bool fixedStepDue() const { return fixedTime_ + fixedDeltaTime_ <= time_ + 1e-9; }
    // The physics clock gives up the steps still due this frame (see maximumFixedSteps).
    void skipDueFixedSteps();

private:
    float timeScale_ = 1.0f;
    float fixedDeltaTime_ = 0.02f;
    float maximumDeltaTime_ = 1.0f / 3.0f;
    int maximumFixedSteps_ = 8;
    std::uint64_t skippedFixedSteps_ = 0;
    bool worldPaused_ = false;
    float deltaTime_ = 0.0f;
    float unscaledDeltaTime_ = 0.0f;
    double time_ = 0.0;
    double unscaledTime_ = 0.0;
    double fixedTime_ = 0.0;
    std::uint64_t frameCount_ = 0;
    bool inFixedStep_ = false;
};

}  // namespace vl
