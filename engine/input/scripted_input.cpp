/*
 * Turns script text into timed events and later plays them into Input. parse() checks the text as
 * a whole, then goes line by line, where each line with words on it ends up as either an event or
 * a counted error, so one bad line doesn't hide the rest. Names are resolved to table indices or
 * key codes at this stage, and apply() merely indexes the tables. The constructor sorts the events
 * by time and apply() walks them with the cursor next_, so going back in time needs rewind().
 */
#include "engine/input/scripted_input.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/base/text.h"
#include "engine/input/input.h"
#include "engine/input/input_map.h"
#include "engine/math/number_format.h"
#include "engine/storage/files.h"

namespace vl {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Splits at runs of blanks; at most kMaxWords words, the rest is reported as too long.
constexpr size_t kMaxWords = 16;
// Returns kMaxWords + 1 as soon as a 17th word is found, a count that a full array can't give, so
// the caller must check it before using `out`. The words are views into `s` and last only as long
// as its text.
size_t splitWords(std::string_view s, std::array<std::string_view, kMaxWords>& out) {
    size_t n = 0;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i])) ++i;
        if (i >= s.size()) break;
        size_t start = i;
        while (i < s.size() && !isBlank(s[i])) ++i;
        if (n == kMaxWords) return kMaxWords + 1;
        out[n++] = s.substr(start, i - start);
    }
    return n;
}

// The words between the kind and the last word, joined by single blanks ("Mouse X").
std::string joinName(const std::array<std::string_view, kMaxWords>& w, size_t first, size_t last) {
    // Runs of blanks collapse, so "Mouse   X" becomes "Mouse X".
    std::string name;
    for (size_t i = first; i < last; ++i) {
        if (!name.empty()) name += ' ';
        name.append(w[i]);
    }
    return name;
}

}  // namespace

std::string ScriptError::describe() const {
    std::string s = line > 0 ? "line " + std::to_string(line) + ": " + message : message;
    if (!text.empty()) s += ": " + text;
    return s;
}

ScriptParseResult ScriptedInput::parse(std::string_view text) {
    ScriptParseResult result;
    if (text.find('\0') != std::string_view::npos || !isValidUtf8(text)) {
        result.ok = false;
        result.errors.push_back(
            {0, "", "is not a text file (it holds NUL bytes or bytes that are not UTF-8)"});
        return result;
    }
    std::size_t badLines = 0;
    int lineNo = 0;
    size_t pos = 0;
    // `<=` lets an empty last line through, which is skipped as blank; pos = eol + 1 then passes
    // text.size() and ends the loop.
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;

        // Without a '#', find() gives npos and min() turns that into the whole line.
        std::string_view body = line.substr(0, std::min(line.find('#'), line.size()));
        std::array<std::string_view, kMaxWords> w;
        size_t n = splitWords(body, w);
        if (n == 0) continue;

        std::string_view shown = line;
        while (!shown.empty() && (shown.back() == '\r' || isBlank(shown.back())))
            shown.remove_suffix(1);
        // Keeps at most 19 errors and leaves the 20th place for the summary: with 25 bad lines,
        // the summary reports 25 - 20 + 1 = 6 more.
        auto fail = [&](std::string message) {
            // Messages quote words of the line, which may hold terminal escapes.
            if (++badLines < kMaxScriptErrors)
                result.errors.push_back({lineNo, printable(shown, kMaxQuotedLineBytes),
                                         printable(message, 2 * kMaxQuotedLineBytes)});
        };
        // Must come before w[n - 1] is read: n is 17 here, beyond the array.
        if (n > kMaxWords) {
            fail("too many words");
            continue;
        }
        // Four words guarantee a non-empty name between the kind and the value.
        if (n < 4) {
            fail("expected TIME axis|key|button NAME VALUE");
            continue;
        }

        ScriptedEvent e;
        e.line = lineNo;
        // parseFloat() accepts no NaN, so the later sort by time gets a proper ordering.
        if (!parseFloat(w[0], e.time)) {
            fail("time \"" + std::string(w[0]) + "\" is not a number");
            continue;
        }
        if (e.time < 0) {
            fail("time is negative");
            continue;
        }
        // For "2.25 axis Mouse X -0.5" n is 5, so words 2 and 3 form the name.
        std::string name = joinName(w, 2, n - 1);
        std::string_view last = w[n - 1];
        std::string_view kind = w[1];

        if (kind == "axis") {
            e.kind = ScriptedEvent::Kind::Axis;
            e.axis = axisIndex(name);
            if (e.axis < 0) {
                fail("unknown axis \"" + name + "\"");
                continue;
            }
            if (!parseFloat(last, e.value)) {
                fail("axis value \"" + std::string(last) + "\" is not a number");
                continue;
            }
            const float limit = axisValueLimit(kAxisDefinitions[e.axis]);
            if (std::fabs(e.value) > limit) {
                fail("axis value " + std::string(last) + " is outside -" + formatFloat(limit) +
                     " .. " + formatFloat(limit) + " for " + name);
                continue;
            }
        } else if (kind == "key" || kind == "button") {
            if (last != "down" && last != "up") {
                fail("expected down or up, got \"" + std::string(last) + "\"");
                continue;
            }
            e.down = last == "down";
            if (kind == "key") {
                e.kind = ScriptedEvent::Kind::Key;
                std::optional<KeyCode> key = keyCodeFromName(name);
                if (!key) {
                    fail("unknown key \"" + name + "\"");
                    continue;
                }
                e.key = *key;
            } else {
                e.kind = ScriptedEvent::Kind::Button;
                e.button = buttonIndex(name);
                if (e.button < 0) {
                    fail("unknown button \"" + name + "\"");
                    continue;
                }
            }
        } else {
            fail("unknown event kind \"" + std::string(kind) + "\" (axis, key or button)");
            continue;
        }
        result.events.push_back(e);
    }
    if (badLines >= kMaxScriptErrors)
        result.errors.push_back({0, "",
                                 std::to_string(badLines - kMaxScriptErrors + 1) +
                                     " more lines have errors (not shown)"});
    result.ok = result.errors.empty();
    return result;
}

ScriptParseResult ScriptedInput::parseFile(const std::string& path) {
    storage::ReadResult read = storage::readFile(path, kMaxScriptBytes);
    if (!read.ok) {
        ScriptParseResult r;
        r.ok = false;
        r.errors.push_back({0, "", "scripted input not read: " + read.error});
        return r;
    }
    return parse(read.bytes);
}

ScriptedInput::ScriptedInput(std::vector<ScriptedEvent> events) : events_(std::move(events)) {
    // Stable, so a key's down and up at the same time keep their file order.
    std::stable_sort(
        events_.begin(), events_.end(),
        [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.time < b.time; });
}

void ScriptedInput::apply(Input& input, float now) {
    while (next_ < events_.size() && events_[next_].time <= now) {
        // next_ moves on before delivery, so an event is fed once until rewind(); a late call
        // feeds the whole backlog in time order.
        const ScriptedEvent& e = events_[next_++];
        switch (e.kind) {
            case ScriptedEvent::Kind::Axis:
                // Needs an index that parse() has resolved; the default -1 would fall outside the
                // table. The same holds for buttons below.
                input.setAxisOverride(kAxisDefinitions[e.axis].name, e.value);
                break;
            case ScriptedEvent::Kind::Key:
                input.onKey(static_cast<int>(e.key), e.down, InputSource::Script);
                break;
            case ScriptedEvent::Kind::Button:
                input.onButton(kButtonDefinitions[e.button].name, e.down, InputSource::Script);
                break;
        }
    }
}

}  // namespace vl
