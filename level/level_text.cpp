/*
 * Converts between the plain level text and its parsed form. parseLevelText splits the text at
 * "=", sends the part before it to parseObjects and the part after it to parseRules, and gathers
 * values, progress flags and problems in one ParsedLevelText. applyLevelTextRules then copies the
 * rules that were reached into a Level. The two append functions write the same layout, so their
 * order and separators must change together with the parsers.
 */
#include "level/level_text.h"

#include <algorithm>
#include <cmath>

#include "engine/base/text.h"
#include "engine/math/number_format.h"
#include "level/level.h"

namespace vl::game {

namespace {

constexpr int kRecordValues = 10;
// Equals the size of pieceIsOne; parseRules indexes that array up to this count.
constexpr int kFlagPieces = 6;

// The text between the first and the second `separator` of piece; false when it has fewer
// than two.
bool between(std::string_view piece, char separator, std::string& out) {
    const std::size_t first = piece.find(separator);
    if (first == std::string_view::npos) return false;
    const std::size_t second = piece.find(separator, first + 1);
    if (second == std::string_view::npos) return false;
    out.assign(piece.substr(first + 1, second - first - 1));
    return true;
}

// Cuts file text to a printable, limited form before it goes into a message.
std::string quoted(std::string_view value) { return "\"" + printable(value, 40) + "\""; }

// Indexed by the position of the value within its record, so the order must match the reading
// order.
const char* const kValueNames[kRecordValues] = {
    "catalogue number", "position x", "position y", "position z", "rotation x",
    "rotation y",       "rotation z", "scale x",    "scale y",    "scale z"};

void parseObjects(std::string_view section, ParsedLevelText& out, bool keepGoing) {
    out.commas = static_cast<std::int32_t>(std::count(section.begin(), section.end(), ','));
    // Ten commas make one record, as each value ends with its own. With 25 commas two records are
    // read, and the remaining five values are reported as trailing text.
    const std::int32_t whole = out.commas / kRecordValues;
    out.records.reserve(static_cast<std::size_t>(whole));
    out.objectsComplete = true;
    std::size_t at = 0;
    for (std::int32_t r = 0; r < whole; ++r) {
        std::string_view pieces[kRecordValues];
        for (auto& piece : pieces) {
            // A comma is always found here, because the loop reads no more than whole * 10 of
            // those counted.
            const std::size_t comma = section.find(',', at);
            piece = section.substr(at, comma - at);
            at = comma + 1;
        }
        LevelObjectRecord record;
        if (!parseInt(pieces[0], record.number)) {
            // The record stays usable with number 0, and ok is left alone, so this does not stop a
            // rebuild.
            record.number = 0;
            out.problems.push_back({r, "object " + std::to_string(r + 1) + ": catalogue number " +
                                           quoted(pieces[0]) + " is not a whole number (read as 0)"});
        }
        float v[kRecordValues - 1];
        bool ok = true;
        // The loop goes on after a bad value, so each faulty value of the record gets its own
        // problem entry.
        for (int k = 1; k < kRecordValues; ++k) {
            float f = 0.0f;
            const std::string_view piece = pieces[k];
            if (!parseFloat(piece, f)) {
                out.problems.push_back({r, "object " + std::to_string(r + 1) + ": " +
                                               kValueNames[k] + " " + quoted(piece) +
                                               " does not read as a number"});
                ok = false;
            } else if (std::fabs(f) > kMaxLevelTextValue) {
                out.problems.push_back({r, "object " + std::to_string(r + 1) + ": " +
                                               kValueNames[k] + " " + quoted(piece) +
                                               " is beyond the limit of 1000000"});
                ok = false;
            }
            v[k - 1] = f;
        }
        if (!ok) {
            // A rebuild stops here; the checker goes on looking.
            out.objectsComplete = false;
            continue;
        }
        // Once a record has failed, a rebuild still scans the later ones for problems but no
        // longer stores them.
        if (!out.objectsComplete && !keepGoing) continue;
        record.position = {v[0], v[1], v[2]};
        record.rotation = {v[3], v[4], v[5]};
        record.scale = {v[6], v[7], v[8]};
        out.records.push_back(record);
    }
    // The second test catches leftover text that has no comma. For the section
    // "12,1.5,0,-3,0,90,0,1,1,1,x" the count is exactly ten, yet "x" remains after at.
    if (out.commas % kRecordValues != 0 || at < section.size())
        out.problems.push_back({whole, "the text after object " + std::to_string(whole) +
                                           " is not a whole record (ignored)"});
}

void parseRules(std::string_view piece, ParsedLevelText& out) {
    LevelTextRules& rules = out.rules;
    std::size_t at = 0;
    for (int i = 0; i < kFlagPieces; ++i) {
        // at is set one past the end once no dot is left, which tells a used-up piece from an
        // empty last one. The rules "1.1" stop here at i = 2, reported as 2 of 6 pieces.
        if (at > piece.size()) {
            out.problems.push_back({-1, "the rules have " + std::to_string(i) +
                                            " of their 6 pieces"});
            return;
        }
        const std::size_t dot = piece.find('.', at);
        const std::string_view p = piece.substr(at, dot == std::string_view::npos ? dot : dot - at);
        at = dot == std::string_view::npos ? piece.size() + 1 : dot + 1;
        // Only the exact text "1" sets a flag; anything else reads as false without a problem
        // entry.
        rules.pieceIsOne[static_cast<std::size_t>(i)] = p == "1";
        if (i == 0) rules.combatMarker = p == "2";
        rules.flagPieces = i + 1;
    }
    // The names are looked up in a fixed order, and the first missing one ends the reading. The
    // later has-flags then stay false, and applyLevelTextRules keeps the level's own values for
    // those names.
    if (!(rules.hasName = between(piece, '#', rules.LevelName))) {
        out.problems.push_back({-1, "the level name is missing (no \"#name#\")"});
        return;
    }
    if (!(rules.hasCreator = between(piece, '!', rules.CreatorName))) {
        out.problems.push_back({-1, "the creator name is missing (no \"!creator!\")"});
        return;
    }
    if (!(rules.hasPassword = between(piece, '?', rules.Password))) {
        out.problems.push_back({-1, "the password is missing (no \"?password?\")"});
        return;
    }
    out.rulesComplete = true;
}

void appendValue(std::string& out, float v) {
    appendFloat(out, std::isfinite(v) ? v : 0.0f);
    // The comma follows the last value of a record too, which is what makes the ten-per-record
    // count in parseObjects work.
    out += ',';
}

}  // namespace

ParsedLevelText parseLevelText(std::string_view text, bool keepGoing) {
    ParsedLevelText out;
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        out.problems.push_back({-1, "not a level text (no \"=\" after the objects)"});
        return out;
    }
    out.hasSeparator = true;
    parseObjects(text.substr(0, eq), out, keepGoing);
    // The rules stay unread here, so rulesComplete is false as well and applyLevelTextRules
    // changes nothing.
    if (!out.objectsComplete && !keepGoing) return out;
    std::string_view rules = text.substr(eq + 1);
    rules = rules.substr(0, rules.find('='));
    parseRules(rules, out);
    return out;
}

