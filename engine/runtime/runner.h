// The program's main loop: reads the command line, builds the engine, lets the game register
// its scenes and templates, and plays frames either headless (fixed frame time, scripted input,
// JSON report) or in a window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/runtime/command_line.h"

namespace vl {

class Engine;

struct GameHooks {
    std::string name = "Vaultline";
    std::string version = "0.1.0";
    // The scene a run starts in when --scene is not given.
    int defaultScene = 0;
    // Adds the game's scenes (build list) and templates.
    std::function<void(Engine&)> registerContent;
    // Windowed play (it loads options.scene itself); null when this build has no window.
    std::function<int(Engine&, const RunOptions&)> runWindowed;
};

// Adds the engine's subsystems (physics, animation, audio) in their frame order.
void installEngineSystems(Engine& engine);

// The engine with its subsystems, the options' data folder, preferences and seed, and the
// game's content; null with error set when any of it fails. No scene is loaded yet.
std::unique_ptr<Engine> buildEngine(const RunOptions& options, const GameHooks& hooks,
                                    bool headless, std::string& error);

// Entry point for main(): returns the process exit code.
int runMain(int argc, char** argv, const GameHooks& hooks);
// A headless run with parsed options; for tests and benchmarks too.
int runHeadless(const RunOptions& options, const GameHooks& hooks);

}  // namespace vl
