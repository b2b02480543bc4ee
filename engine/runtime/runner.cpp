/*
 * Takes the program from its arguments to an exit code. runMain parses the command line and picks
 * headless or windowed play; both build their engine from the same options and hooks. A headless
 * run checks its input script before it builds a session, plays the frame budget, and then writes
 * the files asked for. Exit code 2 means that the arguments, script or setup were refused, and 1
 * that an output file could not be written.
 */
#include "engine/runtime/runner.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/input/scripted_input.h"
#include "engine/math/random.h"
#include "engine/runtime/headless_session.h"
#include "engine/runtime/report.h"
#include "engine/storage/files.h"

namespace vl {
// The order matters: the data folder must be settled before the engine is constructed on it, and
// preferences and seed are in place before the systems and the game's content are installed, so
// that code run there already sees them.
std::unique_ptr<Engine> buildEngine(const RunOptions& o, const GameHooks& hooks, bool headless,
                                    std::string& error) {
    if (!o.dataDir.empty()) storage::setDataFolderOverride(o.dataDir);
    std::filesystem::path folder;
    auto prepared = storage::prepareDataFolder(&folder);
    if (!prepared.ok) {
        error = "the data folder cannot be used: " + prepared.error;
        return nullptr;
    }
    // Before anything is loaded: leftovers of a run that was killed while saving.
    storage::removeStaleTemporaryFiles(folder);
    auto engine = std::make_unique<Engine>(EngineOptions{folder, headless});
    for (const auto& [key, value] : o.prefs)
        if (!engine->prefs().setFromText(key, value)) {
            error = "--pref " + key + "=" + value + " was refused (see the message above)";
            return nullptr;
        }
    // Any draws from the shared generator during installation or registration follow from this
    // seed too.
    sharedRandom().seed(o.seed);
    installEngineSystems(*engine);
    // Calling an empty std::function throws, hence the test.
    if (hooks.registerContent) hooks.registerContent(*engine);
    if (engine->sceneCount() == 0) {
        error = "the game registered no scenes";
        return nullptr;
    }
    // With 3 scenes the highest valid number is 2. The check above has ruled out a count of zero,
    // so the message cannot name scene -1.
    if (o.scene >= engine->sceneCount()) {
        error = "scene " + std::to_string(o.scene) + " does not exist; this build has scenes 0 to " +
                std::to_string(engine->sceneCount() - 1);
        return nullptr;
    }
    engine->input().setScreenSize(o.width, o.height);
    return engine;
}

int runHeadless(const RunOptions& o, const GameHooks& hooks) {
    ScriptedInput script;
    if (!o.inputFile.empty()) {
        ScriptParseResult parsed = ScriptedInput::parseFile(o.inputFile);
        if (!parsed.ok) {
            // Prints the whole list of errors, so a script can be corrected in one go.
            for (const auto& e : parsed.errors)
                std::cerr << "vaultline: " << o.inputFile << ": " << e.describe() << "\n";
            std::cerr << "vaultline: the input script has errors; nothing was played\n";
            return 2;
        }
        script = ScriptedInput(std::move(parsed.events));
    }
    HeadlessSession session(o, hooks);
    if (!session.ok()) {
        std::cerr << "vaultline: " << session.error() << "\n";
        return 2;
    }
    session.setScript(std::move(script));
    // Must come before runFrames, since frames are kept from this call on.
    if (!o.frameTimesFile.empty()) session.recordFrameTimes();
    session.runFrames(o.frameBudget());
    session.finish();

    // Built even when no report file was asked for, because the summary line prints its hash.
    auto report = session.report();
    if (!o.reportFile.empty() && !writeReport(report, o.reportFile)) return 1;
    if (!o.frameTimesFile.empty()) {
        std::string error;
        if (!session.frameTimes().write(o.frameTimesFile, &error)) {
            std::cerr << "vaultline: " << error << "\n";
            return 1;
        }
    }
    Engine& e = session.engine();
    std::printf(
        "vaultline: %lld frames drawn, %lld game frames, %.3f s of game time, scene %d, "
        "state %s\n",
        static_cast<long long>(session.framesRun()), static_cast<long long>(e.time().frameCount()),
        e.time().frameTime(), e.scene().buildIndex(),
        report["stateHash"].get<std::string>().c_str());
    return 0;
}

// Skips argv[0], the program name, so argc must be at least 1.
int runMain(int argc, char** argv, const GameHooks& hooks) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ParseResult parsed = parseCommandLine(args);
    if (!parsed.ok) {
        std::cerr << "vaultline: " << parsed.error << "\n";
        return 2;
    }
    // An explicit --scene 0 stays 0 even when the game's default is 3; comparing the number alone
    // could not tell the two cases apart.
    if (!parsed.options.sceneGiven) parsed.options.scene = hooks.defaultScene;
    const RunOptions& o = parsed.options;
    // Help and version are answered before an engine is built, so they leave the data folder
    // alone.
    if (o.help) {
        std::cout << usageText();
        return 0;
    }
    if (o.version) {
        std::cout << hooks.name << " " << hooks.version << "\n";
        return 0;
    }
    if (o.headless) return runHeadless(o, hooks);
    if (!hooks.runWindowed) {
        std::cerr << "vaultline: this build has no window yet; running headless instead "
                     "(see --help)\n";
        return runHeadless(o, hooks);
    }
    std::string error;
    // The engine is owned here and outlives the windowed hook, which gets a plain reference.
    auto engine = buildEngine(o, hooks, false, error);
    if (!engine) {
        std::cerr << "vaultline: " << error << "\n";
        return 2;
    }
    return hooks.runWindowed(*engine, o);
}

}  // namespace vl