void applyLevelTextRules(const ParsedLevelText& parsed, Level& level) {
    // A text whose objects stopped early leaves the level untouched, rather than clearing its
    // flags from rules that were not read.
    if (!parsed.hasSeparator || !parsed.objectsComplete) return;
    const LevelTextRules& r = parsed.rules;
    // Pieces not reached read as false.
    auto one = [&r](int i) { return r.flagPieces > i && r.pieceIsOne[static_cast<std::size_t>(i)]; };
    level.RunLevel = one(0);
    level.CombatLevel = r.flagPieces > 0 && r.combatMarker;
    level.CanDash = one(1);
    level.CanStim = one(2);
    level.CanGrapple = one(3);
    level.CanShield = one(4);
    level.CanCrash = one(5);
    if (r.hasName) level.LevelName = r.LevelName;
    if (r.hasCreator) level.CreatorName = r.CreatorName;
    if (r.hasPassword) level.Password = r.Password;
}

// The "\r\n" pair is tested before a single terminator; otherwise the remaining "\r" would count
// as a line end and the result would be empty. "a\r\nb\r\n" gives "b", while "a\n\n" gives an
// empty line because only one terminator is dropped.
std::string lastLineOf(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // The terminator of the last line starts no new line.
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n")
        text.remove_suffix(2);
    else if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    std::size_t start = text.size();
    while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
    return std::string(text.substr(start));
}

void appendLevelObjectRecord(std::string& out, const LevelObjectRecord& record) {
    appendInt(out, record.number);
    out += ',';
    // The order position, rotation, scale must match the indexes 0 to 8 that parseObjects assigns.
    for (const Vec3* v : {&record.position, &record.rotation, &record.scale}) {
        appendValue(out, v->x);
        appendValue(out, v->y);
        appendValue(out, v->z);
    }
}

void appendLevelTextRules(std::string& out, const Level& level) {
    out += '=';
    if (level.RunLevel) out += "1.";
    if (level.CombatLevel) out += "2.";
    // The list order fixes the piece numbers that applyLevelTextRules reads back as 1 to 5.
    for (bool flag : {level.CanDash, level.CanStim, level.CanGrapple, level.CanShield,
                      level.CanCrash})
        out += flag ? "1." : "0.";
    // Both markers of each name are written even when it is empty, since the reader reports a name
    // as missing without them.
    out += '#';
    out += level.LevelName;
    out += "#!";
    out += level.CreatorName;
    out += "!?";
    out += level.Password;
    out += '?';
}

}  // namespace vl::game
