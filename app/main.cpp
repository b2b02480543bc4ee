// vaultline: the game binary. Windowed by default; --headless plays without a window.
#include <iostream>
#include <memory>
#include <string_view>

#include "engine/audio/audio_system.h"
#include "engine/audio/sdl/sdl_audio_backend.h"
#include "engine/platform/window_runner.h"
#include "engine/runtime/runner.h"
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

}  // namespace

int main(int argc, char** argv) {
    // Commands for level makers: "vaultline level catalogue" lists every catalogue number.
    if (argc >= 2 && std::string_view(argv[1]) == "level") {
        if (argc == 3 && std::string_view(argv[2]) == "catalogue") {
            vl::game::printCatalogue(std::cout);
            return 0;
        }
        std::cerr << "usage: vaultline level catalogue\n";
        return 2;
    }
    vl::GameHooks hooks;
    hooks.registerContent = vl::game::registerContent;
    hooks.defaultScene = vl::game::kStartScene;
    hooks.runWindowed = playInWindow;
    return vl::runMain(argc, argv, hooks);
}
