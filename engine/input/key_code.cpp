/*
 * Translates between key codes and the text names that scripts and scene data use. Both directions
 * rest on one table of codes and names: code to name goes through an array indexed by code and
 * built from that table on first use, while name to code scans the table row by row, then a second
 * table of other spellings, and last reads the text as a decimal code. Only the first table
 * supplies names for output, so an alias is accepted but never returned.
 */
#include "engine/input/key_code.h"

#include <array>
#include <charconv>

namespace vl {
namespace {

// Used by both tables. In kNamedKeys a code may appear only once, or the later row would replace
// the earlier name in namesByCode(); kAliases may repeat codes freely.
struct NamedKey {
    int code;
    std::string_view name;
};

// One row per named key, in code order.
constexpr NamedKey kNamedKeys[] = {
    {8, "backspace"},
    {9, "tab"},
    {12, "clear"},
    {13, "return"},
    {19, "pause"},
    {27, "escape"},
    {32, "space"},
    {33, "!"},
    {34, "\""},
    {35, "#"},
    {36, "$"},
    {38, "&"},
    {39, "'"},
    {40, "("},
    {41, ")"},
    {42, "*"},
    {43, "+"},
    {44, ","},
    {45, "-"},
    {46, "."},
    {47, "/"},
    {48, "0"},
    {49, "1"},
    {50, "2"},
    {51, "3"},
    {52, "4"},
    {53, "5"},
    {54, "6"},
    {55, "7"},
    {56, "8"},
    {57, "9"},
    {58, ":"},
    {59, ";"},
    {60, "<"},
    {61, "="},
    {62, ">"},
    {63, "?"},
    {64, "@"},
    {91, "["},
    {92, "\\"},
    {93, "]"},
    {94, "^"},
    {95, "_"},
    {96, "`"},
    {97, "a"},
    {98, "b"},
    {99, "c"},
    {100, "d"},
    {101, "e"},
    {102, "f"},
    {103, "g"},
    {104, "h"},
    {105, "i"},
    {106, "j"},
    {107, "k"},
    {108, "l"},
    {109, "m"},
    {110, "n"},
    {111, "o"},
    {112, "p"},
    {113, "q"},
    {114, "r"},
    {115, "s"},
    {116, "t"},
    {117, "u"},
    {118, "v"},
    {119, "w"},
    {120, "x"},
    {121, "y"},
    {122, "z"},
    {127, "delete"},
    {256, "keypad 0"},
    {257, "keypad 1"},
    {258, "keypad 2"},
    {259, "keypad 3"},
    {260, "keypad 4"},
    {261, "keypad 5"},
    {262, "keypad 6"},
    {263, "keypad 7"},
    {264, "keypad 8"},
    {265, "keypad 9"},
    {266, "keypad ."},
    {267, "keypad /"},
    {268, "keypad *"},
    {269, "keypad -"},
    {270, "keypad +"},
    {271, "keypad enter"},
    {272, "keypad ="},
    {273, "up"},
    {274, "down"},
    {275, "right"},
    {276, "left"},
    {277, "insert"},
    {278, "home"},
    {279, "end"},
    {280, "page up"},
    {281, "page down"},
    {282, "f1"},
    {283, "f2"},
    {284, "f3"},
    {285, "f4"},
    {286, "f5"},
    {287, "f6"},
    {288, "f7"},
    {289, "f8"},
    {290, "f9"},
    {291, "f10"},
    {292, "f11"},
    {293, "f12"},
    {294, "f13"},
    {295, "f14"},
    {296, "f15"},
    {300, "numlock"},
    {301, "caps lock"},
    {302, "scroll lock"},
    {303, "right shift"},
    {304, "left shift"},
    {305, "right ctrl"},
    {306, "left ctrl"},
    {307, "right alt"},
    {308, "left alt"},
    {309, "right meta"},
    {310, "left meta"},
    {311, "left super"},
    {312, "right super"},
    {313, "alt gr"},
    {315, "help"},
    {316, "print screen"},
    {317, "sys req"},
    {318, "break"},
    {319, "menu"},
    {323, "mouse 0"},
    {324, "mouse 1"},
    {325, "mouse 2"},
    {326, "mouse 3"},
    {327, "mouse 4"},
    {328, "mouse 5"},
    {329, "mouse 6"},
    {330, "joystick button 0"},
    {331, "joystick button 1"},
    {332, "joystick button 2"},
    {333, "joystick button 3"},
    {334, "joystick button 4"},
    {335, "joystick button 5"},
    {336, "joystick button 6"},
    {337, "joystick button 7"},
    {338, "joystick button 8"},
    {339, "joystick button 9"},
    {340, "joystick button 10"},
    {341, "joystick button 11"},
    {342, "joystick button 12"},
    {343, "joystick button 13"},
    {344, "joystick button 14"},
    {345, "joystick button 15"},
    {346, "joystick button 16"},
    {347, "joystick button 17"},
    {348, "joystick button 18"},
    {349, "joystick button 19"},
};

// Other spellings that people type into scripts and scene data.
constexpr NamedKey kAliases[] = {
    {13, "enter"},         {27, "esc"},          {127, "del"},        {305, "right control"},
    {306, "left control"}, {280, "pageup"},      {281, "pagedown"},   {273, "up arrow"},
    {274, "down arrow"},   {275, "right arrow"}, {276, "left arrow"}, {32, " "},
};

// keyName() by code: a table filled once from kNamedKeys.
const std::array<std::string_view, kKeyCodeCount>& namesByCode() {
    // A function-local static is built on the first call, and the language makes that safe when
    // several threads arrive together.
    static const std::array<std::string_view, kKeyCodeCount> table = [] {
        std::array<std::string_view, kKeyCodeCount> t{};
        // The index is unchecked, so each code in kNamedKeys must lie below kKeyCodeCount. Codes
        // without a row, such as 314, keep an empty name.
        for (const NamedKey& k : kNamedKeys) t[k.code] = k.name;
        return t;
    }();
    return table;
}

// Folds ASCII letters only, independent of locale; other bytes must match exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // Also keeps b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Returns a view into the caller's characters. Inner blanks stay, so "page  up" with two blanks
// matches no row.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string_view keyName(KeyCode key) {
    int code = static_cast<int>(key);
    // The check must come before the lookup, because operator[] does not test its index. The views
    // point at string literals and stay valid for the whole run.
    return isValidKeyCode(code) ? namesByCode()[code] : std::string_view{};
}

std::optional<KeyCode> keyCodeFromName(std::string_view name) {
    // A lone blank is the space key; anything else is trimmed first.
    if (name == " ") return KeyCode::Space;
    name = trim(name);
    // Reached by empty text, or by several blanks or a tab, which do not count as the space key.
    if (name.empty()) return std::nullopt;
    // Names go before numbers, so "5" gives code 53, the digit key, while "05" matches no name and
    // is read as code 5.
    for (const NamedKey& k : kNamedKeys)
        if (equalsIgnoreCase(k.name, name)) return static_cast<KeyCode>(k.code);
    for (const NamedKey& k : kAliases)
        if (equalsIgnoreCase(k.name, name)) return static_cast<KeyCode>(k.code);
    // A plain number; the single digits were matched above as the digit keys' names.
    int code = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), code);
    // The end test rejects trailing text: "13x" stops at the x. A number too large for int sets
    // ec, and "-1" parses but is left to isValidKeyCode.
    if (ec == std::errc{} && end == name.data() + name.size() && isValidKeyCode(code))
        return static_cast<KeyCode>(code);
    return std::nullopt;
}

}  // namespace vl
