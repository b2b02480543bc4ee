// A headless play session: the engine with its subsystems and the game's content, drawn
// frames of a fixed time (1 / --fps) and scripted input. The game inside runs its own 60
// frames a second whatever the drawn rate (Engine::runDrawnFrame): at 30 drawn frames a
// second each runs two game frames, at 120 every other one runs one, so a script plays the
// same at any rate. Scripted events land in the first game frame whose clock reaches their
// time. The headless binary runs one session; scenario tests run many.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/frame_time_log.h"
#include "engine/input/scripted_input.h"
#include "engine/runtime/command_line.h"
#include "engine/runtime/runner.h"

namespace vl {

class Engine;

class HeadlessSession {
public:
    // Builds the engine from the options (data folder, preferences, seed, content) and loads
    // options.scene. ok() tells whether that worked; error() says why not.
    HeadlessSession(const RunOptions& options, const GameHooks& hooks);
    ~HeadlessSession();

    bool ok() const { return engine_ != nullptr; }
    const std::string& error() const { return error_; }
    Engine& engine() { return *engine_; }

    // Replaces the script; events count from the start of the session.
    void setScript(ScriptedInput script) { script_ = std::move(script); }
    // Parses and sets a script given as text; false (and error()) on bad lines.
    bool setScriptText(std::string_view text);

    // Seconds of one drawn frame (1 / fps).
    double frameTime() const { return frameTime_; }
    // Plays drawn frames of the fixed frame time; stops early when the game asks to quit.
    void runFrames(std::int64_t frames);
    // Plays drawn frames of the given lengths in turn, over and over, for `frames` frames
    // (an irregular display); the game frames still come at 60 a second.
    void runFrames(std::int64_t frames, const std::vector<double>& frameTimes);
    // Drawn frames for that many seconds.
    void runSeconds(float seconds);
    std::int64_t framesRun() const { return framesRun_; }
    // Game frames played (60 a second of the run).
    std::int64_t gameFramesRun() const { return gameFramesRun_; }

    // Keeps each drawn frame's times from now on (the --frame-times log).
    // expectedFrames: room made up front, so that recording allocates nothing in them.
    void recordFrameTimes(std::size_t expectedFrames = 0) {
        recording_ = true;
        frameTimes_.reserve(expectedFrames);
    }
    const FrameTimeLog& frameTimes() const { return frameTimes_; }

    nlohmann::json report();
    // Saves unsaved state (the end of a run).
    void finish();

private:
    std::unique_ptr<Engine> engine_;
    std::string error_;
    void runDrawnFrame(double seconds);

    ScriptedInput script_;
    double frameTime_ = 1.0 / 60.0;
    std::int64_t framesRun_ = 0;
    std::int64_t gameFramesRun_ = 0;
    bool recording_ = false;
    FrameTimeLog frameTimes_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    bool finished_ = false;
};

}  // namespace vl
