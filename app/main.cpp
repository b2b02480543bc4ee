// vaultline: the game binary. Windowed by default; --headless plays without a window.
// `vaultline level ...` is the level maker's command line (level/level_tool.h).
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/audio/sdl/sdl_audio_backend.h"
#include "engine/core/engine.h"
#include "engine/platform/window_runner.h"
#include "engine/runtime/runner.h"
#include "level/level_tool.h"
#include "scenes/game_content.h"
#include "scenes/level_catalogue.h"

namespace {

// In a window the sound goes to the SDL device, opened once the window is; without one the
// silent backend stays.
int playInWindow(vl::Engine& engine, const vl::RunOptions& options) {
    return vl::runWindowed(engine, options, [&engine] {
        if (auto* audio = engine.system<vl::AudioSystem>())
            audio->setBackend(std::make_unique<vl::SdlAudioBackend>());
    });
}

int runLevelTool(int argc, char** argv, const vl::GameHooks& hooks) {
    std::unique_ptr<vl::Engine> engine;
    vl::game::LevelToolContext context;
    context.in = &std::cin;
    context.out = &std::cout;
    context.err = &std::cerr;
    context.scene = [&]() -> vl::Scene* {
        if (!engine) {
            vl::RunOptions options;
            options.headless = true;
            std::string error;
            engine = vl::buildEngine(options, hooks, true, error);
            if (!engine) {
                std::cerr << "vaultline level: " << error << "\n";
                return nullptr;
            }
        }
        return &engine->scene();
    };
    return vl::game::runLevelTool(std::vector<std::string>(argv + 2, argv + argc), context);
}

}  // namespace

int main(int argc, char** argv) {
    vl::GameHooks hooks;
    hooks.registerContent = vl::game::registerContent;
    hooks.defaultScene = vl::game::kStartScene;
    hooks.runWindowed = playInWindow;
    if (argc >= 2 && std::string_view(argv[1]) == "level") {
        vl::game::addCatalogueCommand();
        return runLevelTool(argc, argv, hooks);
    }
    return vl::runMain(argc, argv, hooks);
}
