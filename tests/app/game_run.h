// The game binary run as a player runs it, from a shell, without a display (no DISPLAY, no
// WAYLAND_DISPLAY), its output (both streams) kept.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace vl::test {

struct GameRun {
    int status = -1;  // the exit status, 124 when the time ran out
    std::string output;
    double seconds = 0.0;
};

// `environment` is put before the command ("NAME=value ..."); a run is stopped after 20 s.
inline GameRun runWithoutADisplay(const std::string& arguments,
                                  const std::string& environment = "") {
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";
    command.append(environment).append(" timeout 20 ").append(VL_GAME_BINARY);
    command.append(" ").append(arguments).append(" 2>&1");
    GameRun run;
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    const int raw = pclose(pipe);
    run.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

}  // namespace vl::test
