#include "engine/runtime/headless_session.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/runtime/report.h"

namespace vl {

HeadlessSession::HeadlessSession(const RunOptions& o, const GameHooks& hooks)
    : frameTime_(1.0f / o.fps) {
    engine_ = buildEngine(o, hooks, true, error_);
    if (engine_) engine_->loadSceneNow(o.scene);
}

HeadlessSession::~HeadlessSession() { finish(); }

bool HeadlessSession::setScriptText(std::string_view text) {
    ScriptParseResult parsed = ScriptedInput::parse(text);
    if (!parsed.ok) {
        error_.clear();
        for (const auto& e : parsed.errors) error_ += e.describe() + "\n";
        return false;
    }
    script_ = ScriptedInput(std::move(parsed.events));
    return true;
}

void HeadlessSession::runFrames(std::int64_t frames) {
    if (!engine_) return;
    for (std::int64_t i = 0; i < frames && !engine_->quitRequested(); ++i) {
        ++framesRun_;
        // Events at time T land in the first frame whose clock reaches T.
        script_.apply(engine_->input(),
                      static_cast<float>(static_cast<double>(framesRun_) * frameTime_));
        engine_->runFrame(frameTime_);
    }
}

void HeadlessSession::runSeconds(float seconds) {
    runFrames(static_cast<std::int64_t>(std::llround(seconds / frameTime_)));
}

nlohmann::json HeadlessSession::report() {
    return engine_ ? buildReport(*engine_) : nlohmann::json::object();
}

void HeadlessSession::finish() {
    if (engine_ && !finished_) {
        finished_ = true;
        engine_->shutdown();
    }
}

}  // namespace vl
