// vaultline: the game binary. Windowed by default; --headless plays without a window.
#include <memory>

#include "engine/audio/audio_system.h"
#include "engine/audio/sdl/sdl_audio_backend.h"
#include "engine/platform/window_runner.h"
#include "engine/runtime/runner.h"
#include "scenes/game_content.h"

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
    vl::GameHooks hooks;
    hooks.registerContent = vl::game::registerContent;
    hooks.defaultScene = vl::game::kStartScene;
    hooks.runWindowed = playInWindow;
    return vl::runMain(argc, argv, hooks);
}
