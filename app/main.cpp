// vaultline: the game binary. Windowed by default; --headless plays without a window.
#include "engine/platform/window_runner.h"
#include "engine/runtime/runner.h"
#include "scenes/game_content.h"

int main(int argc, char** argv) {
    vl::GameHooks hooks;
    hooks.registerContent = vl::game::registerContent;
    hooks.defaultScene = vl::game::kStartScene;
    hooks.runWindowed = vl::runWindowed;
    return vl::runMain(argc, argv, hooks);
}
