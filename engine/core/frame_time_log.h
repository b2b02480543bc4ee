// The frame-time log (--frame-times FILE): one line per drawn frame, so that a benchmark can
// tell the frame rate of a real run, where along the run it drops, and what the time went on.
//
// The file is text, written whole when the run ends (atomically). Lines starting with "#" are
// comments; the first names the columns. Then one line per drawn frame, fields separated by
// tabs, numbers with a period:
//   frame        drawn frame number, from 1
//   wall_s       seconds of real time from the start of the run to the start of this frame
//   game_s       seconds of unscaled game time after this frame (game frames / 60)
//   frame_ms     milliseconds of real time the drawn frame took, start to start of the next
//                (in a window this includes waiting for the display)
//   game_frames  game frames this drawn frame ran (0 when drawing outruns the game)
//   physics_ms   milliseconds of those game frames in the physics steps
//   game_ms      milliseconds of those game frames as a whole (physics included)
//   render_ms    milliseconds of drawing the 3D view (0 headless)
//   ui_ms        milliseconds of drawing the interface and the overlay (0 headless)
//   dropped_ms   real time the catch-up cap let go this frame (the game fell behind)
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vl {

class Engine;

struct FrameTimeRecord {
    std::int64_t frame = 0;
    double wallSeconds = 0.0;
    double gameSeconds = 0.0;
    double frameMs = 0.0;
    int gameFrames = 0;
    double physicsMs = 0.0;
    double gameMs = 0.0;
    double renderMs = 0.0;
    double uiMs = 0.0;
    double droppedMs = 0.0;
};

// The record of the drawn frame the engine ran last, the frame-th of the run, begun wallSeconds
// into it: its game frames and their times, the game clock and what the catch-up cap dropped.
// The frame's length and the interface's time are the caller's to add.
FrameTimeRecord drawnFrameRecord(Engine& engine, std::int64_t frame, double wallSeconds);

class FrameTimeLog {
  public:
    void add(const FrameTimeRecord& record);
    // Room for that many records, so that adding them allocates nothing.
    void reserve(std::size_t records) { records_.reserve(records); }
    const std::vector<FrameTimeRecord>& records() const { return records_; }
    // The file's text.
    std::string text() const;
    // Writes the file atomically; false and the reason (naming the file) when it cannot.
    bool write(const std::filesystem::path& file, std::string* error) const;

  private:
    std::vector<FrameTimeRecord> records_;
};

}  // namespace vl
