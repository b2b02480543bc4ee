// `vaultline level ...`: the level maker's command line for ".vr" files. Every sub-command is
// one row of the table in level_tool.cpp (name, arguments, what it does, its function).
//   level decode FILE.vr           prints the plain level text
//   level encode [--out FILE.vr]   turns a plain text on standard input into a ".vr" file
//                                  (standard output without --out)
//   level check FILE.vr            lists every problem; exit status 1 when there is one
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace vl {
class Scene;
}

namespace vl::game {

struct LevelToolContext {
    std::vector<std::string> args;  // after "level <command>"
    std::istream* in = nullptr;
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    // A scene of an engine with the game's templates, made on first call (null when it
    // cannot be made); the commands that need the catalogue copy it there.
    std::function<Scene*()> scene;
};

using LevelToolCommand = int (*)(LevelToolContext&);

// Adds a sub-command (for commands that live outside this folder); a name given again
// replaces the earlier command.
void addLevelToolCommand(std::string name, std::string arguments, std::string summary,
                         LevelToolCommand command);

// Runs `level <args...>` (args[0] is the sub-command); returns the exit status.
int runLevelTool(const std::vector<std::string>& args, LevelToolContext context);

}  // namespace vl::game
