// A headless play session: the engine with its subsystems and the game's content, a fixed
// frame time and scripted input. The headless binary runs one; scenario tests run many.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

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

    float frameTime() const { return frameTime_; }
    // Plays frames at the fixed frame time; stops early when the game asks to quit.
    void runFrames(std::int64_t frames);
    void runSeconds(float seconds);
    std::int64_t framesRun() const { return framesRun_; }

    nlohmann::json report();
    // Saves unsaved state (the end of a run).
    void finish();

private:
    std::unique_ptr<Engine> engine_;
    std::string error_;
    ScriptedInput script_;
    float frameTime_ = 1.0f / 60.0f;
    std::int64_t framesRun_ = 0;
    bool finished_ = false;
};

}  // namespace vl
