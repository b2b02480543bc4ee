/*
 * Pins key codes to fixed numbers and checks the conversion between codes and names in both
 * directions. One table fixes a selection of codes, a sweep sends names from keyName back through
 * keyCodeFromName, and a second table covers spelling variants, aliases, decimal numbers and text
 * that must be refused. The tests share no state, so their order does not matter.
 */
#include "engine/input/key_code.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

// The numbers are a contract with scene data and the game's code.
TEST(KeyCodeTest, CodesMatchTheClassicNumbers) {
    struct Case {
        KeyCode key;
        int code;
    };
    const Case cases[] = {
        {KeyCode::Backspace, 8},
        {KeyCode::Tab, 9},
        {KeyCode::Return, 13},
        {KeyCode::Escape, 27},
        {KeyCode::Space, 32},
        {KeyCode::Digit0, 48},
        {KeyCode::Digit9, 57},
        {KeyCode::A, 97},
        {KeyCode::C, 99},
        {KeyCode::E, 101},
        {KeyCode::G, 103},
        {KeyCode::Q, 113},
        {KeyCode::R, 114},
        {KeyCode::T, 116},
        {KeyCode::Y, 121},
        {KeyCode::Z, 122},
        {KeyCode::Delete, 127},
        {KeyCode::Keypad0, 256},
        {KeyCode::KeypadEquals, 272},
        {KeyCode::Up, 273},
        {KeyCode::Left, 276},
        {KeyCode::PageDown, 281},
        {KeyCode::F1, 282},
        {KeyCode::F15, 296},
        {KeyCode::RightShift, 303},
        {KeyCode::LeftShift, 304},
        {KeyCode::LeftControl, 306},
        {KeyCode::LeftAlt, 308},
        {KeyCode::Mouse0, 323},
        {KeyCode::Mouse6, 329},
        {KeyCode::JoystickButton0, 330},
        {KeyCode::JoystickButton19, 349},
    };
    for (const Case& c : cases) EXPECT_EQ(static_cast<int>(c.key), c.code);
}

TEST(KeyCodeTest, EveryNameReadsBackAsItsCode) {
    int named = 0;
    for (int code = 0; code < kKeyCodeCount; ++code) {
        std::string_view name = keyName(static_cast<KeyCode>(code));
        // Codes may have gaps without a name; these have nothing to read back.
        if (name.empty()) continue;
        ++named;
        std::optional<KeyCode> back = keyCodeFromName(name);
        // Stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(back.has_value()) << name;
        EXPECT_EQ(static_cast<int>(*back), code) << name;
    }
    // Without this floor the sweep would also pass if keyName returned an empty name for each
    // code.
    EXPECT_GT(named, 150);
}

TEST(KeyCodeTest, NamesAliasesAndNumbers) {
    struct Case {
        std::string_view text;
        std::optional<int> code;
    };
    // Case and outer spaces are ignored but inner ones count, so "leftshift" fails. A number is
    // read as a code up to 349, yet "5" gives 53, because a key's name wins over the number.
    const Case cases[] = {
        {"space", 32},
        {"Space", 32},
        {" left shift ", 304},
        {"LEFT SHIFT", 304},
        {"f1", 282},
        {"a", 97},
        {"enter", 13},
        {"esc", 27},
        {"left control", 306},
        {"mouse 0", 323},
        {"joystick button 3", 333},
        {"32", 32},
        {"304", 304},
        {"5", 53},  // the digit key, as keyName() writes it
        {"349", 349},
        {"350", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"leftshift", std::nullopt},
        {"f16", std::nullopt},
        {"32x", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<KeyCode> k = keyCodeFromName(c.text);
        // Once both sides agree on having a value, testing k alone guards both dereferences below.
        ASSERT_EQ(k.has_value(), c.code.has_value()) << '"' << c.text << '"';
        if (k) {
            EXPECT_EQ(static_cast<int>(*k), *c.code) << '"' << c.text << '"';
        }
    }
}

TEST(KeyCodeTest, UnnamedAndOutOfRangeCodesHaveNoName) {
    EXPECT_EQ(keyName(KeyCode::Space), "space");
    EXPECT_EQ(keyName(KeyCode::LeftShift), "left shift");
    // Code 1 is in range but unnamed; 5000 and -3 are out of range and must give an empty name
    // too.
    EXPECT_TRUE(keyName(static_cast<KeyCode>(1)).empty());
    EXPECT_TRUE(keyName(static_cast<KeyCode>(5000)).empty());
    EXPECT_TRUE(keyName(static_cast<KeyCode>(-3)).empty());
}

}  // namespace
}  // namespace vl
