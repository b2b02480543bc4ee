#include "engine/core/frame_time_log.h"

#include <cstdio>

#include "engine/core/engine.h"
#include "engine/storage/files.h"

namespace vl {
namespace {

// Records are kept in blocks of a minute at 60 frames a second, so that the log itself
// allocates about once a minute.
constexpr std::size_t kBlock = 3600;

}  // namespace

FrameTimeRecord drawnFrameRecord(Engine& engine, std::int64_t frame, double wallSeconds) {
    const Engine::DrawnFrameFigures& f = engine.lastDrawnFrame();
    FrameTimeRecord r;
    r.frame = frame;
    r.wallSeconds = wallSeconds;
    r.gameSeconds = engine.time().unscaledTime();
    r.gameFrames = f.gameFrames;
    r.physicsMs = f.physicsMs;
    r.gameMs = f.gameMs;
    r.renderMs = f.renderMs;
    r.droppedMs = engine.frameStepper().lastDroppedSeconds() * 1000.0;
    return r;
}

void FrameTimeLog::add(const FrameTimeRecord& record) {
    if (records_.size() == records_.capacity()) records_.reserve(records_.size() + kBlock);
    records_.push_back(record);
}

std::string FrameTimeLog::text() const {
    std::string out =
        "# frame\twall_s\tgame_s\tframe_ms\tgame_frames\tphysics_ms\tgame_ms\trender_ms\tui_ms"
        "\tdropped_ms\n";
    out.reserve(out.size() + records_.size() * 72);
    char line[256];
    for (const FrameTimeRecord& r : records_) {
        // The program never changes the C locale, so %f writes a period.
        std::snprintf(line, sizeof line,
                      "%lld\t%.4f\t%.4f\t%.3f\t%d\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\n",
                      static_cast<long long>(r.frame), r.wallSeconds, r.gameSeconds, r.frameMs,
                      r.gameFrames, r.physicsMs, r.gameMs, r.renderMs, r.uiMs, r.droppedMs);
        out += line;
    }
    return out;
}

bool FrameTimeLog::write(const std::filesystem::path& file, std::string* error) const {
    const storage::WriteResult result = storage::writeFileAtomic(file, text());
    if (result.ok) return true;
    if (error)
        *error = "the frame times could not be written to " + file.string() + ": " + result.error;
    return false;
}

}  // namespace vl
