/*
 * Plays the game without a window, each drawn frame advancing the engine by a given number of
 * seconds and not by the wall clock. The constructor builds the engine and loads the first scene,
 * the run calls feed scripted input into its frames, and finish shuts it down. If the build fails
 * engine_ is null, which the run loops, report and finish each check.
 */
#include "engine/runtime/headless_session.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/runtime/report.h"

namespace vl {

HeadlessSession::HeadlessSession(const RunOptions& o, const GameHooks& hooks)
    : frameTime_(1.0 / o.fps) {
    engine_ = buildEngine(o, hooks, true, error_);
    if (!engine_) return;
    // Not a real-time run: however long a drawn frame, every game frame in it is played.
    engine_->frameStepper().setMaxGameFrames(gameFramesToPlayAll(frameTime_));
    engine_->loadSceneNow(o.scene);
}

HeadlessSession::~HeadlessSession() { finish(); }

bool HeadlessSession::setScriptText(std::string_view text) {
    ScriptParseResult parsed = ScriptedInput::parse(text);
    // On a parse error the script already set stays in force, and error_ lists the problems, one a
    // line.
    if (!parsed.ok) {
        error_.clear();
        for (const auto& e : parsed.errors) error_ += e.describe() + "\n";
        return false;
    }
    script_ = ScriptedInput(std::move(parsed.events));
    return true;
}

// Needs a built engine; the runFrames loops check that before calling.
void HeadlessSession::runDrawnFrame(double seconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    ++framesRun_;
    gameFramesRun_ += engine_->runDrawnFrame(
        seconds, [this](double clock) { script_.applyForFrame(engine_->input(), clock); });
    if (!recording_) return;
    FrameTimeRecord r = drawnFrameRecord(
        *engine_, framesRun_, std::chrono::duration<double>(start - started_).count());
    r.frameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    frameTimes_.add(r);
}

void HeadlessSession::runFrames(std::int64_t frames) {
    if (!engine_) return;
    for (std::int64_t i = 0; i < frames && !engine_->quitRequested(); ++i)
        runDrawnFrame(frameTime_);
}

void HeadlessSession::runFrames(std::int64_t frames, const std::vector<double>& frameTimes) {
    if (!engine_ || frameTimes.empty()) return;
    double longest = 0.0;
    for (double t : frameTimes) longest = std::max(longest, t);
    // The limit is only raised here, so an earlier allowance for longer frames still holds.
    engine_->frameStepper().setMaxGameFrames(
        std::max(engine_->frameStepper().maxGameFrames(), gameFramesToPlayAll(longest)));
    // The times repeat in a cycle: with three of them, i = 3 uses the first again.
    for (std::int64_t i = 0; i < frames && !engine_->quitRequested(); ++i)
        runDrawnFrame(frameTimes[static_cast<std::size_t>(i) % frameTimes.size()]);
}

void HeadlessSession::runSeconds(float seconds) {
    // Rounded because the quotient may land just under a whole number, where truncation would lose
    // a frame.
    runFrames(static_cast<std::int64_t>(std::llround(seconds / frameTime_)));
}

nlohmann::json HeadlessSession::report() {
    return engine_ ? buildReport(*engine_) : nlohmann::json::object();
}

void HeadlessSession::finish() {
    // finished_ lets the destructor follow an explicit call without a second shutdown.
    if (engine_ && !finished_) {
        finished_ = true;
        engine_->shutdown();
    }
}

}  // namespace vl
