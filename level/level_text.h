// The plain level text of ".vr" files, in this order and with nothing between the items:
//   object records: ten values each followed by "," (catalogue number; position x, y, z;
//     rotation x, y, z in degrees; scale x, y, z), one record after the other;
//   "=";
//   rules: "1." for a run level or "2." for a combat level, then "1." or "0." for dash, stim,
//     grapple, shield and crash;
//   "#" name "#", "!" creator "!", "?" password "?".
// For example 12,1.5,0,-3,0,90,0,1,1,1,=1.1.0.1.0.0.#Tower#!Crew!??
// Numbers use the engine's number text (engine/math/number_format.h).
//
// Reading follows the rebuild's rules: without "=" nothing is read; records are read while a
// whole record of ten values is left (a trailing partial record is ignored); a number that
// does not read stops the objects there and the rules are not read; a catalogue number that
// does not read is 0. The rules piece is what follows the first "=" (up to a second one);
// its flags are read from the "."-pieces 0 to 5 and its names between the first two of their
// separators, stopping at the first piece that is missing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vec.h"

namespace vl::game {

class Level;

// A position value beyond this (metres), or a scale beyond it, does not read as a number: it
// would put an object where the physics cannot work.
inline constexpr float kMaxLevelTextValue = 1000000.0f;

struct LevelObjectRecord {
    std::int32_t number = 0;
    Vec3 position;
    Vec3 rotation;  // Euler angles in degrees (Z, then X, then Y)
    Vec3 scale = Vec3::one();
};

struct LevelTextRules {
    // How far the rules piece was read: 0 to 6 flag pieces, then the three names.
    int flagPieces = 0;
    // Which of the "."-pieces 0 to 5 are "1" (run level; dash, stim, grapple, shield, crash),
    // and whether piece 0 is "2" (combat level).
    std::array<bool, 6> pieceIsOne{};
    bool combatMarker = false;
    bool runLevel() const { return flagPieces > 0 && pieceIsOne[0]; }
    bool hasName = false, hasCreator = false, hasPassword = false;
    std::string LevelName, CreatorName, Password;
};

struct LevelTextProblem {
    int record = -1;  // the object record it is in; -1 in the rules
    std::string message;
};

struct ParsedLevelText {
    bool hasSeparator = false;      // the text has "=" (without it nothing is read)
    std::int32_t commas = 0;        // "," in the object section (the recorder's stringlength)
    std::vector<LevelObjectRecord> records;  // up to the first record that does not read
    bool objectsComplete = false;   // every whole record read (the rules are then read)
    bool rulesComplete = false;     // every rules piece and name was found
    LevelTextRules rules;
    // Every problem found, also past the first (for the level checker). A catalogue number
    // that does not read and a trailing partial record are problems too, though a rebuild
    // goes on past them.
    std::vector<LevelTextProblem> problems;
};

// With keepGoing (the level checker) the records after one that does not read are read too
// (that one is left out) and so are the rules; a rebuild never reads that way.
ParsedLevelText parseLevelText(std::string_view text, bool keepGoing = false);

// The line of a file's text: its last line (a line ends at "\n", "\r" or "\r\n"; a
// terminator at the very end starts no new line), after a leading byte-order mark.
std::string lastLineOf(std::string_view text);

// Sets the level's rules as a rebuild does: when the rules were reached, the seven flags
// are cleared, then set from the pieces read; names not reached keep their values.
void applyLevelTextRules(const ParsedLevelText& parsed, Level& level);

// Appends one object record (non-finite values are written as 0).
void appendLevelObjectRecord(std::string& out, const LevelObjectRecord& record);
// Appends "=", the rules and the three names.
void appendLevelTextRules(std::string& out, const Level& level);

}  // namespace vl::game
