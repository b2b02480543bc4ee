// Scripted input: a text file of timed events that drives the game without a player, for
// headless runs, replays and tests. One event a line, times in seconds of unscaled time:
//
//   0.0   axis Horizontal 1        # sets the axis until another line changes it
//   1.5   key space down           # a key by name or by code ("32")
//   1.6   key 32 up
//   2.0   button Fire1 down
//   2.25  axis Mouse X -0.5        # names may contain blanks
//
// "#" starts a comment; blank lines are ignored. Times need not be in order: events are
// applied by time, and in file order among equal times. An axis value must lie within the
// axis's range (-1..1 for stick and key axes, see axisValueLimit).
//
// A script is text: a file with NUL bytes or bytes that are not UTF-8 is refused as a whole.
// Lines quoted in messages have their control characters escaped and are cut at
// kMaxQuotedLineBytes, and at most kMaxScriptErrors errors are kept (the last one says how
// many more lines were bad), so a wrong file never floods the terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/input/key_code.h"

namespace vl {

class Input;

struct ScriptedEvent {
    enum class Kind { Axis, Key, Button };
    float time = 0;  // seconds of unscaled time
    Kind kind = Kind::Key;
    int axis = -1;    // index into kAxisDefinitions (Axis)
    int button = -1;  // index into kButtonDefinitions (Button)
    KeyCode key = KeyCode::None;
    float value = 0;    // Axis
    bool down = false;  // Key, Button
    int line = 0;       // 1-based line in the source text
};

struct ScriptError {
    int line = 0;      // 1-based; 0 for a file that could not be read
    std::string text;  // the offending line as written
    std::string message;
    // "line 3: <message>: <text>", or the message alone for the file as a whole
    std::string describe() const;
};

struct ScriptParseResult {
    bool ok = true;                     // no errors
    std::vector<ScriptedEvent> events;  // the good lines, in file order
    std::vector<ScriptError> errors;
};

inline constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;  // an hour of busy play
inline constexpr std::size_t kMaxScriptErrors = 20;
inline constexpr std::size_t kMaxQuotedLineBytes = 80;

class ScriptedInput {
  public:
    // Every good line becomes an event and every bad one an error; the caller decides
    // whether errors stop the run.
    static ScriptParseResult parse(std::string_view text);
    // Reads a regular file of at most kMaxScriptBytes (a folder, FIFO or device is refused
    // with a line-0 error naming the file) and parses it.
    static ScriptParseResult parseFile(const std::string& path);

    ScriptedInput() = default;
    // Sorts the events by time, stably.
    explicit ScriptedInput(std::vector<ScriptedEvent> events);

    // Feeds every event not yet fed whose time is <= now (seconds of unscaled time since the
    // start of the run). Call it before Input::beginFrame() so the events land in that frame.
    void apply(Input& input, float now);
    // Feeds the events of the game frame whose clock reaches `clock` (the hook of
    // Engine::runDrawnFrame): those at or before it, with a microsecond of slack so that an
    // event at a frame's exact time lands in that frame whatever the rounding.
    void applyForFrame(Input& input, double clock) {
        apply(input, static_cast<float>(clock + 1e-6));
    }
    void rewind() { next_ = 0; }
    bool finished() const { return next_ >= events_.size(); }
    const std::vector<ScriptedEvent>& events() const { return events_; }

  private:
    std::vector<ScriptedEvent> events_;
    size_t next_ = 0;
};

}  // namespace vl
