// Game frames at a fixed rate under drawn frames of any length.
//
// The game runs kGameFramesPerSecond frames a second whatever the display does, so that a
// run plays the same on every machine and a script gives the same result headless and in a
// window. Each drawn frame hands its real seconds to advance(), which adds them to an
// accumulator and says how many whole game frames are due:
//   drawing faster than the game   some drawn frames run no game frame; they draw the poses
//                                  of the last two game frames blended by alpha()
//   drawing slower                 one drawn frame runs several game frames
// A machine too slow for the game itself would otherwise fall further behind with every
// frame (catching up takes longer than the time it catches up on), so a drawn frame runs at
// most maxGameFrames() game frames and the real time beyond them is dropped: the game then
// runs slower than real time instead of spiralling.
//
// Pure arithmetic, no engine: the window loop and the headless session drive one through
// Engine::runDrawnFrame, and tests feed it frame times directly.
#pragma once

#include <cstdint>

namespace vl {

inline constexpr int kGameFramesPerSecond = 60;
// Seconds of unscaled time in one game frame: what onUpdate always sees, times the time scale.
inline constexpr double kGameFrameSeconds = 1.0 / kGameFramesPerSecond;
inline constexpr float kGameFrameSecondsF = static_cast<float>(kGameFrameSeconds);
// Game frames one drawn frame may run before the rest of its time is dropped: the game keeps
// real time while the display draws at least 12 frames a second.
inline constexpr int kDefaultMaxGameFramesPerDrawnFrame = 5;

// The cap under which drawn frames of up to drawnSeconds run every game frame due in them,
// for runs that are not real time (headless, a capture): the game frames such a frame holds,
// and one more for the fraction carried over and the rounding of the sum.
int gameFramesToPlayAll(double drawnSeconds);

class FrameStepper {
  public:
    explicit FrameStepper(int maxGameFrames = kDefaultMaxGameFramesPerDrawnFrame);

    // Adds one drawn frame of realSeconds (negative or non-finite counts as 0) and returns
    // the game frames due now, at most maxGameFrames(). Time that would need more is dropped.
    int advance(double realSeconds);

    // How far the drawn frame lies past the last game frame, in game frames, in [0, 1). The
    // drawn poses blend from the game frame before the last (0) towards the last (1), so the
    // picture runs at most one game frame behind the simulation and never ahead of it.
    float alpha() const;

    // 1 and up; a value below 1 is taken as 1.
    void setMaxGameFrames(int frames);
    int maxGameFrames() const { return maxGameFrames_; }

    // Game frames handed out since the start.
    std::int64_t gameFrames() const { return gameFrames_; }
    // Real seconds dropped by the cap, in the last drawn frame and since the start.
    double lastDroppedSeconds() const { return lastDropped_; }
    double droppedSeconds() const { return dropped_; }

  private:
    double accumulator_ = 0.0;
    int maxGameFrames_;
    std::int64_t gameFrames_ = 0;
    double lastDropped_ = 0.0;
    double dropped_ = 0.0;
};

}  // namespace vl
